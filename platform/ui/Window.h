// Window: the root of a view tree on screen. It holds the root view
// controller's view, the views of controllers presented over it, and the
// first responder (which drives the simulated keyboard).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ViewController;

class Window : public View {
 public:
  explicit Window(Rect frame);
  // A window as large as the main screen.
  static std::shared_ptr<Window> make();
  std::string className() const override { return "Window"; }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Replaces the root; its view fills the window. While the window is
  // visible, the old root disappears and the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> root);
  // Makes this the application's key window and shows it; the root's view
  // loads (if it had not) and appears.
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  // Shown with makeKeyAndVisible and not hidden.
  bool isShown() const { return shown_ && !isHidden(); }

  std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
  // Used by View: make `view` the first responder (the current one resigns
  // first; refusing keeps it). Returns whether `view` is first responder.
  bool makeFirstResponder(const std::shared_ptr<View>& view);
  // Used by View: `view` stops being first responder.
  void clearFirstResponder(View* view);

  // The view tree as text, laid out first, followed by the overlays shown
  // over it (banners, alerts, popovers, toasts).
  std::string describe();

 private:
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<View> firstResponder_;
  bool shown_ = false;
  bool switching_ = false;
};

}  // namespace platform

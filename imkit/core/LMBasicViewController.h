// LMBasicViewController: the base of every chat-kit screen (the chat screen,
// the conversation lists, settings, pickers, the call screens, the web page)
// and, through them, of the app's own chat screens.
//
// It gives each screen: a white root view that stretches with its
// container; on systems 7.0 and later, layout that keeps clear of the
// navigation bar (extended only to the left, bottom and right edges) and the
// light status bar while the screen appears; a one-finger right swipe on the
// root view that goes back when the screen is not the root of its
// navigation stack; and a centred title label (setNavigationTitle).
// Subclasses build their bar buttons in configureNavigationBar(), which runs
// once when the view loads.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/image/Color.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace imkit {

// The tag of the title label that setNavigationTitle installs.
inline constexpr int kLMNavigationTitleTag = 1000;

class LMBasicViewController : public platform::ViewController {
 public:
  std::string className() const override { return "LMBasicViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Installs a 100 x 44 centred label (system font 18, clear background, tag
  // kLMNavigationTitleTag, `textColor`) as the navigation item's title view;
  // its text is `title` when given, else empty.
  virtual void setNavigationTitle(const std::optional<std::string>& title, const platform::Color& textColor);
  // The hook for bar buttons; the base builds none.
  virtual void configureNavigationBar() {}

  // A bar button titled `title` (system font 16, white, clear), `width` x 35.
  static std::shared_ptr<platform::Button> titledBarButton(const std::string& title, double width);

  // The back swipe on the root view (also switched off by screens while a
  // finger must stay on a control).
  const std::shared_ptr<platform::SwipeGestureRecognizer>& swipeRecognizer() const { return swipeRecognizer_; }

 protected:
  // Pops this screen, animated, when its navigation stack holds at least two
  // screens; nothing otherwise.
  void returnBack();
  // The kit's back item: a 42 x 23 button (at y 6) with the arrow
  // "navigator_btn_back" at (-10, 0, 22, 22) and "返回" (white, system 15)
  // at (12, 0, 40, 22), calling `action` on touch up inside.
  static std::shared_ptr<platform::BarButtonItem> backBarButtonItem(std::function<void()> action);
  // True on system versions 7.0 and later (the device profile's version).
  static bool isSystem7OrLater();

 private:
  void addSwipeRecognizer();
  std::shared_ptr<platform::SwipeGestureRecognizer> swipeRecognizer_;
};

}  // namespace imkit

/*
 * Puts the root controller's view into the window and runs its appearance calls only while the
 * window is visible; until makeKeyAndVisible first shows the window, setRootViewController just
 * stores the root, and that first show inserts its view. The first responder is held weakly, and
 * Keyboard hears when text input starts or ends.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform {

Window::Window(Rect frame) : View(frame) {}

std::shared_ptr<Window> Window::make() { return std::make_shared<Window>(Screen::bounds()); }

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
  if (root_ == root) return;
  // Holds the window alive while the old root's appearance callbacks run.
  auto keep = shared_from_this();
  auto old = root_;
  bool visible = isShown();
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    // The old view is detached only while it is still this window's own subview.
    if (auto v = old->viewIfLoaded(); v && v->superview().get() == this) v->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  root_ = std::move(root);
  if (!root_ || !visible) return;
  auto v = root_->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // Index 0 keeps the root's view beneath any views presented over it.
  insertSubview(v, 0);
  root_->beginAppearanceTransition(true, false);
  root_->endAppearanceTransition();
  layoutIfNeeded();
}

void Window::makeKeyAndVisible() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Application::shared().setKeyWindow(self);
  setHidden(false);
  // Only the first show attaches the root and runs its appearance; later calls just unhide and lay
  // out.
  if (!shown_) {
    shown_ = true;
    if (root_) {
      auto v = root_->view();
      v->setFrame(bounds());
      v->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
      if (v->superview().get() != this) insertSubview(v, 0);
      root_->beginAppearanceTransition(true, false);
      root_->endAppearanceTransition();
    }
  }
  layoutIfNeeded();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::makeFirstResponder(const std::shared_ptr<View>& view) {
  auto cur = firstResponder();
  if (cur == view) return true;
  if (cur) {
    // Set across the resign so that clearFirstResponder, called back from it, skips
    // Keyboard::inputEnded when another text input is taking over.
    switching_ = view && view->isTextInput();
    bool resigned = cur->resignFirstResponder();
    switching_ = false;
    if (!resigned || firstResponder() == cur) return false;
  }
  firstResponder_ = view;
  if (view && view->isTextInput()) Keyboard::inputBecameActive();
  return true;
}

void Window::clearFirstResponder(View* view) {
  auto cur = firstResponder();
  if (cur.get() != view) return;
  firstResponder_.reset();
  if (!switching_ && view->isTextInput()) Keyboard::inputEnded();
}

std::string Window::describe() {
  layoutIfNeeded();
  std::string out = describeTree(*this);
  if (isKeyWindow())
    for (auto& o : Application::shared().overlays().inFront()) out += "Overlay " + o->describe() + "\n";
  return out;
}

}  // namespace platform

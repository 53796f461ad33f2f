/*
 * Holds a content controller and up to two menu controllers as children, with the menus' views in
 * a hidden container under the content's container, over a background image view. Showing a menu
 * ends editing in the content, sets the visible flag, reveals the menu container, covers the
 * content with a clear button, then shrinks and shifts the content. The menu's closing appearance
 * call and the delegate's did-call run later in a Transitions::run block; hiding reverses the
 * steps. Both first call Transitions::completeAll, so a pending transition finishes before the
 * next one starts.
 */
#include "platform/ui/SideMenuController.h"

#include "platform/ui/EditMenu.h"
#include "platform/ui/Screen.h"

namespace platform {

SideMenuController::SideMenuController(std::shared_ptr<ViewController> content, std::shared_ptr<ViewController> left,
                                       std::shared_ptr<ViewController> right)
    : content_(std::move(content)), left_(std::move(left)), right_(std::move(right)) {}

void SideMenuController::adopt(const std::shared_ptr<ViewController>& vc) {
  // Skips null and controllers already parented here, so loadView can adopt again after a setter
  // without adding the child twice.
  if (!vc || vc->parentViewController().get() == this) return;
  addChildViewController(vc);
  vc->didMoveToParentViewController(this);
}

void SideMenuController::setContentViewController(std::shared_ptr<ViewController> vc) {
  auto old = content_;
  if (old == vc) return;
  // The content swap makes appearance calls only while this controller is on screen: the old
  // content disappears and the new one appears, each with begin and end back to back.
  bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (old) {
    if (shown) old->beginAppearanceTransition(false, false);
    if (auto v = old->viewIfLoaded()) v->removeFromSuperview();
    if (shown) old->endAppearanceTransition();
    // Containment order: the old content is told it is leaving before it is detached.
    old->willMoveToParentViewController(nullptr);
    old->removeFromParentViewController();
  }
  content_ = std::move(vc);
  if (!content_) return;
  adopt(content_);
  // Before the view loads the containers are null; loadView places the new content's view later.
  if (contentContainer_) {
    placeChildView(content_, contentContainer_, contentContainer_->bounds());
    if (shown) {
      content_->beginAppearanceTransition(true, false);
      content_->endAppearanceTransition();
    }
  }
}

void SideMenuController::setLeftMenuViewController(std::shared_ptr<ViewController> vc) {
  // Unlike the content setter, this has no same-controller check and makes no appearance calls;
  // passing the current menu detaches it and adopt re-adds it.
  if (left_) {
    if (auto v = left_->viewIfLoaded()) v->removeFromSuperview();
    left_->removeFromParentViewController();
  }
  left_ = std::move(vc);
  if (!left_) return;
  adopt(left_);
  if (menuContainer_) placeChildView(left_, menuContainer_, menuContainer_->bounds());
}

void SideMenuController::setRightMenuViewController(std::shared_ptr<ViewController> vc) {
  if (right_) {
    if (auto v = right_->viewIfLoaded()) v->removeFromSuperview();
    right_->removeFromParentViewController();
  }
  right_ = std::move(vc);
  if (!right_) return;
  adopt(right_);
  if (menuContainer_) placeChildView(right_, menuContainer_, menuContainer_->bounds());
}

void SideMenuController::setBackgroundImage(std::shared_ptr<Image> image) {
  backgroundImage_ = std::move(image);
  if (backgroundView_) backgroundView_->setImage(backgroundImage_);
}

void SideMenuController::loadView() {
  // Subviews go in back-to-front order, background, menus, content, so the content container
  // covers the menus.
  Rect b = Screen::bounds();
  auto v = std::make_shared<View>(b);
  setView(v);
  backgroundView_ = std::make_shared<ImageView>(Rect(0, 0, b.width(), b.height()));
  backgroundView_->setImage(backgroundImage_);
  backgroundView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  v->addSubview(backgroundView_);
  menuContainer_ = std::make_shared<View>(Rect(0, 0, b.width(), b.height()));
  menuContainer_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  menuContainer_->setBackgroundColor(std::nullopt);
  // Stays hidden until a menu is shown.
  menuContainer_->setHidden(true);
  v->addSubview(menuContainer_);
  contentContainer_ = std::make_shared<View>(Rect(0, 0, b.width(), b.height()));
  contentContainer_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  v->addSubview(contentContainer_);
  // The menus load first: their viewDidLoad runs before the content's.
  if (left_) {
    adopt(left_);
    placeChildView(left_, menuContainer_, menuContainer_->bounds());
  }
  if (right_) {
    adopt(right_);
    placeChildView(right_, menuContainer_, menuContainer_->bounds());
  }
  if (content_) {
    adopt(content_);
    placeChildView(content_, contentContainer_, contentContainer_->bounds());
  }
}

std::vector<std::shared_ptr<ViewController>> SideMenuController::childrenForAppearance() const {
  std::vector<std::shared_ptr<ViewController>> out;
  if (content_) out.push_back(content_);
  if (leftVisible_ && left_) out.push_back(left_);
  if (rightVisible_ && right_) out.push_back(right_);
  return out;
}

void SideMenuController::showMenu(const std::shared_ptr<ViewController>& menu, bool left) {
  // Only one menu shows at a time: a call while either menu is visible, or for a side with no
  // controller, does nothing.
  if (!menu || leftVisible_ || rightVisible_) return;
  Transitions::completeAll();
  // Forces the view to load so the containers exist.
  view();
  auto self = std::static_pointer_cast<SideMenuController>(shared_from_this());
  // The menu comes in front of the content: an edit menu pointing into it
  // hides, and editing there ends (the keyboard goes), so nothing typed
  // while the menu shows reaches the page moved aside.
  MenuController::shared()->hideIfTargetIn(*contentContainer_);
  contentContainer_->endEditing(true);
  if (left)
    leftVisible_ = true;
  else
    rightVisible_ = true;
  menuContainer_->setHidden(false);
  coverContent();
  // Both menus share one container, so the chosen side's view is shown and the other side's
  // hidden; a menu whose view is not loaded is left alone.
  if (left_) left_->viewIfLoaded() ? left_->viewIfLoaded()->setHidden(!left) : void();
  if (right_) right_->viewIfLoaded() ? right_->viewIfLoaded()->setHidden(left) : void();
  if (auto d = delegate_.lock()) d->sideMenuWillShowMenu(*this, *menu);
  bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  // The menu's appearance runs only while this controller is on screen, and is animated, ending in
  // the completion block.
  if (shown) menu->beginAppearanceTransition(true, true);
  Rect b = view()->bounds();
  // For bounds 375 wide, the left menu moves the content's frame origin to x = 225 and the right
  // one to x = -225, with the content scaled to 0.7.
  View::animate(animationDuration, [&] {
    contentContainer_->setTransform(AffineTransform::scale(0.7, 0.7));
    contentContainer_->setFrame(Rect(left ? b.width() * 0.6 : -b.width() * 0.6, 0, b.width(), b.height()));
  });
  // The strong capture keeps this controller alive until the completion has run.
  Transitions::run(true, [self, menu, shown] {
    if (shown) menu->endAppearanceTransition();
    if (auto d = self->delegate_.lock()) d->sideMenuDidShowMenu(*self, *menu);
  });
}

void SideMenuController::coverContent() {
  if (!contentCover_) {
    // Made once and reused; each show re-adds it and each hide removes it. Its action captures a
    // weak pointer because the controller owns the button that owns the action.
    contentCover_ = Button::make(ButtonType::Custom, contentContainer_->bounds());
    contentCover_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    contentCover_->setBackgroundColor(std::nullopt);
    contentCover_->setAccessibilityLabel(kContentCoverLabel);
    std::weak_ptr<SideMenuController> weak = std::static_pointer_cast<SideMenuController>(shared_from_this());
    contentCover_->addAction(kTouchUpInside, [weak] {
      if (auto self = weak.lock()) self->hideMenuViewController();
    });
  }
  // Resized each time to match the content container's current bounds.
  contentCover_->setFrame(contentContainer_->bounds());
  contentContainer_->addSubview(contentCover_);
}

void SideMenuController::presentLeftMenuViewController() { showMenu(left_, true); }
void SideMenuController::presentRightMenuViewController() { showMenu(right_, false); }

void SideMenuController::hideMenuViewController() {
  if (!leftVisible_ && !rightVisible_) return;
  Transitions::completeAll();
  // Whichever flag is set picks the menu being hidden.
  auto menu = leftVisible_ ? left_ : right_;
  auto self = std::static_pointer_cast<SideMenuController>(shared_from_this());
  if (auto d = delegate_.lock()) d->sideMenuWillHideMenu(*this, *menu);
  bool shown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (shown) menu->beginAppearanceTransition(false, true);
  // The completion re-checks these flags, so the menu container is hidden only if no menu was
  // shown again before it ran.
  leftVisible_ = rightVisible_ = false;
  if (contentCover_) contentCover_->removeFromSuperview();
  Rect b = view()->bounds();
  View::animate(animationDuration, [&] {
    contentContainer_->setTransform(AffineTransform::identity());
    contentContainer_->setFrame(Rect(0, 0, b.width(), b.height()));
  });
  Transitions::run(true, [self, menu, shown] {
    if (!self->leftVisible_ && !self->rightVisible_) self->menuContainer_->setHidden(true);
    if (shown) menu->endAppearanceTransition();
    if (auto d = self->delegate_.lock()) d->sideMenuDidHideMenu(*self, *menu);
  });
}

}  // namespace platform

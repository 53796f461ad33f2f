/*
 * A base screen controller that swaps in a plain white root view, adjusts layout edges and the
 * status bar on systems 7 and later, and lets a right swipe pop back. It also gives subclasses
 * helpers for a back bar item, titled bar buttons and a centred navigation title label. The call
 * order is the platform's: loadView, then viewDidLoad (which runs configureNavigationBar and adds
 * the swipe), then viewWillAppear.
 */
#include "imkit/core/LMBasicViewController.h"

#include <cstdlib>

#include "platform/core/Device.h"
#include "imkit/core/LMKitUtility.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace imkit {

namespace {
constexpr int kLightContentStatusBar = 1;
}

bool LMBasicViewController::isSystem7OrLater() {
  // strtod reads the leading number, so "7.1.2" gives 7.1. A version with no leading number gives
  // 0 and counts as earlier.
  return std::strtod(platform::Device::current().systemVersion.c_str(), nullptr) >= 7.0;
}

void LMBasicViewController::loadView() {
  platform::ViewController::loadView();
  // A plain view of the same frame: every view here can show a toast.
  auto root = std::make_shared<platform::View>(view()->frame());
  root->setBackgroundColor(platform::Color::white());
  // Flexible height lets the root view follow changes in the container's height.
  root->setAutoresizingMask(platform::kFlexibleHeight);
  setView(root);
}

void LMBasicViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  if (isSystem7OrLater()) {
    edgesForExtendedLayout = platform::kRectEdgeNone;
    automaticallyAdjustsScrollViewInsets = false;
    edgesForExtendedLayout = platform::kRectEdgeLeft | platform::kRectEdgeBottom | platform::kRectEdgeRight;
  }
  configureNavigationBar();
  addSwipeRecognizer();
}

void LMBasicViewController::addSwipeRecognizer() {
  // Held weakly so that the recognizer attached to the view does not keep the controller alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  swipeRecognizer_ = std::make_shared<platform::SwipeGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto self = std::static_pointer_cast<LMBasicViewController>(weak.lock())) self->returnBack();
  });
  swipeRecognizer_->direction = platform::kSwipeRight;
  view()->addGestureRecognizer(swipeRecognizer_);
}

void LMBasicViewController::returnBack() {
  auto nav = navigationController();
  // Pops only when a screen lies below this one; on the root screen the swipe does nothing.
  if (nav && nav->viewControllers().size() >= 2) nav->popViewController(true);
}

std::shared_ptr<platform::BarButtonItem> LMBasicViewController::backBarButtonItem(std::function<void()> action) {
  auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 42, 23));
  // The arrow starts at x -10, reaching out left of the 42-point button, and the label follows at
  // x 12.
  auto arrow = std::make_shared<platform::ImageView>(platform::Rect(-10, 0, 22, 22));
  arrow->setImage(LMKitUtility::imageNamed("navigator_btn_back", kLMKitBundleName));
  button->addSubview(arrow);
  auto label = std::make_shared<platform::Label>(platform::Rect(12, 0, 40, 22));
  label->setText("返回");
  label->setFont(platform::Font::system(15));
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  button->addSubview(label);
  button->setAccessibilityLabel("返回");
  // Each touch up inside calls the given action. The returned item hosts the button as its custom
  // view.
  button->addAction(platform::kTouchUpInside, std::move(action));
  return platform::BarButtonItem::withCustomView(button);
}

void LMBasicViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  // Style 1 is light content, set again on every appearance.
  if (isSystem7OrLater()) platform::Application::shared().statusBarStyle = kLightContentStatusBar;
}

std::shared_ptr<platform::Button> LMBasicViewController::titledBarButton(const std::string& title, double width) {
  auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 0, width, 35));
  button->setTitle(title);
  button->setTitleColor(platform::Color::white());
  button->titleLabel()->setFont(platform::Font::system(16));
  button->setBackgroundColor(platform::Color::clear());
  return button;
}

void LMBasicViewController::setNavigationTitle(const std::optional<std::string>& title,
                                               const platform::Color& textColor) {
  auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 100, 44));
  label->setFont(platform::Font::system(18));
  label->setBackgroundColor(platform::Color::clear());
  label->setTextAlignment(platform::TextAlignment::Center);
  // Tagged with kLMNavigationTitleTag so it can be found later. With no title, the label stays
  // empty.
  label->setTag(kLMNavigationTitleTag);
  label->setTextColor(textColor);
  if (title) label->setText(*title);
  navigationItem().titleView = label;
}

}  // namespace imkit

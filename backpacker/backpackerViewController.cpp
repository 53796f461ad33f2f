/*
 * Builds the backpack page: a two-segment switch under the bars and, below it, the followed users'
 * and collected threads' views stacked in one frame, with one visible at a time. viewDidLoad sets
 * up the switch before the lists, and the switch's handler only logs the choice and toggles
 * visibility. The appearance callbacks log page time, tint the bar and hide the tab bar, which
 * shows again only once the page is fully gone.
 */
#include "backpacker/backpackerViewController.h"

#include "main/ListSegments.h"
#include "mine/UserPageList.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"

namespace backpacker {

namespace {

constexpr const char* kPageName = "backpackerView";
constexpr const char* kTitle = "背包";
constexpr const char* kEvent = "MyBag";
constexpr double kSwitchTop = 64;
constexpr double kSwitchHeight = 35;

using platform::Rect;

}  // namespace

void backpackerViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  hidesBottomBarWhenPushed = true;
  view()->setBackgroundColor(platform::Color::white());
  initSegmentedControl();
  initSubView();
  navigationItem().title = kTitle;
}

void backpackerViewController::initSegmentedControl() {
  segmentedControl = lists::makeListSegments({"帖子", "砖友"},
                                             Rect(0, kSwitchTop, view()->frame().width(), kSwitchHeight));
  // The handler captures the page weakly because the switch lives in this page's view; a strong
  // capture would keep the page alive through its own control.
  std::weak_ptr<backpackerViewController> weak =
      std::static_pointer_cast<backpackerViewController>(shared_from_this());
  segmentedControl->addTarget(platform::kValueChanged, [weak](platform::Control& sender) {
    if (auto page = weak.lock()) page->segmentSelected(static_cast<platform::SegmentedControl&>(sender));
  });
  view()->addSubview(segmentedControl);
}

void backpackerViewController::initSubView() {
  const Rect b = view()->bounds();
  const double top = kSwitchTop + kSwitchHeight;
  // The lists start at 64 + 35 = 99. On a 480-high view they get y 99 and height 381.
  const Rect content(0, top, b.width(), b.height() - top);
  if (!friends)
    friends = platform::Storyboard::instantiateAs<friendsViewController>(friendsViewController::kStoryboard,
                                                                         friendsViewController::kScene);
  // Without the scene the backpack shows the collected threads only.
  if (friends) {
    friends->setNavi(navigationController());
    friends->view()->setFrame(content);
    // The followed users start hidden; the collected threads, added after them, are the list shown
    // first.
    friends->view()->setHidden(true);
    view()->addSubview(friends->view());
  }
  if (!favorite) favorite = std::make_shared<favoriteViewController>();
  favorite->view()->setFrame(content);
  view()->addSubview(favorite->view());
}

void backpackerViewController::segmentSelected(platform::SegmentedControl& sender) {
  const int index = sender.selectedSegmentIndex();
  // Any index other than the two segments, such as none selected, is ignored and logs no event.
  if (index != 0 && index != 1) return;
  const bool showFriends = index == 1;
  platform::Analytics::shared().event(kEvent, {{"Type", showFriends ? "friends" : "favorite"}});
  // Without the friends scene, choosing the second segment hides the threads and brings nothing
  // forward, leaving the area empty.
  auto shown = showFriends ? (friends ? friends->view() : nullptr) : favorite->view();
  if (friends) friends->view()->setHidden(!showFriends);
  favorite->view()->setHidden(showFriends);
  // The chosen list is brought to the front so it sits above the hidden one in the shared frame.
  if (shown) view()->bringSubviewToFront(shown);
}

void backpackerViewController::viewWillAppear(bool animated) {
  platform::ViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
  if (auto nav = navigationController())
    nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
  // The tab bar is hidden here and shown again only in viewDidDisappear, so it stays hidden until
  // the page has fully left.
  mine::setTabBarHidden(*this, true);
}

void backpackerViewController::viewWillDisappear(bool animated) {
  platform::ViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void backpackerViewController::viewDidDisappear(bool animated) {
  platform::ViewController::viewDidDisappear(animated);
  mine::setTabBarHidden(*this, false);
}

}  // namespace backpacker

/*
 * Builds the user-centre header and turns its taps into list choices for a MineProtocol delegate.
 * loadView lays out the shared user-header parts and wires every button through weak captures.
 * viewDidLoad then sizes the view, adds the segmented control and the captions, and marks messages
 * as selected; it needs the buttons that loadView made. messageSelected and segmentSelected both
 * update bigType and smallType before tellDelegate hands the pair on. update fills the header from
 * a user record and keeps the presenting page, which onShare needs before it can share.
 */
#include "mine/mineHeadViewController.h"

#include "mine/UserHeaderParts.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "shell/AppConstants.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/PageProtocols.h"

namespace mine {

namespace {

// Every tap logs under this event name, and the share helpers receive it too.
constexpr const char* kEventName = "mineCenter";
constexpr const char* kShareAddress = "个人中心";
constexpr const char* kNoCity = "未定位";
constexpr const char* kReplies = "@你";
constexpr const char* kSystem = "系统";

using platform::Color;
using platform::Rect;

}  // namespace

// The scene's layout.
void mineHeadViewController::loadView() {
  auto v = layOutUserHeader(kHeight);
  setView(v.root);
  imageBg = v.background;
  roundProgressView = v.ring;
  nickname = v.nickname;
  locationCity = v.city;
  btnSetting = addCornerButton(*v.root, Rect(255, 136, 60, 24), "设置", "setting");
  btnShare = addCornerButton(*v.root, Rect(255, 168, 60, 24), "分享", "share");
  // The tags 1, 2 and kWorkTag (3) are what messageSelected reads to choose the analytics type and
  // bigType.
  btnMsg = addListButton(*v.root, Rect(40, 226, 50, 50), 1);
  btnDynamic = addListButton(*v.root, Rect(135, 226, 50, 50), 2);
  btnWork = addListButton(*v.root, Rect(230, 226, 50, 50), kWorkTag);

  // Weak captures keep the buttons' closures from holding the header alive; a tap that arrives
  // after the header is gone does nothing.
  std::weak_ptr<mineHeadViewController> weak = selfAs<mineHeadViewController>();
  for (const auto& button : {btnMsg.lock(), btnDynamic.lock(), btnWork.lock()})
    button->addTarget(platform::kTouchUpInside, [weak](platform::Control& sender) {
      // Only Buttons get this target in the loop above, so the cast matches the sender.
      if (auto header = weak.lock()) header->messageSelected(static_cast<platform::Button&>(sender));
    });
  btnShare.lock()->addAction(platform::kTouchUpInside, [weak] {
    if (auto header = weak.lock()) header->onShare();
  });
  btnSetting.lock()->addAction(platform::kTouchUpInside, [weak] {
    if (auto header = weak.lock()) header->setUserInfoAction();
  });
}

void mineHeadViewController::viewDidLoad() {
  auto root = view();
  // The height is forced to kHeight (325) whatever the nib gave. initSegmentedControl reads the
  // bounds afterwards, so this has to come first.
  root->setFrame(Rect(0, 0, root->bounds().width(), kHeight));
  initSegmentedControl();
  auto msg = btnMsg.lock();
  if (msg) {
    // All three captions pass the messages button as the reference button. Without a messages
    // button, no caption is added and nothing starts selected.
    addSubTextToBtn("消息", *msg, *msg);
    if (auto b = btnDynamic.lock()) addSubTextToBtn("动态", *b, *msg);
    if (auto b = btnWork.lock()) addSubTextToBtn("作品", *b, *msg);
    // Starts on messages, matching bigType's initial 1; lastSelected lets selectListButton
    // deselect it on the next tap.
    msg->setSelected(true);
    lastSelected = msg;
  }
  if (auto city = locationCity.lock())
    city->setTitle(platform::UserDefaults::standard()->string(shell::userAddressKey).value_or(kNoCity));
}

void mineHeadViewController::initSegmentedControl() {
  auto bounds = view()->bounds();
  segmentedControl = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{kReplies, kSystem});
  // Pinned to the bottom 35 points: with the 325-point height, y = 325 - 35 = 290.
  segmentedControl->setFrame(Rect(0, bounds.height() - 35, bounds.width(), 35));
  segmentedControl->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleRightMargin);
  segmentedControl->setBackgroundColor(Color::white());
  segmentedControl->segmentEdgeInset = {0, 10, 0, 10};
  // One green is shared by the selected title and the indicator bar.
  const Color selected = Color::rgba(0.255, 0.788, 0.298, 1);
  segmentedControl->titleTextAttributes[platform::kStateNormal].foregroundColor = Color::rgba(0.694, 0.694, 0.694, 1);
  segmentedControl->titleTextAttributes[platform::kStateSelected].foregroundColor = selected;
  segmentedControl->selectionIndicatorFullWidth = true;
  segmentedControl->selectionIndicatorHeight = 2;
  segmentedControl->selectionIndicatorColor = selected;
  std::weak_ptr<mineHeadViewController> weak = selfAs<mineHeadViewController>();
  segmentedControl->addTarget(platform::kValueChanged, [weak](platform::Control& sender) {
    if (auto header = weak.lock()) header->segmentSelected(static_cast<platform::SegmentedControl&>(sender));
  });
  view()->addSubview(segmentedControl);
}

void mineHeadViewController::tellDelegate() {
  // Without a delegate the choice still stays in bigType and smallType, but no list changes.
  if (auto d = Delegate.lock()) d->onRefreshDataSource(bigType, smallType);
}

void mineHeadViewController::segmentSelected(platform::SegmentedControl& sender) {
  // The segment index is the iMsgType itself: 0 is "@你" and 1 is "系统".
  smallType = sender.selectedSegmentIndex();
  tellDelegate();
}

void mineHeadViewController::messageSelected(platform::Button& sender) {
  selectListButton(sender, lastSelected);
  const int tag = sender.tag();
  platform::Analytics::shared().event(kEventName,
                                      {{"Type", tag == 1 ? "Message" : tag == 2 ? "Dynamic" : "Work"}});
  if (tag == 1) {
    segmentedControl->setHidden(false);
    // The control shows the list asked for: the replies.
    segmentedControl->setSelectedSegmentIndex(0);
    smallType = 0;
  } else {
    segmentedControl->setHidden(true);
    // 2 is neither "@你" nor "系统", so the page reads it as no message kind; a dynamics tap
    // therefore reports (2, 2).
    smallType = 2;
  }
  // bigType is the tag itself, so the button tags decide the list kinds.
  bigType = tag;
  tellDelegate();
}

void mineHeadViewController::update(const platform::JsonValue& user,
                                    const std::shared_ptr<platform::ViewController>& parent) {
  parentVC = parent;
  if (auto ring = roundProgressView.lock()) ring->showUser(user);
  // Kept for onShare, which shares this user's page.
  userId = user.integer("id");
  headImg = user.text("headImg");
  if (auto n = nickname.lock()) n->setText(user.text("nike"));
  // headImg was assigned two lines up, so it always holds a value here.
  loadBlurredBackground(imageBg.lock(), *headImg);
  if (auto b = btnMsg.lock()) b->setTitle(user.text("messageNum"));
  if (auto b = btnDynamic.lock()) b->setTitle(user.text("dynamicNum"));
  if (auto b = btnWork.lock()) b->setTitle(user.text("workNum"));
}

void mineHeadViewController::showCity(const std::string& city) {
  if (auto button = locationCity.lock()) button->setTitle(city.empty() ? kNoCity : city);
}

void mineHeadViewController::onShare() {
  // No record shown yet: no page to share.
  auto presenter = parentVC.lock();
  if (!presenter) return;
  // Passes the header itself as the share delegate, so didFinishShare receives the outcome.
  shareUserPage(kEventName, kShareAddress, presenter, userId, selfAs<platform::ShareDelegate>());
}

void mineHeadViewController::didFinishShare(const platform::ShareResponse& response) {
  // EventFirst orders the analytics event before the banner; the other user's header passes
  // BannerFirst to the same helper.
  finishUserPageShare(response, kShareAddress, ShareOutcomeOrder::EventFirst);
}

void mineHeadViewController::setUserInfoAction() {
  platform::Analytics::shared().event(kEventName, {{"Type", "Setting"}});
  // If the side menu is not an ExitProtocol, the cast gives null and that is what gets passed.
  shell::UserInfo::showUserInfoPage(shell::pushNavigationController,
                                    std::dynamic_pointer_cast<shell::ExitProtocol>(shell::leftMenuController));
}

}  // namespace mine

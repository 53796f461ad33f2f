/*
 * Builds another user's page header from the shared user-header parts, with only dynamics, works
 * and share buttons. loadView wires the buttons through weak captures. viewDidLoad sizes the view,
 * adds the captions and starts on dynamics. messageSelected passes the tapped tag to the delegate
 * as bigType. update fills the header, city included, from a user record and keeps the presenting
 * page, which onShare needs before it can share.
 */
#include "otherzone/otherHeadViewController.h"

#include "mine/UserHeaderParts.h"
#include "platform/services/Analytics.h"

namespace otherzone {

namespace {

constexpr const char* kEventName = "OtherCenter";
constexpr const char* kShareAddress = "他人空间";
// The blur box for an image the background already holds when the view loads.
constexpr int kSetUpBlurBox = 30;

using platform::Rect;

}  // namespace

// The scene's layout.
void otherHeadViewController::loadView() {
  auto v = mine::layOutUserHeader(kHeight);
  setView(v.root);
  imageBg = v.background;
  roundProgressView = v.ring;
  nickname = v.nickname;
  locationCity = v.city;
  auto share = mine::addCornerButton(*v.root, Rect(255, 140, 60, 24), "分享", "share");
  btnShare = share;
  // Tags 1 and kWorkTag are what messageSelected logs and reports.
  btnDynamic = mine::addListButton(*v.root, Rect(70, 226, 50, 50), 1);
  btnWork = mine::addListButton(*v.root, Rect(200, 226, 50, 50), kWorkTag);

  std::weak_ptr<otherHeadViewController> weak = selfAs<otherHeadViewController>();
  for (const auto& button : {btnDynamic.lock(), btnWork.lock()})
    button->addTarget(platform::kTouchUpInside, [weak](platform::Control& sender) {
      if (auto header = weak.lock()) header->messageSelected(static_cast<platform::Button&>(sender));
    });
  share->addAction(platform::kTouchUpInside, [weak] {
    if (auto header = weak.lock()) header->onShare();
  });
}

void otherHeadViewController::viewDidLoad() {
  auto root = view();
  root->setFrame(Rect(0, 0, root->bounds().width(), kHeight));
  // Blurs only when the background already has an image; otherwise the background stays unblurred
  // until update loads one.
  if (auto bg = imageBg.lock(); bg && bg->image()) {
    bg->boxSize = kSetUpBlurBox;
    bg->passes = 1;
    bg->setImageToBlur(bg->image());
  }
  if (auto dynamic = btnDynamic.lock()) {
    mine::addSubTextToBtn("动态", *dynamic, *dynamic);
    if (auto work = btnWork.lock()) mine::addSubTextToBtn("作品", *work, *dynamic);
    dynamic->setSelected(true);
    lastSelected = dynamic;
  }
}

void otherHeadViewController::messageSelected(platform::Button& sender) {
  mine::selectListButton(sender, lastSelected);
  // Tag 1 logs "Dynamic", and any other tag logs "Work".
  platform::Analytics::shared().event(kEventName, {{"Type", sender.tag() == 1 ? "Dynamic" : "Work"}});
  bigType = sender.tag();
  // Only the list kind is reported; this delegate takes no message kind.
  if (auto d = Delegate.lock()) d->onRefreshDataSource(bigType);
}

void otherHeadViewController::update(const platform::JsonValue& user,
                                     const std::shared_ptr<platform::ViewController>& parent) {
  parentVC = parent;
  if (auto ring = roundProgressView.lock()) ring->showUser(user);
  headImg = user.text("headImg");
  if (auto n = nickname.lock()) n->setText(user.text("nike"));
  userId = user.integer("id");
  mine::loadBlurredBackground(imageBg.lock(), *headImg);
  // The city comes from the record through cityTitle, not from a saved address.
  if (auto city = locationCity.lock()) city->setTitle(mine::cityTitle(user));
  if (auto b = btnDynamic.lock()) b->setTitle(user.text("dynamicNum"));
  if (auto b = btnWork.lock()) b->setTitle(user.text("workNum"));
}

void otherHeadViewController::onShare() {
  // No record shown yet: no page to share.
  auto presenter = parentVC.lock();
  if (!presenter) return;
  mine::shareUserPage(kEventName, kShareAddress, presenter, userId, selfAs<platform::ShareDelegate>());
}

void otherHeadViewController::didFinishShare(const platform::ShareResponse& response) {
  // BannerFirst orders the banner before the analytics event.
  mine::finishUserPageShare(response, kShareAddress, mine::ShareOutcomeOrder::BannerFirst);
}

}  // namespace otherzone

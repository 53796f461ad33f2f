// The thread page's toolbar: collect, share, follow up and tip, rebuilt
// after every finished load with the collect state asked anew.
#include "platform/core/Console.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Url.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Alerts.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/MBProgress.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/ShareUtil.h"
#include "shell/pages/ThreadPages.h"
#include "shell/pages/AccountPages.h"
#include "talk/FollowTalk.h"
#include "talk/TalkDetail.h"

namespace talk {

namespace {

constexpr const char* kEventName = "talkDetail";
constexpr double kButtonSide = 45;
constexpr const char* kCollected = "帖子收藏成功";
constexpr const char* kCollectFailed = "帖子收藏失败";
constexpr const char* kUncollected = "取消收藏成功";
constexpr const char* kUncollectFailed = "取消收藏失败";
constexpr const char* kTipTitle = "打赏楼主";
constexpr const char* kTipQuestion = "土豪,你确定要给楼主打赏钻石吗?";
constexpr const char* kTipConfirm = "必须要";
constexpr const char* kTipCancel = "取消";
constexpr const char* kTipThanks = "感谢你的打赏";
// A tip request that got no answer: the same error banner as a refusal.
constexpr const char* kTipFailed = "打赏失败,请稍候再试";
constexpr const char* kShared = "分享成功";
constexpr int kShareSucceeded = 200;

// The values index kTypes in toolBarFunc, so they must stay 0..3 in this order.
enum Tag { kCollect = 0, kShare = 1, kFollow = 2, kTip = 3 };

// The selected image also serves the disabled state, so a tip button turned off shows
// "shang_selected", and a collect button off during its request keeps the selected look. Buttons
// without a selected image get neither.
std::shared_ptr<platform::Button> toolButton(double x, double y, int tag, const char* normal, const char* selected) {
  auto b = platform::Button::make(platform::ButtonType::Custom, platform::Rect(x, y, kButtonSide, kButtonSide));
  b->setBackgroundImage(platform::Image::named(normal));
  if (selected) {
    b->setBackgroundImage(platform::Image::named(selected), platform::kStateSelected);
    b->setBackgroundImage(platform::Image::named(selected), platform::kStateDisabled);
  }
  b->setTag(tag);
  return b;
}

// userId is read at each call, so every request carries whoever is logged in at that moment.
platform::HttpParams userAndTalk(const std::string& talkId) {
  return {{"userId", shell::appUserId}, {"talkId", talkId}};
}

}  // namespace

// Records the user for viewWillAppear's comparison; new buttons start unselected and enabled, and
// the collect and tip state arrive later from "isCollect". Example: a 320×568 view gives y = 568 −
// 48 − 20 = 500, with collect at x 10, tip 155, share 210 and follow 265.
void TalkDetail::initToolBar() {
  toolbarUser_ = shell::appUserId;
  const double w = view()->bounds().width();
  const double h = view()->bounds().height();
  const double y = h - btn_height - 20;
  // A rebuild replaces the buttons of the last one.
  for (const auto& old : {reply_btn, share_btn, collect_btn, shang_btn})
    if (old) old->removeFromSuperview();
  reply_btn = toolButton(w - 55, y, kFollow, "reply_icon", nullptr);
  share_btn = toolButton(w - 110, y, kShare, "share_icon", nullptr);
  collect_btn = toolButton(10, y, kCollect, "collect_normal", "collect_selected");
  shang_btn = toolButton(w - 165, y, kTip, "shang_normal", "shang_selected");
  std::weak_ptr<TalkDetail> weak = self();
  for (const auto& b : {reply_btn, share_btn, collect_btn, shang_btn}) {
    // Each action holds its own button weakly, so the button does not keep itself alive through
    // its action.
    std::weak_ptr<platform::Button> button = b;
    b->addAction(platform::kTouchUpInside, [weak, button] {
      auto page = weak.lock();
      auto sender = button.lock();
      if (page && sender) page->toolBarFunc(*sender);
    });
    view()->addSubview(b);
  }
  // Logged out: no request, so collect stays unselected and tip stays enabled.
  if (shell::appUserId == 0) return;
  auto keep = self();
  manager()->post(
      shell::isCollectUrl(), userAndTalk(talkId),
      [keep](const platform::JsonValue& reply) { keep->takeCollectState(reply); },
      [](const platform::HttpError& error) { platform::consoleLog("Error: " + error.description); });
}

// Both tokens live in the page, so the observers last as long as it does. An announcement missing
// a key, arriving before the first toolbar, or naming another thread is ignored; the page's talkId
// is parsed before it is compared.
void TalkDetail::observeCollects() {
  std::weak_ptr<TalkDetail> weak = self();
  collectsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kTalkCollectedNotification, [weak](const platform::Notification& n) {
        const int64_t* thread = n.info<int64_t>("talkId");
        const bool* collected = n.info<bool>("collected");
        auto page = weak.lock();
        if (!page || !thread || !collected || !page->collect_btn) return;
        if (platform::parseDecimalInteger(page->talkId) == *thread) page->collect_btn->setSelected(*collected);
      });
  tipsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kTalkTippedNotification, [weak](const platform::Notification& n) {
        const int64_t* thread = n.info<int64_t>("talkId");
        auto page = weak.lock();
        if (!page || !thread || !page->shang_btn) return;
        if (platform::parseDecimalInteger(page->talkId) == *thread) page->shang_btn->setEnabled(false);
      });
}

// The envelope's msg is searched as text: "collect" selects the collect button and "dashang" turns
// the tip button off. Neither undoes anything, which is enough because every rebuild starts from
// fresh buttons.
void TalkDetail::takeCollectState(const platform::JsonValue& reply) {
  shell::ResponseEnvelope envelope(reply);
  if (!envelope.succeeded()) return;
  const std::string relations = envelope.msg();
  if (relations.find("collect") != std::string::npos) collect_btn->setSelected(true);
  if (relations.find("dashang") != std::string::npos) shang_btn->setEnabled(false);
}

void TalkDetail::toolBarFunc(platform::Button& sender) {
  static const char* const kTypes[] = {"collect", "shareTalk", "followTalk", "daShang"};
  const int tag = sender.tag();
  // A tag outside 0..3 is dropped before it indexes kTypes. The event is logged before the login
  // gates, so taps from logged-out users count too.
  if (tag < kCollect || tag > kTip) return;
  platform::Analytics::shared().event(kEventName, {{"type", kTypes[tag]}});
  // The login view gets the home header controller as its delegate, through a dynamic cast.
  auto loginWithHeader = [this] {
    shell::NewLogin::showUserLoginView(navigationController(),
                                       std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
  };
  switch (tag) {
    case kCollect:
      if (shell::appUserId == 0) return loginWithHeader();
      // The button stays off until the request ends; its selected state decides between collect
      // and uncollect.
      collect_btn->setEnabled(false);
      if (collect_btn->isSelected()) cancleCollectTalk();
      else toCollectTalk();
      return;
    case kShare:
      return share();
    case kFollow:
      platform::consoleLog("reply");
      if (shell::appUserId == 0) return loginWithHeader();
      return openFollowUp();
    case kTip:
      if (shell::appUserId == 0) return loginWithHeader();
      return confirmTip();
  }
}

void TalkDetail::toCollectTalk() {
  auto keep = self();
  // The user is captured when the request is sent, so the announcement names who acted even if the
  // login changes meanwhile.
  const int64_t userId = shell::appUserId;
  manager()->post(
      shell::toCollectUrl(), userAndTalk(talkId),
      [keep, userId](const platform::JsonValue& reply) {
        if (shell::ResponseEnvelope(reply).succeeded()) {
          shell::ZVUtils::showNotification(kCollected, 3);
          keep->collect_btn->setSelected(true);
          keep->collect_btn->setEnabled(true);
          // The backpack and every other page of the thread.
          shell::announceTalkCollected(userId, keep->talkId, true);
        } else {
          // A refusal and a transport error end alike: the button comes back with its selection
          // unchanged.
          keep->collect_btn->setEnabled(true);
          shell::ZVUtils::showNotification(kCollectFailed, 2);
        }
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        keep->collect_btn->setEnabled(true);
        shell::ZVUtils::showNotification(kCollectFailed, 2);
      });
}

void TalkDetail::cancleCollectTalk() {
  auto keep = self();
  const int64_t userId = shell::appUserId;
  manager()->post(
      shell::cancleCollectUrl(), userAndTalk(talkId),
      [keep, userId](const platform::JsonValue& reply) {
        if (shell::ResponseEnvelope(reply).succeeded()) {
          shell::ZVUtils::showNotification(kUncollected, 3);
          keep->collect_btn->setSelected(false);
          keep->collect_btn->setEnabled(true);
          shell::announceTalkCollected(userId, keep->talkId, false);
        } else {
          keep->collect_btn->setEnabled(true);
          shell::ZVUtils::showNotification(kUncollectFailed, 2);
        }
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        keep->collect_btn->setEnabled(true);
        shell::ZVUtils::showNotification(kUncollectFailed, 2);
      });
}

// Only "必须要" sends the tip; cancelling does nothing.
void TalkDetail::confirmTip() {
  auto alert = platform::AlertView::make();
  std::weak_ptr<TalkDetail> weak = self();
  alert->addButton(kTipConfirm, [weak] {
    if (auto page = weak.lock()) page->sendTip();
  });
  alert->show(platform::AlertView::Kind::Info, kTipTitle, kTipQuestion, kTipCancel);
}

void TalkDetail::sendTip() {
  // One request per confirmed tip: the button stays off while it runs.
  shang_btn->setEnabled(false);
  auto keep = self();
  const int64_t userId = shell::appUserId;
  manager()->post(
      shell::daShangUrl(), userAndTalk(talkId),
      [keep, userId](const platform::JsonValue& reply) {
        shell::ResponseEnvelope envelope(reply);
        // On success the button stays off and the page's daShang() runs; on a refusal the
        // service's own msg is shown and the button comes back.
        if (envelope.succeeded()) {
          keep->shang_btn->setEnabled(false);
          shell::ZVUtils::showNotification(kTipThanks, 3);
          (void)keep->webView->stringByEvaluatingJavaScript("daShang()");
          // Every other page of the thread: one tip per user and thread.
          shell::announceTalkTipped(userId, keep->talkId);
        } else {
          keep->shang_btn->setEnabled(true);
          shell::ZVUtils::showNotification(envelope.msg(), 2);
        }
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        keep->shang_btn->setEnabled(true);
        shell::ZVUtils::showNotification(kTipFailed, 2);
      });
}

// Needs the script's result and a "shareText" pair, which is percent-decoded; a missing
// "shareImg", or one of "empty", means the default picture. Example: talkId "42" links to
// webSiteUrl + "/thread-42.html".
void TalkDetail::share() {
  auto result = webView->stringByEvaluatingJavaScript("getShareParams()");
  if (!result) return;
  auto pairs = shell::MBProgress::parseQueryString(*result);
  std::optional<std::string> text;
  if (auto it = pairs.find("shareText"); it != pairs.end()) text = platform::percentDecode(it->second);
  auto image = pairs.find("shareImg");
  const std::string imageUrl = image == pairs.end() || image->second == "empty" ? "" : image->second;
  if (!text) return;
  const std::string link = shell::webSiteUrl() + "/thread-" + talkId + ".html";
  std::weak_ptr<TalkDetail> weak = self();
  auto open = [weak, text = *text, link](std::shared_ptr<platform::Image> picture) {
    auto page = weak.lock();
    if (!page) return;
    // Drops the finished load's handle.
    page->shareImageLoad_.reset();
    platform::Analytics::shared().event("Share", {{"Address", "详情页"}, {"Type", "start"}});
    shell::ShareUtil::showShare(page, text, picture ? picture : shell::defaultShareImage(), link,
                                page->selfAs<platform::ShareDelegate>());
  };
  // No picture to fetch: the panel opens at once.
  if (imageUrl.empty()) return open(nullptr);
  // The picture comes without holding up the main loop; the panel opens
  // when it is there (or failed).
  shareImageLoad_ = platform::ImageDownloader::shared()->load(imageUrl, open);
}

// Only code 200 counts as a success; any other code shows nothing.
void TalkDetail::didFinishShare(const platform::ShareResponse& response) {
  if (response.responseCode != kShareSucceeded) return;
  shell::ZVUtils::showNotification(kShared, 3);
  platform::Analytics::shared().event("Share", {{"Address", "详细页"}, {"Type", "Success"}});
}

// No script result: nothing opens. The pairs from getParameters() go to the follow-up page as they
// are, with this page; "openUserId" is only logged.
void TalkDetail::openFollowUp() {
  auto result = webView->stringByEvaluatingJavaScript("getParameters()");
  if (!result) return;
  auto pairs = shell::MBProgress::parseQueryString(*result);
  auto openUser = pairs.find("openUserId");
  platform::consoleLog(openUser == pairs.end() ? "openUserId: (none)" : "openUserId: " + openUser->second);
  FollowTalk::showFollowTalkView(navigationController(), pairs, self());
}

}  // namespace talk

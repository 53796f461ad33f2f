// The new-thread page's sending: "发表", the checks in their order, the
// photo upload and "addTalk", and the return one second after success.
#include "main/TalkList.h"
#include "platform/core/Console.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Seconds.h"
#include "platform/core/TextMetrics.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "talk/SendTalk.h"

namespace talk {

namespace {

constexpr const char* kSendTitle = "发表";
constexpr const char* kSending = "正在发送";
constexpr const char* kSent = "发送成功";
constexpr const char* kNoForum = "请选择版块类型";
constexpr const char* kNoType = "请选择帖子类型";
constexpr const char* kShortTitle = "帖子标题不能少于5个字符";
constexpr const char* kShortContent = "发帖内容不能少于15个字符";
constexpr const char* kPostFailed = "帖子发送失败,请稍候再试";
constexpr size_t kMinTitle = 5;
constexpr size_t kMinContent = 15;
// Seconds between the accepted post, with "发送成功" on the overlay, and the return.
constexpr double kReturnDelay = 1.0;

void pageEvent(const char* result) {
  platform::Analytics::shared().event("sendTalkPage", {{"type", "send"}, {"result", result}});
}
void communityEvent(const char* result) {
  platform::Analytics::shared().event("community", {{"type", "sendTalk"}, {"result", result}});
}

// Characters as a reader counts them: user-perceived, nothing trimmed.
bool atLeast(const std::optional<std::string>& text, size_t count) {
  // Counts graphemes, so "👍🏽" counts as one; a title of four Chinese characters fails kMinTitle
  // and five pass. Text that is null or empty always fails.
  return text && !text->empty() && platform::graphemeCount(*text) >= count;
}

}  // namespace

void SendTalk::setRightBarButtonItem() {
  rightButton = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 0, item_wight, item_height));
  rightButton->titleLabel()->setFont(platform::Font::system(16));
  rightButton->setTitle(kSendTitle);
  rightButton->setTitleColor(platform::Color::white());
  rightButton->setTitleColor(platform::Color::gray(), platform::kStateHighlighted);
  rightButton->setUserInteractionEnabled(true);
  std::weak_ptr<SendTalk> weak = self();
  rightButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->rightBarButtonItemClicked();
  });
  navigationItem().rightBarButtonItems = {platform::BarButtonItem::fixedSpace(-15),
                                          platform::BarButtonItem::withCustomView(rightButton)};
}

void SendTalk::refused(const char* banner) {
  // Every post failure after the overlay is shown comes here, so the user can send again.
  rightButton->setEnabled(true);
  if (progress) progress->removeFromSuperview();
  shell::ZVUtils::showNotification(banner, 2);
}

void SendTalk::rightBarButtonItemClicked() {
  platform::consoleLog("send talk");
  pageEvent("all");
  // Disabled before anything else, so a second tap cannot start a second send; every exit below
  // enables it again, or the page leaves.
  rightButton->setEnabled(false);
  // The form is copied into the *_post fields, so edits made during the upload do not change what
  // gets posted.
  forumId_post = forumType_id;
  forumName_post = forumType_name;
  talkTypeId_post = type_id;
  talkTypeName_post = type_name;
  talkTitle_post = textField ? std::optional<std::string>(textField->text()) : std::nullopt;
  content_post = textView ? std::optional<std::string>(textView->text()) : std::nullopt;
  // The first rule broken picks the banner: with no type chosen and a short title, only "请选择帖子类型"
  // shows.
  const char* rule = !forumName_post || forumName_post->empty()          ? kNoForum
                     : !talkTypeName_post || talkTypeName_post->empty()  ? kNoType
                     : !atLeast(talkTitle_post, kMinTitle)               ? kShortTitle
                     : !atLeast(content_post, kMinContent)               ? kShortContent
                                                                         : nullptr;
  if (rule) {
    shell::ZVUtils::showNotification(rule, 2);
    rightButton->setEnabled(true);
    return;
  }
  progress = platform::ProgressHud::show(view(), true);
  progress->labelText = kSending;
  // With no photos the post goes out at once; otherwise it waits for the upload's "msg".
  if (!images || images->image_array.empty()) return postTalkToServer();
  auto keep = self();
  images->upload(
      manager(),
      [keep](const std::string& msg) {
        // The msg is joined straight onto the content, with no separator.
        keep->content_post = keep->content_post.value_or("") + msg;
        keep->postTalkToServer();
      },
      [keep] {
        keep->rightButton->setEnabled(true);
        if (keep->progress) keep->progress->removeFromSuperview();
      });
}

void SendTalk::postTalkToServer() {
  // Unset values fall back to 0 or empty, though the checks have already required forum, type,
  // title and content.
  platform::HttpParams form{{"userId", shell::appUserId},
                            {"forumId", forumId_post.value_or(0)},
                            {"forumName", forumName_post.value_or("")},
                            {"talkTypeid", talkTypeId_post.value_or(0)},
                            {"talkTypeName", talkTypeName_post.value_or("")},
                            {"talkTitle", talkTitle_post.value_or("")},
                            {"content", content_post.value_or("")},
                            {"device", shell::kDevice}};
  auto keep = self();
  manager()->post(
      shell::addTalkUrl(), form,
      [keep](const platform::JsonValue& reply) {
        // A reply whose envelope is not a success is a refusal, logged under both events.
        if (!shell::ResponseEnvelope(reply).succeeded()) {
          keep->refused(kPostFailed);
          communityEvent("error");
          pageEvent("error");
          return;
        }
        // progress was set by rightBarButtonItemClicked before any post started.
        keep->progress->labelText = kSent;
        // Its forum's list shows it without a pull.
        platform::NotificationCenter::defaultCenter().post(
            lists::kTalkPostedNotification, {{"forumId", keep->forumId_post.value_or(0)}});
        communityEvent("success");
        std::weak_ptr<SendTalk> weak = keep;
        // The timer is kept in returnTimer_, and its callback holds the page weakly, so a page
        // already gone after the second does nothing.
        keep->returnTimer_ = platform::ScopedTimer(
            platform::MainLoop::shared(),
            platform::MainLoop::shared()->schedule(
                platform::seconds(kReturnDelay), [weak] {
                  if (auto page = weak.lock()) page->returnPage();
                }));
        pageEvent("success");
      },
      [keep](const platform::HttpError& error) {
        // A failed request logs only the page's error event, unlike a refused reply, which logs
        // the community one too.
        platform::consoleLog("Error: " + error.description);
        keep->refused(kPostFailed);
        pageEvent("error");
      });
}

void SendTalk::returnPage() {
  // Without a navigation controller nothing happens.
  if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace talk

/*
 * Reply page for a thread. showFollowTalkView stores the thread's parameters and a weak reference
 * to the thread page, then pushes the page. viewDidLoad builds the send button, the text view and
 * the image attachment strip. send validates the text, shows a progress HUD, uploads any images
 * first and then posts. On acceptance the reply is announced and the page pops itself after a
 * second, or, if the user already left, the thread is told at once. Network callbacks hold a
 * strong reference so the page outlives its requests.
 */
#include "talk/FollowTalk.h"

#include "platform/core/Console.h"
#include "platform/ui/Seconds.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "talk/TalkDetail.h"

namespace talk {

namespace {

constexpr const char* kPageName = "followTalk";
constexpr const char* kEventName = "followTalkPage";
constexpr const char* kTitle = "跟贴";
constexpr const char* kSend = "发送";
constexpr const char* kPlaceholder = "内容...";
constexpr const char* kSending = "正在发送";
constexpr const char* kSent = "发送成功";
constexpr const char* kEmpty = "跟贴的内容不能为空";
constexpr const char* kFailed = "跟贴失败,请稍候再试";
constexpr const char* kTooMany = "你传的图片已达到上限";
constexpr double kReturnDelay = 1.0;

void sendEvent(const char* result) {
  platform::Analytics::shared().event(kEventName, {{"type", "send"}, {"result", result}});
}

}  // namespace

void FollowTalk::showFollowTalkView(const std::shared_ptr<platform::NavigationController>& navigation,
                                    const Parameters& dict, const std::shared_ptr<TalkDetail>& from) {
  auto page = platform::Storyboard::instantiateAs<FollowTalk>(kStoryboard, kScene);
  if (!page) return;
  page->params = dict;
  page->fromViewController = from;
  if (navigation) navigation->pushViewController(page, true);
}

void FollowTalk::viewDidLoad() {
  setTitle(kTitle);
  view()->setBackgroundColor(platform::Color::rgba(0.933, 0.941, 0.949, 1.0));
  // Five thumbnail widths share the view's width minus 60: a 375-wide view gives 63.
  pic_wight = (view()->bounds().width() - 60) / 5;
  std::weak_ptr<FollowTalk> weak = self();
  // The button's handler captures a weak reference, so the page's own button does not keep it
  // alive.
  sendButton = platform::BarButtonItem::withTitle(kSend, platform::BarButtonItem::Style::Plain, [weak] {
    if (auto page = weak.lock()) page->send();
  });
  navigationItem().setRightBarButtonItem(sendButton);
  initTextView();
  ImageAttachments::Settings settings;
  settings.leftMargin = 10;
  settings.eventId = kEventName;
  settings.addType = "addpic";
  settings.fullBannerKind = 1;
  settings.overLimit = [] { shell::ZVUtils::showNotification(kTooMany, 1); };
  settings.successEventBeforePost = false;
  images = std::make_shared<ImageAttachments>(settings, weak_from_this());
  // The image strip starts 60 points above the text view's bottom edge.
  images->initimage(view(), textView->frame().y() + textView->frame().height() - 60, pic_wight);
  edgesForExtendedLayout = platform::kRectEdgeNone;
}

void FollowTalk::initTextView() {
  const platform::Rect bounds = view()->bounds();
  // The height is the view's height minus the thumbnail width minus 265: a 667-high view with
  // 63-point thumbnails gives 339.
  textView = std::make_shared<platform::TextView>(
      platform::Rect(0, 0, bounds.width(), bounds.height() - pic_wight - 5 - 260));
  textView->setTextViewDelegate(selfAs<platform::TextViewDelegate>());
  textView->setUserInteractionEnabled(true);
  textView->font = platform::Font::system(14);
  textView->scrollEnabled = true;
  textView->setAutoresizingMask(platform::kFlexibleHeight);
  textView->textAlignment = platform::TextAlignment::Left;
  textView->placeholder = kPlaceholder;
  textView->textColor = platform::Color::lightGray();
  std::weak_ptr<FollowTalk> weak = self();
  // A tap anywhere on the page's view dismisses the keyboard.
  view()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  }));
  view()->addSubview(textView);
  textView->becomeFirstResponder();
}

void FollowTalk::textViewDidChange(platform::TextView& view) { view.scrollRangeToVisible(view.selectedRange()); }

void FollowTalk::dismissKeyboard() { textView->resignFirstResponder(); }

// Undoes send's busy state and shows the banner, for every failure after the HUD appears.
void FollowTalk::refused(const char* banner) {
  sendButton->enabled = true;
  if (progress) progress->removeFromSuperview();
  shell::ZVUtils::showNotification(banner, 2);
}

void FollowTalk::send() {
  sendEvent("all");
  // Disabled first so a second tap cannot send twice; every early return turns it back on.
  sendButton->enabled = false;
  content = textView->text();
  // Text equal to the placeholder counts as empty.
  if (content.empty() || content == kPlaceholder) {
    shell::ZVUtils::showNotification(kEmpty, 2);
    sendButton->enabled = true;
    return;
  }
  if (params.empty()) {
    // Without the thread's parameters nothing can be filed; let the user
    // go back and open the page again.
    shell::ZVUtils::showNotification(kFailed, 2);
    sendButton->enabled = true;
    return;
  }
  progress = platform::ProgressHud::show(view(), true);
  progress->labelText = kSending;
  // Without images the reply is posted at once.
  if (images->image_array.empty()) return postTalkToServer();
  auto keep = self();
  // On success the upload's message is appended to the content before posting. On failure the
  // button returns and the HUD goes, with no banner.
  images->upload(
      manager(),
      [keep](const std::string& msg) {
        keep->content += msg;
        keep->postTalkToServer();
      },
      [keep] {
        keep->sendButton->enabled = true;
        if (keep->progress) keep->progress->removeFromSuperview();
      });
}

void FollowTalk::postTalkToServer() {
  // These keys overwrite any earlier values in params, so a retry sends the current text.
  params["content"] = content;
  params["device"] = shell::kDevice;
  params["userId"] = std::to_string(shell::appUserId);
  platform::HttpParams form;
  // The form's pairs follow the map's key order.
  for (const auto& [k, v] : params) form.emplace_back(k, v);
  auto keep = self();
  manager()->post(
      shell::followTalkUrl(), form,
      [keep](const platform::JsonValue& reply) {
        if (!shell::ResponseEnvelope(reply).succeeded()) {
          keep->refused(kFailed);
          sendEvent("error");
          return;
        }
        // Set before either return, so a later removal from the stack still tells the thread.
        keep->accepted_ = true;
        keep->progress->labelText = kSent;
        sendEvent("success");
        TalkDetail::announceReply(keep->params);
        // The user already went back: the thread is in front again.
        if (keep->left_) return keep->tellThread();
        std::weak_ptr<FollowTalk> weak = keep;
        // The timer is owned by returnTimer_, so willMoveToParentViewController can cancel it.
        keep->returnTimer_ = platform::ScopedTimer(
            platform::MainLoop::shared(),
            platform::MainLoop::shared()->schedule(
                platform::seconds(kReturnDelay), [weak] {
                  if (auto page = weak.lock()) page->returnPage();
                }));
      },
      [keep](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        keep->refused(kFailed);
        sendEvent("error");
      });
}

void FollowTalk::tellThread() {
  // Both returnPage and willMoveToParentViewController can reach this method; the flag makes
  // afterReply run at most once.
  if (threadTold_) return;
  threadTold_ = true;
  auto over = params.find("isOver");
  // The thread is told only when the parameters carry "isOver" = "yes".
  if (over != params.end() && over->second == "yes")
    if (auto from = fromViewController.lock()) from->afterReply();
}

void FollowTalk::returnPage() {
  tellThread();
  if (auto nav = navigationController()) nav->popViewController(true);
}

void FollowTalk::willMoveToParentViewController(platform::ViewController* parent) {
  platform::ViewController::willMoveToParentViewController(parent);
  // Only removal from a parent, signalled by a null parent, concerns the page.
  if (parent) return;
  left_ = true;
  // Gone from the stack, the page has nothing left to pop.
  returnTimer_.cancel();
  // Only an accepted reply tells the thread. If the reply is still pending, postTalkToServer sees
  // left_ when it is accepted.
  if (accepted_) tellThread();
}

// Begins page-view logging; viewWillDisappear ends it under the same page name.
void FollowTalk::viewWillAppear(bool) { platform::Analytics::shared().beginLogPageView(kPageName); }

void FollowTalk::viewDidAppear(bool) {
  // Hides the tab bar each time the page appears.
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void FollowTalk::viewWillDisappear(bool) { platform::Analytics::shared().endLogPageView(kPageName); }

}  // namespace talk

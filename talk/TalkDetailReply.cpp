// The thread page's quick-reply bar: it rises with the keyboard, sends
// "replyTalk" with the thread parameters of the last "ios" link, and asks
// the page to append the reply when those parameters say so; an accepted
// reply is announced to the thread lists that show the thread.
#include "main/TalkList.h"
#include "platform/core/Console.h"
#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressHud.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "talk/TalkDetail.h"

namespace talk {

namespace {

constexpr const char* kEventName = "talkDetail";
constexpr double kBarHeight = 150;
constexpr double kHideDuration = 0.25;
constexpr const char* kCancel = "取消";
constexpr const char* kSend = "发送";
constexpr const char* kTitle = "写回复";
constexpr const char* kPlaceholder = "快速回复";
constexpr const char* kSending = "正在发送";
constexpr const char* kEmpty = "回复的内容不能为空";
constexpr const char* kReplied = "回复成功";
constexpr const char* kReplyFailed = "回复失败,请稍候再试";

using platform::Color;
using platform::Rect;

std::shared_ptr<platform::Button> barButton(Rect frame, const char* title) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->setTitle(title);
  b->setTitleColor(Color::gray());
  b->setTitleColor(Color::lightGray(), platform::kStateHighlighted);
  b->titleLabel()->setFont(platform::Font::system(14));
  return b;
}

void sendEvent(const char* result) {
  platform::Analytics::shared().event(kEventName, {{"type", "sendReply"}, {"result", result}});
}

}  // namespace

// Builds the bar off screen and invisible, with its top at the view's bottom edge and alpha 0, so
// it shows only once keyboardDidShow moves it. Example: a 320×568 view gives the bar (0, 568, 320,
// 150), the send button x = 265, the title label x = 120 (centred, width 80) and the text view
// (15, 50, 290, 80).
void TalkDetail::initReplyBar() {
  auto root = view();
  const double h = root->bounds().height();
  const double w = root->bounds().width();
  containerView = std::make_shared<platform::View>(Rect(0, h, w, kBarHeight));
  containerView->setBackgroundColor(Color::rgba(0.949, 0.949, 0.949, 1.0));
  const double wc = containerView->frame().width();
  cancleButton = barButton(Rect(5, 5, 50, 30), kCancel);
  sendButton = barButton(Rect(wc - 55, 5, 50, 30), kSend);
  // The buttons and the tap gesture hold the page only weakly, so the views it owns do not keep it
  // alive.
  std::weak_ptr<TalkDetail> weak = self();
  cancleButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->cancleReply();
  });
  sendButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->sendReply();
  });
  lableView = std::make_shared<platform::Label>(Rect(wc * 0.5 - 40, 5, 80, 30));
  lableView->setText(kTitle);
  lableView->setTextAlignment(platform::TextAlignment::Center);
  lableView->setTextColor(Color::gray());
  textView = std::make_shared<platform::TextView>(Rect(15, 50, wc - 30, 80));
  textView->setTextViewDelegate(selfAs<platform::TextViewDelegate>());
  textView->placeholder = kPlaceholder;
  textView->layer().borderColor = Color::gray();
  textView->layer().borderWidth = 1;
  textView->layer().cornerRadius = 6;
  textView->setClipsToBounds(true);
  textView->setUserInteractionEnabled(true);
  textView->font = platform::Font::system(14);
  textView->scrollEnabled = true;
  textView->setAutoresizingMask(platform::kFlexibleHeight);
  // A tap anywhere on the root view ends editing and is logged as "cancleReplyOther", apart from
  // the cancel button's "cancleReplyButton".
  auto tap = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  });
  root->addGestureRecognizer(tap);
  containerView->addSubview(cancleButton);
  containerView->addSubview(lableView);
  containerView->addSubview(sendButton);
  containerView->addSubview(textView);
  root->addSubview(containerView);
  containerView->setAlpha(0);
}

// Uses the keyboard's end frame and the notification's own duration and curve, so the bar lands
// just above the keyboard as it arrives. Example: view height 568 and keyboard 216 give y = 568 −
// 216 − 150 = 202. Without an end frame the bar sits at the view's bottom.
void TalkDetail::keyboardDidShow(const platform::Notification& note) {
  containerView->setAlpha(1);
  const auto* end = note.info<Rect>(platform::kKeyboardFrameEndKey);
  const auto animation = platform::KeyboardAnimation::of(note);
  const double keyboard = end ? end->height() : 0;
  const Rect frame(0, view()->frame().height() - keyboard - kBarHeight, view()->bounds().width(), kBarHeight);
  auto bar = containerView;
  platform::View::animate(animation.duration, 0, animation.curve, [bar, frame] { bar->setFrame(frame); });
}

// The reverse of initReplyBar's hidden state: below the bottom edge and transparent, with a fixed
// duration rather than the notification's.
void TalkDetail::keyboardDidHidden(const platform::Notification&) {
  const Rect frame(0, view()->frame().height(), view()->bounds().width(), kBarHeight);
  auto bar = containerView;
  platform::View::animate(kHideDuration, [bar, frame] {
    bar->setFrame(frame);
    bar->setAlpha(0);
  });
}

// Keeps the caret in sight once the text grows past the text view's 80-point height.
void TalkDetail::textViewDidChange(platform::TextView& view) { view.scrollRangeToVisible(view.selectedRange()); }

// Resigning hides the keyboard, and its hide notification takes the bar down through
// keyboardDidHidden; the typed text stays for the next try.
void TalkDetail::cancleReply() {
  platform::consoleLog("cancleReply");
  platform::Analytics::shared().event(kEventName, {{"type", "cancleReplyButton"}});
  textView->resignFirstResponder();
}

void TalkDetail::dismissKeyboard() {
  platform::Analytics::shared().event(kEventName, {{"type", "cancleReplyOther"}});
  textView->resignFirstResponder();
}

// The send button stays off from the tap until a check fails or the request ends, so only one
// reply is in flight. Each attempt logs "all", then "error" or "success" once the request ends.
void TalkDetail::sendReply() {
  platform::consoleLog("sendReply");
  sendEvent("all");
  sendButton->setEnabled(false);
  const std::string text = textView->text();
  // Only a truly empty text is refused; whitespace goes to the service.
  if (text.empty()) {
    shell::ZVUtils::showNotification(kEmpty, 2);
    sendButton->setEnabled(true);
    return;
  }
  if (!params) {
    // No link of the page said what this replies to: nothing can be filed,
    // but the user may still follow a reply link and send again.
    shell::ZVUtils::showNotification(kReplyFailed, 2);
    sendButton->setEnabled(true);
    return;
  }
  (*params)["replyContext"] = text;
  (*params)["device"] = shell::kDevice;
  (*params)["userId"] = std::to_string(shell::appUserId);
  auto overlay = platform::ProgressHud::show(view(), true);
  overlay->labelText = kSending;
  // The form follows the map's key order.
  platform::HttpParams form;
  for (const auto& [k, v] : *params) form.emplace_back(k, v);
  // The callbacks hold the page strongly, so it lives until the request ends, unlike the weakly
  // held UI actions.
  auto keep = self();
  // The same path for a refusal and a transport error: the button comes back, the overlay goes and
  // the banner shows; the text is kept so the user can resend.
  auto refused = [keep, overlay] {
    keep->sendButton->setEnabled(true);
    overlay->hide(true);
    shell::ZVUtils::showNotification(kReplyFailed, 2);
    sendEvent("error");
  };
  manager()->post(
      shell::replyTalkUrl(), form,
      [keep, overlay, refused](const platform::JsonValue& reply) {
        if (!shell::ResponseEnvelope(reply).succeeded()) return refused();
        keep->textView->resignFirstResponder();
        overlay->hide(true);
        shell::ZVUtils::showNotification(kReplied, 3);
        keep->sendButton->setEnabled(true);
        keep->textView->setText("");
        // Reads params as they stand when the answer arrives; a link followed meanwhile has
        // replaced them. Only "isOver" = "yes" asks the page to append the reply.
        if (keep->params) {
          announceReply(*keep->params);
          auto over = keep->params->find("isOver");
          if (over != keep->params->end() && over->second == "yes") keep->afterReply();
        }
        sendEvent("success");
      },
      [refused](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        refused();
      });
}

// Example: "talkId" = "42" announces thread 42; a value that does not parse as a decimal integer
// announces nothing.
void TalkDetail::announceReply(const Parameters& sent) {
  auto talkId = sent.find("talkId");
  if (talkId == sent.end()) return;
  if (auto id = platform::parseDecimalInteger(talkId->second)) lists::announceTalkReplied(*id);
}

// A flag is set only while the page is out of sight (shown_ false), so a reply sent from this page
// while it shows never triggers a reload; viewWillAppear clears the flag and reloads. The page's
// talkId goes through the same parsing before it is compared.
void TalkDetail::observeReplies() {
  std::weak_ptr<TalkDetail> weak = self();
  repliesObserver_ = lists::observeTalkReplied([weak](int64_t thread) {
    auto page = weak.lock();
    if (!page || page->shown_) return;
    if (platform::parseDecimalInteger(page->talkId) == thread) page->replyUnseen_ = true;
  });
}

void TalkDetail::afterReply() {
  platform::consoleLog("addReplyHtml");
  // This page shows the reply itself (the follow-up page tells it once
  // the page is back in front).
  replyUnseen_ = false;
  // The starter's posts only: the page is not asked to append a reply that
  // need not belong to this view. Loaded again, it shows the view as the
  // service now renders it: the new count, and the reply when it is the
  // starter's.
  if (admin == "admin") return reloadView();
  (void)webView->stringByEvaluatingJavaScript("addReplyHtml()");
}

}  // namespace talk

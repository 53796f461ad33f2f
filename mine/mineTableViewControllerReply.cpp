// The user centre's quick reply: the bar that rides on the keyboard and the
// "addReplyByCenter" post.
#include "mine/mineTableViewController.h"

#include "main/TalkList.h"
#include "platform/core/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/ViewShake.h"
#include "shell/pages/ThreadPages.h"

namespace mine {

namespace {

// keyboardDidShow puts the bar's top this far above the keyboard: for a 667-point view and a
// 258-point keyboard, y = 667 - 258 - 100 = 309.
constexpr double kBarHeight = 100;
// Hiding uses this fixed duration rather than the keyboard's own animation timing.
constexpr double kBarHideTime = 0.25;
constexpr const char* kCancel = "取消";
constexpr const char* kViewThread = "查看原帖";
constexpr const char* kSend = "发送";
constexpr const char* kSending = "正在发送";
constexpr const char* kEmptyReply = "回复的内容不能为空";
constexpr const char* kReplied = "快速回复成功";
constexpr const char* kReplyFailed = "回复失败,请稍候再试";

using platform::Color;
using platform::Rect;

// Gives each bar button a gray title, light gray when highlighted, and a 16-point font, and adds
// it to the bar before returning it.
std::shared_ptr<platform::Button> barButton(platform::View& bar, Rect frame, const char* title) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->setTitle(title);
  b->setTitleColor(Color::gray());
  b->setTitleColor(Color::lightGray(), platform::kStateHighlighted);
  b->titleLabel()->setFont(platform::Font::system(16));
  bar.addSubview(b);
  return b;
}

}  // namespace

void mineTableViewController::initReplyBar() {
  auto root = view();
  const double w = root->bounds().width();
  const double h = root->bounds().height();
  // Starts hidden and just below the visible area (y = h); keyboardDidShow shows it and moves it
  // up.
  containerView = std::make_shared<platform::View>(Rect(0, h, w, kBarHeight));
  containerView->setBackgroundColor(Color::rgba(0.949, 0.949, 0.949, 1));
  containerView->setHidden(true);
  auto line = std::make_shared<platform::View>(Rect(0, 0, w, 1));
  line->setBackgroundColor(Color::hex("#D8D8D8"));
  cancleButton = barButton(*containerView, Rect(5, 3, 50, 25), kCancel);
  viewButton = barButton(*containerView, Rect(w / 2 - 40, 3, 80, 25), kViewThread);
  sendButton = barButton(*containerView, Rect(w - 5 - 50, 3, 50, 25), kSend);
  // Sits under the buttons (y 3, height 25) with 5-point side margins; 33 + 60 = 93 keeps it
  // inside the 100-point bar.
  textView = std::make_shared<platform::TextView>(Rect(5, 33, w - 10, 60));
  // The delegate receives textViewDidChange, which keeps the caret in view.
  textView->setTextViewDelegate(selfAs<platform::TextViewDelegate>());
  textView->layer().borderColor = Color::hex("#C7C7C7");
  textView->layer().borderWidth = 1;
  textView->layer().cornerRadius = 5;
  textView->setClipsToBounds(true);
  textView->setUserInteractionEnabled(true);
  textView->font = platform::Font::system(15);
  textView->scrollEnabled = true;
  textView->setAutoresizingMask(platform::kFlexibleHeight);
  containerView->addSubview(textView);
  containerView->addSubview(line);
  root->addSubview(containerView);

  std::weak_ptr<mineTableViewController> weak = self();
  cancleButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->cancleReply();
  });
  viewButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->showReply();
  });
  sendButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->sendReply();
  });
  // Taps on rows still select them.
  auto tap = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  });
  tap->cancelsTouchesInView = false;
  // A tap anywhere on the table resigns the text view; the keyboard's hide notification then
  // lowers the bar.
  tableView->addGestureRecognizer(tap);
}

void mineTableViewController::keyboardDidShow(const platform::Notification& note) {
  // Unhidden before the animation so the rise can be seen; keyboardDidHidden hides it again each
  // time.
  containerView->setHidden(false);
  const auto* end = note.info<platform::Rect>(platform::kKeyboardFrameEndKey);
  const auto animation = platform::KeyboardAnimation::of(note);
  // With no end frame in the notice, the keyboard counts as 0 high and the bar rests at the bottom
  // of the view.
  const double keyboard = end ? end->height() : 0;
  const Rect frame(0, view()->frame().height() - keyboard - kBarHeight, view()->bounds().width(), kBarHeight);
  auto bar = containerView;
  // Uses the keyboard's own duration and curve, so the bar moves together with it.
  platform::View::animate(animation.duration, 0, animation.curve, [bar, frame] { bar->setFrame(frame); });
}

void mineTableViewController::keyboardDidHidden(const platform::Notification&) {
  const Rect frame(0, view()->frame().height(), view()->bounds().width(), kBarHeight);
  auto bar = containerView;
  platform::View::animate(kBarHideTime, [bar, frame] {
    bar->setFrame(frame);
    bar->setHidden(true);
  });
}

// Only drops the keyboard; the typed text and the chosen row stay for the next time.
void mineTableViewController::cancleReply() { textView->resignFirstResponder(); }

void mineTableViewController::dismissKeyboard() {
  platform::consoleLog("dismissKeyboard");
  textView->resignFirstResponder();
}

void mineTableViewController::textViewDidChange(platform::TextView& view) {
  // Keeps the caret visible once the text grows past the 60-point box.
  view.scrollRangeToVisible(view.selectedRange());
}

void mineTableViewController::showReply() {
  if (!selectData) return;
  // Drops the keyboard, and with it the bar, before the thread page is pushed.
  textView->resignFirstResponder();
  shell::TalkDetail::showTalkDetailPage(navigationController(), selectData->text("id"), selectData->text("talkTitle"));
}

void mineTableViewController::sendReply() {
  // Nothing to answer before a row was chosen.
  if (!selectData) return;
  // Blocks a second send while this one runs; every exit path below enables the button again.
  sendButton->setEnabled(false);
  const std::string text = textView->text();
  // Only a truly empty string is rejected; text made only of spaces is sent.
  if (text.empty()) {
    shell::shake(textView, shell::ShakeDirection::Horizontal, 10, 0.8f, [] {});
    shell::ZVUtils::showNotification(kEmptyReply, 2);
    sendButton->setEnabled(true);
    return;
  }
  auto overlay = platform::ProgressHud::show(view(), true);
  overlay->labelText = kSending;
  // The callbacks hold the page strongly, so it stays alive until the answer arrives.
  auto keep = self();
  // The thread the row's reply was made in, which the answer counts in.
  const std::optional<int64_t> talkId = platform::parseDecimalInteger(selectData->text("id"));
  platform::HttpClient::shared()->post(
      shell::apiBaseUrl(),
      {{"act", "addReplyByCenter"},
       {"loginId", shell::appUserId},
       {"replyContent", text},
       {"cont2", selectData->text("cont2")}},
      [keep, overlay, talkId](const platform::JsonValue& reply) { keep->takeReplyOutcome(reply, overlay, talkId); },
      [keep, overlay](const platform::HttpError& error) {
        // On a network failure the typed text stays, so the user can send again.
        platform::consoleLog("Error: " + error.description);
        overlay->hide(true);
        keep->sendButton->setEnabled(true);
        shell::ZVUtils::showNotification(kReplyFailed, 2);
      });
}

void mineTableViewController::takeReplyOutcome(const platform::JsonValue& reply,
                                               const std::shared_ptr<platform::ProgressHud>& overlay,
                                               std::optional<int64_t> talkId) {
  platform::consoleLog(reply.serialize());
  // Only the state "ok" counts as success; any other or missing state takes the failure branch.
  if (reply.text("state") == "ok") {
    textView->resignFirstResponder();
    overlay->hide(true);
    shell::ZVUtils::showNotification(kReplied, 3);
    sendButton->setEnabled(true);
    // The text is cleared only after an accepted reply.
    textView->setText("");
    // A post of its thread now: every list showing the thread counts it.
    if (talkId) lists::announceTalkReplied(*talkId);
  } else {
    overlay->hide(true);
    sendButton->setEnabled(true);
    // Same message as the network failure; the text is kept.
    shell::ZVUtils::showNotification(kReplyFailed, 2);
  }
}

}  // namespace mine

/*
 * Records push and feedback set-up in process-wide singletons, and reports set-up calls to the
 * service observer. The alias answer is posted to the main loop. The feedback kit builds its own
 * screen on demand, and that screen's send button adds non-empty text to the kit. Each reset
 * replaces a singleton's state with its defaults.
 */
#include "platform/services/PushClient.h"

#include "platform/core/MainLoop.h"
#include "platform/ui/Screen.h"

namespace platform {

PushClient& PushClient::shared() {
  static PushClient p;
  return p;
}

void PushClient::startWithAppKey(const std::string& appKey, const std::optional<Payload>& launchOptions) {
  noteServiceCall("push.start");
  appKey_ = appKey;
  launchOptions_ = launchOptions;
}

void PushClient::registerForRemoteNotificationTypes(unsigned types) {
  noteServiceCall("push.register");
  types_ = types;
  // Both registration paths store the types and which path was used; the last call wins.
  usedSettings_ = false;
}

void PushClient::registerForRemoteNotificationsWithSettings(unsigned types) {
  noteServiceCall("push.register");
  types_ = types;
  usedSettings_ = true;
}

void PushClient::addAlias(const std::optional<std::string>& alias, const std::optional<std::string>& type,
                          std::function<void(bool)> response) {
  aliases_.push_back({alias, type});
  // The result is read now, so later changes to aliasResult don't alter answers already posted.
  bool ok = aliasResult;
  MainLoop::shared()->post([response, ok] {
    if (response) response(ok);
  });
}

void PushClient::reset() { *this = PushClient(); }

void FeedbackViewController::loadView() {
  Rect b = Screen::bounds();
  auto v = std::make_shared<View>(b);
  v->setBackgroundColor(Color::white());
  setView(v);
  // The text view and button span the screen width less 10-point margins.
  text_ = std::make_shared<TextView>(Rect(10, 74, b.width() - 20, 160));
  text_->placeholder = "请输入您的反馈";
  v->addSubview(text_);
  send_ = Button::make(ButtonType::System, Rect(10, 244, b.width() - 20, 40));
  send_->setTitle("发送");
  v->addSubview(send_);
}

void FeedbackViewController::viewDidLoad() {
  setTitle("意见反馈");
  // Held weakly so the button's action doesn't keep the text view alive.
  std::weak_ptr<TextView> text = text_;
  send_->addAction(kTouchUpInside, [text] {
    auto t = text.lock();
    // Empty text isn't sent; after sending, the field is cleared.
    if (!t || t->text().empty()) return;
    FeedbackKit::shared().send(t->text());
    t->setText("");
  });
}

FeedbackKit& FeedbackKit::shared() {
  static FeedbackKit k;
  return k;
}

void FeedbackKit::setFeedbackViewController(std::shared_ptr<ViewController> vc, bool shouldPush) {
  noteServiceCall("feedback.screen");
  screen_ = std::move(vc);
  shouldPush_ = shouldPush;
}

std::shared_ptr<ViewController> FeedbackKit::feedbackViewController() {
  // Made once; later calls return the same screen until another is set or the kit is reset.
  if (!screen_) screen_ = std::make_shared<FeedbackViewController>();
  return screen_;
}

void FeedbackKit::reset() { *this = FeedbackKit(); }

}  // namespace platform

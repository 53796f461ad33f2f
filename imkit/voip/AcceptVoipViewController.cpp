/*
 * Drives the callee's side of a voice call. While the call rings, the screen hides the mute and
 * speaker controls and shows one answer button. Pressing it brings those controls back and reads
 * the invitation, either voipMsg itself or a rebuild from its raw JSON. It then refuses at once on
 * a missing session id or an unusable relay, or else asks the call manager to accept. The
 * manager's code callback, guarded by a weak pointer and the closing state, starts the media link
 * and sends the acceptance on 200, or shows an error otherwise. Between viewDidLoad and
 * viewDidDisappear, messages from the caller finish or confirm the call.
 */
#include "imkit/voip/AcceptVoipViewController.h"

#include <arpa/inet.h>

#include "imkit/core/LMKitUtility.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipManager.h"
#include "imkit/voip/LMVoipMessages.h"
#include "platform/core/JsonValue.h"

namespace imkit {

namespace {

constexpr const char* kRing = "voip/voip_call.mp3";
constexpr const char* kAnswer = "应答";
constexpr const char* kRinging = "来电话了";
constexpr const char* kBadSession = "SessionId验证不对!";
constexpr const char* kNoNetwork = "当前网络不可用";

bool isIpv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Zero, negative values and anything above 65535, such as 70000, fail.
bool isPort(int32_t port) { return port >= 1 && port <= 65535; }

}  // namespace

void AcceptVoipViewController::viewDidLoad() {
  VoipBaseViewController::viewDidLoad();
  observeReceivedMessages();
  // Set to 1 while the call only rings. accpetButtonEvent sets 0 once an accept request is made; a
  // refused invitation leaves it at 1.
  finishState = 1;
  ringSoundURL = ringTonePath(kRing);
  startRinging();
}

void AcceptVoipViewController::viewDidAppear(bool animated) {
  VoipBaseViewController::viewDidAppear(animated);
  if (!isClosing()) layoutAcceptVoipView();
}

void AcceptVoipViewController::viewDidDisappear(bool animated) {
  VoipBaseViewController::viewDidDisappear(animated);
  stopObservingReceivedMessages();
  stopRinging();
}

void AcceptVoipViewController::layoutAcceptVoipView() {
  // Runs once, because an existing button marks the layout as done and viewDidAppear can fire
  // again when the screen reappears.
  if (accpetButton_) return;
  muteButton()->setHidden(true);
  speakerButton()->setHidden(true);
  if (auto v = contentView()->viewWithTag(kVoipMuteLabelTag)) v->setHidden(true);
  if (auto v = contentView()->viewWithTag(kVoipSpeakerLabelTag)) v->setHidden(true);
  const double w = view()->bounds().width();
  // Spans the width with margins of 12.5 and sits 138 above the content view's bottom. With w =
  // 375 and a bottom edge at 600, the frame is x 12.5, y 462, 350 by 44.
  accpetButton_ = platform::Button::make(
      platform::ButtonType::Custom,
      platform::Rect(12.5, contentView()->frame().maxY() - 15 - 64 - 15 - 44, w - 25, 44));
  accpetButton_->setBackgroundImage(LMKitUtility::imageNamed("voip/accept_btn_normal", kLMKitBundleName));
  accpetButton_->setBackgroundImage(LMKitUtility::imageNamed("voip/accept_btn_hover", kLMKitBundleName),
                                    platform::kStateHighlighted);
  accpetButton_->setTitle(std::string(kAnswer));
  // A weak capture, because the screen holds the button; a strong capture would form a cycle
  // through the button's handler.
  std::weak_ptr<AcceptVoipViewController> weak = std::static_pointer_cast<AcceptVoipViewController>(self());
  accpetButton_->addTarget(platform::kTouchUpInside, [weak](platform::Control&) {
    if (auto s = weak.lock()) s->accpetButtonEvent();
  });
  contentView()->addSubview(accpetButton_);
  setStatusText(kRinging);
}

std::shared_ptr<LMVoipCallMessage> AcceptVoipViewController::invitation() const {
  if (!voipMsg) return nullptr;
  if (auto call = std::dynamic_pointer_cast<LMVoipCallMessage>(voipMsg)) return call;
  const auto& raw = voipMsg->rawJSONData;
  std::optional<platform::JsonValue> json;
  // With no raw bytes, or with text that does not parse, the message is built from an empty JSON
  // value.
  if (raw) json = platform::JsonValue::parse(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()));
  return LMVoipCallMessage::messageWithProperties(json ? *json : platform::JsonValue());
}

void AcceptVoipViewController::accpetButtonEvent() {
  if (isClosing()) return;
  muteButton()->setHidden(false);
  speakerButton()->setHidden(false);
  if (auto v = contentView()->viewWithTag(kVoipMuteLabelTag)) v->setHidden(false);
  if (auto v = contentView()->viewWithTag(kVoipSpeakerLabelTag)) v->setHidden(false);
  // With the button gone, its handler cannot run a second time for this screen.
  if (accpetButton_) accpetButton_->removeFromSuperview();

  auto call = invitation();
  // A null rebuild falls back to a default message, so the checks below run on it rather than on
  // null.
  if (!call) call = std::make_shared<LMVoipCallMessage>();
  sessionId = call->sessionId.value_or("");
  remoteIP = call->ip.value_or("");
  remotePort = call->port;
  // Keeps the screen's current target when the invitation names no sender.
  targetId = call->fromId.value_or(targetId);
  remoteControlPort = call->controlPort;
  // An invitation that names no usable relay is not answered at all.
  if (sessionId.empty() || !isIpv4(remoteIP) || !isPort(remotePort) || !isPort(remoteControlPort)) {
    // A missing session id wins over a bad relay. An invitation with no session id shows
    // "SessionId验证不对!" whatever its relay. One with id "s1" and relay "10.0.5" shows "当前网络不可用".
    const std::string session = sessionId;
    sessionId.clear();  // nothing to end at the server
    stopRinging();
    showErrorAlert(session.empty() ? kBadSession : kNoNetwork);
    return;
  }
  acceptVoipCall();
  finishState = 0;
}

void AcceptVoipViewController::acceptVoipCall() {
  std::weak_ptr<AcceptVoipViewController> weak = std::static_pointer_cast<AcceptVoipViewController>(self());
  // The success callback ignores its data. The outcome, success included as 200, arrives through
  // the code callback, which is dropped once the screen is gone or closing.
  LMVoipManager::sharedVoipManager().acceptVoipWith(
      targetId, sessionId, remoteIP, remotePort, remoteControlPort, [](const std::vector<uint8_t>&) {},
      [weak](int32_t code, const std::string&) {
        if (auto s = weak.lock(); s && !s->isClosing()) s->acceptAnswered(code);
      });
  // The call time starts and the ringing stops as soon as the request is made, before the relay
  // answers.
  startCalculateTime();
  stopRinging();
}

void AcceptVoipViewController::acceptAnswered(int32_t code) {
  if (code == 200) {
    // The media link goes to the relay named in the invitation, and only then does the caller get
    // the acceptance.
    LMAVLibCaller::sharedAVLibCaller().createAvLibLinkWithUserId(targetId, sessionId, remoteIP, remotePort);
    auto accept = std::make_shared<LMVoipAcceptMessage>();
    accept->toId = targetId;
    sendToTarget(accept, true);
    return;
  }
  showErrorAlert(code == 403 ? kBadSession : kNoNetwork);
  stopRinging();
}

void AcceptVoipViewController::onReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  // Only messages from the caller that carry content count, and isExactly matches the exact type.
  if (message->targetId != targetId || !message->content) return;
  if (message->content->isExactly(LMVoipFinishMessage::type())) {
    endVoipAndExit();
    didFinishVoIPCall();
  } else if (message->content->isExactly(LMVoipAcceptMessage::type())) {
    didAcceptVoIPCall();
  }
}

}  // namespace imkit

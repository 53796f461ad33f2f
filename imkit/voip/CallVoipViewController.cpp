/*
 * Drives the caller's side of a voice call. viewDidLoad sends the empty status message whose send
 * result can reveal a refusal, and viewDidAppear asks the call manager for a call. The manager's
 * data callback carries a session and relay description separated by '|', which callStarted parses
 * before it starts the media, sends the invitation and plays the ringback. Send results and errors
 * reported through the base class lead to refused() or close the screen. Messages from the callee
 * stop the ringback and then finish the call or start its timer. Once a refusal sets inBlackList,
 * later call requests and failure alerts are skipped.
 */
#include "imkit/voip/CallVoipViewController.h"

#include <charconv>

#include "imkit/screen/LMChatClient.h"
#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipClient.h"
#include "imkit/voip/LMVoipManager.h"
#include "imkit/voip/LMVoipMessages.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/Console.h"

namespace imkit {

namespace {

constexpr const char* kRingback = "voip/voip_calling_ring.mp3";
constexpr const char* kOffline = "对方不在线!";
constexpr const char* kBusy = "网络繁忙，稍后再试！";
constexpr const char* kInCall = "对方正在通话!";
constexpr const char* kNoNetwork = "当前网络不可用";
constexpr const char* kRefused = "您的消息已发出，但是被对方拒收。";
constexpr int kRefusedStatus = 405;

// The leading decimal number of `text` (0 when there is none).
int32_t leadingNumber(std::string_view text) {
  int32_t value = 0;
  // std::from_chars stops at the first non-digit and leaves value untouched on failure. So
  // "8000|9000" gives 8000, while "", "+5", " 5" and a number beyond int32 give 0; a leading minus
  // is accepted.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

void CallVoipViewController::viewDidLoad() {
  VoipBaseViewController::viewDidLoad();
  // The type is registered before the first message of that type is sent.
  LMVoipClient::shared()->registerMessageType(imlib::LMStatusMessage::type());
  sendToTarget(std::make_shared<imlib::LMStatusMessage>(), true);
  observeReceivedMessages();
  finishState = 0;
  // Only the tone is chosen here; it starts after the invitation goes out in callStarted.
  ringSoundURL = ringTonePath(kRingback);
}

void CallVoipViewController::viewDidAppear(bool animated) {
  VoipBaseViewController::viewDidAppear(animated);
  if (!isClosing()) startVoipCall();
}

void CallVoipViewController::viewDidDisappear(bool animated) {
  VoipBaseViewController::viewDidDisappear(animated);
  stopObservingReceivedMessages();
  stopRinging();
}

void CallVoipViewController::startVoipCall() {
  if (inBlackList) return;
  std::weak_ptr<CallVoipViewController> weak = std::static_pointer_cast<CallVoipViewController>(self());
  // Copied so that a late result can still end the call after the screen, and with it targetId, is
  // gone.
  const std::string target = targetId;
  LMVoipManager::sharedVoipManager().startVoipWith(
      target,
      [weak, target](const std::vector<uint8_t>& data) {
        auto s = weak.lock();
        if (s && !s->isClosing()) {
          s->callStarted(data);
          return;
        }
        // A result for a screen that has closed: the call must not ring on
        // at the server.
        const std::string text(data.begin(), data.end());
        // Only the session id is needed to end the call: the text before the first '|', or the
        // whole text when there is none. The callbacks of this end request are empty.
        LMVoipManager::sharedVoipManager().endVoipWith(target, text.substr(0, text.find('|')), {}, {});
      },
      [weak](int32_t code, const std::string&) {
        if (auto s = weak.lock(); s && !s->isClosing()) s->callFailed(code);
      });
}

void CallVoipViewController::callStarted(const std::vector<uint8_t>& data) {
  // "<session id>|<relay address>|<relay port>|<call server port>"
  const std::string text(data.begin(), data.end());
  const auto first = text.find('|');
  sessionId = text.substr(0, first);
  std::string rest = first == std::string::npos ? std::string() : text.substr(first + 1);
  const auto second = rest.find('|');
  remoteIP = rest.substr(0, second);
  rest = second == std::string::npos ? std::string() : rest.substr(second + 1);
  remotePort = leadingNumber(rest);
  const auto third = rest.find('|');
  remoteControlPort = third == std::string::npos ? 0 : leadingNumber(std::string_view(rest).substr(third + 1));

  LMVoipClient::shared()->registerMessageType(LMVoipCallMessage::type());
  auto invitation = std::make_shared<LMVoipCallMessage>();
  invitation->toId = targetId;
  invitation->toUserName = "";
  invitation->sessionId = sessionId;
  invitation->fromId = LMVoipManager::sharedVoipManager().currentUserId();
  invitation->fromUserName = "";
  invitation->ip = remoteIP;
  invitation->port = remotePort;
  invitation->controlPort = remoteControlPort;
  // The media link starts before the invitation is sent, and the ringback starts after it.
  LMAVLibCaller::sharedAVLibCaller().createAvLibLinkWithUserId(targetId, sessionId, remoteIP, remotePort);
  sendToTarget(invitation, true);
  startRinging();
}

void CallVoipViewController::callFailed(int32_t code) {
  // 200 is not treated as a failure, and after a refusal no alert is shown.
  if (inBlackList || code == 200) return;
  const char* message = code == 401 ? kOffline : code == 503 ? kBusy : code == 404 ? kInCall : kNoNetwork;
  showErrorAlert(message);
}

void CallVoipViewController::responseSendMessageStatus(int64_t status, int64_t) {
  // Only 405 acts; other statuses of sent messages are ignored.
  if (status == kRefusedStatus) refused();
}

void CallVoipViewController::responseError(int code, int64_t) {
  // Every error closes the screen; a 405 first goes through the refusal path.
  if (code == kRefusedStatus) refused();
  endVoipAndExit();
}

void CallVoipViewController::refused() {
  // A screen that is already closing sends no notice and makes no delegate call.
  if (isClosing()) return;
  inBlackList = true;
  auto notice = imlib::LMInformationNotificationMessage::notificationWithMessage(std::string(kRefused), std::nullopt);
  // The notice joins the private conversation with the callee, and the opener receives that
  // message along with code 405.
  auto message = LMChatClient::shared()->sendMessage(imlib::ConversationType_PRIVATE, targetId, notice, nullptr);
  if (auto d = callVoIPDelegate.lock()) d->callVoIPInterrupt(kRefusedStatus, message);
  endVoipAndExit();
}

void CallVoipViewController::onReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) {
  if (message->targetId != targetId) return;
  platform::consoleLog("onReceivedMessageNotification:");
  // Any message from the callee stops the ringback, even one without content or of another type.
  stopRinging();
  const auto& content = message->content;
  if (!content) return;
  if (content->isExactly(LMVoipFinishMessage::type())) {
    endVoipAndExit();
    didFinishVoIPCall();
  } else if (content->isExactly(LMVoipAcceptMessage::type())) {
    startCalculateTime();
    didAcceptVoIPCall();
  }
}

}  // namespace imkit

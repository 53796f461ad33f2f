/*
 * Wires the voice-call screens into the kit. It registers the three call contents for
 * announcement, installs the outgoing-call maker on the chat screens, and installs the
 * incoming-call maker on LMIncomingCall.
 */
#include "imkit/voip/LMVoipScreens.h"

#include "imkit/core/LMMessageUtility.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/screen/LMChatScreens.h"
#include "imkit/voip/AcceptVoipViewController.h"
#include "imkit/voip/CallVoipViewController.h"
#include "imkit/voip/LMVoipMessages.h"

namespace imkit {

std::shared_ptr<platform::ViewController> makeIncomingCallScreen(
    const std::shared_ptr<imlib::LMMessage>& invitation) {
  auto screen = std::make_shared<AcceptVoipViewController>();
  screen->voipMsg = invitation->content;
  auto call = screen->invitation();
  // The caller; a message without a readable invitation names its sender.
  screen->targetId = call && call->fromId ? *call->fromId : invitation->targetId;
  return screen;
}

void registerVoipScreens() {
  // The call contents reach the open screens (and the lists' digests).
  LMMessageUtility::addAnnouncedType(LMVoipCallMessage::type(), "［语音通话] ");
  // The acceptance is announced with no digest text, while the invitation and the finish carry
  // fixed prefixes.
  LMMessageUtility::addAnnouncedType(LMVoipAcceptMessage::type(), std::nullopt);
  LMMessageUtility::addAnnouncedType(LMVoipFinishMessage::type(), "［语音结束] ");
  LMChatScreens::shared().outgoingCall = [](const std::string& targetId, std::weak_ptr<CallVoIPDelegate> opener) {
    auto screen = std::make_shared<CallVoipViewController>();
    screen->targetId = targetId;
    // The opener is held weakly, so the call screen does not keep the chat screen alive.
    screen->callVoIPDelegate = std::move(opener);
    return std::static_pointer_cast<platform::ViewController>(screen);
  };
  LMIncomingCall::setMaker(makeIncomingCallScreen);
}

}  // namespace imkit

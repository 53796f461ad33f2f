// The voice calls' screens in the kit: registerVoipScreens() installs the
// makers through which the chat screen opens the outgoing-call screen
// (LMChatScreens) and the conversation lists, the open chat screen and the
// kit facade open the incoming-call screen (LMIncomingCall).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "imlib/model/LMMessage.h"
#include "platform/ui/ViewController.h"

namespace imkit {

void registerVoipScreens();

// The incoming-call screen for `invitation` (its sender's id as targetId,
// the content as voipMsg).
std::shared_ptr<platform::ViewController> makeIncomingCallScreen(const std::shared_ptr<imlib::LMMessage>& invitation);

}  // namespace imkit

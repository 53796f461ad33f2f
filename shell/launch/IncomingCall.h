// The app's receive path for call invitations: a received invitation opens
// the kit's incoming-call screen over whatever the app shows, wherever the
// user is (the kit applies its rules: under 60 s old, no call running, one
// screen per invitation). The app delegate hears every received message from
// launch on; the chat tab, which takes over the receive slot once it loads,
// hands them on here too.
//
// Thread safety: any thread (the kit calls receive delegates on its
// messaging thread); the screen opens on the main loop.
#pragma once

#include <memory>

#include "imlib/model/LMMessage.h"

namespace shell {

// The object name of a call invitation.
inline constexpr const char* kCallInvitationObjectName = "LM:VoipCallMsg";

// Opens the incoming-call screen for `message` when it is a call
// invitation; anything else is left alone.
void showIncomingCall(const std::shared_ptr<imlib::LMMessage>& message);

}  // namespace shell

// The signed-in user as the chat kit shows him on his own messages, his
// member tiles and his portraits: the session's messaging id and nickname,
// and his avatar (the one the community's latest reply gave, else the
// session's). Told at launch, at each login, when the home page learns the
// avatar and when a settings page saved a nickname or an avatar; a logout
// tells the kit that nobody is signed in. The kit needs it where the
// messaging service has not named the user yet (a start without a network),
// and the app's user-info provider answers him with it, so the messaging
// service's older record of him never shows.
//
// Thread safety: tellChatKitTheSignedInUser on the main thread only;
// signedInChatUser from any thread (the kit asks its providers from the
// messaging client's threads).
#pragma once

#include <optional>
#include <string>

#include "imlib/model/LMUserInfo.h"

namespace shell {

// Tells the chat kit who is signed in now (nobody when appUserId is 0), with
// `avatar` as his picture when it is not empty, else the one last given for
// him this run, else the session's.
void tellChatKitTheSignedInUser(const std::string& avatar = {});

// A copy of the user last told to the chat kit; none while nobody is signed
// in.
std::optional<imlib::LMUserInfo> signedInChatUser();

}  // namespace shell

// The signed-in user as the chat kit shows him on his own messages: the
// session's messaging id and nickname, and his avatar (the one the
// community's latest reply gave, else the session's). Told at launch, at
// each login and when the home page learns the avatar; a logout tells the
// kit that nobody is signed in. The kit needs it where the messaging service
// has not named the user yet (a start without a network).
//
// Thread safety: main thread only.
#pragma once

#include <string>

namespace shell {

// Tells the chat kit who is signed in now (nobody when appUserId is 0), with
// `avatar` as his picture when it is not empty, else the one last given for
// him this run, else the session's.
void tellChatKitTheSignedInUser(const std::string& avatar = {});

}  // namespace shell

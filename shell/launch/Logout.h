// The logout that every logout control runs: forgets the saved login (the
// messaging id and token stay saved, but no launch restores them without a
// saved login), resets the session, puts the side menu's and the home
// header's user in their logged-out look, logs out of the chat kit (the
// logged-out user must receive no more of the account's chats, and the kit
// keeps no token, user, conversation or unread count of it), clears the chat
// tab's badge and empties the chat kit's friend list (it held the account's
// follows).
//
// Thread safety: main thread only.
#pragma once

namespace shell {

void logOutCurrentUser();

}  // namespace shell

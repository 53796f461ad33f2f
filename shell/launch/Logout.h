// The logout that every logout control runs. In this order:
//   1. ends the account's calls, ringing or running, as their end button
//      would (the chat kit tells the other party while still connected);
//   2. closes every screen of the user: whatever is presented (searches,
//      pickers, a call), and every page pushed on every tab (chats, chat
//      settings, user and thread pages opened from them), then shows the
//      first tab, as a fresh start does; a chat closing saves its draft in
//      the account's store, which is still open;
//   3. forgets the saved login (the messaging id and token stay saved, but
//      no launch restores them without a saved login), resets the session and
//      puts the side menu's and the home header's user in their logged-out
//      look;
//   4. logs out of the chat kit (the logged-out user must receive no more of
//      the account's chats, and the kit keeps no token, user, conversation,
//      unread count or call of it), clears the chat tab's badge and empties
//      the chat kit's friend list (it held the account's follows).
// Afterwards the app is as a freshly started logged-out app is, so the next
// login shows no page of this user. Alerts and sheets left open stay (the
// logout's own dialog has closed by then).
//
// Thread safety: main thread only.
#pragma once

namespace shell {

void logOutCurrentUser();

}  // namespace shell

// The chat tab's badge: the unread count in decimal digits when it is at
// least 1, no badge otherwise. Does nothing before the root has published
// chatTabBarItem. Its writers: the start-up and a login (from the user's
// store once it is open, and again when the connection is accepted), a
// logout, a tab change, a received batch and a chat screen going away.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>

namespace shell {

void showUnreadBadge(int64_t count);

// The badge as the tab shown calls for it: none while the chat tab is the
// selected tab (its list shows the counts), else the kit's total unread
// count. With no tab bar yet, the total.
void showUnreadBadgeForShownTab();

}  // namespace shell

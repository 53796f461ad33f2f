// The chat tab's badge: the unread count in decimal digits when it is at
// least 1, no badge otherwise. Does nothing before the root has published
// chatTabBarItem.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>

namespace shell {

void showUnreadBadge(int64_t count);

}  // namespace shell

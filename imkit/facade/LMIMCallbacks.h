// The callback shapes of the chat kit's conversation operations (the
// messaging client's own, so the kit hands them to the client unchanged) and
// the connection-status protocol of its facade.
//
// Threads: callbacks run on the thread that produced the answer (the
// messaging network thread, or the caller's thread for answers given at
// once); screen work moves to the main loop.
#pragma once

#include <cstdint>

#include "imlib/client/LMDelegates.h"

namespace imkit {

using imlib::LMCodeCallback;
using imlib::LMDiscussionCallback;
using imlib::LMDoneCallback;
using imlib::LMIdListCallback;
using imlib::LMQuietHoursCallback;
using imlib::LMStatusCallback;
using imlib::LMUserInfoCallback;

// Told of each connection status (imlib::LMConnectionStatus: 0 connected,
// 1 network unavailable, 3 cellular 2G, 4 cellular 3G/4G, 5 Wi-Fi, 6 signed
// in elsewhere, 8 server unavailable, 9 rejected, -1 any other).
using LMIMConnectionStatusDelegate = imlib::LMConnectionStatusDelegate;

}  // namespace imkit

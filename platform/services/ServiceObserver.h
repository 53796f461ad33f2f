// ServiceObserver: one optional observer of the hosted-service recorders.
// Each set-up call that a recorder keeps (app keys, logging switches,
// registrations, channels, targets, start and version) is also reported by
// name ("push.start", "share.qq", ...), so a test can see in which order the
// app set up several services.
//
// Thread safety: every function may be called from any thread; the observer
// runs on the thread of the recorder's call, outside any lock.
#pragma once

#include <functional>
#include <string>

namespace platform {

using ServiceObserver = std::function<void(const std::string& call)>;

// Replaces the observer; an empty one removes it.
void setServiceObserver(ServiceObserver observer);
// Used by the recorders.
void noteServiceCall(const std::string& call);

}  // namespace platform

/*
 * Keeps the disabled flag in one process-wide atomic, false at start, so any thread may read or
 * set it.
 */
#include "platform/system/IdleTimer.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> disabled{false};

}  // namespace

bool IdleTimer::isDisabled() { return disabled.load(); }
void IdleTimer::setDisabled(bool d) { disabled.store(d); }

}  // namespace platform

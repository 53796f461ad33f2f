/*
 * Keeps one process-wide DeviceProfile behind a mutex; readers get copies, writers replace it
 * whole.
 */
#include "platform/core/Device.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_deviceMutex;
DeviceProfile& profile() {
  // Built on first use.
  static DeviceProfile p;
  return p;
}
}  // namespace

DeviceProfile Device::current() {
  std::lock_guard lock(g_deviceMutex);
  return profile();
}

void Device::setCurrent(const DeviceProfile& p) {
  std::lock_guard lock(g_deviceMutex);
  profile() = p;
}

}  // namespace platform

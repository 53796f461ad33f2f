/*
 * Holds the scripted interface list as an optional behind a mutex; an empty optional, set by
 * setUnreadable(), means the list cannot be read.
 */
#include "platform/system/NetworkInterfaces.h"

namespace platform {

namespace {

std::vector<InterfaceAddress> startList() { return {{"en0", true, "127.0.0.1", true}}; }

}  // namespace

NetworkInterfaces::NetworkInterfaces() : entries_(startList()) {}

NetworkInterfaces& NetworkInterfaces::shared() {
  static NetworkInterfaces interfaces;
  return interfaces;
}

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::addresses() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so a caller keeps a consistent list after the lock is released.
  return entries_;
}

void NetworkInterfaces::setAddresses(std::vector<InterfaceAddress> entries) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
}

void NetworkInterfaces::setUnreadable() {
  std::lock_guard lock(mutex_);
  entries_.reset();
}

void NetworkInterfaces::reset() {
  std::lock_guard lock(mutex_);
  // This also undoes setUnreadable(), since startList() fills the optional again.
  entries_ = startList();
}

}  // namespace platform

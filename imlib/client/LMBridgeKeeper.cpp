#include "imlib/client/LMBridgeKeeper.h"

namespace imlib {

void LMBridge::release() { LMBridgeKeeper::shared().remove(this); }

LMBridgeKeeper& LMBridgeKeeper::shared() {
  static LMBridgeKeeper* keeper = new LMBridgeKeeper();  // lives until the process ends
  return *keeper;
}

void LMBridgeKeeper::add(std::unique_ptr<LMBridge> bridge) {
  std::lock_guard lock(mutex_);
  LMBridge* key = bridge.get();
  bridges_.emplace(key, std::move(bridge));
}

void LMBridgeKeeper::remove(LMBridge* bridge) {
  std::unique_ptr<LMBridge> doomed;
  {
    std::lock_guard lock(mutex_);
    auto it = bridges_.find(bridge);
    if (it == bridges_.end()) return;
    doomed = std::move(it->second);
    bridges_.erase(it);
  }
  // Destroyed outside the lock: what the bridge holds (delegates, callbacks)
  // may run code of its own when released.
}

size_t LMBridgeKeeper::liveBridges() const {
  std::lock_guard lock(mutex_);
  return bridges_.size();
}

}  // namespace imlib

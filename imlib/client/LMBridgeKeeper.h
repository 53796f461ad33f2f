// LMBridgeKeeper: holds every one-shot bridge from the request that made it to
// its final answer, so that the core can be handed a plain listener pointer.
//
// A bridge is made with keep(), handed to an entry point, and calls release()
// as the very last thing of its final answer: release() destroys it. Every
// request is answered once (a connect torn down by a disconnect hears 100), so
// no bridge outlives its request.
//
// Thread safety: keep() and release() may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace imlib {

class LMBridge {
 public:
  virtual ~LMBridge() = default;

 protected:
  // Destroys this bridge; nothing of it may be touched afterwards.
  void release();
};

class LMBridgeKeeper {
 public:
  static LMBridgeKeeper& shared();

  template <class T, class... Args>
  static T* keep(Args&&... args) {
    auto bridge = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = bridge.get();
    shared().add(std::move(bridge));
    return raw;
  }
  // Destroys a bridge that was kept and will never be answered.
  void discard(LMBridge* bridge) { remove(bridge); }
  size_t liveBridges() const;

 private:
  friend class LMBridge;
  void add(std::unique_ptr<LMBridge> bridge);
  void remove(LMBridge* bridge);

  mutable std::mutex mutex_;
  std::unordered_map<LMBridge*, std::unique_ptr<LMBridge>> bridges_;
};

}  // namespace imlib

// NotificationCenter: named notifications delivered to observers.
//
// A notification has a name, an optional sender object and a user-info map of
// values of any type. Observers register a handler for one name and receive an
// ObserverToken; the registration lasts exactly as long as the token. post()
// calls every matching handler synchronously, on the posting thread, in the
// order the observers registered. Screens that must touch screen state post
// the work on to the main loop themselves.
//
// Thread safety: every method may be called from any thread, including from a
// handler. Once a token's destructor (or reset()) has returned, its handler is
// not running on another thread and never runs again. A handler may drop its
// own token. Two handlers on two threads that each drop the other's token at
// the same moment deadlock; don't.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
  std::string name;
  std::any object;  // the sender, when it gives one
  std::map<std::string, std::any> userInfo;

  // The user-info value under `key` when it holds a T; nullptr otherwise.
  template <class T>
  const T* info(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

class NotificationCenter;

// Keeps one observer registered while it lives. Move-only.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(ObserverToken&&) noexcept = default;
  ObserverToken& operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
      reset();
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken() { reset(); }

  // Unregisters now (see the header's thread-safety contract).
  void reset();
  bool active() const { return entry_ != nullptr; }

  struct Entry;

 private:
  friend class NotificationCenter;
  explicit ObserverToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide centre.
  static NotificationCenter& defaultCenter();

  // Registers `handler` for notifications named `name`. The token must be
  // kept; dropping it unregisters.
  [[nodiscard]] ObserverToken addObserver(const std::string& name, Handler handler);

  void post(const Notification& notification);
  void post(const std::string& name, std::map<std::string, std::any> userInfo = {},
            std::any object = {});

  // Number of live observers of `name` (for tests and diagnostics).
  size_t observerCount(const std::string& name) const;

 private:
  mutable std::mutex mutex_;
  std::multimap<std::string, std::weak_ptr<ObserverToken::Entry>> observers_;
};

}  // namespace platform

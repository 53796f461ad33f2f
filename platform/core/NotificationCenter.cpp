#include "platform/core/NotificationCenter.h"

namespace platform {

// One registration. `lock` is held while the handler runs and while the token
// unregisters, so that unregistering waits for a delivery in progress on
// another thread; it is recursive so that a handler may drop its own token.
struct ObserverToken::Entry {
  std::recursive_mutex lock;
  bool alive = true;
  NotificationCenter::Handler handler;
};

void ObserverToken::reset() {
  if (!entry_) return;
  {
    std::lock_guard guard(entry_->lock);
    entry_->alive = false;
  }
  entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, Handler handler) {
  auto entry = std::make_shared<ObserverToken::Entry>();
  entry->handler = std::move(handler);
  std::lock_guard guard(mutex_);
  // Forget registrations whose tokens are gone.
  for (auto it = observers_.begin(); it != observers_.end();)
    it = it->second.expired() ? observers_.erase(it) : std::next(it);
  observers_.emplace(name, entry);
  return ObserverToken(std::move(entry));
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<ObserverToken::Entry>> targets;
  {
    std::lock_guard guard(mutex_);
    auto [first, last] = observers_.equal_range(notification.name);
    for (auto it = first; it != last; ++it)
      if (auto e = it->second.lock()) targets.push_back(std::move(e));
  }
  for (auto& e : targets) {
    std::lock_guard guard(e->lock);
    if (e->alive) e->handler(notification);
  }
}

void NotificationCenter::post(const std::string& name, std::map<std::string, std::any> userInfo,
                              std::any object) {
  post(Notification{name, std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard guard(mutex_);
  size_t n = 0;
  auto [first, last] = observers_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    auto e = it->second.lock();
    if (e && e->alive) ++n;
  }
  return n;
}

}  // namespace platform

/*
 * Keeps every analytics call, in call order, in one mutex-guarded list of entries, and keeps the
 * key, policy, version and started flag beside it. Readers copy the list, or filter it, under the
 * same lock. Start and version calls notify the service observer before the lock is taken. reset()
 * returns everything, the event observer included, to its first state.
 */
#include "platform/services/Analytics.h"

#include "platform/services/ServiceObserver.h"

namespace platform {

// A function-local static, so it is built once, on first use, with thread-safe initialisation.
Analytics& Analytics::shared() {
  static Analytics a;
  return a;
}

void Analytics::startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
  noteServiceCall("analytics.start");
  std::lock_guard lock(mutex_);
  appKey_ = appKey;
  reportPolicy_ = reportPolicy;
  started_ = true;
  // The channel id is kept as the Start entry's name; an empty id is kept as an empty name.
  entries_.push_back({Entry::Kind::Start, channelId, {}});
}

void Analytics::setAppVersion(const std::string& version) {
  noteServiceCall("analytics.version");
  std::lock_guard lock(mutex_);
  appVersion_ = version;
  entries_.push_back({Entry::Kind::AppVersion, version, {}});
}

void Analytics::beginLogPageView(const std::string& page) {
  std::lock_guard lock(mutex_);
  entries_.push_back({Entry::Kind::PageBegin, page, {}});
}

void Analytics::endLogPageView(const std::string& page) {
  std::lock_guard lock(mutex_);
  entries_.push_back({Entry::Kind::PageEnd, page, {}});
}

void Analytics::event(const std::string& name, const Attributes& attributes) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    entries_.push_back({Entry::Kind::Event, name, attributes});
    // The observer is copied under the lock and called after it is released, so it may call back
    // into Analytics without deadlock.
    observer = eventObserver_;
  }
  if (observer) observer(name);
}

void Analytics::setEventObserver(std::function<void(const std::string& name)> observer) {
  std::lock_guard lock(mutex_);
  eventObserver_ = std::move(observer);
}

std::vector<Analytics::Entry> Analytics::entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while other threads keep appending.
  return entries_;
}

std::vector<Analytics::Attributes> Analytics::events(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<Attributes> out;
  for (auto& e : entries_)
    if (e.kind == Entry::Kind::Event && e.name == name) out.push_back(e.attributes);
  return out;
}

std::vector<std::string> Analytics::pageViews() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& e : entries_) {
    // For example, begin("Home") then end("Home") gives "begin:Home", "end:Home".
    if (e.kind == Entry::Kind::PageBegin) out.push_back("begin:" + e.name);
    if (e.kind == Entry::Kind::PageEnd) out.push_back("end:" + e.name);
  }
  return out;
}

bool Analytics::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}
std::string Analytics::appKey() const {
  std::lock_guard lock(mutex_);
  return appKey_;
}
int Analytics::reportPolicy() const {
  std::lock_guard lock(mutex_);
  return reportPolicy_;
}
std::string Analytics::appVersion() const {
  std::lock_guard lock(mutex_);
  return appVersion_;
}

void Analytics::reset() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  appKey_.clear();
  appVersion_.clear();
  reportPolicy_ = 0;
  started_ = false;
  eventObserver_ = nullptr;
}

}  // namespace platform

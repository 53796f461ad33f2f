// Analytics: the usage-analytics client as a recorder. The hosted service
// is not reached; every call is kept in order so tests (and a debug screen)
// can read the page views and events the app reported. The app key is kept
// for inspection but never written to the console. Start and version are
// also reported to the service observer (ServiceObserver.h).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Analytics {
 public:
  using Attributes = std::map<std::string, std::string>;
  struct Entry {
    enum class Kind { Start, AppVersion, PageBegin, PageEnd, Event };
    Kind kind;
    std::string name;  // app key's channel for Start, version, page or event name
    Attributes attributes;
  };

  static Analytics& shared();

  // Report policy 1 is batch reporting; an empty channel id is none.
  void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId);
  void setAppVersion(const std::string& version);
  void beginLogPageView(const std::string& page);
  void endLogPageView(const std::string& page);
  void event(const std::string& name, const Attributes& attributes = {});
  // Called with each event's name once it is kept, on the caller's thread and
  // outside the lock, so a test can see what else had happened by then; an
  // empty observer removes it.
  void setEventObserver(std::function<void(const std::string& name)> observer);

  std::vector<Entry> entries() const;
  // The events with this name, oldest first.
  std::vector<Attributes> events(const std::string& name) const;
  // "begin:<page>" / "end:<page>" for every page view, in order.
  std::vector<std::string> pageViews() const;
  bool isStarted() const;
  std::string appKey() const;
  int reportPolicy() const;
  std::string appVersion() const;
  void reset();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::string appKey_;
  std::string appVersion_;
  int reportPolicy_ = 0;
  bool started_ = false;
  std::function<void(const std::string&)> eventObserver_;
};

}  // namespace platform

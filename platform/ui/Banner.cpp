/*
 * Keeps the banner and toast overlays and the record of every one requested. Banner::show appends
 * to the history, dismisses the banner on screen, then shows a new one and schedules its removal
 * after kDuration; userActs marks the showing banner and screenChanges removes it only when
 * marked. Each history entry has a weak pointer to its overlay at the same index in shown, which
 * goneSince uses to tell which entries are off the screen. Toasts use the same history and shown
 * pairing but may overlap.
 */
#include "platform/ui/Banner.h"
#include "platform/ui/Seconds.h"

#include <chrono>

#include "platform/core/MainLoop.h"
#include "platform/ui/View.h"

namespace platform {

namespace {
struct BannerState {
  std::vector<BannerRecord> history;
  // The banner each history entry put on screen, in the same order.
  std::vector<std::weak_ptr<Banner>> shown;
  std::shared_ptr<Banner> current;
};
BannerState& bannerState() {
  static BannerState s;
  return s;
}
struct ToastState {
  std::vector<std::string> history;
  // The toast each history entry put on screen, in the same order.
  std::vector<std::weak_ptr<Toast>> shown;
};
ToastState& toastState() {
  static ToastState s;
  return s;
}

// The entries of `history` from `from` on whose overlay in `shown` is off
// the screen now.
template <class Record, class Shown>
std::vector<Record> gone(const std::vector<Record>& history, const std::vector<std::weak_ptr<Shown>>& shown,
                         size_t from) {
  std::vector<Record> out;
  // history and shown grow and clear together, so index i names the same entry in both; a `from`
  // at or past the end gives an empty result.
  for (size_t i = from; i < history.size(); ++i) {
    auto overlay = shown[i].lock();
    // An overlay already destroyed counts as gone.
    if (!overlay || !overlay->isShowing()) out.push_back(history[i]);
  }
  return out;
}
}  // namespace

void Banner::show(const std::string& title, const std::string& subtitle, int kind) {
  auto& s = bannerState();
  // The record enters the history before the old banner goes, and the new banner gets its own copy
  // of it.
  s.history.push_back({title, subtitle, kind});
  // The newest news: the banner showing makes way at once.
  dismissCurrent();
  auto b = std::make_shared<Banner>(s.history.back());
  s.shown.push_back(b);
  s.current = b;
  b->showOverlay();
  std::weak_ptr<Banner> weak = b;
  b->timer_ = MainLoop::shared()->schedule(seconds(kDuration), [weak] {
    auto cur = weak.lock();
    // Only the banner still current dismisses itself: a replaced one does nothing if its timer
    // fires anyway.
    if (cur && bannerState().current == cur) {
      // Zeroed first so that dismissCurrent does not cancel the timer that is running.
      cur->timer_ = 0;
      dismissCurrent();
    }
  });
}

const std::vector<BannerRecord>& Banner::history() { return bannerState().history; }

std::vector<BannerRecord> Banner::goneSince(size_t from) {
  auto& s = bannerState();
  return gone(s.history, s.shown, from);
}

void Banner::clearHistory() {
  auto& s = bannerState();
  s.history.clear();
  s.shown.clear();
  // The current banner's timer is not cancelled here; when it fires, current is empty and the
  // callback does nothing.
  if (s.current) {
    s.current->removeOverlay();
    s.current.reset();
  }
}

std::optional<BannerRecord> Banner::current() {
  auto& s = bannerState();
  if (!s.current || !s.current->isShowing()) return std::nullopt;
  return s.current->record_;
}

void Banner::dismissCurrent() {
  auto& s = bannerState();
  if (!s.current) return;
  auto cur = s.current;
  // current is emptied before the overlay is removed, so current() reports nothing from then on.
  s.current.reset();
  if (cur->timer_ != 0) MainLoop::shared()->cancel(cur->timer_);
  cur->removeOverlay();
}

void Banner::userActs() {
  if (auto& cur = bannerState().current) cur->fromEarlierAction_ = true;
}

void Banner::screenChanges() {
  auto& cur = bannerState().current;
  // A banner shown by the action that brought this change is not marked yet and stays over the new
  // screen; it goes on the next action and change after that.
  if (cur && cur->fromEarlierAction_) dismissCurrent();
}

std::string Banner::describe(const BannerRecord& record) {
  return "Banner kind=" + std::to_string(record.kind) + " title=" + quoted(record.title) +
         " subtitle=" + quoted(record.subtitle);
}

std::string Banner::describe() const { return describe(record_); }

std::shared_ptr<Toast> Toast::show(const std::shared_ptr<View>&, const std::string& text, double duration) {
  auto t = std::make_shared<Toast>(text);
  toastState().history.push_back(text);
  toastState().shown.push_back(t);
  t->showOverlay();
  std::weak_ptr<Toast> weak = t;
  // The timer id is not kept, so a toast stays up until its duration has passed; clearHistory
  // drops only the records, not toasts on screen.
  MainLoop::shared()->schedule(seconds(duration), [weak] {
    if (auto cur = weak.lock()) cur->removeOverlay();
  });
  return t;
}

const std::vector<std::string>& Toast::history() { return toastState().history; }

std::vector<std::string> Toast::goneSince(size_t from) {
  auto& s = toastState();
  return gone(s.history, s.shown, from);
}

void Toast::clearHistory() {
  toastState().history.clear();
  toastState().shown.clear();
}

}  // namespace platform

#include "platform/ui/Banner.h"
#include "platform/ui/Seconds.h"

#include <chrono>

#include "platform/core/MainLoop.h"
#include "platform/ui/View.h"

namespace platform {

namespace {
struct BannerState {
  std::vector<BannerRecord> history;
  std::shared_ptr<Banner> current;
};
BannerState& bannerState() {
  static BannerState s;
  return s;
}
std::vector<std::string>& toastHistory() {
  static std::vector<std::string> h;
  return h;
}
}  // namespace

void Banner::show(const std::string& title, const std::string& subtitle, int kind) {
  auto& s = bannerState();
  s.history.push_back({title, subtitle, kind});
  // The newest news: the banner showing makes way at once.
  dismissCurrent();
  auto b = std::make_shared<Banner>(s.history.back());
  s.current = b;
  b->showOverlay();
  std::weak_ptr<Banner> weak = b;
  b->timer_ = MainLoop::shared()->schedule(seconds(kDuration), [weak] {
    auto cur = weak.lock();
    if (cur && bannerState().current == cur) {
      cur->timer_ = 0;
      dismissCurrent();
    }
  });
}

const std::vector<BannerRecord>& Banner::history() { return bannerState().history; }

void Banner::clearHistory() {
  auto& s = bannerState();
  s.history.clear();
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
  s.current.reset();
  if (cur->timer_ != 0) MainLoop::shared()->cancel(cur->timer_);
  cur->removeOverlay();
}

void Banner::userActs() {
  if (auto& cur = bannerState().current) cur->fromEarlierAction_ = true;
}

void Banner::screenChanges() {
  auto& cur = bannerState().current;
  if (cur && cur->fromEarlierAction_) dismissCurrent();
}

std::string Banner::describe() const {
  return "Banner kind=" + std::to_string(record_.kind) + " title=" + quoted(record_.title) +
         " subtitle=" + quoted(record_.subtitle);
}

std::shared_ptr<Toast> Toast::show(const std::shared_ptr<View>&, const std::string& text, double duration) {
  auto t = std::make_shared<Toast>(text);
  toastHistory().push_back(text);
  t->showOverlay();
  std::weak_ptr<Toast> weak = t;
  MainLoop::shared()->schedule(seconds(duration), [weak] {
    if (auto cur = weak.lock()) cur->removeOverlay();
  });
  return t;
}

const std::vector<std::string>& Toast::history() { return toastHistory(); }
void Toast::clearHistory() { toastHistory().clear(); }

}  // namespace platform

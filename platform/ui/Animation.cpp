/*
 * Keeps the timing record of view animations, since nothing is drawn. View::animate opens a record
 * with begin, the block's setters report their changes through noteChange into the innermost open
 * record, and commit moves the record into the log and schedules finish on the main loop after
 * delay plus duration. finish is the one place a running animation ends, whether its timer fires
 * or cancelAll or cancelFor cuts it short; it marks the record and calls the completion. All state
 * lives in one function-local static shared by these functions.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/Seconds.h"

#include <chrono>
#include <map>

#include "platform/core/MainLoop.h"

namespace platform {

namespace {

// A committed animation still waiting for its timer; the loop is weak so that cancelling never
// keeps it alive.
struct Running {
  std::function<void(bool)> completion;
  MainLoop::TimerId timer = 0;
  std::weak_ptr<MainLoop> loop;
};

struct State {
  std::deque<AnimationRecord> log;
  // A stack: commit always closes the innermost block, so nested animate calls each get their own
  // record.
  std::vector<AnimationRecord> open;  // blocks being recorded (nested)
  std::map<uint64_t, Running> running;
  uint64_t nextId = 1;
};

State& state() {
  static State s;
  return s;
}

// Linear search; a record dropped from the log past the 1000 cap is no longer found here.
AnimationRecord* findRecord(uint64_t id) {
  for (auto& r : state().log)
    if (r.id == id) return &r;
  return nullptr;
}

void finish(uint64_t id, bool finished) {
  auto& s = state();
  auto it = s.running.find(id);
  if (it == s.running.end()) return;
  // The entry is moved out and erased before the completion runs, so a completion that starts or
  // cancels animations does not touch a stale iterator.
  Running run = std::move(it->second);
  s.running.erase(it);
  // A finished animation's own timer has fired, so only a cut-short one needs its timer cancelled.
  if (!finished && run.timer != 0)
    if (auto loop = run.loop.lock()) loop->cancel(run.timer);
  if (auto* r = findRecord(id)) r->state = finished ? AnimationRecord::State::Finished : AnimationRecord::State::CutShort;
  if (run.completion) run.completion(finished);
}

}  // namespace

const std::deque<AnimationRecord>& Animations::log() { return state().log; }
void Animations::clearLog() { state().log.clear(); }
size_t Animations::runningCount() { return state().running.size(); }

void Animations::cancelAll() {
  // Ids are copied first because finish erases from the map; animations started by completions
  // during this loop are not cut short.
  std::vector<uint64_t> ids;
  for (auto& [id, _] : state().running) ids.push_back(id);
  for (auto id : ids) finish(id, false);
}

void Animations::cancelFor(const View* view) {
  std::vector<uint64_t> ids;
  for (auto& [id, _] : state().running) {
    auto* r = findRecord(id);
    if (!r) continue;
    for (auto& c : r->changes)
      if (auto v = c.view.lock(); v.get() == view) {
        ids.push_back(id);
        break;
      }
  }
  for (auto id : ids) finish(id, false);
}

void Animations::begin(double duration, double delay, View::Curve curve) {
  AnimationRecord r;
  r.id = state().nextId++;
  r.duration = duration < 0 ? 0 : duration;
  r.delay = delay < 0 ? 0 : delay;
  r.curve = curve;
  state().open.push_back(std::move(r));
}

bool Animations::recording() { return !state().open.empty(); }

void Animations::noteChange(View* view, const char* property, const std::string& value) {
  auto& s = state();
  // Changes made outside any animate block are not recorded.
  if (s.open.empty() || !view) return;
  auto& changes = s.open.back().changes;
  std::weak_ptr<View> weak = view->weak_from_this();
  // The same view and property in one block keep only the last value: setting alpha to 0 then 1
  // leaves one change with the value for 1.
  for (auto& c : changes)
    if (c.property == property && c.view.lock().get() == view) {
      c.value = value;
      return;
    }
  changes.push_back({weak, view->className(), property, value});
}

void Animations::commit(std::function<void(bool)> completion) {
  auto& s = state();
  // With no open block the completion is dropped and never called.
  if (s.open.empty()) return;
  AnimationRecord r = std::move(s.open.back());
  s.open.pop_back();
  uint64_t id = r.id;
  double total = r.delay + r.duration;
  s.log.push_back(std::move(r));
  while (s.log.size() > 1000) s.log.pop_front();
  auto loop = MainLoop::shared();
  Running run;
  run.completion = std::move(completion);
  run.loop = loop;
  s.running[id] = std::move(run);
  auto delay = platform::seconds(total);
  // For delay 0.2 and duration 0.3 the completion runs 0.5 seconds later on the loop's clock.
  MainLoop::TimerId timer = loop->schedule(delay, [id] { finish(id, true); });
  if (auto it = s.running.find(id); it != s.running.end()) it->second.timer = timer;
}

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
  animate(duration, 0, Curve::EaseInOut, animations, std::move(completion));
}

void View::animate(double duration, double delay, Curve curve, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
  Animations::begin(duration, delay, curve);
  if (animations) animations();
  Animations::commit(std::move(completion));
}

void View::removeAllAnimations() { Animations::cancelFor(this); }

}  // namespace platform

/*
 * Counts unfinished work in one process-wide atomic counter. begin() adds one and returns a Hold
 * that takes it back exactly once: on reset(), on destruction, or when the hold is overwritten.
 * beginAtMost() puts such a Hold in a shared Bounded beside a main-loop timer, and whichever comes
 * first, end() or the timer, drops it.
 */
#include "platform/core/PendingWork.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<size_t>& pending() {
  static std::atomic<size_t> count{0};
  return count;
}

}  // namespace

PendingWork::Hold& PendingWork::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    // The hold being overwritten ends its own work first; otherwise its count would never be taken
    // back.
    reset();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void PendingWork::Hold::reset() {
  if (!held_) return;
  held_ = false;
  pending().fetch_sub(1);
}

PendingWork::Hold PendingWork::begin() {
  pending().fetch_add(1);
  Hold hold;
  hold.held_ = true;
  return hold;
}

void PendingWork::Bounded::end() {
  std::lock_guard lock(mutex_);
  hold_.reset();
  limit_.cancel();
}

std::shared_ptr<PendingWork::Bounded> PendingWork::beginAtMost(Clock::Duration limit) {
  auto work = std::make_shared<Bounded>();
  work->hold_ = begin();
  auto loop = MainLoop::shared();
  std::lock_guard lock(work->mutex_);
  // The timer task keeps only a weak reference, so it neither keeps the work alive nor touches it
  // once the last owner has let it go.
  work->limit_ = ScopedTimer(loop, loop->schedule(limit, [weak = std::weak_ptr<Bounded>(work)] {
                               if (auto w = weak.lock()) w->end();
                             }));
  return work;
}

size_t PendingWork::count() { return pending().load(); }

}  // namespace platform

// PendingWork: a process-wide count of background work that the screen is
// still waiting for, beside what the UI layer tracks by itself (animations,
// transitions, HTTP requests). A messaging connect and its first catch-up,
// for instance, hold it from the connect call until the last message of the
// first pull has been handed on. Whoever waits for a settled screen (the
// app's terminal device) waits for count() to reach 0 too.
//
// A Hold counts while it lives: begin() makes one, destroying or reset()ting
// it ends it. Holds are move-only, so one piece of work ends once. Work
// that waits for an answer which may never come (its connection lost) is
// begun with beginAtMost(): it also ends by itself once its limit has
// passed, so it cannot hold the screen for good.
//
// Thread safety: any thread; the count is atomic. beginAtMost() needs the
// main loop (its limit is a main-loop timer).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/core/MainLoop.h"

namespace platform {

class PendingWork {
 public:
  class Hold {
   public:
    Hold() = default;
    ~Hold() { reset(); }
    Hold(Hold&& other) noexcept : held_(other.held_) { other.held_ = false; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Ends the work (once); an empty hold does nothing.
    void reset();
    bool held() const { return held_; }

   private:
    friend class PendingWork;
    bool held_ = false;
  };

  // Work that ends at end() (from any thread, any number of times) or when
  // the last owner lets it go, and at the latest once its limit has passed
  // on the main loop's clock.
  class Bounded {
   public:
    void end();

   private:
    friend class PendingWork;
    std::mutex mutex_;
    Hold hold_;
    ScopedTimer limit_;
  };

  // Starts counting one piece of work until the hold ends.
  [[nodiscard]] static Hold begin();
  // Starts counting one piece of work until it ends, for `limit` at most.
  [[nodiscard]] static std::shared_ptr<Bounded> beginAtMost(Clock::Duration limit);
  // Work begun and not yet ended.
  static size_t count();
};

}  // namespace platform

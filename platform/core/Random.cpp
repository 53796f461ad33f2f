/*
 * Answers random32() from a Mersenne Twister seeded once from std::random_device. Once
 * setRandomSource has installed a scripted function, that function answers instead, until an empty
 * one is set.
 */
#include "platform/core/Random.h"

#include <mutex>
#include <random>

namespace platform {

namespace {

struct Source {
  std::mutex mutex;
  std::function<uint32_t()> scripted;
  std::mt19937 engine{std::random_device{}()};
};

Source& source() {
  static Source s;
  return s;
}

}  // namespace

uint32_t random32() {
  std::function<uint32_t()> scripted;
  {
    std::lock_guard lock(source().mutex);
    if (!source().scripted) return static_cast<uint32_t>(source().engine());
    // The scripted function is called on a copy, outside the lock, so it may call random32 or
    // setRandomSource itself without deadlock.
    scripted = source().scripted;
  }
  return scripted();
}

void setRandomSource(std::function<uint32_t()> s) {
  std::lock_guard lock(source().mutex);
  source().scripted = std::move(s);
}

}  // namespace platform

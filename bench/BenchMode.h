// The benchmarks' short mode. With LM_BENCH_SHORT set (to anything but "0")
// a benchmark does one small round of each measurement and still fails on
// any error: the test command runs every benchmark so (ctest label "bench")
// to prove that it still works. A short run's figures mean nothing and
// nothing checks them.
#pragma once

#include <cstdlib>
#include <cstring>

namespace benchmode {

inline bool Short() {
  static const bool on = [] {
    const char* value = std::getenv("LM_BENCH_SHORT");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return on;
}

// `full` in a measuring run, `small` in the short mode.
template <typename T>
T Size(T full, T small) {
  return Short() ? small : full;
}

}  // namespace benchmode

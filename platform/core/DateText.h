// DateText: dates as the community service writes them, in the device's time
// zone (DeviceProfile::timeZone; the machine's zone when that is empty).
//
// The service's format is "yyyy-MM-dd HH:mm:ss.SSS" (kServiceDateFormat).
// Patterns are ICU date patterns. Parsing is strict about the pattern's
// fields (no "2015-13-45"), accepts 1 to 3 digits of fraction, and must use
// the whole text.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kServiceDateFormat = "yyyy-MM-dd HH:mm:ss.SSS";

using WallTime = std::chrono::system_clock::time_point;

std::optional<WallTime> parseDate(std::string_view text,
                                  std::string_view pattern = kServiceDateFormat);
std::string formatDate(WallTime time, std::string_view pattern = kServiceDateFormat);

}  // namespace platform

/*
 * Each call builds its own ICU formatter for the pattern, in the en_US_POSIX locale and the device
 * profile's time zone, then converts between ICU's millisecond UDate and WallTime. No formatter is
 * shared between calls, so a changed profile applies to the next call.
 */
#include "platform/core/DateText.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/core/Device.h"

namespace platform {

namespace {

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto fmt = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      icu::Locale("en_US_POSIX"), status);
  // A pattern ICU rejects yields null, which parseDate turns into nullopt and formatDate into an
  // empty string.
  if (U_FAILURE(status)) return nullptr;
  std::string zone = Device::current().timeZone;
  // An empty zone name falls back to the machine's default zone.
  std::unique_ptr<icu::TimeZone> tz(zone.empty() ? icu::TimeZone::createDefault()
                                                 : icu::TimeZone::createTimeZone(
                                                       icu::UnicodeString::fromUTF8(zone)));
  // adoptTimeZone takes ownership, hence release().
  fmt->adoptTimeZone(tz.release());
  // Non-lenient parsing rejects out-of-range fields such as month 13.
  fmt->setLenient(false);
  return fmt;
}

}  // namespace

std::optional<WallTime> parseDate(std::string_view text, std::string_view pattern) {
  auto fmt = makeFormat(pattern);
  if (!fmt) return std::nullopt;
  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition pos(0);
  UDate when = fmt->parse(input, pos);
  // ICU stops at the first text it cannot match, so requiring the index to reach the end rejects
  // trailing text, as in "2015-01-02 03:04:05.678x".
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(
      std::chrono::duration<double, std::milli>(when)));
}

std::string formatDate(WallTime time, std::string_view pattern) {
  auto fmt = makeFormat(pattern);
  if (!fmt) return {};
  // Sub-millisecond parts are dropped, cutting toward zero.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  icu::UnicodeString out;
  fmt->format(static_cast<UDate>(ms), out);
  std::string result;
  out.toUTF8String(result);
  return result;
}

}  // namespace platform

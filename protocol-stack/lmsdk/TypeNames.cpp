/*
 * Switch tables from numeric media and conversation types to names, plus the upload key builder,
 * which combines the MIME name, the local date of the shared clock, the user id and 64 random
 * bits.
 */
#include "protocol-stack/lmsdk/TypeNames.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "platform/core/Clock.h"

namespace lmsdk {

const char* MimeTypeOf(int mediaType) {
  switch (mediaType) {
    case 1: return "image/jpeg";
    case 2: return "audio/amr";
    case 3: return "video/3gpp";
    default: return "text/plain";
  }
}

const char* MediaTypeName(int mediaType) {
  switch (mediaType) {
    case 2: return "video";
    case 3: return "audio";
    case 4: return "file";
    default: return "image";
  }
}

const char* ConversationCategoryName(int conversationType) {
  switch (conversationType) {
    case 2: return "discussion";
    case 3: return "group";
    case 4: return "chatroom";
    case 5: return "reception";
    default: return "private";
  }
}

std::string MakeMediaKey(int mediaType, const std::string& userId) {
  // 64 bits from a generator of this thread's own, seeded once from the
  // system: keys made in the same second by the same user still differ.
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    // random_device gives 32 bits per call, so two draws fill the 64-bit seed.
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }()};
  // Seconds from the shared clock, so virtual time in tests also fixes the date in the key.
  std::time_t seconds = platform::Clock::shared()->wallMillis() / 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char key[96];
  std::snprintf(key, sizeof key, "%s/LM-%04d-%02d-%02d_", MimeTypeOf(mediaType),
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  char random[17];
  // %016llx pads to exactly 16 digits, which with the NUL fill random[17].
  std::snprintf(random, sizeof random, "%016llx",
                static_cast<unsigned long long>(generator()));
  return std::string(key) + userId + "_" + random;
}

}  // namespace lmsdk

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

std::string MakeMediaKey(int mediaType) {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 887);
  std::time_t seconds = platform::Clock::shared()->wallMillis() / 1000;
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char key[256];
  std::snprintf(key, sizeof key, "%s/LM-%04d-%02d-%02d_%d_%ld", MimeTypeOf(mediaType),
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, pick(generator),
                static_cast<long>(seconds));
  return key;
}

}  // namespace lmsdk

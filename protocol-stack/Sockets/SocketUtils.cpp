/*
 * Small process-wide helpers: dotted-quad parsing and name resolution, address-to-text conversion,
 * number texts, a device-information text, and a whitespace-plus-separator tokenizer. The name
 * lookup hook and the device text each live in a file-level variable behind its own mutex.
 */
#include "protocol-stack/Sockets/SocketUtils.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netdb.h>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

bool IsIpv4(const std::string& text) {
  // An empty text has no dots and fails; "1..2.3" passes, since empty parts are not checked.
  int dots = 0;
  for (char c : text) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

namespace {
std::mutex g_lookupMutex;
NameLookup g_lookup;
}  // namespace

void SetNameLookup(NameLookup lookup) {
  std::lock_guard lock(g_lookupMutex);
  g_lookup = std::move(lookup);
}

bool u2ip(const std::string& host, in_addr& address, bool numericOnly) {
  if (numericOnly || IsIpv4(host)) {
    Tokenizer words(host, ".");
    uint8_t bytes[4];
    // The tokenizer collapses runs of separators and yields 0 once words run out, so "1..2.3"
    // gives the bytes 1, 2, 3, 0.
    for (auto& b : bytes) b = static_cast<uint8_t>(words.GetValue() & 0xFF);
    // Bytes are stored in text order, which in memory is network order.
    std::memcpy(&address.s_addr, bytes, 4);
    return true;
  }
  NameLookup lookup;
  {
    std::lock_guard lock(g_lookupMutex);
    // Copied under the mutex and called after it is released, so a slow lookup does not block
    // SetNameLookup.
    lookup = g_lookup;
  }
  if (lookup) return lookup(host, address);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  // Only the first result is used.
  address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  char dotted[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address, dotted, sizeof dotted);
  LM_DEBUG("%s, IP Address : %s", host.c_str(), dotted);
  return true;
}

bool l2ip(const sockaddr* address, socklen_t length, std::string& text, bool numeric) {
  text.clear();
  if (address == nullptr || address->sa_family != AF_INET) return false;
  if (numeric) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    // Reads the stored address byte by byte in memory order, so the first number printed is the
    // first byte of network order.
    const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr.s_addr);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    text = buf;
    return true;
  }
  char name[NI_MAXHOST];
  // NI_NAMEREQD makes getnameinfo fail rather than fall back to a numeric text when no name is
  // found.
  if (getnameinfo(address, length, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0) return false;
  text = name;
  return true;
}

std::string NumberToText(int64_t n) { return std::to_string(n); }

int64_t TextToNumber(const std::string& text) {
  uint64_t value = 0;  // unsigned: wraps instead of overflowing on long texts
  for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
  return static_cast<int64_t>(value);
}

time_t GmtNow() {
  time_t now = platform::Clock::shared()->wallMillis() / 1000;
  std::tm tm{};
  gmtime_r(&now, &tm);
  tm.tm_isdst = 0;
  return mktime(&tm);
}

void StrReplace(std::string& text, const std::string& from, char to) {
  if (from.empty()) return;
  size_t pos = 0;
  // Searching resumes one character past each match, so overlaps count: "aaa" with "aa" and 'b'
  // becomes "bba".
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text[pos] = to;
    ++pos;
  }
}

void SleepMs(int64_t ms) {
  if (ms > 0) platform::Clock::shared()->sleepFor(std::chrono::milliseconds(ms));
}

namespace {
std::mutex g_devInfoMutex;
std::string g_devInfo;
}  // namespace

void SetDevInfoText(const std::string& text) {
  std::lock_guard lock(g_devInfoMutex);
  g_devInfo = text;
}

std::string DevInfoText() {
  std::lock_guard lock(g_devInfoMutex);
  return g_devInfo;
}

void SplitHostPort(const std::string& text, std::string* host, int* port) {
  size_t colon = text.find(':');
  if (colon != std::string::npos && port != nullptr) *port = std::atoi(text.c_str() + colon + 1);
  // Without a colon substr takes the whole text and the port is left untouched; "host:80" gives
  // "host" and 80.
  if (host != nullptr) *host = text.substr(0, colon);
}

bool AppendBytes(ByteHolder& holder, const void* bytes, uint32_t n) {
  // Compared as capacity - length, so the check cannot overflow as length + n could; the first
  // test keeps that subtraction from wrapping.
  if (holder.capacity < holder.length || holder.capacity - holder.length < n) {
    lmsdk::PrintText("buffse size not enough\n");
    return false;
  }
  if (n > 0) std::memcpy(holder.data + holder.length, bytes, n);
  return true;
}

bool Tokenizer::IsBreak(char c) const {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || separators_.find(c) != std::string::npos;
}

std::string Tokenizer::GetWord() {
  while (pos_ < text_.size() && IsBreak(text_[pos_])) ++pos_;
  size_t start = pos_;
  while (pos_ < text_.size() && !IsBreak(text_[pos_])) ++pos_;
  std::string word = text_.substr(start, pos_ - start);
  // Consumes the one break that ended the word; further breaks are skipped at the start of the
  // next call.
  if (pos_ < text_.size()) ++pos_;
  return word;
}

long Tokenizer::GetValue() {
  std::string word = GetWord();
  return word.empty() ? 0 : std::atol(word.c_str());
}

}  // namespace lmnet

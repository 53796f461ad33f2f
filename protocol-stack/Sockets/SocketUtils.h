// Process-wide helpers of the socket layer and the navigation code: name
// resolution, address texts, number texts, the device-information text, and
// a small tokenizer.
//
// Thread safety: every function may be called from any thread (resolution
// uses getaddrinfo or the replaced lookup; it and the device-information text
// are guarded).
#pragma once

#include <cstdint>
#include <functional>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace lmnet {

// Resolves `host` to an IPv4 address (network order in `address`). A dotted
// quad (see IsIpv4), or any host with `numericOnly`, is read without lookup,
// each of its four numbers cut to its low byte ("300.1.1.1" is 44.1.1.1);
// anything else goes through the name lookup (getaddrinfo unless replaced).
// False when nothing is found.
bool u2ip(const std::string& host, in_addr& address, bool numericOnly = false);

// Replaces the lookup u2ip uses for host names (not for dotted quads), so
// tests resolve without the system's name service; null restores
// getaddrinfo. The lookup may be called from any thread.
using NameLookup = std::function<bool(const std::string& host, in_addr& address)>;
void SetNameLookup(NameLookup lookup);

// True when every character is a digit or "." and there are exactly 3 dots.
bool IsIpv4(const std::string& text);

// Text of an IPv4 socket address: with `numeric` the dotted quad, else the
// host name from a reverse lookup. False for another family or no name.
bool l2ip(const sockaddr* address, socklen_t length, std::string& text, bool numeric);

std::string NumberToText(int64_t n);
// value * 10 + (c - '0') over every character; no sign, no check.
int64_t TextToNumber(const std::string& text);

// The current UTC calendar time read back as local time (mktime(gmtime(now)))
// on the shared platform clock. Only compared with itself.
time_t GmtNow();

// At each occurrence of `from`, its first character is replaced by `to`.
void StrReplace(std::string& text, const std::string& from, char to);

// Waits `ms` milliseconds on the shared platform clock.
void SleepMs(int64_t ms);

// The device-information text sent in the client version ("" while unset).
void SetDevInfoText(const std::string& text);
std::string DevInfoText();

// Cuts `text` at the first ":"; stores the number after it in `port` when a
// colon was found, and the part before it in `host`.
void SplitHostPort(const std::string& text, std::string* host, int* port);

// A fixed-capacity byte holder.
struct ByteHolder {
  uint32_t capacity = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;
};
// Copies n bytes behind holder.length when they fit (the caller then adds n to
// length) and returns true; else copies nothing and returns false.
bool AppendBytes(ByteHolder& holder, const void* bytes, uint32_t n);

// Splits a text into words at blanks and the given separator characters.
class Tokenizer {
 public:
  Tokenizer(std::string text, std::string separators)
      : text_(std::move(text)), separators_(std::move(separators)) {}
  // The next word, or "" when the text is used up.
  std::string GetWord();
  // atol of the next word (0 when none).
  long GetValue();

 private:
  bool IsBreak(char c) const;
  std::string text_;
  std::string separators_;
  size_t pos_ = 0;
};

}  // namespace lmnet

/*
 * Logging: a global atomic switch gates LogLine and DebugLine, which format printf-style
 * arguments, prefix a line number or a thread id, timestamp and function, and hand the line to
 * PrintText. PrintText writes whenever called, to the installed sink or to stdout, under one mutex
 * so lines from different threads do not interleave.
 */
#include "protocol-stack/lmsdk/VerboseLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>

#include "platform/core/Clock.h"

namespace lmsdk {

namespace {
std::atomic<bool> g_verbose{false};
std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink;

std::string Format(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  // The first pass on a copy measures the length; ap is then still unused for the second pass,
  // which writes n characters plus the NUL into the string's buffer.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
  return out;
}
}  // namespace

void SetVerboseLogging(bool on) { g_verbose = on; }
bool VerboseLoggingOn() { return g_verbose; }

void SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void PrintText(const std::string& text) {
  std::lock_guard lock(g_sinkMutex);
  if (g_sink) {
    // The sink runs under the non-recursive lock, so it must not log through PrintText itself.
    g_sink(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void LogLine(int line, const char* fmt, ...) {
  if (!g_verbose) return;
  va_list ap;
  va_start(ap, fmt);
  std::string text = "[" + std::to_string(line) + "] " + Format(fmt, ap);
  va_end(ap);
  PrintText(text + "\n");
}

void DebugLine(const char* function, int line, const char* fmt, ...) {
  if (!g_verbose) return;
  va_list ap;
  va_start(ap, fmt);
  std::string body = Format(fmt, ap);
  va_end(ap);
  std::time_t t = platform::Clock::shared()->wallMillis() / 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char head[160];
  std::snprintf(head, sizeof head, "[(%lx)%4d-%02d-%02d %02d:%02d:%02d][%s,%d] ",
                static_cast<unsigned long>(pthread_self()), tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, function, line);
  PrintText(head + body + "\n");
}

}  // namespace lmsdk

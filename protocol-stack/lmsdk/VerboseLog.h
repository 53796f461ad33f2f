// VerboseLog: the messaging library's debug lines.
//
// Lines are written only while verbose logging is on (the client core turns it
// on once at start-up when its local path holds an entry named "ovlin").
// Two forms exist: "[<line>] text" (core, commands, entry points) and
// "[(<thread id hex>)<local time>][<function>,<line>] text" (session, network
// and socket layers). Lines go to standard output unless a test installs a
// sink. Never pass secrets (tokens, passwords) to these functions.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <functional>
#include <string>

namespace lmsdk {

void SetVerboseLogging(bool on);
bool VerboseLoggingOn();

// Replaces the output of every line (nullptr restores standard output).
void SetLogSink(std::function<void(const std::string&)> sink);

// Writes `text` as it is, whatever the verbose switch says.
void PrintText(const std::string& text);

// "[line] " + printf-formatted text, when verbose.
void LogLine(int line, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "[(tid)yyyy-mm-dd hh:mm:ss][function,line] " + text, when verbose.
void DebugLine(const char* function, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace lmsdk

#define LM_DEBUG(...) ::lmsdk::DebugLine(__func__, __LINE__, __VA_ARGS__)

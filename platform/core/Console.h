// Console: the system's console output (what the app writes as log lines).
//
// Lines go to standard error (most often a terminal: controls in them are
// written as visible escapes, see visibleText in Utf8.h, and a line being
// typed there makes way for them, see TerminalOutput.h), or to the end of
// a log file once logConsoleTo() named one (byte for byte), unless a
// capture is active; tests install a
// ConsoleCapture to read what was written, since some lines are observable
// behaviour ("Error: ..."). Never write secrets (tokens, passwords, request
// URLs that carry them) here.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Writes one line (no trailing newline needed).
void consoleLog(const std::string& line);

// From now on, appends every line to `path` (created when missing, flushed
// line by line) instead of standard error. False, and nothing changed, when
// the file cannot be opened.
bool logConsoleTo(const std::filesystem::path& path);

// While alive, collects every console line instead of printing it. Captures
// nest: the newest one receives the lines.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(const std::string& fragment) const;
  void clear();

 private:
  friend void consoleLog(const std::string& line);
  ConsoleCapture* previous_;
  std::vector<std::string> lines_;
};

}  // namespace platform

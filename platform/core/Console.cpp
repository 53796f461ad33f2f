#include "platform/core/Console.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/core/TerminalOutput.h"
#include "platform/core/Utf8.h"

namespace platform {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
std::mutex g_consoleMutex;
ConsoleCapture* g_capture = nullptr;
std::unique_ptr<std::FILE, FileCloser> g_file;  // none: standard error
}  // namespace

void consoleLog(const std::string& line) {
  std::lock_guard lock(g_consoleMutex);
  if (g_capture) {
    g_capture->lines_.push_back(line);
    return;
  }
  // The log file keeps the line's bytes; standard error is most often the
  // terminal, where a control in a peer's text (a name, a message) would
  // act: there the line is written as visibleText writes it, making way
  // for a line being typed on it (the terminal's one writer; its lock is
  // taken under this one, never the other way round).
  if (g_file) {
    std::fprintf(g_file.get(), "%s\n", line.c_str());
    std::fflush(g_file.get());
    return;
  }
  writeOutput(STDERR_FILENO, visibleText(line) + "\n");
}

bool logConsoleTo(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
  if (!file) return false;
  std::lock_guard lock(g_consoleMutex);
  g_file = std::move(file);
  return true;
}

ConsoleCapture::ConsoleCapture() {
  std::lock_guard lock(g_consoleMutex);
  previous_ = g_capture;
  g_capture = this;
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard lock(g_consoleMutex);
  if (g_capture == this) g_capture = previous_;
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::lock_guard lock(g_consoleMutex);
  return lines_;
}

bool ConsoleCapture::contains(const std::string& fragment) const {
  std::lock_guard lock(g_consoleMutex);
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void ConsoleCapture::clear() {
  std::lock_guard lock(g_consoleMutex);
  lines_.clear();
}

}  // namespace platform

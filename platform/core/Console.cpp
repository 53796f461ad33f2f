#include "platform/core/Console.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
ConsoleCapture* g_capture = nullptr;
}  // namespace

void consoleLog(const std::string& line) {
  std::lock_guard lock(g_mutex);
  if (g_capture) {
    g_capture->lines_.push_back(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

ConsoleCapture::ConsoleCapture() {
  std::lock_guard lock(g_mutex);
  previous_ = g_capture;
  g_capture = this;
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard lock(g_mutex);
  if (g_capture == this) g_capture = previous_;
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::lock_guard lock(g_mutex);
  return lines_;
}

bool ConsoleCapture::contains(const std::string& fragment) const {
  std::lock_guard lock(g_mutex);
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

void ConsoleCapture::clear() {
  std::lock_guard lock(g_mutex);
  lines_.clear();
}

}  // namespace platform

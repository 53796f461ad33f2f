/*
 * Serialises writes to a terminal on which a line is being typed. One mutex guards both the
 * typed-on terminal's descriptor and the half line it shows. writeOutput checks whether its
 * descriptor reaches that same character device; if a half line is showing, it wraps the output
 * with aroundTypedLine. OutputLines gathers stream text and sends it through writeOutput once per
 * loop task.
 */
#include "platform/core/TerminalOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried. Any other error, or a write of zero bytes, stops
    // quietly and leaves the rest unwritten.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The terminal a line is typed on (none while no line is) and the line as
// it shows there, both guarded by `mutex`, the one lock of every write to
// that terminal.
struct Typing {
  std::mutex mutex;
  UniqueFd terminal;
  std::string shown;
};

Typing& typing() {
  static Typing t;
  return t;
}

// Whether `fd` writes to the terminal behind `terminal` (the same device,
// whatever name opened it).
bool sameTerminal(int fd, int terminal) {
  struct stat output {};
  struct stat typedOn {};
  if (fstat(fd, &output) != 0 || fstat(terminal, &typedOn) != 0) return false;
  // Device numbers are compared, not descriptors, so two different opens of one terminal match;
  // files and pipes, not being character devices, never match.
  return S_ISCHR(output.st_mode) && S_ISCHR(typedOn.st_mode) && output.st_rdev == typedOn.st_rdev;
}

// REQUIRES: t.mutex held.
void endLocked(Typing& t) {
  // A line break is written only when a half line is shown, so the cursor reaches a fresh row
  // without adding a blank one.
  if (t.terminal && !t.shown.empty()) writeAll(t.terminal.get(), "\n");
  t.shown.clear();
  t.terminal.reset();
}

}  // namespace

void writeOutput(int fd, std::string_view lines) {
  if (lines.empty()) return;
  auto& t = typing();
  std::lock_guard lock(t.mutex);
  if (t.terminal && !t.shown.empty() && sameTerminal(fd, t.terminal.get())) {
    writeAll(fd, aroundTypedLine(t.shown, lines));
    return;
  }
  writeAll(fd, lines);
}

void beginTypedLine(UniqueFd terminal) {
  auto& t = typing();
  std::lock_guard lock(t.mutex);
  endLocked(t);
  t.terminal = std::move(terminal);
}

void echoTypedLine(std::string_view echo, std::string_view shown) {
  auto& t = typing();
  std::lock_guard lock(t.mutex);
  // With no terminal set, the echo is dropped and the shown line is left unchanged.
  if (!t.terminal) return;
  writeAll(t.terminal.get(), echo);
  t.shown.assign(shown);
}

void endTypedLine() {
  auto& t = typing();
  std::lock_guard lock(t.mutex);
  endLocked(t);
}

std::string aroundTypedLine(std::string_view typed, std::string_view lines) {
  if (lines.empty()) return {};
  if (typed.empty()) return std::string(lines);
  std::string out;
  out.reserve(lines.size() + typed.size() + 2);
  // Example: typed "ls -" and lines "done" give "\ndone\nls -", leaving the half line above the
  // output and redrawn below it.
  out += '\n';
  out += lines;
  if (lines.back() != '\n') out += '\n';
  out += typed;
  return out;
}

OutputLines::OutputLines(int fd, std::shared_ptr<MainLoop> loop)
    : pending_(std::make_shared<Pending>(Pending{fd, {}})), loop_(std::move(loop)) {}

OutputLines::~OutputLines() { pending_->send(); }

void OutputLines::Pending::send() {
  // asked is cleared first, so a flush made after this send posts a new task.
  asked = false;
  writeOutput(fd, text);
  text.clear();
}

OutputLines::int_type OutputLines::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) pending_->text += traits_type::to_char_type(c);
  return traits_type::not_eof(c);
}

std::streamsize OutputLines::xsputn(const char* text, std::streamsize count) {
  if (count > 0) pending_->text.append(text, static_cast<size_t>(count));
  return count;
}

int OutputLines::sync() {
  // At most one send task is queued at a time; later flushes in the same task only add to the text
  // it will send.
  if (pending_->asked || pending_->text.empty()) return 0;
  pending_->asked = true;
  // If the buffer goes first, its destructor has already sent the text, and this task finds
  // nothing to send.
  loop_->post([weak = std::weak_ptr<Pending>(pending_)] {
    if (auto pending = weak.lock()) pending->send();
  });
  return 0;
}

}  // namespace platform

#include "app/TerminalLines.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/core/Descriptor.h"
#include "platform/core/TerminalOutput.h"
#include "platform/core/TextMetrics.h"
#include "platform/core/Utf8.h"

namespace app {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBackspace = 0x08;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void eraseColumns(size_t columns, std::string& echo) {
  for (; columns > 0; --columns) echo += "\b \b";
}

// The terminal whose settings are changed, and the settings it had. Set
// once by take(); read by restore(), which a signal handler may run: only
// lock-free atomics and async-signal-safe calls.
struct Changed {
  std::atomic<bool> held{false};
  int fd = -1;
  termios settings{};
};
Changed& changed() {
  static Changed c;
  return c;
}

// The fatal signals after which the terminal gets its settings back, and
// the actions they had before.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGPIPE};
struct sigaction previousActions[NSIG];

void onFatalSignal(int signal, siginfo_t* info, void*) {
  TerminalLines::restore();
  sigaction(signal, &previousActions[signal], nullptr);
  // A fault of an instruction comes again as the instruction runs again,
  // now to the action it had (a sanitizer's report, a core dump); any other
  // signal is raised again.
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
}

// A signal ignored stays ignored: it ends nothing.
void restoreAtFatalSignals() {
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &previousActions[signal]);
    if (previousActions[signal].sa_handler == SIG_IGN) sigaction(signal, &previousActions[signal], nullptr);
  }
}

}  // namespace

void LineEditor::take(std::string_view bytes, std::string& echo, std::vector<InputLine>& lines) {
  for (char c : bytes) {
    if (ended_) return;
    takeByte(static_cast<unsigned char>(c), echo, lines);
  }
}

void LineEditor::takeByte(unsigned char byte, std::string& echo, std::vector<InputLine>& lines) {
  // A character still coming takes its continuation bytes; anything else
  // ends it as it is (shown as U+FFFD) and is taken on its own.
  if (!pending_.empty()) {
    if (isContinuation(byte)) {
      pending_ += static_cast<char>(byte);
      if (pending_.size() == pendingLength_) addPending(echo);
      return;
    }
    addPending(echo);
  }
  switch (escape_) {
    case Escape::None:
      break;
    case Escape::Started:
      escape_ = byte == '[' ? Escape::Csi : byte == 'O' ? Escape::Ss3 : Escape::None;
      if (escape_ != Escape::None) return;
      break;  // ESC and a key (Alt+key): the key alone
    case Escape::Csi:
      // Parameters and intermediates (0x20..0x3F) up to a final byte
      // (0x40..0x7E); any other byte ends the sequence and counts itself.
      if (byte >= 0x20 && byte <= 0x3F) return;
      escape_ = Escape::None;
      if (byte >= 0x40 && byte <= 0x7E) return;
      break;
    case Escape::Ss3:
      escape_ = Escape::None;
      if (byte >= 0x40 && byte <= 0x7E) return;
      break;
  }
  if (byte == '\n' || byte == '\r') {
    lines.push_back({line_, !overLong_});
    line_.clear();
    chars_.clear();
    shown_.clear();
    overLong_ = false;
    echo += "\n";
    return;
  }
  if (keys_.endOfFile != 0 && byte == keys_.endOfFile) {
    if (line_.empty() && !overLong_) ended_ = true;
    return;
  }
  if ((keys_.erase != 0 && byte == keys_.erase) || byte == kBackspace) {
    if (!overLong_ && !chars_.empty()) eraseTo(platform::lastGraphemeStart(line_), echo);
    return;
  }
  if (keys_.kill != 0 && byte == keys_.kill) {
    if (!chars_.empty()) eraseTo(0, echo);
    overLong_ = false;
    return;
  }
  if (keys_.wordErase != 0 && byte == keys_.wordErase) {
    if (overLong_) return;
    auto blankAtEnd = [this] { return !line_.empty() && (line_.back() == ' ' || line_.back() == '\t'); };
    while (blankAtEnd()) eraseLast(echo);
    while (!chars_.empty() && !blankAtEnd()) eraseLast(echo);
    return;
  }
  if (byte == kEscape) {
    escape_ = Escape::Started;
    return;
  }
  if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return;  // another key's control: no text
  pending_ = static_cast<char>(byte);
  pendingLength_ = platform::utf8SequenceLength(byte);
  if (pendingLength_ == 1) addPending(echo);
}

void LineEditor::addPending(std::string& echo) {
  std::string bytes = std::move(pending_);
  pending_.clear();
  if (overLong_ || chars_.size() >= longest_) {
    overLong_ = true;
    return;
  }
  const std::string shown = bytes == "\t" ? " " : platform::visibleText(bytes);
  line_ += bytes;
  chars_.push_back({static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(shown.size()),
                    static_cast<uint8_t>(platform::terminalColumns(shown))});
  shown_ += shown;
  echo += shown;
}

void LineEditor::eraseTo(size_t length, std::string& echo) {
  size_t columns = 0;
  do {
    const Char last = chars_.back();
    chars_.pop_back();
    line_.resize(line_.size() - last.bytes);
    shown_.resize(shown_.size() - last.shownBytes);
    columns += last.columns;
  } while (!chars_.empty() && line_.size() > length);
  eraseColumns(columns, echo);
}

void LineEditor::eraseLast(std::string& echo) { eraseTo(line_.size() - chars_.back().bytes, echo); }

std::shared_ptr<TerminalLines> TerminalLines::take(int fd, size_t longest) {
  termios found{};
  if (!isatty(fd) || tcgetattr(fd, &found) != 0) return nullptr;
  auto& c = changed();
  if (c.held.load()) return nullptr;  // one terminal per process
  termios editing = found;
  // Bytes as they come, one at least per read; no echo, no extended keys
  // (Ctrl-V, Ctrl-O) of the kernel's own; signals as they were.
  editing.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN));
  editing.c_cc[VMIN] = 1;
  editing.c_cc[VTIME] = 0;
  c.fd = fd;
  c.settings = found;
  if (tcsetattr(fd, TCSANOW, &editing) != 0) return nullptr;
  c.held.store(true);
  static std::once_flag registered;
  std::call_once(registered, [] {
    std::atexit(restore);
    restoreAtFatalSignals();
  });
  // What was typed before took the kernel's echo already (a line typed
  // ahead while the app started); the rest is shown as it is edited.
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
  const bool echo = (found.c_lflag & ECHO) != 0;
  auto key = [&found](int index) {
    return found.c_cc[index] == _POSIX_VDISABLE ? static_cast<unsigned char>(0)
                                                 : static_cast<unsigned char>(found.c_cc[index]);
  };
  const LineEditor::Keys keys{key(VERASE), key(VKILL), key(VWERASE), key(VEOF)};
  // The echo goes to the terminal itself, also when standard output does
  // not (a session whose output is kept in a file), through its one writer;
  // a terminal that echoes nothing shows no line to make way for.
  if (echo) {
    platform::UniqueFd echoTo;
    char name[PATH_MAX];
    if (ttyname_r(fd, name, sizeof name) == 0) echoTo.reset(open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!echoTo) echoTo.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    platform::beginTypedLine(std::move(echoTo));
  } else {
    platform::endTypedLine();
  }
  return std::shared_ptr<TerminalLines>(new TerminalLines(fd, keys, longest, echo ? static_cast<size_t>(waiting) : 0));
}

TerminalLines::TerminalLines(int fd, LineEditor::Keys keys, size_t longest, size_t echoedAlready)
    : fd_(fd), editor_(keys, longest), echoedAlready_(echoedAlready) {}

TerminalLines::~TerminalLines() {
  restore();
  abandonLine();
}

void TerminalLines::restore() {
  auto& c = changed();
  if (c.held.exchange(false)) tcsetattr(c.fd, TCSANOW, &c.settings);
}

void TerminalLines::abandonLine() { platform::endTypedLine(); }

std::optional<InputLine> TerminalLines::next() {
  char buffer[4096];
  while (ready_.empty()) {
    if (editor_.ended() || !changed().held.load()) return std::nullopt;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Once the settings are back the session is over: nothing more is read.
    if (n <= 0 || !changed().held.load()) return std::nullopt;
    std::string_view bytes(buffer, static_cast<size_t>(n));
    std::vector<InputLine> lines;
    std::string echo;
    const size_t quiet = std::min(bytes.size(), echoedAlready_);
    echoedAlready_ -= quiet;
    editor_.take(bytes.substr(0, quiet), echo, lines);
    echo.clear();
    editor_.take(bytes.substr(quiet), echo, lines);
    // The echo and the line it leaves shown go together: output written
    // meanwhile makes way for the line as the terminal shows it.
    platform::echoTypedLine(echo, editor_.shown());
    ready_.insert(ready_.end(), lines.begin(), lines.end());
  }
  InputLine line = std::move(ready_.front());
  ready_.pop_front();
  return line;
}

}  // namespace app

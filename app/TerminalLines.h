// TerminalLines: the lines a person types at a terminal, edited by the app
// rather than by the terminal's own line discipline, whose canonical mode
// keeps at most 4,095 bytes of a line and drops the rest without a word,
// often inside a character. A line of any length up to the longest the app
// takes arrives whole; a longer one is refused, never cut.
//
// LineEditor turns the bytes typed (or pasted) into lines and says what to
// show of them, as a terminal's line editing does: text is shown as typed
// (a control in it, a C1 CSI, as a visible escape); the erase key (and
// Ctrl-H) takes back the last character as a person sees it (a grapheme
// cluster, platform::lastGraphemeStart: 👍🏽 whole, a flag, a letter with its
// accents), all the columns its code points took (two for 截); kill (Ctrl-U)
// takes back the line and word erase (Ctrl-W) its last word, code point by
// code point; end of file (Ctrl-D) on an empty line is the end of the input,
// elsewhere nothing. Return ends the line. Escape sequences (the cursor
// keys) and other control characters are dropped; a tab is kept and shown
// as a blank. A line takes at most `longest` characters (code points): what
// is typed past them is neither kept nor shown, and the line comes out not
// whole (the terminal device refuses it, in words); kill starts it afresh,
// erase cannot bring it back under the limit.
//
// TerminalLines owns the terminal while the app reads it: take() puts it in
// non-canonical mode, without the kernel's echo and with its signals as they
// were (Ctrl-C, Ctrl-\ and Ctrl-Z still signal the foreground processes).
// LineEditor's echo is written instead, to the terminal whatever standard
// output is, through the terminal's one writer (platform/core/
// TerminalOutput.h), with the line it leaves shown: output that comes while
// a line is half typed starts on a row of its own, and the line is shown
// again after it. The settings it found come back with restore(), at exit,
// and on a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT,
// SIGPIPE; one not ignored) before that signal's own action; a SIGKILL
// leaves them changed.
//
// Thread safety: a LineEditor belongs to one thread. next() runs on one
// reader thread at a time; restore() on any thread (and in a signal
// handler), as often as wanted; abandonLine() on any thread but in a signal
// handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TerminalDevice.h"

namespace app {

class LineEditor {
 public:
  // The editing keys (a terminal's VERASE, VKILL, VWERASE and VEOF); 0 for
  // one the terminal does not have.
  struct Keys {
    unsigned char erase = 0x7F;
    unsigned char kill = 0x15;
    unsigned char wordErase = 0x17;
    unsigned char endOfFile = 0x04;
  };

  LineEditor(Keys keys, size_t longest) : keys_(keys), longest_(longest) {}

  // Takes the bytes read from the terminal (a character may be split
  // between two calls). Appends what the terminal shows of them to `echo`
  // and each line ended to `lines`. Nothing is taken after the end of the
  // input.
  void take(std::string_view bytes, std::string& echo, std::vector<InputLine>& lines);
  // The end of the input was typed.
  bool ended() const { return ended_; }
  // What the terminal shows of the line being typed, as echoed: "" once a
  // line was ended (and when all of it was taken back).
  std::string_view shown() const { return shown_; }

 private:
  // A code point of the line (or an ill-formed part of its UTF-8): its
  // bytes, the bytes of its echo and the columns the echo took.
  struct Char {
    uint8_t bytes;
    uint8_t shownBytes;
    uint8_t columns;
  };
  void takeByte(unsigned char byte, std::string& echo, std::vector<InputLine>& lines);
  // Adds the character in `pending_` to the line (or drops it past the
  // limit) and shows it.
  void addPending(std::string& echo);
  // Takes back the line's code points past its first `length` bytes (at
  // least the last one), rubbing out the columns they took.
  void eraseTo(size_t length, std::string& echo);
  // Takes back the line's last code point.
  void eraseLast(std::string& echo);

  Keys keys_;
  size_t longest_;
  std::string line_;
  std::vector<Char> chars_;
  // The echo of `chars_`, one after the other.
  std::string shown_;
  // The limit was passed: the rest of the line is dropped.
  bool overLong_ = false;
  // The bytes of a UTF-8 character still coming, and how many it has.
  std::string pending_;
  size_t pendingLength_ = 0;
  // Where an escape sequence stands: none, after ESC, in a CSI (ESC [), or
  // waiting for the one final byte of an SS3 (ESC O).
  enum class Escape { None, Started, Csi, Ss3 } escape_ = Escape::None;
  bool ended_ = false;
};

class TerminalLines {
 public:
  // Takes the terminal on `fd`; none when `fd` is no terminal or its
  // settings cannot be changed (then nothing was changed).
  static std::shared_ptr<TerminalLines> take(int fd, size_t longest);
  ~TerminalLines();
  TerminalLines(const TerminalLines&) = delete;
  TerminalLines& operator=(const TerminalLines&) = delete;

  // The next line typed (blocks until one is ended); none at the end of the
  // input (Ctrl-D on an empty line, a terminal hung up) or once the
  // settings were restored.
  std::optional<InputLine> next();
  // Puts back the settings found by take() (once they are back, the lines
  // typed are no longer read).
  static void restore();
  // The session ends: a line half typed is not run. It stays on the
  // terminal as it is, what is printed next (the "bye") starts on the row
  // below, and nothing typed is shown from now on.
  static void abandonLine();

 private:
  TerminalLines(int fd, LineEditor::Keys keys, size_t longest, size_t echoedAlready);

  int fd_;
  LineEditor editor_;
  std::deque<InputLine> ready_;
  // Bytes typed before take() that the kernel showed already.
  size_t echoedAlready_;
};

}  // namespace app

// TerminalDevice: the app's screen and finger in a terminal.
//
// Each time the screen settles after a change (nothing animating, no
// controller transition, request or other pending work (platform::PendingWork,
// such as the chat kit's connect and first catch-up) in flight, and the
// printed screen unchanged for one poll), it prints the screen in one of two
// styles. A text that changes by itself (a view marked
// kAccessibilityTraitUpdatesFrequently: a call's running time) is no change:
// it is printed as it is with the screen after the next command (and by
// `screen`), never on every tick. The styles:
//   - compact: the navigation title, then what is visible in reading order,
//     one line each, every control a tap reaches numbered ("[3] 登录更精彩"),
//     overlays and the keyboard below (platform/ui/ScreenReader.h);
//   - tree: the full view tree with frames and attributes.
// A banner or toast that showed since the last screen printed and is gone by
// the next (its two seconds on the clock ran out while the page still
// loaded) is said on a line of its own before that screen, as the screen
// reads it, with " (gone before the screen settled)".
// It reads commands, one per line, on a reader thread, and runs each on the
// main loop once the screen has settled and the app says it is ready for a
// finger. Lines come piped (an input stream: a script, run in order, whose
// `quit` and end wait their turn like any command) or typed by a person (a
// terminal, TerminalLines.h: a typed `quit`, and the end of the input, are
// the person's word at once and end the session as requestStop() does, a
// command under way included; lines typed ahead and not run yet are dropped).
// A line longer than its input takes (a typed one past kLongestTypedLine
// characters) is refused in words, none of it run. `help`
// lists them with an example each (see kCommands in TerminalCommands.cpp):
// tap, type, erase, clear, enter, hold, wait, toggle, swipe, pull, more, scroll, back, tab,
// menu, close (the side menu of a side-menu root), screen, tree, view,
// help, quit. Blank lines are ignored; each
// command is repeated ("> tap 全部#2") cut to its first 200 characters, and
// text typed into a password field is repeated as dots, unless the input is
// a terminal that shows what was typed itself (repeatCommands(false)).
// What a command did that the screen does not show is said after it: a link
// or number the phone opened ("opened http://..."), the field a tap gave
// the focus to; while an alert or panel is open, a command that finds
// nothing to act on names the buttons of the front-most one. Nothing acts
// behind the screen in front: `back`, `menu`, `close` and `tab` on a screen
// that only its own controls close (a call), and `menu`, `close` and `tab`
// over any other presented screen, are refused naming the controls in front,
// the screen printed after the refusal;
// `tab` is refused under the side menu and on a page that hides the tab bar,
// and says so when it chooses the tab shown. A `hold` whose touch was
// cancelled (a screen came over it) says so at its end. `wait until <text>`
// lets the app go on until a settled screen shows the text (as the compact
// style reads it, whatever style prints; "<text>#k": k times), `wait while
// <text>` until one no longer shows it, at most a minute of the main loop's
// clock, and says so when that did not come: what a person waits to see (an
// answer, an upload's spinner gone) ends it, not a guess of how long the
// machine takes. Once the screen has
// settled (never earlier: what a command started may end by the clock, and
// an answer must not depend on how far it got): a `pull` whose reload brings
// back what the screen showed says so, a `pull` whose load of what lies
// above the list (a chat's older messages) made it no longer says so, a
// `pull` or `more` whose request failed says so, a swipe that nothing came
// of says why (its row's swipe menu open already), a tap on a button (the
// page's or its bar's), still in reach, that nothing came of and that
// started no work while an input on the screen is empty (a send button, an
// editor's 保存) names that input, and a tap that nothing a person notices
// came of says why when that can be told (a text or picture that is no
// control, a view whose own tap did nothing, naming the hold it answers,
// what is chosen already, the field that has the focus already, the app's
// word through Hooks::unseenOutcomeOfTap, which a `toggle` hears too). `type`, `tap` and `toggle` with
// nothing named, `scroll` to a text in view and a `swipe` that moves
// nothing are refused.
// Nothing reaches the output as it is: a control (ESC, BEL, CR, C1) in what
// the screen shows or a reply repeats is written as a visible escape
// ("\x1B") and an ill-formed part of its UTF-8 as U+FFFD, so a peer's text
// cannot act on the terminal.
//
// Thread safety: construct, start and use on the main thread; only the
// reader thread touches the input. The reader may outlive the device (a read
// blocked on standard input cannot be woken): it shares the lines it queues
// with the device, posts the stop a typed `quit` asks for to the main loop
// (where it finds the device only while it lives) and touches nothing else of
// it; the input must outlive the reader (std::cin does; a stream that ends by
// itself, such as a string, is read to its end before the device goes).
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/MainLoop.h"
#include "platform/ui/ScreenReader.h"

namespace app {

// A reply repeats at most this many characters of what was typed.
inline constexpr size_t kEchoLimit = 200;

// The most characters (code points) a typed line takes: the longest text a
// field takes (50,000 characters in a thread's reply bar) with its command,
// and room to spare.
inline constexpr size_t kLongestTypedLine = 60'000;

// One line of input, without its line break. Not `whole`: the line was
// longer than its input takes, and `text` holds only its start.
struct InputLine {
  std::string text;
  bool whole = true;
};

// The first `limit` characters (code points) of `text`, "…" when cut: how a
// reply repeats what a person typed or what a screen shows.
std::string capped(const std::string& text, size_t limit = kEchoLimit);

class TerminalDevice {
 public:
  enum class ScreenStyle { Tree, Compact };

  struct Hooks {
    // True once a finger may act (for instance: the launch overlay is gone).
    std::function<bool()> ready;
    // Asked before a tap or a toggle with the view it lands on (none for an
    // overlay's button). What it gives (none when the app has nothing to
    // say of that view) runs once the screen has settled after the tap and
    // says, from the app's state, what came of the tap that the screen does
    // not show ("" when nothing): what came of a failed message sent again
    // (sent, or why it failed again), why the service refused a change (a
    // switch set back).
    std::function<std::function<std::string()>(const std::shared_ptr<platform::View>& tapped)> unseenOutcomeOfTap;
  };

  // The next line, read on the reader thread (it may block); none at the
  // end of the input.
  using LineSource = std::function<std::optional<InputLine>()>;

  // Piped lines, read from `in`.
  TerminalDevice(std::shared_ptr<platform::MainLoop> loop, std::istream& in, std::ostream& out, Hooks hooks,
                 ScreenStyle style = ScreenStyle::Tree);
  // Lines a person types, from `typed`.
  TerminalDevice(std::shared_ptr<platform::MainLoop> loop, LineSource typed, std::ostream& out, Hooks hooks,
                 ScreenStyle style = ScreenStyle::Tree);
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Starts reading and polling; the loop's run() then drives everything and
  // returns after "quit" or the end of the input.
  void start();
  // Ends the session as `quit` does (main loop only): says "bye" and quits
  // the loop. Asked while a command runs (the command settles the main
  // loop between its steps, which runs what other threads posted, such as
  // the signal thread's request), it ends that command at its next step,
  // and nothing more is said or run: no command keeps the app past it.
  void requestStop() { stop(); }
  // Whether each command is printed before its outcome (default: yes). A
  // terminal echoes what is typed: printed again, each line would show twice.
  void repeatCommands(bool on) { repeatCommands_ = on; }
  // True once the reader thread has taken every line of the input (any
  // thread). Lets a driver of virtual time hold it until the commands wait.
  bool inputRead() {
    std::lock_guard lock(input_->mutex);
    return input_->ended;
  }

  // A command's outcome: nothing to add, or the lines to print after its
  // echo.
  struct Reply {
    bool reacted = true;
    std::string message;
    // The screen is printed after the reply even when it looks as before
    // (a refusal naming the controls in front shows the screen they are on).
    bool showScreen = false;
  };

 private:
  struct Input;
  TerminalDevice(std::shared_ptr<platform::MainLoop> loop, LineSource source, bool typed, std::ostream& out,
                 Hooks hooks, ScreenStyle style);
  using Handler = Reply (TerminalDevice::*)(const std::string& argument);
  struct Command {
    const char* verb;
    Handler handler;
    const char* usage;
    const char* what;
    const char* example;
  };
  static const std::vector<Command>& commands();
  // Whether `line` is a `view` command (it touches nothing of the app).
  static bool setsStyle(const std::string& line);
  // Whether `line` is a `quit` command.
  static bool endsSession(const std::string& line);

  // Queues the lines of `source` until its end; with `stopNow` (typed
  // lines), a `quit` or the end calls it and ends the reading.
  static void readLines(const LineSource& source, Input& input, const std::function<void()>& stopNow);
  void poll();
  bool settled();
  std::string currentScreen(ScreenStyle style);
  // The screen as the compact style reads it now (the one read by this
  // poll when that is the style).
  std::string compactReading();
  void runCommand(const std::string& line);
  // Says that `line`, too long to take, was not run.
  void refuseLongLine(const std::string& line);
  void print(const std::string& screen);
  // Writes `lines` and a line break to the output, every control in them
  // (from a peer's message, a name, a typed command) as a visible escape
  // and every ill-formed part as U+FFFD (platform::visibleText): the one
  // way anything reaches the terminal.
  void say(const std::string& lines);
  // Says what came of the command repeated as `echo`: "nothing reacted to:
  // <echo> (<why>)" when it did not react, else its message if any.
  void sayReply(const std::string& echo, const Reply& reply);
  // Says which links the app opened since the last call ("opened <url>").
  void reportOpenedLinks();
  // Says each banner and toast shown since the last screen printed (or the
  // last call) that is no longer on the screen, as the screen reads it, with
  // " (gone before the screen settled)": the screen printed next cannot
  // show it, and the person is told all the same.
  void sayGoneNews();
  // Before a piped session's first screen: false while its first line is
  // still to come; then runs the `view` commands it starts with.
  bool runLeadingViews();
  void stop();

  // The commands (TerminalCommands.cpp).
  Reply tap(const std::string& argument);
  Reply type(const std::string& argument);
  Reply erase(const std::string& argument);
  Reply clear(const std::string& argument);
  Reply enter(const std::string& argument);
  Reply hold(const std::string& argument);
  Reply wait(const std::string& argument);
  Reply toggle(const std::string& argument);
  Reply swipe(const std::string& argument);
  Reply pull(const std::string& argument);
  Reply more(const std::string& argument);
  Reply scroll(const std::string& argument);
  Reply back(const std::string& argument);
  Reply tab(const std::string& argument);
  Reply menu(const std::string& argument);
  Reply close(const std::string& argument);
  Reply screen(const std::string& argument);
  Reply tree(const std::string& argument);
  Reply view(const std::string& argument);
  Reply help(const std::string& argument);
  Reply quit(const std::string& argument);

  std::shared_ptr<platform::MainLoop> loop_;
  LineSource source_;
  bool typed_;
  std::ostream& out_;
  Hooks hooks_;
  std::thread reader_;
  platform::MainLoop::TimerId pollTimer_ = 0;

  // The lines read and not yet run, shared with the reader thread.
  struct Input {
    std::mutex mutex;
    std::deque<InputLine> commands;
    bool ended = false;
  };
  std::shared_ptr<Input> input_ = std::make_shared<Input>();
  // The device as a task posted by the reader finds it: gone with it.
  std::shared_ptr<TerminalDevice*> self_ = std::make_shared<TerminalDevice*>(this);

  // Main thread only.
  ScreenStyle style_;
  bool repeatCommands_ = true;
  // How many of the application's opened links were reported.
  size_t linksReported_ = 0;
  // The numbers of each page, kept for its life (ScreenNumbering.h), so the
  // screens printed and the commands that name "#n" agree. Only a reading
  // printed keeps its numbers: a screen read while it settles, or while the
  // tree is printed, gives away none.
  platform::ScreenNumbering numbering_;
  // The last compact screen read, whose numbers a print of it keeps.
  std::string lastCompactRead_;
  // Screens as steadyForm() gives them (see TerminalDevice.cpp).
  std::string lastSeen_;
  std::string lastPrinted_;
  // The last screen printed as it was, and whether a command ran since.
  std::string lastPrintedScreen_;
  bool commandSincePrint_ = false;
  // A piped session's first line has been read (and the `view` lines
  // leading the input run): screens may be printed.
  bool firstLineRead_ = false;
  // How many banners and toasts had been shown when the last screen was
  // printed, or the last gone ones said (sayGoneNews).
  size_t bannersPrinted_ = 0;
  size_t toastsPrinted_ = 0;
  // A poll is under way (it may run the main loop, which runs the poll timer).
  bool polling_ = false;
  bool stopped_ = false;
  // A finger held down by `hold` until this timer lifts it; no command runs
  // meanwhile.
  platform::ScopedTimer holdTimer_;
  bool holding_ = false;
  // What a `wait until` (`shown`) or `wait while` waits for: the first
  // settled screen whose compact reading holds the text (does not hold it)
  // ends the wait; holdTimer_ ends it at the latest.
  struct Awaited {
    std::string text;
    bool shown = true;
  };
  std::optional<Awaited> awaited_;
  // From a `hold`'s touch down to the end of the pause after its lift. The
  // screen is not read meanwhile: a read blocks the main loop, and the lift
  // and what it starts a moment later (a recording stopped 0.3 s after it)
  // would come as late as the read is long, so a short press could record
  // as a long one on a slow machine.
  bool fingerHeld_ = false;
  // What a command whose outcome comes later (a list's reload, a tap that
  // nothing may come of) says once the screen has settled: nullopt while it
  // has not come yet, else a reply as a command gives it (an empty message
  // says nothing), repeating `settledEcho_` when it did not react. Dropped
  // when the next command runs.
  std::function<std::optional<Reply>()> whenSettled_;
  std::string settledEcho_;
  // The last command asked for the screen to be printed after it.
  bool screenAsked_ = false;
};

}  // namespace app

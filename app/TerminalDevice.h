// TerminalDevice: the app's screen and finger in a terminal.
//
// Each time the screen settles after a change (nothing animating, no
// controller transition or request in flight, and the description unchanged
// for one poll), it prints the description of what is visible. It reads
// commands, one per line, from an input stream (standard input, typed or
// piped) on a reader thread and runs each on the main loop once the screen
// has settled and the app says it is ready for a finger:
//
//   tap <text>     taps the visible button, text, tab or alert button
//   type <text>    types into the focused field
//   enter          presses the focused field's return or search key
//   back           goes back in the visible navigation stack (or closes a
//                  presented screen at its root)
//   tab <title|n>  selects a tab as a user's tap does
//   menu           opens the side menu; close hides it
//   screen         prints the screen now
//   help           lists the commands
//   quit           leaves the app (so does the end of the input)
//
// Thread safety: construct, start and use on the main thread; only the
// reader thread touches the input stream.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/MainLoop.h"

namespace app {

class TerminalDevice {
 public:
  struct Hooks {
    // True once a finger may act (for instance: the launch overlay is gone).
    std::function<bool()> ready;
    // The side-menu container to open and close.
    std::function<void(bool open)> showMenu;
  };

  TerminalDevice(std::shared_ptr<platform::MainLoop> loop, std::istream& in, std::ostream& out, Hooks hooks);
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Starts reading and polling; the loop's run() then drives everything and
  // returns after "quit" or the end of the input.
  void start();

 private:
  void readLines();
  void poll();
  bool settled();
  void runCommand(const std::string& line);
  void print(const std::string& screen);
  void stop();

  std::shared_ptr<platform::MainLoop> loop_;
  std::istream& in_;
  std::ostream& out_;
  Hooks hooks_;
  std::thread reader_;
  platform::MainLoop::TimerId pollTimer_ = 0;

  std::mutex mutex_;
  std::deque<std::string> commands_;
  bool inputEnded_ = false;

  // Main thread only.
  std::string lastSeen_;
  std::string lastPrinted_;
  bool running_ = false;
  bool stopped_ = false;
};

}  // namespace app

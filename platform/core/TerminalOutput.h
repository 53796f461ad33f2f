// TerminalOutput: the one writer of a terminal that a person types a line
// on while the program prints.
//
// A program that edits the typed line itself (its own echo) prints at the
// same time, from several threads: screens and replies on standard output,
// console lines on standard error. Everything bound for that terminal goes
// through here, under one lock, so no write lands inside another (nor inside
// a character): output that comes while a line is shown half typed starts
// on a row of its own, and the line is shown again whole after it, the
// cursor at its end, as line editors do. The half line stays above the
// output, and what the person sees last of it is the line that will run.
// Output to anything else (a file, a pipe, another terminal), or while no
// line is typed, is written as it is.
//
// Thread safety: every function may be called from any thread. The lock is
// held for the writes only, and nothing is called out under it; a terminal
// that does not take output (stopped with Ctrl-S) holds every writer until
// it goes on. An OutputLines belongs to its loop's thread.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/core/Descriptor.h"
#include "platform/core/MainLoop.h"

namespace platform {

// Writes all of `lines` (whole lines: each ends with a line break) to `fd`,
// a write cut short by a signal carried on; an error ends it quietly.
void writeOutput(int fd, std::string_view lines);

// From now on a line is typed on `terminal` (an open descriptor of it,
// kept until endTypedLine) and shown there through echoTypedLine. Any line
// begun before is ended first.
void beginTypedLine(UniqueFd terminal);
// Writes `echo` to the typed-on terminal (what the keys typed changed of
// the line) and keeps `shown`: the line as the terminal shows it after the
// echo ("" when none is half typed, the cursor at a row's start). Nothing
// while no line is typed.
void echoTypedLine(std::string_view echo, std::string_view shown);
// No line is typed any more (the session ends): a line shown half typed
// stays as it is, never to run, and the cursor goes to the next row; the
// terminal is let go, and what is echoed from now on is not shown.
void endTypedLine();

// What a terminal showing `typed` (a line half typed, the cursor at its end)
// gets for `lines` written meanwhile: a line break, the lines, then `typed`
// again (after a line break of its own when the lines lack a last one). Just
// `lines` when `typed` is empty, nothing when `lines` is.
std::string aroundTypedLine(std::string_view typed, std::string_view lines);

// The buffer of a std::ostream, used on `loop`'s thread, whose text reaches
// `fd` through writeOutput in pieces of whole lines: a flush (std::endl,
// flush()) asks for what was written to go once the loop's task under way is
// done, so what one task prints (a screen, its end line and what is said
// with it) goes in one piece and a line being typed makes way for it once.
// The loop writes it after that task (before run() returns after quit());
// what is left goes when the buffer goes.
class OutputLines : public std::streambuf {
 public:
  OutputLines(int fd, std::shared_ptr<MainLoop> loop);
  ~OutputLines() override;
  OutputLines(const OutputLines&) = delete;
  OutputLines& operator=(const OutputLines&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // What was written and not yet sent, shared with the task that sends it
  // (which finds it only while the buffer lives).
  struct Pending {
    int fd;
    std::string text;
    bool asked = false;  // a task that sends it is on the loop
    void send();
  };
  std::shared_ptr<Pending> pending_;
  std::shared_ptr<MainLoop> loop_;
};

}  // namespace platform

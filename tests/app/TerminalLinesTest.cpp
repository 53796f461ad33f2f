// Lines typed at a terminal, as the app edits them: keys as a terminal's
// line editing takes them, a line of any length up to the limit whole, a
// longer one marked, and the terminal's settings back as they were.
#include "app/TerminalLines.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/TerminalOutput.h"

namespace {

std::string repeat(const std::string& text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(LineEditorTest, KeysEditTheLineAsATerminalDoesAndTheEchoShowsIt) {
  const struct Case {
    const char* what;
    std::vector<std::string> typed;  // as the reads bring it
    std::vector<app::InputLine> lines;
    std::string echo;
    bool ended = false;
  } cases[] = {
      {"erase takes back a whole wide character, both its columns",
       {"type 截截\x7F\n"},
       {{"type 截"}},
       "type 截截\b \b\b \b\n"},
      {"Ctrl-H erases too, a narrow character one column", {"tap ab\x08\n"}, {{"tap a"}}, "tap ab\b \b\n"},
      // A character as a person sees it: erase takes back all its code
      // points and the columns each took.
      {"erase takes back an emoji with its skin tone whole",
       {"type e👍🏽\x7F\n"},
       {{"type e"}},
       "type e👍🏽" + repeat("\b \b", 4) + "\n"},
      {"erase takes back a family joined with zero-width joiners whole",
       {"a👨‍👩‍👧\x7F\n"},
       {{"a"}},
       "a👨‍👩‍👧" + repeat("\b \b", 6) + "\n"},
      {"erase takes back one flag of two, a pair of regional indicators",
       {"🇨🇳🇯🇵\x7F\n"},
       {{"🇨🇳"}},
       "🇨🇳🇯🇵" + repeat("\b \b", 2) + "\n"},
      {"erase takes back a letter with its combining accents, one column",
       {"cafe\xCC\x81\x7F" "e\xCC\xA3\xCC\x82\x7F\n"},
       {{"caf"}},
       "cafe\xCC\x81\b \b" "e\xCC\xA3\xCC\x82\b \b\n"},
      {"an emoji split between reads is erased whole",
       {"e\xF0\x9F\x91", "\x8D\xF0\x9F\x8F", "\xBD\x7F\n"},
       {{"e"}},
       "e👍🏽" + repeat("\b \b", 4) + "\n"},
      {"an ill-formed byte is erased as the one U+FFFD it showed",
       {"a\xFF\x7F\n"},
       {{"a"}},
       "a\xEF\xBF\xBD\b \b\n"},
      {"word erase takes back an emoji's code points with its word",
       {"tap 截 👍🏽\x17\n"},
       {{"tap 截 "}},
       "tap 截 👍🏽" + repeat("\b \b", 4) + "\n"},
      {"a character split between reads is taken whole",
       {"type \xE6", "\x88", "\xAA\n"},
       {{"type 截"}},
       "type 截\n"},
      {"kill takes back the line", {"abc\x15tab 1\n"}, {{"tab 1"}}, "abc\b \b\b \b\b \btab 1\n"},
      {"word erase takes back the last word and the blanks after it",
       {"tap 红石 \x17科技\n"},
       {{"tap 科技"}},
       "tap 红石 \b \b\b \b\b \b\b \b\b \b科技\n"},
      {"escape sequences (cursor keys) and other controls are dropped",
       {"a\x1B[A\x1B[1;5Cb\x1BOBc\x01\x07" "d\n"},
       {{"abcd"}},
       "abcd\n"},
      {"a tab is kept and shown as a blank", {"a\tb\n"}, {{"a\tb"}}, "a b\n"},
      {"a C1 control is kept and shown as an escape, erased whole",
       {"a\xC2\x9B\x7F\xC2\x9B\n"},
       {{"a\xC2\x9B"}},
       "a\\u009B\b \b\b \b\b \b\b \b\b \b\b \b\\u009B\n"},
      {"an ill-formed byte is kept and shown as U+FFFD", {"a\xFF\n"}, {{"a\xFF"}}, "a\xEF\xBF\xBD\n"},
      {"return and line feed each end a line", {"a\rb\n"}, {{"a"}, {"b"}}, "a\nb\n"},
      {"end of file within a line does nothing", {"ab\x04" "c\n"}, {{"abc"}}, "abc\n"},
      {"end of file on an empty line ends the input; nothing after it is taken",
       {"tab 1\n\x04tab 2\n"},
       {{"tab 1"}},
       "tab 1\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::LineEditor editor({}, 100);
    std::string echo;
    std::vector<app::InputLine> lines;
    for (const auto& bytes : c.typed) editor.take(bytes, echo, lines);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].text);
      EXPECT_TRUE(lines[i].whole);
    }
    EXPECT_EQ(echo, c.echo);
    EXPECT_EQ(editor.ended(), c.ended);
  }
}

// Past its limit a line is neither kept nor shown, and comes out marked;
// erase cannot bring it back, kill starts afresh.
TEST(LineEditorTest, ALineOverTheLimitComesOutMarkedAndKillStartsAfresh) {
  app::LineEditor editor({}, 6);
  std::string echo;
  std::vector<app::InputLine> lines;
  editor.take("type 截截\x7F\x7F\n", echo, lines);
  editor.take("type 截截\x15type 截\n", echo, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "type 截");
  EXPECT_FALSE(lines[0].whole);
  EXPECT_EQ(lines[1].text, "type 截");
  EXPECT_TRUE(lines[1].whole);
  EXPECT_EQ(echo, "type 截\n"
                  "type 截" + repeat("\b \b", 7) + "type 截\n");
}

// Output that comes while a line is half typed (a screen, a console line)
// starts on a row of its own and the line is shown again whole after it, as
// the line editor shows it then; the keys typed next edit what is shown.
TEST(LineEditorTest, OutputWhileALineIsHalfTypedStartsARowAndTheLineComesBack) {
  const std::string screen = "==== 红石工程师 ====\n· 收到：先发这句\n================\n";
  struct Step {
    bool printed;  // output written (else keys typed)
    std::string bytes;
  };
  const struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> lines;
    std::string terminal;  // every byte the terminal got
  } cases[] = {
      {"a screen over a half line; Backspace then takes back what shows",
       {{false, "type 半句话"}, {true, screen}, {false, "\x7F截\n"}},
       {"type 半句截"},
       "type 半句话\n" + screen + "type 半句话\b \b\b \b截\n"},
      {"output between lines is written as it is",
       {{false, "tab 1\n"}, {true, "bye\n"}},
       {"tab 1"},
       "tab 1\nbye\n"},
      {"a line taken back whole leaves nothing to bring back",
       {{false, "ab\x15"}, {true, "bye\n"}},
       {},
       "ab\b \b\b \bbye\n"},
      {"the line comes back as shown: a tab as a blank, a control as its escape, an emoji erased",
       {{false, "a\tb\xC2\x9B👍🏽\x7F"}, {true, "bye\n"}},
       {},
       "a b\\u009B👍🏽" + repeat("\b \b", 4) + "\nbye\na b\\u009B"},
      {"each of two outputs brings the line back",
       {{false, "ab"}, {true, "x\n"}, {true, "y\n"}},
       {},
       "ab\nx\nab\ny\nab"},
      {"output without its last line break still leaves the line a row of its own",
       {{false, "ab"}, {true, "x"}},
       {},
       "ab\nx\nab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::LineEditor editor({}, 100);
    std::string terminal;
    std::vector<app::InputLine> lines;
    for (const Step& step : c.steps) {
      if (step.printed)
        terminal += platform::aroundTypedLine(editor.shown(), step.bytes);
      else
        editor.take(step.bytes, terminal, lines);
    }
    EXPECT_EQ(terminal, c.terminal);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, c.lines[i]);
  }
}

// The terminal's output as far as it has come.
std::string drain(int master) {
  std::string out;
  char buffer[4096];
  pollfd ready{master, POLLIN, 0};
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// On a pseudo-terminal: a line typed before the app took the terminal is
// read but not shown again (the kernel showed it); a line longer than the
// 4,095 bytes the terminal's own line editing keeps arrives whole and is
// shown once; the end key ends the input; the settings come back as found.
TEST(TerminalLinesTest, LinesArriveWholeAreShownOnceAndTheSettingsComeBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  const std::string ahead = "tab 1\n";
  ASSERT_EQ(write(master, ahead.data(), ahead.size()), static_cast<ssize_t>(ahead.size()));
  // The kernel's echo of it, before the app takes the terminal.
  pollfd echoed{master, POLLIN, 0};
  ASSERT_EQ(poll(&echoed, 1, 10000), 1);
  std::string shown = drain(master);

  auto lines = app::TerminalLines::take(slave, 10000);
  ASSERT_NE(lines, nullptr);
  termios editing{};
  ASSERT_EQ(tcgetattr(slave, &editing), 0);
  EXPECT_FALSE(editing.c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(editing.c_lflag & ISIG) << "Ctrl-C still signals";

  const std::string longLine = "type " + repeat("截", 2000);  // 6,005 bytes
  const std::string typed = longLine + "\n\x04";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  auto first = lines->next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "tab 1");
  auto second = lines->next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, longLine);
  EXPECT_TRUE(second->whole);
  EXPECT_FALSE(lines->next()) << "Ctrl-D on an empty line ends the input";
  shown += drain(master);
  EXPECT_EQ(shown, "tab 1\r\n" + longLine + "\r\n");

  app::TerminalLines::restore();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  for (size_t i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  lines.reset();
  close(slave);
  close(master);
}

// Reads the terminal's output into `shown` until it holds `want`; false
// when nothing more came for ten seconds.
bool awaitShown(int master, std::string& shown, const std::string& want) {
  char buffer[4096];
  while (shown.find(want) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) return false;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// On a pseudo-terminal, the reader on a thread of its own: a screen written
// to the terminal (as the app's standard output is) while a line is half
// typed starts on a row of its own and the half line is shown again after
// it; output to
// a pipe meanwhile is written as it is; Backspace and the rest then make the
// line that runs. Once the line is abandoned (the session ends), what is
// printed starts on the next row and nothing typed is shown any more.
TEST(TerminalLinesTest, OutputMakesWayForTheLineBeingTyped) {
  struct Pty {
    int master = -1, slave = -1;
    ~Pty() {
      if (slave >= 0) close(slave);
      if (master >= 0) close(master);
    }
  } pty;
  ASSERT_EQ(openpty(&pty.master, &pty.slave, nullptr, nullptr, nullptr), 0);
  const int master = pty.master, slave = pty.slave;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  platform::UniqueFd pipeIn(pipeFds[0]), pipeOut(pipeFds[1]);
  auto lines = app::TerminalLines::take(slave, 10000);
  ASSERT_NE(lines, nullptr);
  std::future<std::optional<app::InputLine>> first, last;
  // A step that fails ends the input, so that a reader still waiting
  // returns (before the futures wait for it).
  struct EndInput {
    int master;
    ~EndInput() { (void)!write(master, "\x15\x04", 2); }
  } endInput{master};
  auto type = [master](const std::string& keys) {
    return write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  };

  first = std::async(std::launch::async, [&lines] { return lines->next(); });
  std::string shown;
  ASSERT_TRUE(type("type 半句话"));
  ASSERT_TRUE(awaitShown(master, shown, "type 半句话")) << shown;
  // A screen and its end line, printed in one task of the main loop as the
  // device prints them, go together: the half line makes way once.
  auto loop = std::make_shared<platform::MainLoop>(std::make_shared<platform::VirtualClock>());
  platform::OutputLines screenLines(slave, loop);
  std::ostream screenOut(&screenLines);
  loop->post([&screenOut] {
    screenOut << "==== 红石工程师 ====" << std::endl;
    screenOut << "================" << std::endl;
  });
  loop->runUntilIdle();
  platform::writeOutput(pipeOut.get(), "piped\n");
  const std::string screen = "type 半句话\r\n==== 红石工程师 ====\r\n================\r\ntype 半句话";
  ASSERT_TRUE(awaitShown(master, shown, screen)) << shown;
  ASSERT_TRUE(type("\x7F截\n"));
  auto line = first.get();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "type 半句截");
  const std::string edited = screen + "\b \b\b \b截\r\n";
  ASSERT_TRUE(awaitShown(master, shown, edited)) << shown;
  EXPECT_EQ(shown, edited);
  char piped[64];
  ASSERT_EQ(read(pipeIn.get(), piped, sizeof piped), 6);
  EXPECT_EQ(std::string(piped, 6), "piped\n");

  // The session ends while "tab 1" is half typed: "bye" comes on the row
  // below, and neither that line nor what is typed after is shown again.
  last = std::async(std::launch::async, [&lines] { return lines->next(); });
  ASSERT_TRUE(type("tab 1"));
  ASSERT_TRUE(awaitShown(master, shown, edited + "tab 1")) << shown;
  app::TerminalLines::abandonLine();
  platform::writeOutput(slave, "bye\n");
  ASSERT_TRUE(type("2\n"));
  auto unrun = last.get();
  ASSERT_TRUE(unrun);
  EXPECT_EQ(unrun->text, "tab 12");
  platform::writeOutput(slave, "end\n");
  ASSERT_TRUE(awaitShown(master, shown, "end\r\n")) << shown;
  EXPECT_EQ(shown, edited + "tab 1\r\nbye\r\nend\r\n");
  app::TerminalLines::restore();
}

}  // namespace

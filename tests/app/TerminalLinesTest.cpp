// Lines typed at a terminal, as the app edits them: keys as a terminal's
// line editing takes them, a line of any length up to the limit whole, a
// longer one marked, and the terminal's settings back as they were.
#include "app/TerminalLines.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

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

}  // namespace

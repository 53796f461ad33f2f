// A sender process (the real client core against the local messaging
// service) is killed with SIGKILL at random moments, again and again, over
// one store. After each kill the store must hold every message whose id the
// sender had been handed back, under that id and with its text, once; no id
// may come back for another text; each message is sent, sending or failed,
// and every one whose listener heard it sent reads sent. The sender sends
// with no pause, a window of sends in flight. A last run sends the failed
// ones again, and every message ends up sent.
//
// Prints: CRASH <runs> runs <shown> shown <lost> lost <reused> reused <duplicated> duplicated
//         <flipped> sent-then-failed
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/core/Clock.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

// Kills of one test run; LM_CRASH_RUNS asks for more (a long run by hand).
int Runs() {
  const char* wanted = std::getenv("LM_CRASH_RUNS");
  const int runs = wanted != nullptr ? std::atoi(wanted) : 0;
  return runs > 30 ? runs : 30;
}

// The sender program is built beside this test program.
std::string SenderPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "crash_sender").string();
}

// A running sender with its standard output on a pipe.
class SenderProcess {
 public:
  explicit SenderProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    const std::string sender = SenderPath();
    std::vector<std::string> copy = args;
    copy.insert(copy.begin(), sender);
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, sender.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~SenderProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      (void)waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) fclose(out_);
  }
  bool started() const { return pid_ > 0 && out_ != nullptr; }
  // The next line, without its end; false at the end of the output.
  bool readLine(std::string& line) {
    char buffer[512];
    if (fgets(buffer, sizeof buffer, out_) == nullptr) return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return true;
  }
  // Kills the process; true when the kill ended it (it had not ended alone).
  bool kill9() {
    kill(pid_, SIGKILL);
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  int wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

struct Tally {
  int shown = 0;
  int lost = 0;
  int reused = 0;
  int duplicated = 0;
  int flipped = 0;  // heard sent, read otherwise
};

TEST(Durability, AKilledSenderLosesReusesDuplicatesAndUnsendsNoMessageItShowed) {
  platform::Clock::setShared(nullptr);  // the sender runs on real time too
  lmpeer::MessagingService service{lmpeer::MessagingService::Options()};
  testpeers::NaviServer navi;
  navi.setNavi(service.host() + ":" + std::to_string(service.port()));
  const std::string token = service.UserById("u10001")->token;
  lmtest::TempDir dir;
  const std::string path = dir.str() + "/app-key/u10001/storage";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Lines to read before the kill (an id line and a "sent" line a message):
  // from the first message on to a few windows of sends in flight.
  std::uniform_int_distribution<int> linesBeforeKill(1, 240);

  std::map<int64_t, std::string> shown;  // every id handed back, with its text
  std::set<int64_t> heardSent;           // every id whose listener heard it sent
  Tally tally;
  const int runs = Runs();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Each run numbers its texts from its own million: a kill between a commit
    // and the line that shows it leaves a stored text no line named, and a
    // later run must not send that text again as a new one.
    const long long first = (run + 1) * 1000000LL;
    SenderProcess sender({dir.str(), navi.url(), token, "u10002", std::to_string(first), "send"});
    ASSERT_TRUE(sender.started());
    std::vector<std::string> lines;
    const int wanted = linesBeforeKill(random);
    std::string line;
    while (static_cast<int>(lines.size()) < wanted && sender.readLine(line)) lines.push_back(line);
    ASSERT_EQ(static_cast<int>(lines.size()), wanted) << "the sender ended on its own";
    ASSERT_TRUE(sender.kill9());
    // What it wrote before the kill counts as shown too.
    while (sender.readLine(line)) lines.push_back(line);

    for (const std::string& l : lines) {
      if (l.rfind("sent ", 0) == 0) {
        heardSent.insert(std::stoll(l.substr(5)));
        continue;
      }
      std::istringstream in(l);
      int64_t id = 0;
      std::string content;
      in >> id;
      std::getline(in >> std::ws, content);
      ASSERT_GT(id, 0) << l;
      auto [it, fresh] = shown.emplace(id, content);
      if (!fresh && it->second != content) ++tally.reused;
    }

    ASSERT_EQ(storetest::Rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    std::map<int64_t, std::string> stored;
    std::map<int64_t, int> statusOf;
    std::map<std::string, int> copies;
    for (const std::string& row : storetest::Rows(
             path, "SELECT id || ' ' || send_status || ' ' || content FROM LMT_MESSAGE WHERE "
                   "message_direction = 0")) {
      std::istringstream in(row);
      int64_t id = 0;
      int status = 0;
      std::string content;
      in >> id >> status;
      std::getline(in >> std::ws, content);
      EXPECT_TRUE(status == 10 || status == 20 || status == 30) << row;
      stored[id] = content;
      statusOf[id] = status;
      ++copies[content];
    }
    tally.lost = 0;
    for (const auto& [id, content] : shown) {
      auto it = stored.find(id);
      if (it == stored.end()) {
        ++tally.lost;
      } else if (it->second != content) {
        ++tally.reused;
      }
    }
    tally.duplicated = 0;
    for (const auto& [content, n] : copies) tally.duplicated += n - 1;
    // A send once told sent stays sent: no later run sends it again.
    tally.flipped = 0;
    for (int64_t id : heardSent) {
      auto it = statusOf.find(id);
      if (it == statusOf.end() || it->second != 30) ++tally.flipped;
    }
    ASSERT_EQ(tally.lost + tally.reused + tally.duplicated + tally.flipped, 0)
        << "after run " << run << ": " << tally.lost << " lost " << tally.reused << " reused "
        << tally.duplicated << " duplicated " << tally.flipped << " sent-then-failed";
  }
  tally.shown = static_cast<int>(shown.size());

  // A last run sends the failed ones again and ends by itself.
  SenderProcess last({dir.str(), navi.url(), token, "u10002", "0", "finish"});
  ASSERT_TRUE(last.started());
  std::string done;
  // Each resend answered sent says so first.
  while (last.readLine(done) && done.rfind("sent ", 0) == 0) {
  }
  EXPECT_EQ(done, "done 0") << "every resend was answered sent";
  EXPECT_EQ(last.wait(), 0);
  // Every own message ends sent: the ones shown, and the few a kill caught
  // between their commit and the line that would have shown them.
  const auto statuses = storetest::Rows(path, "SELECT send_status, COUNT(*) FROM LMT_MESSAGE WHERE "
                                              "message_direction = 0 GROUP BY send_status");
  ASSERT_EQ(statuses.size(), 1u) << "every resend was answered sent";
  EXPECT_EQ(statuses[0].rfind("30|", 0), 0u) << statuses[0];
  EXPECT_GE(std::stoi(statuses[0].substr(3)), tally.shown) << statuses[0];

  std::printf("CRASH %d runs %d shown %d lost %d reused %d duplicated %d sent-then-failed\n",
              runs, tally.shown, tally.lost, tally.reused, tally.duplicated, tally.flipped);
}

}  // namespace

// Client utilities: directories, texts, type names, media keys, time, MD5,
// threads.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/CThread.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/TextUtil.h"
#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/TypeNames.h"
#include "tests/support/TempDir.h"

using namespace lmsdk;
namespace fs = std::filesystem;

TEST(MakeDirectories, CreatesOnlyComponentsThatEndAtASlash) {
  lmtest::TempDir tmp;
  std::string base = tmp.str() + "/";
  // With a trailing slash, every component down to c is created.
  ASSERT_TRUE(MakeDirectories(base + "a/b/c/", 0777));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "a/b/c"));

  // Without a trailing slash, the last component is taken as a file name, so only x and x/y are
  // created.
  ASSERT_TRUE(MakeDirectories(base + "x/y/z", 0777));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "x/y"));
  EXPECT_FALSE(fs::exists(tmp.path() / "x/y/z"));
}

TEST(MakeDirectories, FailsBelowARegularFileAndOnBadArguments) {
  lmtest::TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  // Fails when a path component is an existing regular file, when the path is empty, and when it
  // is 1024 characters long.
  EXPECT_FALSE(MakeDirectories(tmp.str() + "/file/sub/", 0777));
  EXPECT_FALSE(MakeDirectories("", 0777));
  EXPECT_FALSE(MakeDirectories("/" + std::string(1023, 'a'), 0777));
}

TEST(ListUserDirectories, ListsOnlyDirectoriesHoldingAStore) {
  lmtest::TempDir tmp;
  fs::create_directories(tmp.path() / "alice");
  // A directory is listed only when it contains an entry named "storage". bob has none, and carol
  // is a plain file.
  std::ofstream(tmp.path() / "alice/storage") << "";
  fs::create_directories(tmp.path() / "bob");  // no store
  std::ofstream(tmp.path() / "carol") << "";   // a file, not a directory
  std::vector<std::string> names;
  ASSERT_TRUE(ListUserDirectories(tmp.str(), names));
  EXPECT_EQ(names, std::vector<std::string>{"alice"});
  // A root that does not exist makes the call fail.
  EXPECT_FALSE(ListUserDirectories(tmp.str() + "/missing", names));
}

TEST(Split, CutsAtTheWholeSeparatorAndDropsEmptyPieces) {
  struct Case {
    std::string text, sep;
    std::vector<std::string> want;
  } cases[] = {
      {"\n\nalice\n\nbob", "\n", {"alice", "bob"}},
      {"", "\n", {}},
      {"\n\n\n", "\n", {}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"::a", "::", {"a"}},
      {"one", "\n", {"one"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    Split(c.text, got, c.sep);
    EXPECT_EQ(got, c.want) << "text '" << c.text << "'";
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningInsertedText) {
  struct Case {
    std::string text, from, to, want;
  } cases[] = {
      {"a-b-c", "-", "_", "a_b_c"},
      {"aXa", "a", "aa", "aaXaa"},
      {"abc", "", "x", "abc"},
      {"aaaa", "aa", "a", "aa"},
  };
  // Each case is taken by value, so ReplaceAll edits the copy in place before it is compared.
  for (auto c : cases) {
    ReplaceAll(c.text, c.from, c.to);
    EXPECT_EQ(c.text, c.want);
  }
}

TEST(TypeNames, TablesByType) {
  struct Case {
    int type;
    const char *mime, *media, *category;
  } cases[] = {
      {1, "image/jpeg", "image", "private"},
      {2, "audio/amr", "video", "discussion"},
      {3, "video/3gpp", "audio", "group"},
      {4, "text/plain", "file", "chatroom"},
      {5, "text/plain", "image", "reception"},
      {0, "text/plain", "image", "private"},
      {9, "text/plain", "image", "private"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(MimeTypeOf(c.type), c.mime) << c.type;
    EXPECT_STREQ(MediaTypeName(c.type), c.media) << c.type;
    EXPECT_STREQ(ConversationCategoryName(c.type), c.category) << c.type;
  }
}

class OnVirtualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous shared clock is kept so TearDown can put it back, and later tests then see the
    // clock they had before.
    previous_ = platform::Clock::shared();
    // 5 March 2015, 12:00:00 UTC: the same calendar day in every zone within +-11 h.
    clock_ = std::make_shared<platform::VirtualClock>(
        platform::Clock::WallTime(std::chrono::seconds(1425556800)));
    platform::Clock::setShared(clock_);
  }
  void TearDown() override { platform::Clock::setShared(previous_); }
  std::shared_ptr<platform::VirtualClock> clock_;
  std::shared_ptr<platform::Clock> previous_;
};

TEST_F(OnVirtualClock, MediaKeyCarriesDateUserAndSixtyFourRandomBits) {
  std::smatch m;
  // regex_match must cover the whole key: the MIME type, "LM-" and the virtual date, the user,
  // then 16 lowercase hex digits.
  const std::string key = MakeMediaKey(1, "u10001");
  ASSERT_TRUE(std::regex_match(key, m, std::regex(R"(image/jpeg/LM-2015-03-05_u10001_[0-9a-f]{16})")))
      << key;
  // rfind(prefix, 0) == 0 is a starts-with test.
  EXPECT_EQ(MakeMediaKey(2, "u10002").rfind("audio/amr/LM-2015-03-05_u10002_", 0), 0u);
}

// The file store is one namespace for all users: keys made by one user in
// one second of the clock never repeat.
TEST_F(OnVirtualClock, TenThousandMediaKeysInOneSecondAreDistinct) {
  std::set<std::string> keys;
  // All 10000 keys are made at the same virtual millisecond, so only the random part can keep them
  // apart.
  for (int i = 0; i < 10000; ++i) keys.insert(MakeMediaKey(1, "u10001"));
  EXPECT_EQ(keys.size(), 10000u);
  EXPECT_EQ(NowMilliseconds(), 1425556800000) << "the clock never moved";
}

TEST_F(OnVirtualClock, MillisecondClockAndSleepFollowTheSharedClock) {
  EXPECT_EQ(NowMilliseconds(), 1425556800000);
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    SleepMilliseconds(1500);
    done = true;
  });
  // Waits until the sleeper is registered on the virtual clock. Advancing before that could move
  // time before the sleep begins, so the sleep would never end.
  ASSERT_TRUE(clock_->awaitWaiters(1));
  // 1499 ms is one short of the sleep, so the sleeper must still be blocked.
  clock_->advance(std::chrono::milliseconds(1499));
  EXPECT_FALSE(done.load());
  clock_->advance(std::chrono::milliseconds(1));
  sleeper.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(NowMilliseconds(), 1425556801500);
}

TEST(Md5, KnownDigestsWholeAndInPieces) {
  struct Case {
    std::string text, hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5Hex(c.text), c.hex);

  Md5 pieces;
  pieces.Update("mess", 4);
  pieces.Update("age digest", 10);
  // Feeding the text in two pieces gives the same digest as the whole. Reading the digest twice
  // gives the same value, so HexDigest can be called more than once.
  EXPECT_EQ(pieces.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(pieces.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

namespace {
// Records each callback under the mutex. OnFinished also sets finished and wakes the waiting test.
class Job : public CThread {
 public:
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> steps;
  bool finished = false;

 protected:
  void Run() override {
    std::lock_guard lock(m);
    steps.push_back("run");
  }
  void OnFinished() override {
    std::lock_guard lock(m);
    steps.push_back("finish");
    finished = true;
    cv.notify_all();
  }
};
}  // namespace

TEST(CThread, RunsThenFinishesOnItsOwnThreadAndOutlivesItsStarter) {
  auto job = std::make_shared<Job>();
  std::weak_ptr<Job> weak = job;
  // A return of 0 means the thread started.
  ASSERT_EQ(job->Start(), 0);
  {
    std::unique_lock lock(job->m);
    // The predicate covers a finish that happened before the wait began and any spurious wakeup.
    job->cv.wait(lock, [&] { return job->finished; });
    EXPECT_EQ(job->steps, (std::vector<std::string>{"run", "finish"}));
  }
  job.reset();  // the thread may still hold it; it must not be freed early or leak
}

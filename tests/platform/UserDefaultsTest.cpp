/*
 * Tests a persistent, typed key/value store held in UserDefaults.json inside a directory. Values
 * written through the set calls survive reopening with their kind intact, reads convert between
 * kinds, and missing keys read as zero, false or empty. The directory and file are made
 * owner-only, and writes leave no temporary files behind. A damaged file is moved aside under a
 * fresh name with one console line. An unwritable directory leaves values in memory with
 * lastWriteSucceeded false. Concurrent writers lose nothing, and the standard store follows the
 * platform data directory.
 */
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/core/Console.h"
#include "tests/support/TempDir.h"

using platform::UserDefaults;

namespace {

TEST(UserDefaultsTest, EveryKindSurvivesARestartInAnOwnerOnlyFile) {
  lmtest::TempDir dir;
  // The date carries a millisecond part, and the exact comparison at the end requires that it
  // survive the round trip.
  auto when = UserDefaults::Date(std::chrono::milliseconds(1767225600123));
  {
    UserDefaults d(dir.path() / "store");  // directory made on first write
    d.setInteger("UserLoginId", 1234);
    d.setDouble("UserProcess", 0.35);
    d.setDouble("whole", 2.0);
    d.setBool("isFirstRun", true);
    d.setString("UserNickName", "砖块达人");
    d.setData("blob", {0, 1, 2, 250, 255});
    d.setDate("Lumora_SuspendDelayDate", when);
    d.setString("gone", "x");
    // The removal must reach disk as well; the reopened store checks this with exists.
    d.remove("gone");
  }
  UserDefaults again(dir.path() / "store");
  EXPECT_EQ(again.kind("UserLoginId"), UserDefaults::Kind::Integer);
  EXPECT_EQ(again.integer("UserLoginId"), 1234);
  EXPECT_EQ(again.kind("UserProcess"), UserDefaults::Kind::Double);
  EXPECT_DOUBLE_EQ(again.doubleValue("UserProcess"), 0.35);
  EXPECT_EQ(again.kind("whole"), UserDefaults::Kind::Double);  // 2.0 stays a double
  EXPECT_TRUE(again.boolean("isFirstRun"));
  EXPECT_EQ(again.string("UserNickName"), "砖块达人");
  EXPECT_EQ(again.data("blob"), (UserDefaults::Data{0, 1, 2, 250, 255}));
  EXPECT_EQ(again.date("Lumora_SuspendDelayDate"), when);
  EXPECT_FALSE(again.exists("gone"));

  struct stat st {};
  ASSERT_EQ(::stat(again.filePath().c_str(), &st), 0);
  // Mode 0600 means only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the store itself is left behind: no temporary files.
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path() / "store")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(UserDefaultsTest, ReadsConvertBetweenKindsAndMissingKeysAreEmpty) {
  lmtest::TempDir dir;
  UserDefaults d(dir.path());
  d.setDouble("d", 12.9);
  d.setBool("b", true);
  d.setString("s", "42");
  d.setString("word", "abc");
  d.setInteger("i", 7);
  d.setData("blob", {1});

  // A double truncates (12.9 gives 12), true reads as 1, a numeric string parses ("42" gives 42),
  // and non-numeric text gives 0.
  EXPECT_EQ(d.integer("d"), 12);
  EXPECT_EQ(d.integer("b"), 1);
  EXPECT_EQ(d.integer("s"), 42);
  EXPECT_EQ(d.integer("word"), 0);
  EXPECT_DOUBLE_EQ(d.doubleValue("i"), 7.0);
  // Numbers format as text, 12.9 as "12.9". Data has no string form, so string gives an empty
  // optional, just as date does for an integer.
  EXPECT_EQ(d.string("i"), "7");
  EXPECT_EQ(d.string("d"), "12.9");
  EXPECT_FALSE(d.string("blob"));
  EXPECT_FALSE(d.date("i"));
  // A nonzero integer reads as true.
  EXPECT_TRUE(d.boolean("i"));

  // A missing key reports Kind::Missing, and every typed read of it returns zero, false or an
  // empty optional.
  EXPECT_FALSE(d.exists("none"));
  EXPECT_EQ(d.kind("none"), UserDefaults::Kind::Missing);
  EXPECT_EQ(d.integer("none"), 0);
  EXPECT_EQ(d.doubleValue("none"), 0.0);
  EXPECT_FALSE(d.boolean("none"));
  EXPECT_FALSE(d.string("none"));
}

TEST(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeANewOneIsWritten) {
  // 200000 opening brackets leave the value unparseable, so this file must be treated as
  // unreadable just like the two malformed ones.
  const std::string tooDeep(200000, '[');
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not json", "{not json"},
      {"not an object", "[1,2]"},
      {"nested deeper than any reader goes", "{\"UserLoginId\":" + tooDeep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lmtest::TempDir dir;
    const auto file = dir.path() / "UserDefaults.json";
    std::ofstream(file) << c.text;
    // A .unreadable file is planted first so the test can show that the aside name moves on to
    // .unreadable.2 instead of overwriting it.
    std::ofstream(dir.path() / "UserDefaults.json.unreadable") << "an earlier damaged file";
    // Collects the console lines written while it lives, so the test can count the log lines.
    platform::ConsoleCapture console;
    UserDefaults d(dir.path());
    EXPECT_FALSE(d.exists("UserLoginId"));
    // The damaged file gives exactly one line, and the two writes below must add none.
    EXPECT_EQ(console.lines().size(), 1u) << "logged once";
    d.setInteger("UserLoginId", 5);
    d.setInteger("UserLevel", 2);
    EXPECT_EQ(console.lines().size(), 1u);
    // A fresh store reads 5, so the writes went to a readable UserDefaults.json at the usual path.
    EXPECT_EQ(UserDefaults(dir.path()).integer("UserLoginId"), 5);

    // The damaged file is still there, byte for byte, under a new name; the
    // earlier one is not overwritten.
    std::ifstream kept(dir.path() / "UserDefaults.json.unreadable.2", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, c.text);
    std::ifstream earlier(dir.path() / "UserDefaults.json.unreadable");
    std::string first;
    std::getline(earlier, first);
    EXPECT_EQ(first, "an earlier damaged file");
  }
}

TEST(UserDefaultsTest, OpeningAStoreMakesItsDirectoryAndFileOwnerOnly) {
  lmtest::TempDir dir;
  const auto store = dir.path() / "data";
  // The directory and file are first made group- and world-readable, so the checks below show that
  // merely opening the store tightens them to 0700 and 0600.
  std::filesystem::create_directories(store);
  std::ofstream(store / "UserDefaults.json") << R"({"UserLumora_Token":"secret"})";
  ASSERT_EQ(::chmod(store.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((store / "UserDefaults.json").c_str(), 0644), 0);

  UserDefaults d(store);  // read only, nothing written
  EXPECT_EQ(d.string("UserLumora_Token"), "secret");
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((store / "UserDefaults.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UserDefaultsTest, AnUnwritableDirectoryIsReportedAndValuesStayInMemory) {
  lmtest::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  UserDefaults d(dir.path() / "file" / "sub");  // a directory cannot be made under a file
  d.setString("k", "v");
  // The failed write is reported through lastWriteSucceeded, while the value stays readable from
  // memory.
  EXPECT_FALSE(d.lastWriteSucceeded());
  EXPECT_EQ(d.string("k"), "v");
}

TEST(UserDefaultsTest, ConcurrentWritersLoseNoValue) {
  lmtest::TempDir dir;
  UserDefaults d(dir.path());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      // 4 threads times 25 distinct keys gives 100 values, and a freshly opened store must read
      // back every one of them.
      for (int i = 0; i < 25; ++i) d.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& w : writers) w.join();
  UserDefaults again(dir.path());
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(again.integer("k" + std::to_string(t) + "_" + std::to_string(i)), i);
}

TEST(UserDefaultsTest, StandardStoreFollowsTheDataDirectory) {
  lmtest::TempDir dir;
  platform::setDataDirectory(dir.path());
  // Drops the shared instance, so the next standard() call uses the data directory just set.
  UserDefaults::resetStandard();
  UserDefaults::standard()->setBool("isFirstRun", false);
  EXPECT_EQ(UserDefaults::standard()->filePath(), dir.path() / "UserDefaults.json");
  // The setBool reached disk as UserDefaults.json in that directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "UserDefaults.json"));
}

}  // namespace

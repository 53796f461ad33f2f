// A process storing messages is killed at random moments, again and again; each
// time the file must reopen intact and hold exactly a prefix of what was
// written, every committed message included, none twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "tests/store/StoreTestSupport.h"

namespace {

using storetest::Rows;

std::string ContentOf(int64_t i) { return "m" + std::to_string(i); }

// Runs in the child: stores messages from `first` on, alternating single
// messages and batches of five, and after each commit writes the number of
// messages committed so far to `progress`. Never returns. The store's two
// connections (the writer and its checkpointer) meet each other's locks,
// above all while one of them recovers the log the killed writer left: time
// moves for their busy pauses, so each ends at once instead of after its
// length of the machine's time.
[[noreturn]] void WriteUntilKilled(const std::shared_ptr<platform::VirtualClock>& clock, const std::string& base,
                                   int64_t first, int progress) {
  storetest::BusyPausesPass timeMoves(clock);
  lmsdk::CMessageStore store;
  if (!store.Open(base.c_str(), "me")) _exit(2);
  int64_t next = first;
  for (int round = 0; round < 100000; ++round) {
    if (round % 2 == 0) {
      const std::string content = ContentOf(next);
      if (store.InsertMessage("peer", 1, "LM:TxtMsg", "peer", content.c_str(), nullptr, 1, 0, 30,
                              0, next + 1) < 1) {
        _exit(3);
      }
      ++next;
    } else {
      std::vector<lmsdk::NewMessage> batch(5);
      for (auto& m : batch) {
        m.target = "peer";
        m.objectName = "LM:TxtMsg";
        m.senderId = "peer";
        m.content = ContentOf(next);
        m.sendTime = ++next;
      }
      for (int64_t id : store.InsertMessages(batch)) {
        if (id < 1) _exit(3);
      }
    }
    if (write(progress, &next, sizeof next) != static_cast<ssize_t>(sizeof next)) _exit(4);
  }
  _exit(0);
}

TEST(StoreCrash, AKilledWriterLeavesAnIntactPrefixWithoutDuplicates) {
  auto clock = storetest::UseVirtualClock();
  lmtest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "me");
  const std::string path = dir.str() + "/me/storage";
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> commitsBeforeKill(1, 150);
  int64_t stored = 0;

  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    storetest::Writer child = storetest::StartWriter(
        [&](int progress) { WriteUntilKilled(clock, dir.str(), stored, progress); });
    ASSERT_GE(child.pid, 0);

    // Let the child commit a random number of times, then kill it while it
    // keeps writing.
    int64_t committed = stored;
    const int wanted = commitsBeforeKill(random);
    for (int i = 0; i < wanted; ++i) {
      ASSERT_EQ(read(child.reports, &committed, sizeof committed), static_cast<ssize_t>(sizeof committed));
    }
    ASSERT_NO_FATAL_FAILURE(storetest::KillWriter(child));

    ASSERT_EQ(Rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const std::vector<std::string> contents =
        Rows(path, "SELECT content FROM LMT_MESSAGE ORDER BY id");
    ASSERT_GE(static_cast<int64_t>(contents.size()), committed);
    for (size_t i = 0; i < contents.size(); ++i) {
      ASSERT_EQ(contents[i], ContentOf(static_cast<int64_t>(i))) << "at row " << i;
    }
    EXPECT_EQ(Rows(path, "SELECT COUNT(*) FROM LMT_CONVERSATION"), std::vector<std::string>{"1"});
    stored = static_cast<int64_t>(contents.size());
  }

  // The store itself opens the file and sees every message. Time moves for
  // its busy pauses only now: no thread but this one may live at a fork.
  storetest::BusyPausesPass timeMoves(clock);
  lmsdk::CMessageStore store;
  ASSERT_TRUE(store.Open(dir.str().c_str(), "me"));
  EXPECT_EQ(store.GetUnreadCount("peer", 1), stored);
}

}  // namespace

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/core/DirectoryLock.h"
#include "tests/support/TempDir.h"

namespace {

using platform::DirectoryLock;

// One holder at a time, whoever asks (another descriptor of this process is
// refused as another process would be); the holder's id is named; the lock
// moves with its owner and goes with it.
TEST(DirectoryLockTest, OneHolderAtATimeNamedToTheOthersAndFreedWithItsOwner) {
  lmtest::TempDir dir;
  const auto data = dir.path() / "data";  // made by take()
  DirectoryLock::Refusal refusal;
  auto first = DirectoryLock::take(data, refusal);
  ASSERT_TRUE(first.held()) << refusal.reason;

  auto second = DirectoryLock::take(data, refusal);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(refusal.inUse);
  EXPECT_EQ(refusal.holder, getpid());

  DirectoryLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(DirectoryLock::take(data, refusal).held()) << "the move keeps the lock";

  moved = DirectoryLock();
  auto again = DirectoryLock::take(data, refusal);
  EXPECT_TRUE(again.held()) << "let go with its owner: " << refusal.reason;
  EXPECT_FALSE(refusal.inUse);
}

// A lock file that cannot be made is a failure with its reason, not "in use".
TEST(DirectoryLockTest, ADirectoryThatCannotHoldTheLockFileIsRefusedWithItsReason) {
  lmtest::TempDir dir;
  std::ofstream(dir.path() / "plain") << "a file, not a directory";
  DirectoryLock::Refusal refusal;
  auto lock = DirectoryLock::take(dir.path() / "plain", refusal);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(refusal.inUse);
  EXPECT_NE(refusal.reason.find((dir.path() / "plain").string()), std::string::npos) << refusal.reason;
}

}  // namespace

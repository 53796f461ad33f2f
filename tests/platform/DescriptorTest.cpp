// The descriptor owner and the one wait for descriptors before a deadline.
#include "platform/core/Descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

using platform::UniqueFd;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
  UniqueFd read, write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read.reset(fds[0]);
    write.reset(fds[1]);
  }
};

TEST(DescriptorTest, TheOwnerClosesOnceWhenItGoesOrTakesAnother) {
  int first = -1, second = -1;
  {
    Pipe p;
    first = p.read.get();
    second = p.write.get();
    UniqueFd moved(std::move(p.read));
    EXPECT_FALSE(p.read);
    EXPECT_EQ(moved.get(), first);
    moved = std::move(p.write);  // closes `first`, holds `second`
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    const int kept = moved.release();
    EXPECT_EQ(kept, second);
    moved.reset(kept);
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(DescriptorTest, PollUntilEndsOnReadinessOrTheClocksDeadline) {
  // Ready before the deadline: the count of ready descriptors.
  {
    Pipe p;
    ASSERT_EQ(::write(p.write.get(), "x", 1), 1);
    pollfd fds[] = {{p.read.get(), POLLIN, 0}};
    platform::RealClock clock;
    EXPECT_EQ(platform::pollUntil(fds, clock.now() + std::chrono::hours(1), clock), 1);
    EXPECT_NE(fds[0].revents & POLLIN, 0);
  }
  // A deadline already passed: 0 at once.
  {
    Pipe p;
    pollfd fds[] = {{p.read.get(), POLLIN, 0}};
    platform::RealClock clock;
    EXPECT_EQ(platform::pollUntil(fds, clock.now(), clock), 0);
  }
  // On virtual time the wait ends when the test moves time past the
  // deadline, though nothing happens on the descriptor.
  {
    Pipe p;
    pollfd fds[] = {{p.read.get(), POLLIN, 0}};
    platform::VirtualClock clock;
    int result = -2;
    const auto deadline = clock.now() + std::chrono::seconds(30);
    std::thread waiter([&] { result = platform::pollUntil(fds, deadline, clock); });
    clock.advance(std::chrono::seconds(30));
    waiter.join();
    EXPECT_EQ(result, 0);
  }
}

}  // namespace

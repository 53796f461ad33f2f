/*
 * Tests a name-keyed notification hub. Observers registered under a name receive each post on the
 * posting thread, in registration order, along with a typed key/value payload read through
 * info<T>. A registration lasts as long as the ObserverToken that addObserver returns: moving the
 * token moves the registration, and reset() ends it. Handlers may reset tokens and add observers
 * while a post is running, and a new observer first runs on the next post. Once reset() returns,
 * the handler must not be running on any other thread.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

namespace {

TEST(NotificationCenterTest, DeliversByNameInRegistrationOrderWithUserInfo) {
  NotificationCenter center;
  std::vector<std::string> seen;
  // A null result from info is printed as -1, so "a:3" shows that the int under "left" was found.
  auto a = center.addObserver("LMKitDispatchMessageNotification", [&](const Notification& n) {
    const int* left = n.info<int>("left");
    seen.push_back("a:" + std::to_string(left ? *left : -1));
  });
  auto b = center.addObserver("LMKitDispatchMessageNotification", [&](const Notification& n) {
    // A value of another type than asked reads as absent.
    seen.push_back(std::string("b:") + (n.info<std::string>("left") ? "str" : "none"));
  });
  // This observer is registered under a different name, so the post below must not reach it.
  auto other = center.addObserver("other", [&](const Notification&) { seen.push_back("other"); });

  center.post("LMKitDispatchMessageNotification", {{"left", 3}});
  // a comes before b because a was registered first.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:3", "b:none"}));
}

TEST(NotificationCenterTest, DroppingOrMovingTheTokenControlsTheRegistration) {
  NotificationCenter center;
  int count = 0;
  ObserverToken kept;
  {
    auto token = center.addObserver("n", [&](const Notification&) { ++count; });
    kept = std::move(token);  // the moved-from token must not unregister
  }
  center.post("n");
  EXPECT_EQ(count, 1);
  // A count of 1 shows the move handed the registration over rather than copying it.
  EXPECT_EQ(center.observerCount("n"), 1u);
  // Resetting the last token ends the registration, so the next post reaches no one and count
  // stays at 1.
  kept.reset();
  center.post("n");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenterTest, HandlerMayDropItsOwnTokenAndRegisterOthers) {
  NotificationCenter center;
  int once = 0, later = 0;
  ObserverToken self, added;
  self = center.addObserver("n", [&](const Notification&) {
    ++once;
    // The handler resets the token of the very observer that is running. The lambda captures self
    // by reference, so it sees the token that was assigned after addObserver returned.
    self.reset();
    added = center.addObserver("n", [&](const Notification&) { ++later; });
  });
  center.post("n");
  center.post("n");
  EXPECT_EQ(once, 1);
  EXPECT_EQ(later, 1);  // registered during the first post, called by the second
}

TEST(NotificationCenterTest, PostsFromManyThreadsRunOnThePostingThread) {
  NotificationCenter center;
  std::atomic<int> onPoster{0}, total{0};
  // thread_local gives each poster thread its own tag. A match between the tag in the payload and
  // this thread's tag proves the handler ran on the thread that posted.
  thread_local int tag = 0;
  auto token = center.addObserver("tick", [&](const Notification& n) {
    const int* want = n.info<int>("tag");
    if (want && *want == tag) ++onPoster;
    ++total;
  });
  std::vector<std::thread> posters;
  for (int t = 1; t <= 4; ++t)
    posters.emplace_back([&, t] {
      tag = t;
      for (int i = 0; i < 200; ++i) center.post("tick", {{"tag", t}});
    });
  for (auto& p : posters) p.join();
  // 4 threads times 200 posts gives 800 calls, and none may be lost to concurrent posting.
  EXPECT_EQ(total.load(), 800);
  EXPECT_EQ(onPoster.load(), 800);
}

TEST(NotificationCenterTest, AfterResetReturnsTheHandlerIsNotRunningElsewhere) {
  NotificationCenter center;
  std::atomic<bool> stop{false};
  auto state = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> usedAfterReset{false};
  std::atomic<bool> reset{false};
  auto token = center.addObserver("n", [&, state](const Notification&) {
    if (reset.load()) usedAfterReset = true;
    state->fetch_add(1);
  });
  std::thread poster([&] {
    while (!stop.load()) center.post("n");
  });
  while (state->load() < 100) std::this_thread::yield();
  // The flag is raised only after reset() returns, so a handler call that sees it set must have
  // started after the observer was unregistered.
  token.reset();
  reset = true;
  stop = true;
  poster.join();
  EXPECT_FALSE(usedAfterReset.load());
}

}  // namespace

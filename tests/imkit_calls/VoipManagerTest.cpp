// The call manager over a scripted signalling: what each operation hands
// on, when it refuses to start, and that every result reaches its receiver
// once, on the main loop, whichever thread the signalling answers on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imkit/voip/LMAVLibCaller.h"
#include "imkit/voip/LMVoipManager.h"
#include "platform/system/IdleTimer.h"
#include "tests/imkit_calls/CallsFixture.h"

namespace imkit {
namespace {

using ::testing::ElementsAre;

class VoipManagerTest : public testing::CallsTest {
 protected:
  // The manager is a process-wide singleton, so every test installs its own signalling and
  // identity. These values reappear in the requests, as in "start key tok steve bob 12000".
  void SetUp() override {
    CallsTest::SetUp();
    manager.setSignalling(signalling.make());
    manager.setCurrentAppKey("key");
    manager.setConnectToken("tok");
    manager.setCurrentUserId("steve");
    // Port 12000 is the last field of a start request and the "local" field of an accept request.
    LMAVLibCaller::sharedAVLibCaller().setVoipLocalPort(12000);
  }
  // The installed functions capture this test's ScriptedSignalling, which dies with the test, so
  // the manager's copy is cleared before that happens.
  void TearDown() override {
    manager.setSignalling({});
    manager.setCurrentUserId("");
    CallsTest::TearDown();
  }
  // Answers from a thread of the signalling's own, as the real one does.
  template <typename F>
  void answerOnAnotherThread(F answer) {
    // The join means the answer has fully run before the test goes on. Any result is then queued
    // on the loop but has not run yet.
    std::thread(answer).join();
  }

  // The same manager object is used by every test.
  LMVoipManager& manager = LMVoipManager::sharedVoipManager();
  testing::ScriptedSignalling signalling;
};

TEST_F(VoipManagerTest, StartHandsOnTheKitsValuesAndItsResultArrivesOnTheMainLoop) {
  std::vector<std::string> got;
  std::thread::id ranOn;
  manager.startVoipWith(
      "bob",
      [&](const std::vector<uint8_t>& data) {
        ranOn = std::this_thread::get_id();
        got.emplace_back(data.begin(), data.end());
      },
      [&](int32_t code, const std::string&) { got.push_back("error " + std::to_string(code)); });
  // Field order is key, token, user, target, local port.
  EXPECT_THAT(signalling.requests, ElementsAre("start key tok steve bob 12000"));
  // Starting a call disables the idle timer.
  EXPECT_TRUE(platform::IdleTimer::isDisabled());

  const std::string text = "s1|10.0.0.9|5000|7000";
  answerOnAnotherThread([&] {
    signalling.listener->OnData(text.data(), static_cast<int>(text.size()));
    // A second result for the same operation must be dropped. Only the data shows up below.
    signalling.listener->OnError(-5, "late");  // one result per operation
  });
  // Nothing has run yet, because results go through the main loop.
  EXPECT_TRUE(got.empty());
  loop->runUntilIdle();
  EXPECT_THAT(got, ElementsAre(text));
  // The receiver ran on the test's thread, not on the thread that answered.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// An empty user id and an empty target both answer -9 and send no request.
TEST_F(VoipManagerTest, StartWithoutAUserIdAnswersNotConnectedAndStartsNothing) {
  manager.setCurrentUserId("");
  std::vector<std::string> got;
  auto error = [&](int32_t code, const std::string&) { got.push_back(std::to_string(code)); };
  manager.startVoipWith("bob", {}, error);
  manager.setCurrentUserId("steve");
  manager.startVoipWith("", {}, error);
  // The error arrives later through the loop, never during the call itself.
  EXPECT_TRUE(got.empty());  // never on the caller's stack
  loop->runUntilIdle();
  EXPECT_THAT(got, ElementsAre("-9", "-9"));
  EXPECT_TRUE(signalling.requests.empty());
  // A refused start leaves the idle timer enabled.
  EXPECT_FALSE(platform::IdleTimer::isDisabled());
}

TEST_F(VoipManagerTest, AcceptAnsweredWith200ArrivesAsAnErrorResult) {
  std::vector<std::string> got;
  auto data = [&](const std::vector<uint8_t>&) { got.push_back("data"); };
  auto error = [&](int32_t code, const std::string& text) { got.push_back(std::to_string(code) + " " + text); };

  // With no session id nothing is sent. The final check also shows that no result is queued for
  // this call.
  manager.acceptVoipWith("bob", "", "10.0.0.9", 5000, 7000, data, error);  // no session id
  EXPECT_TRUE(signalling.requests.empty());
  EXPECT_FALSE(platform::IdleTimer::isDisabled());

  manager.acceptVoipWith("bob", "s1", "10.0.0.9", 5000, 7000, data, error);
  // 12000 is the fixture's local port and 7000 is the control port passed in.
  EXPECT_THAT(signalling.requests, ElementsAre("accept key s1 bob 10.0.0.9 5000 12000 7000"));
  EXPECT_TRUE(platform::IdleTimer::isDisabled());
  // A status of 200 arrives through OnError and so reaches the error receiver, not the data one.
  answerOnAnotherThread([&] { signalling.listener->OnError(200, "status code"); });
  loop->runUntilIdle();
  EXPECT_THAT(got, ElementsAre("200 status code"));
}

TEST_F(VoipManagerTest, EndLetsTheScreenSleepAndNeedsBothIds) {
  // The timer is disabled beforehand so the test can see ending the call enable it again.
  platform::IdleTimer::setDisabled(true);
  // Even when the session id is missing and nothing is sent, the timer is enabled again.
  manager.endVoipWith("bob", "", {}, {});
  EXPECT_FALSE(platform::IdleTimer::isDisabled());
  EXPECT_TRUE(signalling.requests.empty());

  int answers = 0;
  manager.endVoipWith("bob", "s1", {}, [&](int32_t, const std::string&) { ++answers; });
  EXPECT_THAT(signalling.requests, ElementsAre("end key s1 bob"));
  // The call screen has gone: nothing waits for the answer meanwhile.
  EXPECT_EQ(LMVoipActivity::pending(), 0);
  answerOnAnotherThread([&] { signalling.listener->OnError(-5, "Resource temporarily unavailable"); });
  loop->runUntilIdle();
  // Exactly one result, even though the answer came from another thread.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(LMVoipActivity::pending(), 0);
}

TEST_F(VoipManagerTest, AStartCountsAsActivityUntilItsResultRuns) {
  manager.startVoipWith("bob", {}, {});
  // The start counts as pending activity from the call until its result runs on the loop.
  EXPECT_EQ(LMVoipActivity::pending(), 1);
  answerOnAnotherThread([&] { signalling.listener->OnError(-5, "timeout"); });
  // Answering alone does not clear it; only running the queued result does.
  EXPECT_EQ(LMVoipActivity::pending(), 1);
  loop->runUntilIdle();
  EXPECT_EQ(LMVoipActivity::pending(), 0);
}

}  // namespace
}  // namespace imkit

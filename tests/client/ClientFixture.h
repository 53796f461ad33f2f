// A client core on its own store, without its worker thread, whose commands
// talk to a CapturingPort: the user "me" is open, time is virtual.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "tests/client/Answers.h"
#include "tests/client/CapturingPort.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace clienttest {

inline constexpr char kAppId[] = "app-key";

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = storetest::UseVirtualClock();
    auto ended = std::make_shared<std::promise<void>>();
    storeEnded = ended->get_future().share();
    store = lmsdk::CMessageStore::Make([ended] { ended->set_value(); });
    client = lmsdk::LucloudClient::Make(store, false);
    ASSERT_TRUE(client->Init(kAppId, "com.example.app", "device-1", dir.str(), dir.str()));
    ASSERT_TRUE(client->SetUserId("me"));
    client->SetPortForTest(port);
    client->SetConnectedForTest(true);
  }
  void TearDown() override {
    port->Forget();
    if (client) client->CancelChatCommand();
    client.reset();
    // A task on the store's thread (a send's continuation) may hold the
    // client a moment longer; the store ends once that lets go, and the
    // next test must not meet it.
    store.reset();
    storeEnded.wait();
    platform::Clock::setShared(nullptr);
  }

  std::string storeFile(const std::string& user = "me") const {
    return dir.str() + "/" + kAppId + "/" + user + "/storage";
  }
  // The raw rows of the store file of `user` (see storetest::Rows).
  std::vector<std::string> Rows(const std::string& sql, const std::string& user = "me") const {
    store->CommitPending();  // another connection reads the file
    return storetest::Rows(storeFile(user), sql);
  }
  std::string Row(const std::string& sql) const {
    auto rows = Rows(sql);
    return rows.empty() ? "<none>" : rows.front();
  }

  // Runs `work` on a thread of its own while moving virtual time on in steps
  // of 10 ms whenever a thread waits on the clock: the pauses between the
  // messages a pull delivers pass without the test sleeping.
  void WithTimeMoving(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      work();
      done = true;
    });
    while (!done) {
      if (clock->awaitWaiters(1, std::chrono::milliseconds(1)))
        clock->advance(std::chrono::milliseconds(10));
    }
    t.join();
  }

  lmtest::TempDir dir;
  std::shared_ptr<platform::VirtualClock> clock;
  std::shared_ptr<lmsdk::CMessageStore> store;
  std::shared_future<void> storeEnded;  // ready once the store has ended
  std::shared_ptr<CapturingPort> port = std::make_shared<CapturingPort>();
  std::shared_ptr<lmsdk::LucloudClient> client;
  Answers answers;
};

}  // namespace clienttest

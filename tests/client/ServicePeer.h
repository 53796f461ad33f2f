// Client cores against the local messaging service, on virtual time: the
// navigation server points at the service; each Peer is one client core
// with its own directory (local path and store root), store and listeners.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/client/Answers.h"
#include "tests/client/Received.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace clienttest {

inline constexpr char kServiceAppKey[] = "app-key";

class Peer {
 public:
  // `worker`: run the client's own 1 s worker thread (else the test plays
  // its ticks with WorkerPass).
  Peer(const std::string& naviUrl, bool worker = true) : worker_(worker) {
    std::ofstream(dir.path() / "setting") << "[url]\nnav=" << naviUrl << "\n";
    Start();
  }

  // A new store and client on the directory (again after a kill).
  void Start() {
    store = lmsdk::CMessageStore::Make();
    client = lmsdk::LucloudClient::Make(store, worker_);
    EXPECT_TRUE(client->Init(kServiceAppKey, "com.example.app", "device-1", dir.str(), dir.str()));
    client->SetMessageListener(&received);
    client->SetExceptionListener(&exceptions);
  }
  ~Peer() {
    client->Disconnect(4);
    client->StopWorker();
  }
  // Connects and waits for the answer (real time, bounded).
  std::string Connect(const std::string& token) {
    size_t before = connects.Count();
    client->Connect(token, &connects);
    if (!connects.Await(before + 1)) return "<no answer>";
    return connects.Lines()[before];
  }
  // The rows of `user`'s store file (the connected user's when empty), open
  // or not.
  std::vector<std::string> Rows(const std::string& sql, const std::string& user = {}) const {
    store->CommitPending();  // another connection reads the file
    return storetest::Rows(
        dir.str() + "/" + kServiceAppKey + "/" + (user.empty() ? client->UserId() : user) + "/storage", sql);
  }
  // A message saved as the facade saves one before sending it.
  int64_t SaveSending(const std::string& target, const std::string& content) {
    return store->InsertMessage(target.c_str(), 1, "LM:TxtMsg", client->UserId().c_str(),
                                content.c_str(), nullptr, 0, 1, client->IsConnected() ? 10 : 20,
                                0, 0);
  }

  lmtest::TempDir dir;
  const bool worker_;
  std::shared_ptr<lmsdk::CMessageStore> store;
  std::shared_ptr<lmsdk::LucloudClient> client;
  Answers connects;
  Answers exceptions;
  Answers acks;
  Received received;
};

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { StartService(lmpeer::MessagingService::Options()); }
  void TearDown() override {
    // The peers' listeners stay until the channels are gone: a request still
    // waiting is answered when its channel is freed. A network thread may be
    // in the pause between two delivered messages: time moves on until
    // every channel thread has ended.
    for (auto& peer : peers_) peer->client->Disconnect(4);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lmnet::WaitForChannelThreads(std::chrono::milliseconds(2))) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "a channel thread did not end";
        break;
      }
      clock->advance(std::chrono::milliseconds(10));
    }
    peers_.clear();
    service.reset();
    platform::Clock::setShared(nullptr);
  }
  void StartService(lmpeer::MessagingService::Options options) {
    peers_.clear();
    service.reset();
    platform::Clock::setShared(clock);
    options.clock = clock;
    service = std::make_unique<lmpeer::MessagingService>(std::move(options));
    navi.setNavi(service->host() + ":" + std::to_string(service->port()));
  }
  static lmpeer::MessagingService::Options WithPullBatch(size_t bytes) {
    lmpeer::MessagingService::Options options;
    options.pullBatchBytes = bytes;
    return options;
  }
  Peer& AddPeer(bool worker = true) {
    peers_.push_back(std::make_unique<Peer>(navi.url(), worker));
    return *peers_.back();
  }
  std::string TokenOf(const std::string& userId) { return service->UserById(userId)->token; }
  // Moves virtual time on by `step` unless that would bring a request some
  // peer still waits on within a second of its answer's time limit; then it
  // waits (real time, a few milliseconds) for that answer instead. The
  // service answers in real time: however slowly this machine runs, a
  // request must not time out only because the test moved time meanwhile.
  // But an answer cannot be read while the peer's network thread itself
  // waits on the clock (a pull delivers its messages 10 ms apart): once
  // requests have held time back for kHeldBackLimit of real time, time moves
  // on, step by step, until none holds it back any more (they meet their
  // limits as they would in use).
  // Returns whether time moved.
  bool AdvanceClearOfRequests(platform::Clock::Duration step) {
    auto after =
        std::chrono::duration_cast<std::chrono::seconds>((clock->now() + step).time_since_epoch())
            .count();
    bool held = false;
    for (const auto& peer : peers_) {
      auto channel = peer->client ? peer->client->Channel() : nullptr;
      auto socket = channel ? channel->Socket() : nullptr;
      if (!socket) continue;
      for (const auto& request : socket->Waiting()) {
        if (request.receiving || after - request.sentSeconds < lmnet::kAckTimeout - 1) continue;
        held = true;
        const auto now = std::chrono::steady_clock::now();
        if (!heldSince_) heldSince_ = now;
        if (now - *heldSince_ >= kHeldBackLimit) break;
        socket->AwaitWaiting(
            [id = request.messageId](const auto& list) {
              for (const auto& w : list)
                if (w.messageId == id) return false;
              return true;
            },
            std::chrono::milliseconds(5));
        return false;
      }
    }
    if (!held) heldSince_.reset();
    clock->advance(step);
    return true;
  }
  // For tests whose own thread moves time and also makes blocking store
  // calls (sends, status writes, opening a store again). A store statement
  // that meets another connection's lock (the checkpoint thread's, a killed
  // client's) waits in its busy pause on this clock; when its thread holds
  // what the test thread then waits for (the store's commit turn), nobody
  // moves time and both wait for ever. While the returned object lives, a
  // thread moves time on by one busy pause whenever it has stood still for
  // kStuckAfter of real time with a thread waiting on it, as time goes on
  // for a phone whose app is stuck.
  [[nodiscard]] std::jthread MoveTimeWhileStuck() {
    return std::jthread([clock = clock](std::stop_token stop) {
      auto seen = clock->now();
      auto since = std::chrono::steady_clock::now();
      while (!stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = clock->now();
        if (now != seen) {  // moved by the test
          seen = now;
          since = std::chrono::steady_clock::now();
          continue;
        }
        if (std::chrono::steady_clock::now() - since < kStuckAfter || clock->waiters() == 0)
          continue;
        clock->advance(lmsdk::kSqliteBusyPause);
        seen = clock->now();  // `since` stays: one pause a turn while stuck
      }
    });
  }
  // Client frames on `topic`, of one connection when `connection` is not 0.
  size_t FramesOn(const std::string& topic, int connection = 0) {
    size_t n = 0;
    for (const auto& f : service->server().Frames())
      n += f.topic == topic && (connection == 0 || f.connection == connection) ? 1 : 0;
    return n;
  }

  std::shared_ptr<platform::VirtualClock> clock = storetest::UseVirtualClock();
  testpeers::NaviServer navi;
  std::unique_ptr<lmpeer::MessagingService> service;
  std::vector<std::unique_ptr<Peer>> peers_;

 private:
  static constexpr std::chrono::seconds kHeldBackLimit{3};
  // Longer than AdvanceClearOfRequests holds time back, so that the mover
  // never moves a request closer to its limit than the test would.
  static constexpr std::chrono::seconds kStuckAfter = kHeldBackLimit + std::chrono::seconds(2);
  // Since when (real time) requests have held time back.
  std::optional<std::chrono::steady_clock::time_point> heldSince_;
};

}  // namespace clienttest

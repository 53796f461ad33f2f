// The call signalling against the local navigation server and call server on
// virtual time: a result recorder, free local ports and one VoipCall per
// party.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/Voip/Voip.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/voip/CallServer.h"

namespace voiptest {

// Every result an operation reported: data, or an error code and text.
class Results : public lmvoip::IVoipCallback {
 public:
  struct Result {
    bool data = false;
    int code = 0;
    std::string text;
  };
  void OnData(const char* data, int length) override { add({true, 0, std::string(data, static_cast<size_t>(length))}); }
  void OnError(int code, const char* text) override { add({false, code, text ? text : ""}); }

  // Blocks (real time, bounded) until `n` results have come.
  bool await(size_t n = 1) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return results_.size() >= n; });
  }
  std::vector<Result> all() {
    std::lock_guard lock(mutex_);
    return results_;
  }
  Result first() {
    EXPECT_TRUE(await()) << "no result";
    std::lock_guard lock(mutex_);
    return results_.empty() ? Result{false, 0, "<none>"} : results_.front();
  }

 private:
  void add(Result r) {
    std::lock_guard lock(mutex_);
    results_.push_back(std::move(r));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Result> results_;
};

// A local UDP port that is free now, with `port` + 10 free as well (the end
// request's port).
inline int FreePortPair() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    if (port + 10 > 65535) continue;
    int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(static_cast<uint16_t>(port + 10));
    bool free = ::bind(other, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    ::close(other);
    if (free) return port;
  }
  return 0;
}

// A UDP socket bound (with address reuse, as the media engine binds) to
// `port`, receiving with a real-time limit.
class MediaSocket {
 public:
  explicit MediaSocket(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~MediaSocket() { ::close(fd_); }
  void sendTo(int port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  std::string receive() {
    char buffer[512];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

 private:
  int fd_;
};

class VoipFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    lmsdk::SetLogSink([this](const std::string& text) {
      std::lock_guard lock(consoleMutex);
      console += text;
    });
    navi.setNavi("127.0.0.1:1883", calls.address());
    callerPort = FreePortPair();
    calleePort = FreePortPair();
    calls.setConnected("u2", true);
  }

  void TearDown() override {
    EXPECT_TRUE(lmvoip::WaitForVoipThreads());
    lmsdk::SetLogSink(nullptr);
  }

  std::shared_ptr<lmvoip::VoipCall> makeCall() {
    lmvoip::VoipCall::Options o;
    o.navigationUrl = [this] { return navi.url(); };
    return lmvoip::VoipCall::Make(o);
  }

  std::string consoleText() {
    std::lock_guard lock(consoleMutex);
    return console;
  }

  // Starts a call from u1 to u2 on `call` and waits for its result.
  Results::Result startCall(const std::shared_ptr<lmvoip::VoipCall>& call, int port) {
    auto r = std::make_shared<Results>();
    call->Start("app-key-1", "token+/=1", "u1", "u2", port, r);
    return r->first();
  }

  // Answers `session` (a call of u1) on `call` from the callee's port and
  // waits for its result.
  Results::Result acceptCall(const std::shared_ptr<lmvoip::VoipCall>& call, const std::string& session) {
    auto r = std::make_shared<Results>();
    call->Accept("app-key-1", session, "u1", "127.0.0.1", calls.relayPort(), calleePort, calls.port(), r);
    return r->first();
  }

  // Waits until `n` datagrams of `step` reached the call server or relay.
  bool awaitStep(testpeers::CallServer::Step step, size_t n = 1) {
    return calls.awaitDatagrams(n, [step](const auto& d) { return d.step == step; });
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  testpeers::NaviServer navi;
  testpeers::CallServer calls{clock};
  int callerPort = 0;
  int calleePort = 0;
  std::mutex consoleMutex;
  std::string console;
};

}  // namespace voiptest

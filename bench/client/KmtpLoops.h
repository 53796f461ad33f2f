// The local KMTP server with its navigation server, a temporary directory
// whose "setting" file points at them, and the raw publish loop over a
// channel of the process (publish, PUBACK; no store). The server keeps no
// frame log, in every benchmark: copying each frame into it is work of the
// server that neither side of a comparison should pay for.
#pragma once

#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "bench/client/Windowed.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/navi/NaviServer.h"

namespace benchsupport {

class LocalKmtp {
 public:
  explicit LocalKmtp(const std::string& userId = "bench-user") {
    std::string pattern = (std::filesystem::temp_directory_path() / "lmbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    server_.SetConnAck(0, userId);
    server_.SetFrameLogLimit(0);
    navi_.setNavi("127.0.0.1:" + std::to_string(server_.port()));
    std::ofstream(dir_ / "setting") << "[url]\nnav=" << navi_.url() << "\n";
  }
  ~LocalKmtp() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir() const { return dir_.string(); }
  lmpeer::KmtpTestServer& server() { return server_; }

 private:
  std::filesystem::path dir_;
  lmpeer::KmtpTestServer server_;
  testpeers::NaviServer navi_;
};

// One answer code, awaited by the benchmark's thread.
class CodeWaiter {
 public:
  void Set(int code) {
    std::lock_guard lock(mutex_);
    code_ = code;
    answered_ = true;
    cv_.notify_all();
  }
  // The code, or -1 when nothing came within 30 s.
  int Await() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return answered_; });
    return answered_ ? code_ : -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool answered_ = false;
  int code_ = -1;
};

// The connect waiter of the raw loop.
class ConnectWaiter final : public lmsdk::ICallback {
 public:
  int Callme(const char*, int) override { return 1; }
  void Error(int status, const char*) override { code.Set(status); }
  CodeWaiter code;
};

class AckToWindow final : public lmsdk::ICallback {
 public:
  explicit AckToWindow(Window& w) : w_(w) {}
  int Callme(const char*, int) override { return 1; }
  void Error(int status, const char*) override { w_.Done(status == 0); }

 private:
  Window& w_;
};

// Publish -> PUBACK of `bodyBytes`-byte bodies over a channel of its own:
// messages per second, -1 on failure.
inline double RawKmtpPublishRate(int count = kMessages, int window = kWindow,
                                 size_t bodyBytes = kPayloadBytes) {
  LocalKmtp local;
  auto connected = std::make_shared<ConnectWaiter>();
  auto channel = lmnet::CreateAChannel("bench", local.dir(), "bench-device", "bench-key",
                                       "bench-token", connected);
  if (connected->code.Await() != 0) return -1;
  const std::string body(bodyBytes, 'x');
  double rate = RunWindowed("kmtp publish", count, window, [&](int, Window& w) {
    lmnet::SendPublish(channel, "ppMsgP", "bench-target", 1, 0, body.data(), body.size(),
                       std::make_shared<AckToWindow>(w));
  });
  lmnet::DestroyChannel(4);
  lmnet::WaitForChannelThreads(std::chrono::seconds(30));
  return rate;
}

}  // namespace benchsupport

// Publishes over loopback to the local messaging server, each waiting for its
// PUBACK: throughput and round-trip percentiles of the KMTP session.
//
// Prints:
//   BENCH connection_publish_rate <n> msg/s
//   BENCH connection_publish_rtt_p50 <n> us
//   BENCH connection_publish_rtt_p99 <n> us
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/navi/NaviServer.h"

namespace {

// Measurements read the platform's real clock.
const platform::RealClock& Real() {
  // A function-local static, built once on first use; AckTimer and main both read it, so send
  // times and ack times come from the same clock.
  static const platform::RealClock clock;
  return clock;
}

// Also the length of the rtt vector below, one slot per publish.
const int kMessages = benchmode::Size(100000, 200);
// Publishes in flight at most (well below the 65536 message ids); a small
// window keeps the round trip a measure of the path, not of the queue.
constexpr int kWindow = 100;

// Shared by the main thread and the channel's callbacks; every field is guarded by mutex, and cv
// wakes waiters on the connect answer and on each acknowledgement.
struct Progress {
  std::mutex mutex;
  std::condition_variable cv;
  int inFlight = 0;
  int done = 0;
  int failed = 0;
  bool connected = false;
  int connectCode = -1;
};

class ConnectWaiter : public lmsdk::ICallback {
 public:
  explicit ConnectWaiter(Progress& p) : p_(p) {}
  int Callme(const char*, int) override { return 1; }
  // The connect outcome arrives here. connected only marks that an answer came, even a failing
  // one, so main's wait ends; connectCode 0 means success.
  void Error(int status, const char*) override {
    std::lock_guard lock(p_.mutex);
    p_.connected = true;
    p_.connectCode = status;
    p_.cv.notify_all();
  }

 private:
  Progress& p_;
};

class AckTimer : public lmsdk::ICallback {
 public:
  // sent_ is read when the AckTimer is made, in the argument to SendPublish, so the round trip
  // also covers the SendPublish call itself.
  AckTimer(Progress& p, std::vector<int64_t>& rtt, int index)
      : p_(p), rtt_(rtt), index_(index), sent_(Real().now()) {}
  int Callme(const char*, int) override { return 1; }
  void Error(int status, const char*) override {
    // Each AckTimer writes only its own index and the vector is not resized while callbacks run,
    // so this write sits outside the lock.
    rtt_[static_cast<size_t>(index_)] =
        std::chrono::duration_cast<std::chrono::microseconds>(Real().now() - sent_).count();
    std::lock_guard lock(p_.mutex);
    --p_.inFlight;
    ++p_.done;
    // A failing answer still counts as done, so the final wait ends; failed makes the run exit
    // with status 1.
    if (status != 0) ++p_.failed;
    p_.cv.notify_all();
  }

 private:
  Progress& p_;
  std::vector<int64_t>& rtt_;
  int index_;
  platform::Clock::TimePoint sent_;
};

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lmbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  std::filesystem::path dir = pattern;

  // Declared outside the block so the server, navi server and channel are gone before the
  // directory is removed.
  int status = 0;
  {
    lmpeer::KmtpTestServer server;
    testpeers::NaviServer navi;
    navi.setNavi("127.0.0.1:" + std::to_string(server.port()));
    // The channel reads this file from dir and finds the local server through the navi server.
    std::ofstream(dir / "setting") << "[url]\nnav=" << navi.url() << "\n";

    Progress progress;
    auto channel = lmnet::CreateAChannel("bench", dir.string(), "bench-device", "bench-key",
                                         "bench-token", std::make_shared<ConnectWaiter>(progress));
    {
      std::unique_lock lock(progress.mutex);
      progress.cv.wait_for(lock, std::chrono::seconds(30), [&] { return progress.connected; });
      if (!progress.connected || progress.connectCode != 0) {
        std::fprintf(stderr, "bench: connect failed (%d)\n", progress.connectCode);
        return 1;
      }
    }

    std::vector<int64_t> rtt(kMessages, 0);
    const std::string body(64, 'x');
    auto start = Real().now();
    for (int i = 0; i < kMessages; ++i) {
      {
        std::unique_lock lock(progress.mutex);
        // The window: the sender blocks until an AckTimer drops inFlight below kWindow and
        // notifies.
        progress.cv.wait(lock, [&] { return progress.inFlight < kWindow; });
        ++progress.inFlight;
      }
      lmnet::SendPublish(channel, "ppMsgP", "bench-target", 1, 0, body.data(), body.size(),
                         std::make_shared<AckTimer>(progress, rtt, i));
    }
    {
      std::unique_lock lock(progress.mutex);
      progress.cv.wait_for(lock, std::chrono::seconds(120),
                           [&] { return progress.done == kMessages; });
      if (progress.done != kMessages || progress.failed != 0) {
        std::fprintf(stderr, "bench: %d of %d answered, %d failed\n", progress.done, kMessages,
                     progress.failed);
        status = 1;
      }
    }
    // Runs from the first publish to the last acknowledgement, or to the 120 s limit when answers
    // are missing.
    double seconds = std::chrono::duration<double>(Real().now() - start).count();

    // The channel is torn down and its threads awaited before rtt is sorted, so no late callback
    // writes into it during the sort.
    lmnet::DestroyChannel(4);
    lmnet::WaitForChannelThreads(std::chrono::seconds(30));

    std::sort(rtt.begin(), rtt.end());
    std::printf("BENCH connection_publish_rate %.0f msg/s\n", kMessages / seconds);
    // The median is rtt[n/2] and p99 is rtt[n*99/100]; with 200 messages these are indexes 100 and
    // 198.
    std::printf("BENCH connection_publish_rtt_p50 %lld us\n",
                static_cast<long long>(rtt[rtt.size() / 2]));
    std::printf("BENCH connection_publish_rtt_p99 %lld us\n",
                static_cast<long long>(rtt[rtt.size() * 99 / 100]));
  }
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing.
  std::filesystem::remove_all(dir, ec);
  return status;
}

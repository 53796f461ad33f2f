// The facade's overhead over the layers below it, both measured in this run:
//
//   BENCH facade_send_ratio <r> ratio
//     texts sent through the facade and fully answered (stored, published,
//     acknowledged, marked sent, delegate told) per second, over the raw
//     publish-and-PUBACK rate of a KMTP channel on the same loopback server;
//   BENCH facade_conversation_list_ratio <r> ratio
//     reading 1,000 conversations through the facade into model objects, over
//     the store's own JSON query of the same store.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "imlib/LMUtilities.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/navi/NaviServer.h"

namespace {

const platform::RealClock& Real() {
  static const platform::RealClock clock;
  return clock;
}

constexpr int kMessages = 20000;
constexpr int kWindow = 100;
constexpr int kConversations = 1000;
constexpr int kListReads = 50;

struct Window {
  std::mutex mutex;
  std::condition_variable cv;
  int inFlight = 0;
  int done = 0;
  int failed = 0;

  void take() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return inFlight < kWindow; });
    ++inFlight;
  }
  void give(bool ok) {
    std::lock_guard lock(mutex);
    --inFlight;
    ++done;
    if (!ok) ++failed;
    cv.notify_all();
  }
  bool awaitAll(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(300), [&] { return done == n; }) && failed == 0;
  }
};

class RawAck : public lmsdk::ICallback {
 public:
  explicit RawAck(Window& w) : w_(w) {}
  int Callme(const char*, int) override { return 1; }
  void Error(int status, const char*) override { w_.give(status == 0); }

 private:
  Window& w_;
};

class Connected : public lmsdk::ICallback, public imlib::LMConnectDelegate {
 public:
  int Callme(const char*, int) override { return 1; }
  void Error(int status, const char*) override { done(status); }
  void responseConnectSuccess(const std::string&) override { done(0); }
  void responseConnectError(int64_t code) override { done(static_cast<int>(code)); }
  bool await() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return code_ != -1; });
    return code_ == 0;
  }

 private:
  void done(int code) {
    std::lock_guard lock(mutex_);
    code_ = code;
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int code_ = -1;
};

class SendAnswers : public imlib::LMSendMessageDelegate {
 public:
  explicit SendAnswers(Window& w) : w_(w) {}
  void responseSendMessageStatus(int64_t status, int64_t, const imlib::LMContext&) override {
    w_.give(status == 0);
  }

 private:
  Window& w_;
};

// Publishes over a bare channel: the rate the facade is compared with.
double RawPublishRate(const std::string& dir) {
  Window w;
  auto connected = std::make_shared<Connected>();
  auto channel = lmnet::CreateAChannel("bench", dir, "bench-device", "bench-key", "raw-token",
                                       connected);
  if (!connected->await()) return 0;
  const std::string body = "{\"content\":\"" + std::string(48, 'x') + "\"}";
  const auto start = Real().now();
  for (int i = 0; i < kMessages; ++i) {
    w.take();
    lmnet::SendPublish(channel, "ppMsgP", "bench-target", 1, 0, body.data(), body.size(),
                       std::make_shared<RawAck>(w));
  }
  const bool ok = w.awaitAll(kMessages);
  const double seconds = std::chrono::duration<double>(Real().now() - start).count();
  lmnet::DestroyChannel(4);
  lmnet::WaitForChannelThreads(std::chrono::seconds(30));
  return ok ? kMessages / seconds : 0;
}

double FacadeSendRate() {
  Window w;
  auto delegate = std::make_shared<SendAnswers>(w);
  auto& client = imlib::LMIMClient::sharedLMIMClient();
  const std::string text(48, 'x');
  const auto start = Real().now();
  for (int i = 0; i < kMessages; ++i) {
    w.take();
    client.sendMessage(imlib::ConversationType_PRIVATE, "bench-target",
                       imlib::LMTextMessage::messageWithContent(text), delegate, nullptr);
  }
  const bool ok = w.awaitAll(kMessages);
  const double seconds = std::chrono::duration<double>(Real().now() - start).count();
  return ok ? kMessages / seconds : 0;
}

double ConversationListRatio() {
  auto& store = lmsdk::ProcessStore();
  for (int i = 0; i < kConversations; ++i) {
    const std::string target = "peer" + std::to_string(i);
    store.InsertMessage(target.c_str(), 1, "LM:TxtMsg", target.c_str(),
                        "{\"content\":\"hello there\"}", nullptr, 1, 1, 30, 0, 1700000000000 + i);
  }
  const int32_t types[] = {1};
  auto time = [](auto&& body) {
    const auto start = Real().now();
    for (int r = 0; r < kListReads; ++r) body();
    return std::chrono::duration<double>(Real().now() - start).count();
  };
  size_t rows = 0;
  const double query = time([&] {
    lmsdk::CDataBuffer out;
    store.GetConversationList(types, 1, out);
    rows = out.Length();
  });
  size_t read = 0;
  const double facade = time([&] {
    auto list = imlib::LMIMClient::sharedLMIMClient().getConversationList({1});
    read = list ? list->size() : 0;
  });
  if (rows == 0 || read < static_cast<size_t>(kConversations)) return 0;
  return facade / query;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lmbench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  platform::setDataDirectory(dir);
  platform::UserDefaults::resetStandard(dir);
  const std::string documents = imlib::LMUtilities::applicationDocumentsDirectory();
  std::filesystem::create_directories(documents);

  int status = 0;
  {
    lmpeer::KmtpTestServer server;
    server.SetConnAck(0, "bench-user");
    server.SetQueryReply("userInf", {404, ""});  // no profile: connected all the same
    testpeers::NaviServer navi;
    navi.setNavi("127.0.0.1:" + std::to_string(server.port()));
    std::ofstream(documents + "/setting") << "[url]\nnav=" << navi.url() << "\n";
    server.SetFrameLogLimit(0);

    const double raw = RawPublishRate(documents);

    imlib::LMIMClient::init("bench-key", std::nullopt);
    auto connected = std::make_shared<Connected>();
    imlib::LMIMClient::connect("bench-token", connected);
    double facade = 0;
    double list = 0;
    if (connected->await()) {
      facade = FacadeSendRate();
      list = ConversationListRatio();
    }
    imlib::LMIMClient::sharedLMIMClient().disconnect(false);
    lmnet::WaitForChannelThreads(std::chrono::seconds(30));

    if (raw <= 0 || facade <= 0 || list <= 0) {
      std::fprintf(stderr, "bench: facade run failed (raw %.0f, facade %.0f, list %.2f)\n", raw,
                   facade, list);
      status = 1;
    }
    std::printf("BENCH facade_send_ratio %.3f ratio\n", raw > 0 ? facade / raw : 0.0);
    std::printf("BENCH facade_conversation_list_ratio %.3f ratio\n", list);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}

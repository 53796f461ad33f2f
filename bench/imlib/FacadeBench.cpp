// The facade's overhead over the layers below it, both measured in this run:
//
//   BENCH facade_send_ratio <r> ratio
//     texts sent through the facade and fully answered (stored, published,
//     acknowledged, marked sent, delegate told) per second, over the raw
//     publish-and-PUBACK rate of a KMTP channel over the loopback (the client
//     benchmarks' raw loop, same window and body size);
//   BENCH facade_conversation_list_ratio <r> ratio
//     reading 1,000 conversations through the facade into model objects, over
//     the store's own query of the same conversations (the rows the facade
//     reads: the same SQL, the same rows, no model objects).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "bench/client/KmtpLoops.h"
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

using benchsupport::Window;

const platform::RealClock& Real() {
  static const platform::RealClock clock;
  return clock;
}

const int kMessages = benchmode::Size(20000, 200);
const int kRounds = benchmode::Size(3, 1);
const int kConversations = benchmode::Size(1000, 50);
const int kListReads = benchmode::Size(50, 1);

class Connected : public imlib::LMConnectDelegate {
 public:
  void responseConnectSuccess(const std::string&) override { code.Set(0); }
  void responseConnectError(int64_t c) override { code.Set(static_cast<int>(c)); }
  benchsupport::CodeWaiter code;
};

class SendAnswers : public imlib::LMSendMessageDelegate {
 public:
  Window* window = nullptr;
  // A send counts only when it was stored (an id) and acknowledged.
  void responseSendMessageStatus(int64_t status, int64_t id, const imlib::LMContext&) override {
    window->Done(status == 0 && id >= 1);
  }
};

// The best of a few rounds on each side: on a shared machine a single round
// mostly measures whoever else ran at the time.
double RawPublishRate() {
  double best = 0;
  for (int r = 0; r < kRounds; ++r) {
    best = std::max(best, benchsupport::RawKmtpPublishRate(kMessages, benchsupport::kWindow));
  }
  return best;
}

double FacadeSendRate() {
  auto answers = std::make_shared<SendAnswers>();
  auto& client = imlib::LMIMClient::sharedLMIMClient();
  // Texts of the raw body's length, each one different: the store keeps one
  // of two equal texts of a sender within the same millisecond, and every
  // text here must be stored.
  int serial = 0;
  double best = 0;
  for (int r = 0; r < kRounds; ++r) {
    const double rate = benchsupport::RunWindowed(
        "facade send", kMessages, benchsupport::kWindow, [&](int, Window& w) {
          answers->window = &w;
          std::string text = std::to_string(++serial);
          text.resize(benchsupport::kPayloadBytes, 'x');
          client.sendMessage(imlib::ConversationType_PRIVATE, "bench-target",
                             imlib::LMTextMessage::messageWithContent(text), answers, nullptr);
        });
    best = std::max(best, rate);
  }
  return best;
}

double ConversationListRatio() {
  auto& store = lmsdk::ProcessStore();
  for (int i = 0; i < kConversations; ++i) {
    const std::string target = "peer" + std::to_string(i);
    store.InsertMessage(target.c_str(), 1, "LM:TxtMsg", target.c_str(),
                        "{\"content\":\"hello there\"}", nullptr, 1, 1, 30, 0, 1700000000000 + i);
  }
  const int32_t types[] = {1};
  auto seconds = [](auto&& body) {
    const auto start = Real().now();
    body();
    return std::chrono::duration<double>(Real().now() - start).count();
  };
  size_t rows = 0;
  auto storeRead = [&] {
    lmsdk::ConversationRows out;
    store.GetConversations(types, 1, out);
    rows = out.size();
  };
  size_t read = 0;
  auto facadeRead = [&] {
    auto list = imlib::LMIMClient::sharedLMIMClient().getConversationList({1});
    read = list ? list->size() : 0;
  };
  // The fastest of the reads on each side, each timed alone, for the same
  // reason as the rounds of the send rates; the sides take turns, so that
  // load from elsewhere on the machine weighs on both alike.
  double query = 0;
  double facade = 0;
  for (int r = 0; r < kListReads; ++r) {
    const double q = seconds(storeRead);
    const double f = seconds(facadeRead);
    if (r == 0 || q < query) query = q;
    if (r == 0 || f < facade) facade = f;
  }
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

    const double raw = RawPublishRate();

    imlib::LMIMClient::init("bench-key", std::nullopt);
    auto connected = std::make_shared<Connected>();
    imlib::LMIMClient::connect("bench-token", connected);
    double facade = 0;
    double list = 0;
    if (connected->code.Await() == 0) {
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

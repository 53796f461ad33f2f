// The client core's send path against the raw publish loop, measured in the
// same program over the same local server: each message is stored as
// sending, published, acknowledged and marked sent in the store.
//
// Prints (medians of three rounds each):
//   BENCH client_send_store_rate <n> msg/s
//   BENCH client_send_store_vs_publish <r> ratio
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/client/KmtpLoops.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"

namespace {

using namespace benchsupport;

class ConnectAnswer final : public lmsdk::ConnectAckListener {
 public:
  void OnResponse(int32_t status, const char*) override { code.Set(status); }
  CodeWaiter code;
};

class SendAck final : public lmsdk::PublishAckListener {
 public:
  Window* window = nullptr;
  void OnResponse(int32_t status) override { window->Done(status == 0); }
};

double ClientSendStoreRate() {
  LocalKmtp local;
  auto store = std::make_shared<lmsdk::CMessageStore>();
  auto client = lmsdk::LucloudClient::Make(store, false);
  if (!client->Init("bench-key", "bench", "bench-device", local.dir(), local.dir())) return -1;
  ConnectAnswer connected;
  client->Connect("bench-token", &connected);
  if (connected.code.Await() != 0) {
    std::fprintf(stderr, "bench: the client did not connect\n");
    return -1;
  }
  SendAck ack;
  double rate = RunWindowed("client send", kMessages, kWindow, [&](int i, Window& w) {
    ack.window = &w;
    // Unique texts: the store refuses a second identical message.
    std::string content = "{\"content\":\"message " + std::to_string(i) + "\"}";
    int64_t id = store->InsertMessage("bench-target", 1, "LM:TxtMsg", "bench-user",
                                      content.c_str(), nullptr, 0, 1, 10, 0, 0);
    client->SendMessage("bench-target", 1, 3, "LM:TxtMsg", content, nullptr, id, &ack);
  });
  client->Disconnect(4);
  lmnet::WaitForChannelThreads(std::chrono::seconds(30));
  return rate;
}

// Rates over loopback swing from run to run (how the kernel happens to
// merge small writes): each loop runs three times, alternating, and the
// medians are compared.
constexpr int kRounds = 3;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> raw;
  std::vector<double> client;
  for (int round = 0; round < kRounds; ++round) {
    raw.push_back(RawKmtpPublishRate());
    client.push_back(ClientSendStoreRate());
    if (raw.back() <= 0 || client.back() <= 0) return 1;
  }
  std::printf("BENCH client_send_store_rate %.0f msg/s\n", Median(client));
  std::printf("BENCH client_send_store_vs_publish %.2f ratio\n", Median(client) / Median(raw));
  return 0;
}

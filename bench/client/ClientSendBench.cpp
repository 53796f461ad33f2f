// The client core's send path against the work it cannot avoid, measured in
// the same program over the same local server (which keeps no frame log):
//
// - client: each text is stored as sending, published, acknowledged and
//   marked sent in the store (the store commits what it writes);
// - raw publish: publish -> PUBACK over a channel of its own, with bodies of
//   the same size as the client's publishes, and no store;
// - one-row commit: the same row (same columns, same text) inserted into the
//   same file layout with the same connection settings through SQLite
//   directly, one transaction a row, and no network.
//
// The floor is what publishing and committing each message would cost done
// one after the other: 1 / (1 / raw publish rate + 1 / one-row commit rate).
//
// Prints (medians of three rounds each, the three loops alternating):
//   BENCH client_send_store_rate <n> msg/s
//   BENCH client_send_store_raw_publish_rate <n> msg/s
//   BENCH client_send_store_one_row_commit_rate <n> rows/s
//   BENCH client_send_store_vs_publish <r> ratio
//   BENCH client_send_store_vs_floor <r> ratio
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/client/KmtpLoops.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"

namespace {

using namespace benchsupport;

constexpr char kObjectName[] = "LM:TxtMsg";
constexpr int kTransferType = 3;
// Length of every stored content text (JSON with a unique number inside).
constexpr size_t kContentBytes = 64;

// The i-th content text: unique (the store refuses a second identical
// message), always kContentBytes long.
std::string Content(int i) {
  std::string text = "{\"content\":\"message " + std::to_string(i);
  text.resize(kContentBytes - 2, 'x');
  return text + "\"}";
}

// Bytes of the body the client publishes for one text.
size_t PublishedBodyBytes() {
  com::lucloud::sdk::UpStreamMessage body;
  body.set_persistentflag(kTransferType);
  body.set_objectname(kObjectName);
  body.set_content(Content(0));
  body.set_pushcontent("");
  return body.ByteSizeLong();
}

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
    const std::string content = Content(i);
    int64_t id = store->InsertMessage("bench-target", 1, kObjectName, "bench-user",
                                      content.c_str(), nullptr, 0, 1, 10, 0, 0);
    client->SendMessage("bench-target", 1, kTransferType, kObjectName, content, nullptr, id,
                        &ack);
  });
  client->Disconnect(4);
  lmnet::WaitForChannelThreads(std::chrono::seconds(30));
  return rate;
}

// The store's own file (made by the store, so the layout and indexes are its
// own), then rows of an own text in one transaction each: rows per second,
// -1 on failure.
double OneRowCommitRate() {
  LocalKmtp local;  // only for its scratch directory
  std::filesystem::create_directories(std::filesystem::path(local.dir()) / "floor");
  {
    lmsdk::CMessageStore layout;
    if (!layout.Open(local.dir().c_str(), "floor")) {
      std::fprintf(stderr, "bench: the store file could not be made\n");
      return -1;
    }
  }
  const std::string path = lmsdk::StoreFilePath(local.dir(), "floor");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, lmsdk::kStoreConnectionSettings, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "bench: %s could not be opened\n", path.c_str());
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO LMT_MESSAGE(target_id,category_id,clazz_name,sender_id,content,"
                     "message_direction,read_status,send_status,receive_time,send_time,"
                     "extra_column1,extra_column4) VALUES(?,1,?,?,?,1,0,10,?,?,0,NULL)",
                     -1, &insert, nullptr);
  bool ok = insert != nullptr;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; ok && i < kMessages; ++i) {
    const std::string content = Content(i);
    const int64_t now = 1767225600000 + i;
    ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_text(insert, 1, "bench-target", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, kObjectName, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, "bench-user", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, content.data(), static_cast<int>(content.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 5, now);
    sqlite3_bind_int64(insert, 6, now);
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_finalize(insert);
  sqlite3_close(db);
  if (!ok) std::fprintf(stderr, "bench: a one-row commit failed\n");
  return ok ? kMessages / seconds : -1;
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
  const size_t bodyBytes = PublishedBodyBytes();
  std::vector<double> raw;
  std::vector<double> commits;
  std::vector<double> client;
  for (int round = 0; round < kRounds; ++round) {
    raw.push_back(RawKmtpPublishRate(kMessages, kWindow, bodyBytes));
    commits.push_back(OneRowCommitRate());
    client.push_back(ClientSendStoreRate());
    if (raw.back() <= 0 || commits.back() <= 0 || client.back() <= 0) return 1;
  }
  const double floor = 1 / (1 / Median(raw) + 1 / Median(commits));
  std::printf("BENCH client_send_store_rate %.0f msg/s\n", Median(client));
  std::printf("BENCH client_send_store_raw_publish_rate %.0f msg/s\n", Median(raw));
  std::printf("BENCH client_send_store_one_row_commit_rate %.0f rows/s\n", Median(commits));
  std::printf("BENCH client_send_store_vs_publish %.2f ratio\n", Median(client) / Median(raw));
  std::printf("BENCH client_send_store_vs_floor %.2f ratio\n", Median(client) / floor);
  return 0;
}

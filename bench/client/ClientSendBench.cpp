// The client core's durable send path against what the disk allows for the
// same rows, measured in the same program over the same local server (which
// keeps no frame log), every loop on a file of its own made by the store
// (its layout and indexes), with the store's connection settings on the
// default VFS and its checkpoint thread (WalCheckpointer, holding the
// writers back at its bound):
//
// - client: each text is handed to the client as an own message
//   (StoreAndSendMessage), stored, sending, by the store's writer, published
//   once its row is committed, acknowledged, and marked sent in the store
//   before its sender hears (the store's group commit: inserts and results
//   share commits; the sending thread never waits for a commit). One sender
//   with 100 sends in flight; three senders sharing the 100; and a lone
//   send: one message at a time, as a person sends, the next stored only
//   once the last one's row is committed (its id given); its result comes
//   a round trip later and is committed with the next message when one is
//   being stored by then, else on its own, and the loop ends when every
//   "sent" is heard;
// - row commit floor: the same own rows (same columns, same texts) inserted
//   through SQLite directly, one transaction a row, no network, no result;
// - group commit floor: the same rows in transactions of 100 (the window),
//   each also marking sent the 100 rows of the transaction before (what the
//   client's commits carry besides their inserts), no network;
// - raw publish: publish -> PUBACK over a channel of its own, bodies of the
//   client's size, no store;
// - group-33 floor: the same rows in transactions of 33, each also marking
//   sent the 33 rows of the transaction before, no network. With 100 in
//   flight a message holds its slot across its row's commit, its publish and
//   its result's commit, so no correct design shares a commit among more
//   than about a third of the window: this is the best the windowed client
//   could do with the same rows and results;
// - row-and-result floor: the lone send's rows one transaction a row, each
//   also marking sent the row before (the previous message's result), no
//   network: what a lone send must commit at least, one commit a message.
//
// The floors bound the client from above; they are not rates it can reach.
// Each message passes the client's writer twice (its row before it is
// published, its result after the acknowledgement) with the network and the
// server between, so with 100 in flight a commit holds about 16 messages and
// their results (0.06 commits a message; a fifth of the window or less at 25
// to 400 in flight), where the group floor commits 100 and 100. A lone send
// also makes two thread hand-overs the row floor's loop does not (the text
// to the writer, its id back to the sender) and publishes on the writer.
// The group-33 and row-and-result floors carry what the client's commits
// must carry at least (rows and results, at most a third of the window a
// commit; one commit a lone message); they are the honest comparisons.
// The lone send's latency runs from the call that hands the text over to
// its "sent" heard by the listener: the row's commit, the round trip, and
// the result's commit (shared with the next text when one is being stored).
//
// Prints (medians of three rounds, the loops alternating within each round):
//   BENCH client_send_store_rate <n> msg/s                 (1 sender, 100 in flight)
//   BENCH client_send_store_3_senders_rate <n> msg/s
//   BENCH client_lone_send_rate <n> msg/s
//   BENCH client_send_store_raw_publish_rate <n> msg/s
//   BENCH store_row_commit_floor <n> rows/s
//   BENCH store_group_commit_floor <n> rows/s
//   BENCH client_commits_per_message <r> ratio              (1 sender)
//   BENCH client_lone_commits_per_message <r> ratio
//   BENCH client_send_store_vs_publish <r> ratio
//   BENCH client_send_store_vs_group_floor <r> ratio
//   BENCH client_send_store_3_senders_vs_group_floor <r> ratio
//   BENCH client_lone_send_vs_row_floor <r> ratio
//   BENCH store_group33_commit_floor <n> rows/s
//   BENCH store_row_result_commit_floor <n> rows/s
//   BENCH client_send_store_vs_group33_floor <r> ratio
//   BENCH client_lone_send_vs_row_result_floor <r> ratio
//   BENCH client_lone_send_latency_p50_us <n> us
//   BENCH client_lone_send_latency_p99_us <n> us
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/client/KmtpLoops.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/StorePaths.h"
#include "protocol-stack/lmsdk/store/StoreSchema.h"
#include "protocol-stack/lmsdk/store/WalCheckpointer.h"

namespace {

using namespace benchsupport;

constexpr char kObjectName[] = "LM:TxtMsg";
constexpr char kTarget[] = "bench-target";
constexpr char kUser[] = "bench-user";
constexpr int kTransferType = 3;
// Length of every stored content text (JSON with a unique number inside).
constexpr size_t kContentBytes = 64;
constexpr int kSenders = 3;
// A lone send costs a commit and a half: fewer of them.
const int kLoneMessages = std::max(kMessages / 10, 1);
// Rows a commit can share at most with kWindow in flight: each message
// holds its slot across three steps (its row's commit, its publish, its
// result's commit).
constexpr int kRowsPerCommitBound = kWindow / 3;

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
  explicit SendAck(Window& window) : window_(window) {}
  void OnResponse(int32_t status) override { window_.Done(status == 0); }

 private:
  Window& window_;
};

// The lone loop's listener of one message: when the text was handed over
// and when its "sent" was heard (real clock), before the window hears it.
class TimedAck final : public lmsdk::PublishAckListener {
 public:
  void OnResponse(int32_t status) override {
    heard = std::chrono::steady_clock::now();
    ack->OnResponse(status);
  }
  SendAck* ack = nullptr;
  std::chrono::steady_clock::time_point sent;
  std::chrono::steady_clock::time_point heard;
};

// The `p`-th quantile (0 < p <= 1) of `v`, nearest rank.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

struct ClientRun {
  double rate = -1;
  double commitsPerMessage = 0;
  // Lone sends only: microseconds from handing a text over to its "sent".
  double latencyP50Us = 0;
  double latencyP99Us = 0;
};

// `senders` threads store and send `count` texts between them, at most
// `window` unanswered at once; with `oneAtATime` (one sender) the sender
// stores its next text only once the last one's row is committed (its id
// given).
ClientRun ClientSendStore(int senders, int count, int window, bool oneAtATime = false) {
  ClientRun run;
  LocalKmtp local(kUser);
  // A continuation on the store's thread may hold the client, and so the
  // store, a moment past the run: the local directory goes only once the
  // store has ended.
  struct AwaitEnd {
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    ~AwaitEnd() { end.wait(); }
  } storeEnd;
  auto store = lmsdk::CMessageStore::Make([&storeEnd] { storeEnd.ended.set_value(); });
  auto client = lmsdk::LucloudClient::Make(store, false);
  if (!client->Init("bench-key", "bench", "bench-device", local.dir(), local.dir())) return run;
  ConnectAnswer connected;
  client->Connect("bench-token", &connected);
  if (connected.code.Await() != 0) {
    std::fprintf(stderr, "bench: the client did not connect\n");
    return run;
  }
  Window w(window);
  SendAck ack(w);
  std::vector<TimedAck> timed(oneAtATime ? static_cast<size_t>(count) : 0);
  for (auto& t : timed) t.ack = &ack;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const uint64_t commitsBefore = store->CommitCount();
  const auto start = std::chrono::steady_clock::now();
  std::mutex storedMutex;
  std::condition_variable storedChanged;
  int stored = 0;
  auto sender = [&] {
    for (int i = next++; i < count; i = next++) {
      w.Acquire();
      lmsdk::NewMessage message;
      message.target = kTarget;
      message.objectName = kObjectName;
      message.senderId = kUser;
      message.content = Content(i);
      message.direction = 0;
      message.unreadFlag = 1;
      message.sendStatus = 10;
      lmsdk::PublishAckListener* listener = &ack;
      if (oneAtATime) {
        timed[static_cast<size_t>(i)].sent = std::chrono::steady_clock::now();
        listener = &timed[static_cast<size_t>(i)];
      }
      client->StoreAndSendMessage(std::move(message), kTransferType,
                                  [&](int64_t id) {
                                    if (id < 1) {
                                      failed = true;
                                      w.Done(false);  // nothing is published
                                    }
                                    // Only the lone sender waits for ids:
                                    // the windowed loops' tellers do not
                                    // pay for a count nobody reads.
                                    if (!oneAtATime) return;
                                    std::lock_guard lock(storedMutex);
                                    ++stored;
                                    storedChanged.notify_one();
                                  },
                                  listener);
      if (oneAtATime) {
        std::unique_lock lock(storedMutex);
        storedChanged.wait(lock, [&] { return stored > i; });
      }
    }
  };
  std::vector<std::thread> threads;
  for (int s = 1; s < senders; ++s) threads.emplace_back(sender);
  sender();
  for (auto& t : threads) t.join();
  const bool answered = w.AwaitDone(count, std::chrono::seconds(300));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t commits = store->CommitCount() - commitsBefore;
  client->Disconnect(4);
  lmnet::WaitForChannelThreads(std::chrono::seconds(30));
  if (!answered || w.Failed() != 0 || failed) {
    std::fprintf(stderr, "bench: client sends failed (%d answered failed)\n", w.Failed());
    return run;
  }
  run.rate = count / seconds;
  run.commitsPerMessage = static_cast<double>(commits) / count;
  if (!timed.empty()) {
    std::vector<double> us;
    us.reserve(timed.size());
    for (const auto& t : timed)
      us.push_back(std::chrono::duration<double, std::micro>(t.heard - t.sent).count());
    run.latencyP50Us = Percentile(us, 0.50);
    run.latencyP99Us = Percentile(us, 0.99);
  }
  return run;
}

// A file made by the store (its layout and indexes) and a connection of its
// own with the store's settings and checkpoint thread: the floors' writer.
class FloorFile {
 public:
  FloorFile() {
    std::filesystem::create_directories(std::filesystem::path(local_.dir()) / kUser);
    {
      lmsdk::CMessageStore layout;
      if (!layout.Open(local_.dir().c_str(), kUser)) return;
    }
    const std::string path = lmsdk::StoreFilePath(local_.dir(), kUser);
    // Writes its log and waits for the checkpoint thread's locks as the
    // store's connection does.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_busy_timeout(db_, static_cast<int>(lmsdk::kSqliteBusyTimeout.count())) !=
            SQLITE_OK ||
        sqlite3_exec(db_, lmsdk::kStoreConnectionSettings, nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
      return;
    }
    lmsdk::WalCheckpointer::Gate gate{[this] {
                                        writing_.lock();
                                        return true;
                                      },
                                      [this] { writing_.unlock(); }};
    checkpointer_ = std::make_unique<lmsdk::WalCheckpointer>(db_, path, gate);
    ok_ = prepare("BEGIN IMMEDIATE", &begin_) && prepare("COMMIT", &commit_) &&
          prepare("INSERT INTO LMT_MESSAGE(target_id,category_id,clazz_name,sender_id,content,"
                  "message_direction,read_status,send_status,receive_time,send_time,"
                  "extra_column1,extra_column4) VALUES(?,1,?,?,?,0,0,10,?,?,1,NULL)",
                  &insert_) &&
          prepare("UPDATE LMT_MESSAGE SET send_time=?,send_status = 30 WHERE id = ?", &sent_);
  }
  ~FloorFile() {
    checkpointer_.reset();
    for (sqlite3_stmt* st : {begin_, commit_, insert_, sent_}) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  FloorFile(const FloorFile&) = delete;
  FloorFile& operator=(const FloorFile&) = delete;

  // Rows per second of `count` own rows, `group` a transaction, each
  // transaction also marking sent the rows of the one before when
  // `withResults`; -1 on failure.
  double Rate(int count, int group, bool withResults) {
    if (!ok_) {
      std::fprintf(stderr, "bench: the floor's file could not be made\n");
      return -1;
    }
    std::vector<int64_t> previous;
    std::vector<int64_t> current;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < count;) {
      std::lock_guard turn(writing_);
      ok = step(begin_, SQLITE_DONE);
      for (size_t r = 0; ok && withResults && r < previous.size(); ++r) {
        sqlite3_bind_int64(sent_, 1, kFirstTime + count + previous[r]);
        sqlite3_bind_int64(sent_, 2, previous[r]);
        ok = step(sent_, SQLITE_DONE);
      }
      current.clear();
      for (int n = 0; ok && n < group && i < count; ++n, ++i) {
        const std::string content = Content(i);
        sqlite3_bind_text(insert_, 1, kTarget, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 2, kObjectName, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 3, kUser, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 4, content.data(), static_cast<int>(content.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_, 5, kFirstTime + i);
        sqlite3_bind_int64(insert_, 6, kFirstTime + i);
        ok = step(insert_, SQLITE_DONE);
        current.push_back(sqlite3_last_insert_rowid(db_));
      }
      ok = ok && step(commit_, SQLITE_DONE);
      previous.swap(current);
    }
    if (ok && withResults && !previous.empty()) {
      // The last group's results, as the client's last commit.
      std::lock_guard turn(writing_);
      ok = step(begin_, SQLITE_DONE);
      for (size_t r = 0; ok && r < previous.size(); ++r) {
        sqlite3_bind_int64(sent_, 1, kFirstTime + count + previous[r]);
        sqlite3_bind_int64(sent_, 2, previous[r]);
        ok = step(sent_, SQLITE_DONE);
      }
      ok = ok && step(commit_, SQLITE_DONE);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "bench: a floor commit failed: %s\n", sqlite3_errmsg(db_));
    return ok ? count / seconds : -1;
  }

 private:
  static constexpr int64_t kFirstTime = 1767225600000;
  bool prepare(const char* sql, sqlite3_stmt** st) {
    return sqlite3_prepare_v2(db_, sql, -1, st, nullptr) == SQLITE_OK;
  }
  static bool step(sqlite3_stmt* st, int wanted) {
    const bool ok = sqlite3_step(st) == wanted;
    sqlite3_reset(st);
    return ok;
  }

  LocalKmtp local_{kUser};  // only for its scratch directory
  sqlite3* db_ = nullptr;
  std::mutex writing_;  // the writer's turn, which the checkpoint's gate takes
  std::unique_ptr<lmsdk::WalCheckpointer> checkpointer_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* sent_ = nullptr;
  bool ok_ = false;
};

// Rates over loopback and on a shared disk swing from run to run: each loop
// runs three times, alternating, and the medians are compared.
constexpr int kRounds = 3;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const size_t bodyBytes = PublishedBodyBytes();
  std::vector<double> raw, rowFloor, groupFloor, one, three, lone, commitsPerMessage,
      loneCommitsPerMessage;
  std::vector<double> group33Floor, rowResultFloor, loneP50, loneP99;
  for (int round = 0; round < kRounds; ++round) {
    rowFloor.push_back(FloorFile().Rate(kMessages, 1, false));
    const ClientRun single = ClientSendStore(1, kMessages, kWindow);
    one.push_back(single.rate);
    commitsPerMessage.push_back(single.commitsPerMessage);
    groupFloor.push_back(FloorFile().Rate(kMessages, kWindow, true));
    three.push_back(ClientSendStore(kSenders, kMessages, kWindow).rate);
    group33Floor.push_back(FloorFile().Rate(kMessages, kRowsPerCommitBound, true));
    const ClientRun alone = ClientSendStore(1, kLoneMessages, kWindow, true);
    lone.push_back(alone.rate);
    loneCommitsPerMessage.push_back(alone.commitsPerMessage);
    loneP50.push_back(alone.latencyP50Us);
    loneP99.push_back(alone.latencyP99Us);
    rowResultFloor.push_back(FloorFile().Rate(kLoneMessages, 1, true));
    raw.push_back(RawKmtpPublishRate(kMessages, kWindow, bodyBytes));
    for (const auto* v :
         {&raw, &rowFloor, &groupFloor, &one, &three, &lone, &group33Floor, &rowResultFloor}) {
      if (v->back() <= 0) return 1;
    }
  }
  std::printf("BENCH client_send_store_rate %.0f msg/s\n", Median(one));
  std::printf("BENCH client_send_store_3_senders_rate %.0f msg/s\n", Median(three));
  std::printf("BENCH client_lone_send_rate %.0f msg/s\n", Median(lone));
  std::printf("BENCH client_send_store_raw_publish_rate %.0f msg/s\n", Median(raw));
  std::printf("BENCH store_row_commit_floor %.0f rows/s\n", Median(rowFloor));
  std::printf("BENCH store_group_commit_floor %.0f rows/s\n", Median(groupFloor));
  std::printf("BENCH client_commits_per_message %.2f ratio\n", Median(commitsPerMessage));
  std::printf("BENCH client_lone_commits_per_message %.2f ratio\n",
              Median(loneCommitsPerMessage));
  std::printf("BENCH client_send_store_vs_publish %.2f ratio\n", Median(one) / Median(raw));
  std::printf("BENCH client_send_store_vs_group_floor %.2f ratio\n",
              Median(one) / Median(groupFloor));
  std::printf("BENCH client_send_store_3_senders_vs_group_floor %.2f ratio\n",
              Median(three) / Median(groupFloor));
  std::printf("BENCH client_lone_send_vs_row_floor %.2f ratio\n", Median(lone) / Median(rowFloor));
  std::printf("BENCH store_group33_commit_floor %.0f rows/s\n", Median(group33Floor));
  std::printf("BENCH store_row_result_commit_floor %.0f rows/s\n", Median(rowResultFloor));
  // Both sides store the same own rows and mark them sent; the client also
  // publishes each and hears its acknowledgement.
  std::printf("BENCH client_send_store_vs_group33_floor %.2f ratio\n",
              Median(one) / Median(group33Floor));
  std::printf("BENCH client_lone_send_vs_row_result_floor %.2f ratio\n",
              Median(lone) / Median(rowResultFloor));
  std::printf("BENCH client_lone_send_latency_p50_us %.0f us\n", Median(loneP50));
  std::printf("BENCH client_lone_send_latency_p99_us %.0f us\n", Median(loneP99));
  return 0;
}

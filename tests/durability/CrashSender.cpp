// The sender process of the crash test: a real client core against the local
// messaging service. It first sends again every message of its store that a
// kill left failed, then (unless told to finish) hands new texts to the
// client to store and send until it is killed. Each id the store tells
// (once its row is committed) is written at once to
// standard output as "<id> <content>", as a screen would show it, and each
// send the listener hears answered sent as "sent <id>", as a screen would
// mark it; "done" ends a finishing run once every send has its answer.
//
//   crash_sender <dir> <navigation url> <token> <target> <first number> <send|finish>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"

namespace {

constexpr char kAppKey[] = "app-key";
// Sends waiting for their answer at most: the sender keeps pace with the
// service rather than queueing without bound.
constexpr int kWindow = 32;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  // One write per line, unbuffered: a line is out before the next step.
  if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(5);
}

class Waiter final : public lmsdk::ConnectAckListener {
 public:
  void OnResponse(int32_t code, const char*) override {
    std::lock_guard lock(mutex_);
    connectCode_ = code;
    cv_.notify_all();
  }
  void Answered(int32_t status) {
    std::lock_guard lock(mutex_);
    --inFlight_;
    if (status != 0) ++failed_;
    cv_.notify_all();
  }
  int AwaitConnect() {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return connectCode_ >= 0; })) return -1;
    return connectCode_;
  }
  void WillSend() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return inFlight_ < kWindow; });
    ++inFlight_;
  }
  int AwaitAll() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return inFlight_ == 0; });
    return failed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int connectCode_ = -1;
  int inFlight_ = 0;
  int failed_ = 0;
};

// The listener of one send: says when it is answered sent.
class SendAnswer final : public lmsdk::PublishAckListener {
 public:
  SendAnswer(int64_t id, Waiter& waiter) : id_(id), waiter_(waiter) {}
  // A new text learns its id once stored, before it is published.
  void SetId(int64_t id) { id_ = id; }
  void OnResponse(int32_t status) override {
    if (status == 0) Say("sent " + std::to_string(id_.load()));
    waiter_.Answered(status);
  }

 private:
  std::atomic<int64_t> id_;
  Waiter& waiter_;
};

// The failed own messages of the store, oldest first: (id, content).
std::vector<std::pair<int64_t, std::string>> FailedSends(const std::string& path) {
  std::vector<std::pair<int64_t, std::string>> out;
  lmsdk::SqliteConnection db;
  if (db.open(path, false) != SQLITE_OK) return out;
  lmsdk::SqliteStatement st = db.prepare(
      "SELECT id, content FROM LMT_MESSAGE WHERE message_direction = 0 AND send_status = 20 "
      "ORDER BY id");
  while (st.step() == SQLITE_ROW) out.emplace_back(st.columnInt64(0), st.columnText(1));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: crash_sender dir navi token target first send|finish\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string target = argv[4];
  long long next = std::stoll(argv[5]);
  const bool finish = std::string(argv[6]) == "finish";
  std::ofstream(dir + "/setting") << "[url]\nnav=" << argv[2] << "\n";

  auto store = lmsdk::CMessageStore::Make();
  auto client = lmsdk::LucloudClient::Make(store, true);
  if (!client->Init(kAppKey, "com.example.app", "device-1", dir, dir)) return 3;
  Waiter waiter;
  client->Connect(argv[3], &waiter);
  if (waiter.AwaitConnect() != 0) return 4;
  const std::string user = client->UserId();
  // Every listener lives until the process ends (a killed run never frees).
  std::vector<std::unique_ptr<SendAnswer>> answers;
  auto send = [&](int64_t id, const std::string& content) {
    waiter.WillSend();
    answers.push_back(std::make_unique<SendAnswer>(id, waiter));
    client->SendMessage(target, 1, 3, "LM:TxtMsg", content, nullptr, id, answers.back().get());
  };

  // Opening the store turned what was still sending into failed.
  for (const auto& [id, content] : FailedSends(dir + "/" + kAppKey + "/" + user + "/storage"))
    send(id, content);
  if (finish) {
    const int failed = waiter.AwaitAll();
    Say("done " + std::to_string(failed));
    client->Disconnect(4);
    lmnet::WaitForChannelThreads(std::chrono::seconds(10));
    return 0;
  }
  // New texts go through the store's writer: stored, told and published
  // from its threads while this one hands over the next.
  for (;;) {
    std::string content = "{\"content\":\"text " + std::to_string(next++) + "\"}";
    waiter.WillSend();
    answers.push_back(std::make_unique<SendAnswer>(0, waiter));
    SendAnswer* answer = answers.back().get();
    lmsdk::NewMessage message;
    message.target = target;
    message.objectName = "LM:TxtMsg";
    message.senderId = user;
    message.content = content;
    message.direction = 0;
    message.unreadFlag = 1;
    message.sendStatus = 10;
    client->StoreAndSendMessage(std::move(message), 3,
                                [answer, content](int64_t id) {
                                  if (id < 1) _exit(6);
                                  answer->SetId(id);
                                  Say(std::to_string(id) + " " + content);
                                },
                                answer);
  }
}

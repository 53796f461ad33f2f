/*
 * Runs a messaging client, logged in as one user, that replies to private texts. start() writes
 * the navigation setting into the client's directory, clears any cached navigation, then creates
 * and initialises the client. It registers the text type and listeners, connects, and blocks until
 * Listeners::OnResponse stores the connect code under mutex_. Listeners run on the client's
 * network thread: OnReceive builds the reply with AnswerToText and sends it straight back to the
 * sender.
 */
#include "testpeers/messaging/answerer/Answerer.h"

#include <filesystem>
#include <fstream>

#include "platform/core/Clock.h"
#include "protocol-stack/lmsdk/Records.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "testpeers/messaging/answerer/AnswerText.h"

namespace testpeers {

namespace {

constexpr char kTextType[] = "LM:TxtMsg";
constexpr int32_t kPrivate = 1;
constexpr uint32_t kStoredAndCounted = 3;  // persistent flag bits 0 and 1

}  // namespace

// The client's listeners: the connect answer and received messages (network
// thread).
class Answerer::Listeners : public lmsdk::ConnectAckListener, public lmsdk::MessageListener {
 public:
  explicit Listeners(Answerer& owner) : owner_(owner) {}

  void OnResponse(int32_t code, const char*) override {
    std::lock_guard lock(owner_.mutex_);
    owner_.connectCode_ = code;
    owner_.changed_.notify_all();
  }
  void OnReceive(lmsdk::CMessageInfo* message, int32_t) override {
    // Only private conversations with the text object name are answered; everything else returns
    // without a reply.
    if (!message || message->conversationType != kPrivate || message->objectName.Str() != kTextType) return;
    auto answer = AnswerToText(message->content.Str());
    if (!answer) return;
    // The reply uses the same text type and goes back to the sender's user id as a private
    // conversation.
    owner_.client_->SendMessage(message->senderUserId.Str(), kPrivate, 3, kTextType, *answer, nullptr, 0, nullptr);
  }

 private:
  Answerer& owner_;
};

Answerer::Answerer(std::string naviUrl, std::string token, std::string directory)
    : naviUrl_(std::move(naviUrl)),
      token_(std::move(token)),
      directory_(std::move(directory)),
      listeners_(std::make_unique<Listeners>(*this)) {}

// Without a client (start never called) there is nothing to undo. Otherwise the listener is unset
// before disconnecting, so messages arriving during shutdown no longer reach listeners_.
Answerer::~Answerer() {
  if (!client_) return;
  client_->SetMessageListener(nullptr);
  client_->Disconnect(4);
  client_->StopWorker();
  client_.reset();
}

bool Answerer::start() {
  std::filesystem::create_directories(directory_);
  std::ofstream(directory_ + "/setting") << "[url]\nnav=" << naviUrl_ << "\n";
  // A directory kept from an earlier run: the navigation cached then names
  // that run's service.
  std::error_code ignored;
  std::filesystem::remove(directory_ + "/navcache", ignored);
  client_ = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make());
  if (!client_->Init("app-key", "answerer", "", directory_, directory_)) return false;
  client_->RegisterMessageType(kTextType, kStoredAndCounted);
  client_->SetMessageListener(listeners_.get());
  client_->Connect(token_, listeners_.get());
  std::unique_lock lock(mutex_);
  // Waits on the shared clock, so that clock governs the 30-second limit. If no answer comes,
  // connectCode_ stays empty and the comparison with 0 below is false.
  platform::Clock::shared()->waitFor(lock, changed_, std::chrono::seconds(30),
                                     [this] { return connectCode_.has_value(); });
  return connectCode_ == 0;
}

}  // namespace testpeers

/*
 * Supplies the process-wide LMSettingClient: a forwarder to the messaging client facade, wrapped
 * in a layer that turns each callback request into bounded pending work. shared() builds this pair
 * lazily under a mutex. setShared() puts in another client, wrapped the same way, or clears the
 * slot so that the next shared() builds the facade pair again. The wrapper passes the three
 * synchronous calls straight through. For every other call it begins one bounded wait, hands both
 * callbacks to the inner client through ending(), and lets whichever callback runs end that wait
 * after its own work.
 */
#include "imkit/settings/LMSettingClient.h"

#include <chrono>
#include <mutex>

#include "imlib/client/LMIMClient.h"
#include "platform/core/PendingWork.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"

namespace imkit {

namespace {

// Holds no state: each call reaches the facade singleton afresh through client() and moves the
// callbacks on unchanged, so arguments, results and threads are the facade's own.
class FacadeClient : public LMSettingClient {
 public:
  static imlib::LMIMClient& client() { return imlib::LMIMClient::sharedLMIMClient(); }
  std::shared_ptr<imlib::LMConversation> getConversation(uint64_t type, const std::string& targetId) override {
    return client().getConversation(type, targetId);
  }
  bool setConversationToTop(uint64_t type, const std::string& targetId, bool isTop) override {
    return client().setConversationToTop(type, targetId, isTop);
  }
  bool clearMessages(uint64_t type, const std::string& targetId) override {
    return client().clearMessages(type, targetId);
  }
  void getConversationNotificationStatus(uint64_t type, const std::string& targetId, LMStatusCallback completion,
                                         LMCodeCallback error) override {
    client().getConversationNotificationStatus(type, targetId, std::move(completion), std::move(error));
  }
  void setConversationNotificationStatus(uint64_t type, const std::string& targetId, bool isBlocked,
                                         LMStatusCallback completion, LMCodeCallback error) override {
    client().setConversationNotificationStatus(type, targetId, isBlocked, std::move(completion), std::move(error));
  }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    client().getDiscussion(id, std::move(completion), std::move(error));
  }
  void refetchDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    client().refetchDiscussion(id, std::move(completion), std::move(error));
  }
  void addMemberToDiscussion(const std::string& id, const std::vector<std::string>& ids,
                             LMDiscussionCallback completion, LMCodeCallback error) override {
    client().addMemberToDiscussion(id, ids, std::move(completion), std::move(error));
  }
  void removeMemberFromDiscussion(const std::string& id, const std::string& userId, LMDiscussionCallback completion,
                                  LMCodeCallback error) override {
    client().removeMemberFromDiscussion(id, userId, std::move(completion), std::move(error));
  }
  void quitDiscussion(const std::string& id, LMDoneCallback completion, LMCodeCallback error) override {
    client().quitDiscussion(id, std::move(completion), std::move(error));
  }
  void setDiscussionName(const std::string& id, const std::string& name, LMDoneCallback completion,
                         LMCodeCallback error) override {
    client().setDiscussionName(id, name, std::move(completion), std::move(error));
  }
  void setDiscussionInviteStatus(const std::string& id, bool isOpen, LMDoneCallback completion,
                                 LMCodeCallback error) override {
    client().setDiscussionInviteStatus(id, isOpen, std::move(completion), std::move(error));
  }
  void createDiscussion(const std::string& name, const std::vector<std::string>& ids,
                        LMDiscussionCallback completion, LMCodeCallback error) override {
    client().createDiscussion(name, ids, std::move(completion), std::move(error));
  }
  void getUserInfo(const std::string& id, LMUserInfoCallback completion, LMCodeCallback error) override {
    client().getUserInfo(id, std::move(completion), std::move(error));
  }
};

// One request's wait for its answer, as work whoever waits for a settled
// screen waits for: the screens change by the answer (a rename closes its
// page, a fetch fills the member grid), so a screen read before it is not
// yet what the person will see. It ends at the first answer, when the
// request's callbacks are dropped unanswered, or at the latest when the
// client's wait for an acknowledgement and a second more have passed (an
// answer lost with its connection must not hold the screen forever).
// Begun on the main loop; ended from any thread.
constexpr auto kAnswerLimit = std::chrono::seconds(lmnet::kAckTimeout + 1);
using Awaited = platform::PendingWork::Bounded;

// Each call starts a separate wait. The handle it returns is shared by both callbacks of one
// request, so either of them ends the same wait.
std::shared_ptr<Awaited> awaitAnswer() { return platform::PendingWork::beginAtMost(kAnswerLimit); }

// `answer` as the request's callback: the wait ends once it has run (what it
// hands the main loop is queued before the screen counts as settled).
template <class... Args>
std::function<void(Args...)> ending(const std::shared_ptr<Awaited>& awaited, std::function<void(Args...)> answer) {
  // The closure holds a copy of the handle, so the wait stays reachable for as long as the inner
  // client keeps either callback. The arguments are taken by value and passed on as copies.
  return [awaited, answer = std::move(answer)](Args... args) {
    // An empty callback is skipped, but the wait still ends, so a request sent with no handler for
    // one outcome still settles when that outcome arrives.
    if (answer) answer(args...);
    awaited->end();
  };
}

// Forwards to `inner`, counting each request as awaited work until answered.
class AwaitedClient : public LMSettingClient {
 public:
  // Holds a share of inner and forwards every operation to it, so the wrapped client behaves as
  // before apart from the waits.
  explicit AwaitedClient(std::shared_ptr<LMSettingClient> inner) : inner_(std::move(inner)) {}
  // The three synchronous operations return their result directly and are never counted as pending
  // work.
  std::shared_ptr<imlib::LMConversation> getConversation(uint64_t type, const std::string& targetId) override {
    return inner_->getConversation(type, targetId);
  }
  bool setConversationToTop(uint64_t type, const std::string& targetId, bool isTop) override {
    return inner_->setConversationToTop(type, targetId, isTop);
  }
  bool clearMessages(uint64_t type, const std::string& targetId) override {
    return inner_->clearMessages(type, targetId);
  }
  void getConversationNotificationStatus(uint64_t type, const std::string& targetId, LMStatusCallback completion,
                                         LMCodeCallback error) override {
    // The same handle goes into both wrapped callbacks, so whichever of completion or error runs
    // ends this request's wait.
    auto a = awaitAnswer();
    inner_->getConversationNotificationStatus(type, targetId, ending(a, std::move(completion)),
                                              ending(a, std::move(error)));
  }
  void setConversationNotificationStatus(uint64_t type, const std::string& targetId, bool isBlocked,
                                         LMStatusCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->setConversationNotificationStatus(type, targetId, isBlocked, ending(a, std::move(completion)),
                                              ending(a, std::move(error)));
  }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->getDiscussion(id, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void refetchDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->refetchDiscussion(id, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void addMemberToDiscussion(const std::string& id, const std::vector<std::string>& ids,
                             LMDiscussionCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->addMemberToDiscussion(id, ids, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void removeMemberFromDiscussion(const std::string& id, const std::string& userId, LMDiscussionCallback completion,
                                  LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->removeMemberFromDiscussion(id, userId, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void quitDiscussion(const std::string& id, LMDoneCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->quitDiscussion(id, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void setDiscussionName(const std::string& id, const std::string& name, LMDoneCallback completion,
                         LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->setDiscussionName(id, name, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void setDiscussionInviteStatus(const std::string& id, bool isOpen, LMDoneCallback completion,
                                 LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->setDiscussionInviteStatus(id, isOpen, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void createDiscussion(const std::string& name, const std::vector<std::string>& ids,
                        LMDiscussionCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->createDiscussion(name, ids, ending(a, std::move(completion)), ending(a, std::move(error)));
  }
  void getUserInfo(const std::string& id, LMUserInfoCallback completion, LMCodeCallback error) override {
    auto a = awaitAnswer();
    inner_->getUserInfo(id, ending(a, std::move(completion)), ending(a, std::move(error)));
  }

 private:
  std::shared_ptr<LMSettingClient> inner_;
};

// Function-local statics are built on first use, and that construction is thread-safe under C++11
// rules. This keeps shared() independent of the order in which other files' namespace-scope
// objects are initialised.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LMSettingClient>& slot() {
  static std::shared_ptr<LMSettingClient> s;
  return s;
}

}  // namespace

// Returns a copy of the pointer. A caller keeps the client it got even after setShared replaces
// the slot, so its later requests still go to that earlier client.
std::shared_ptr<LMSettingClient> LMSettingClient::shared() {
  std::lock_guard<std::mutex> lock(slotMutex());
  // Built only on the first call or after setShared(nullptr). Later calls return the same
  // instance, so every screen shares one wrapper.
  if (!slot()) slot() = std::make_shared<AwaitedClient>(std::make_shared<FacadeClient>());
  return slot();
}

void LMSettingClient::setShared(std::shared_ptr<LMSettingClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  // A non-null client is always wrapped, so a scripted client's requests also count as pending
  // work. Null empties the slot and leaves the rebuild of the facade pair to the next shared().
  slot() = client ? std::make_shared<AwaitedClient>(std::move(client)) : nullptr;
}

}  // namespace imkit

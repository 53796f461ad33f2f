/*
 * Supplies the process-wide LMListClient. FacadeClient forwards each operation to the shared imlib
 * client; the one exception is the status delegate, which goes through the kit's LMIM. shared()
 * builds a FacadeClient on first use, and setShared replaces or clears the slot. Both work under
 * one mutex, so a cleared slot is refilled with a fresh FacadeClient on the next shared().
 */
#include "imkit/list/LMListClient.h"

#include <mutex>

#include "imkit/facade/LMIM.h"
#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

// The facade's discussion delegate that hands its answer to two callbacks.
class DiscussionAnswer : public imlib::LMGetDiscussionDelegate {
 public:
  // Either callback may be empty, and the matching answer is then dropped. The error code is
  // narrowed from int64_t to int.
  DiscussionAnswer(LMDiscussionCallback completion, LMCodeCallback error)
      : completion_(std::move(completion)), error_(std::move(error)) {}
  void responseDiscussionInfoSuccess(const imlib::LMDiscussion& discussion, const imlib::LMContext&) override {
    if (completion_) completion_(discussion);
  }
  void responseDiscussionInfoError(int64_t code, const imlib::LMContext&) override {
    if (error_) error_(static_cast<int>(code));
  }

 private:
  LMDiscussionCallback completion_;
  LMCodeCallback error_;
};

class FacadeClient : public LMListClient {
 public:
  // Every operation goes straight to the one shared imlib client, and nothing is cached here.
  static imlib::LMIMClient& client() { return imlib::LMIMClient::sharedLMIMClient(); }
  bool removeConversation(uint64_t type, const std::string& targetId) override {
    return client().removeConversation(type, targetId);
  }
  bool setConversationToTop(uint64_t type, const std::string& targetId, bool isTop) override {
    return client().setConversationToTop(type, targetId, isTop);
  }
  void getConversationNotificationStatus(uint64_t type, const std::string& targetId, LMStatusCallback completion,
                                         LMCodeCallback error) override {
    client().getConversationNotificationStatus(type, targetId, std::move(completion), std::move(error));
  }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    client().getDiscussion(id, std::move(completion), std::move(error));
  }
  void getDiscussionAfterNotice(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    // The delegate form is the one the notice's refresh flag applies to.
    client().getDiscussion(id, std::make_shared<DiscussionAnswer>(std::move(completion), std::move(error)), nullptr);
  }
  void refetchDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    client().refetchDiscussion(id, std::move(completion), std::move(error));
  }
  void getUserInfo(const std::string& id, LMUserInfoCallback completion, LMCodeCallback error) override {
    client().getUserInfo(id, std::move(completion), std::move(error));
  }
  void createDiscussion(const std::string& name, const std::vector<std::string>& ids,
                        LMDiscussionCallback completion, LMCodeCallback error) override {
    client().createDiscussion(name, ids, std::move(completion), std::move(error));
  }
  // An empty connect delegate is passed, so the reconnect's outcome is not reported to the caller.
  void reconnect() override { imlib::LMIMClient::reconnect(std::shared_ptr<imlib::LMConnectDelegate>()); }
  void setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) override {
    // The client has one status slot, and the kit holds it: taken from the
    // kit, no list would hear of a connection lost or back again.
    LMIM::sharedLMIM()->setConnectionStatusDelegate(std::move(delegate));
  }
};

// Function-local statics exist before their first use, whatever order static initialisation runs
// in.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LMListClient>& slot() {
  static std::shared_ptr<LMListClient> s;
  return s;
}

}  // namespace

// The pointer is returned as a copy taken under the lock, so a later setShared does not take the
// client away from a caller that already holds it.
std::shared_ptr<LMListClient> LMListClient::shared() {
  std::lock_guard<std::mutex> lock(slotMutex());
  if (!slot()) slot() = std::make_shared<FacadeClient>();
  return slot();
}

// Passing null makes the next shared() build a new FacadeClient.
void LMListClient::setShared(std::shared_ptr<LMListClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  slot() = std::move(client);
}

}  // namespace imkit

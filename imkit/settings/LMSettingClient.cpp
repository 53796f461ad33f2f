#include "imkit/settings/LMSettingClient.h"

#include <mutex>

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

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

std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LMSettingClient>& slot() {
  static std::shared_ptr<LMSettingClient> s;
  return s;
}

}  // namespace

std::shared_ptr<LMSettingClient> LMSettingClient::shared() {
  std::lock_guard<std::mutex> lock(slotMutex());
  if (!slot()) slot() = std::make_shared<FacadeClient>();
  return slot();
}

void LMSettingClient::setShared(std::shared_ptr<LMSettingClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  slot() = std::move(client);
}

}  // namespace imkit

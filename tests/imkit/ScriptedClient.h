// A messaging client for kit tests: answers the kit's lookups as scripted
// (notification status, discussion, user), records what the kit sends and
// removes, and answers connects from a thread of its own, as the client's
// network thread would.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imkit/kit/LMKitClient.h"

namespace imkit::testing {

// Implements the kit's client interface from public script fields that the lookups read with no
// lock, so set them before the kit asks. What the kit sends and registers, the listeners it
// installs, its status-query count and the connect threads are kept under mutex_, because connects
// are answered from other threads.
class ScriptedClient : public LMKitClient {
 public:
  // Joins every pending connect thread first, because destroying a std::thread that is still
  // joinable calls std::terminate.
  ~ScriptedClient() override { joinAll(); }

  // --- script (set before the kit asks) ---
  std::optional<int> notificationStatus = 1;  // none: the query fails
  std::optional<imlib::LMDiscussion> discussion;  // none: the lookup fails
  std::optional<imlib::LMUserInfo> user;          // none: the lookup fails
  bool removeSucceeds = true;
  std::string connectUserId = "u10001";
  // When set, connect reports this code through responseConnectError instead of reporting success
  // with connectUserId.
  std::optional<int64_t> connectError;
  // Only currentUserId reads this, and connect never writes it, so a test that needs a connected
  // user sets it itself.
  std::string connectedUserId;  // the client's connected user, "" before any
  int64_t lastCode = 0;         // the code behind the status being reported

  // Back to the defaults above.
  void resetScript() {
    notificationStatus = 1;
    discussion.reset();
    user.reset();
    removeSucceeds = true;
    connectUserId = "u10001";
    connectError.reset();
    connectedUserId.clear();
    lastCode = 0;
  }

  // --- record ---
  struct Sent {
    uint64_t type;
    std::string targetId;
    std::string className;
  };
  // Returns a copy taken under the lock, so the caller can walk it while other threads go on
  // recording.
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int statusQueries() const {
    std::lock_guard lock(mutex_);
    return statusQueries_;
  }
  std::vector<std::string> registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  // The client keeps its listeners only as weak references, so this can point at a listener that
  // has since been destroyed.
  std::weak_ptr<LMKitClientListener> receiver() const {
    std::lock_guard lock(mutex_);
    return receiver_;
  }
  // Null if no status listener was ever set or if it has been destroyed.
  std::shared_ptr<LMKitClientListener> statusListener() const {
    std::lock_guard lock(mutex_);
    return status_.lock();
  }
  // Moves the threads out under the lock and joins them outside it. A thread whose listener calls
  // back into a locking method then cannot wait on a mutex held by the join. A connect that
  // arrives after the swap is joined only by a later call.
  void joinAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  // --- LMKitClient ---
  void init(const std::string&, const std::optional<Bytes>&) override {}
  void registerMessageType(const imlib::LMContentType& type) override {
    std::lock_guard lock(mutex_);
    registered_.push_back(type.className);
  }
  // The token argument is ignored. The script is copied now, so changing connectError or
  // connectUserId afterwards does not change an answer that is already queued.
  void connect(const std::optional<std::string>&, std::weak_ptr<LMKitClientListener> listener) override {
    auto error = connectError;
    auto userId = connectUserId;
    std::lock_guard lock(mutex_);
    // Each answer runs on a new thread that is kept for joinAll. If the listener has gone by then,
    // nothing is reported.
    threads_.emplace_back([listener, error, userId] {
      auto l = listener.lock();
      if (!l) return;
      if (error)
        l->responseConnectError(*error);
      else
        l->responseConnectSuccess(userId);
    });
  }
  void disconnect(bool) override {}
  void setDeviceToken(const Bytes&) override {}
  void setConnectionStatusListener(std::weak_ptr<LMKitClientListener> listener) override {
    std::lock_guard lock(mutex_);
    status_ = std::move(listener);
  }
  void setReceiveMessageListener(std::weak_ptr<LMKitClientListener> listener) override {
    std::lock_guard lock(mutex_);
    receiver_ = std::move(listener);
  }
  // Reads the field with no lock, like every other scripted value.
  std::string currentUserId() override { return connectedUserId; }
  int64_t lastConnectionCode() override { return lastCode; }
  int64_t getTotalUnreadCount() override { return 0; }
  int64_t getUnreadCount(uint64_t, const std::string&) override { return 0; }
  std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t type, const std::string& targetId,
                                                std::shared_ptr<imlib::LMMessageContent> content,
                                                std::shared_ptr<imlib::LMSendMessageDelegate>, imlib::LMContext) override {
    std::lock_guard lock(mutex_);
    // Records the class name of the content, or an empty name when there is no content. The
    // delegate is never called.
    sent_.push_back({type, targetId, content ? content->contentType().className : ""});
    // Each send returns a new default message, not one built from the arguments.
    return std::make_shared<imlib::LMMessage>();
  }
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(const std::vector<uint64_t>&) override {
    return {};
  }
  bool removeConversation(uint64_t, const std::string& targetId) override {
    // Fails when the script says so or when targetId is empty. Otherwise it succeeds and records
    // nothing.
    return removeSucceeds && !targetId.empty();
  }
  bool clearMessages(uint64_t, const std::string&) override { return true; }
  bool setConversationToTop(uint64_t, const std::string&, bool) override { return true; }
  bool clearConversations(const std::vector<uint64_t>&) override { return true; }
  // Counts the query before answering. Both callbacks run synchronously on the caller's thread.
  void getConversationNotificationStatus(uint64_t, const std::string&, LMStatusCallback completion,
                                         LMCodeCallback error) override {
    {
      std::lock_guard lock(mutex_);
      ++statusQueries_;
    }
    if (notificationStatus)
      completion(*notificationStatus);
    else
      error(900);
  }
  void setConversationNotificationStatus(uint64_t, const std::string&, bool, LMStatusCallback,
                                         LMCodeCallback) override {}
  void getDiscussion(const std::string&, LMDiscussionCallback completion,
                     LMCodeCallback error) override {
    // The discussion is passed as the optional itself, whereas the user below is dereferenced. A
    // missing entry reports code 30000.
    if (discussion)
      completion(discussion);
    else
      error(30000);
  }
  void getUserInfo(const std::string&, LMUserInfoCallback completion, LMCodeCallback error) override {
    if (user)
      completion(*user);
    else
      error(30000);
  }
  // From here on, each method ignores its arguments and never calls its callbacks, so a caller
  // that waits for a completion from one of them waits forever.
  void syncGroups(const std::vector<imlib::LMGroup>&, LMDoneCallback, LMCodeCallback) override {}
  void joinGroup(const std::string&, const std::optional<std::string>&, LMDoneCallback,
                 LMCodeCallback) override {}
  void quitGroup(const std::string&, LMDoneCallback, LMCodeCallback) override {}
  void joinChatRoom(const std::string&, int, LMDoneCallback, LMCodeCallback) override {}
  void quitChatRoom(const std::string&, LMDoneCallback, LMCodeCallback) override {}
  void setConversationNotificationQuietHours(const std::optional<std::string>&, int, LMDoneCallback,
                                             LMCodeCallback) override {}
  void removeConversationNotificationQuietHours(LMDoneCallback, LMCodeCallback) override {}
  void getConversationNotificationQuietHours(LMQuietHoursCallback, LMCodeCallback) override {}
  void addToBlacklist(const std::string&, LMDoneCallback, LMCodeCallback) override {}
  void removeFromBlacklist(const std::string&, LMDoneCallback, LMCodeCallback) override {}
  void getBlacklistStatus(const std::string&, LMStatusCallback, LMCodeCallback) override {}
  void getBlacklist(LMIdListCallback, LMCodeCallback) override {}

 private:
  // Guards the recorded fields and threads_. It is mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::vector<std::string> registered_;
  std::vector<std::thread> threads_;
  std::weak_ptr<LMKitClientListener> receiver_;
  std::weak_ptr<LMKitClientListener> status_;
  int statusQueries_ = 0;
};

}  // namespace imkit::testing

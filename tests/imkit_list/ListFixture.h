// Fixtures for the conversation-list tests: a scripted messaging client that
// keeps a small conversation store (read through the real kit, changed by the
// lists' remove and pin calls) and answers lookups as scripted, now or when
// released; contents of every kind; and a screen fixture with the kit over
// that client and the app's "Lumora.bundle".
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imkit/facade/LMIM.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/list/LMListClient.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/ui/Driver.h"
#include "tests/imkit/KitFixture.h"
#include "tests/imkit/ScriptedClient.h"

namespace imkit::testing {

// The call invitation's content as the voice calls will name it.
class TestCallInvitation : public imlib::LMMessageContent {
 public:
  // The type is built once in a function-local static, so every call returns the same object.
  static const imlib::LMContentType& type() {
    static const auto t = imlib::LMContentType::of<TestCallInvitation>("LMVoipCallMessage", "LM:VoipCallMsg", 0);
    return t;
  }
  const imlib::LMContentType& contentType() const override { return type(); }
};

// One object serves as both the scripted client and the list client. records_ and pending_ are
// guarded by storeMutex_; the lookup maps, flags and counters are plain fields with no lock.
class ScriptedStore : public ScriptedClient, public LMListClient {
 public:
  // --- the store ---
  void add(imlib::LMConversation c) {
    std::lock_guard lock(storeMutex_);
    records_.push_back(std::move(c));
  }
  std::vector<imlib::LMConversation> records() const {
    std::lock_guard lock(storeMutex_);
    return records_;
  }
  // Each read bumps reads and copies the matching records into fresh objects, so callers cannot
  // change the store through them. Top records then move first, and the stable sort keeps store
  // order within each part: g1, g2 with g2 on top gives g2, g1.
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(const std::vector<uint64_t>& types) override {
    std::lock_guard lock(storeMutex_);
    ++reads;
    std::vector<std::shared_ptr<imlib::LMConversation>> out;
    for (const auto& r : records_)
      if (std::find(types.begin(), types.end(), r.conversationType) != types.end())
        out.push_back(std::make_shared<imlib::LMConversation>(r));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->isTop && !b->isTop; });
    return out;
  }
  // Only the first matching record is erased; the result is false, and the store untouched, when
  // none matches.
  bool removeConversation(uint64_t type, const std::string& targetId) override {
    std::lock_guard lock(storeMutex_);
    auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) {
      return r.conversationType == type && r.targetId == targetId;
    });
    if (it == records_.end()) return false;
    records_.erase(it);
    return true;
  }
  // Sets the flag on the first match only; returns false when the type and target pair is not
  // stored.
  bool setConversationToTop(uint64_t type, const std::string& targetId, bool isTop) override {
    std::lock_guard lock(storeMutex_);
    for (auto& r : records_)
      if (r.conversationType == type && r.targetId == targetId) {
        r.isTop = isTop;
        return true;
      }
    return false;
  }
  int64_t getTotalUnreadCount() override { return totalUnread; }

  // --- lookups (scripted per id; held ones answer on release) ---
  std::map<std::string, imlib::LMUserInfo> users;
  std::map<std::string, imlib::LMDiscussion> discussions;
  std::map<std::string, int> statuses;  // notification status; 1 when not listed
  // While set, every answer is queued and runs only on release(), in arrival order.
  bool hold = false;
  int64_t totalUnread = 0;
  std::optional<imlib::LMDiscussion> created;  // none: creation fails
  // Code handed to the error callback when created is empty.
  int createError = 30000;
  // Name and member ids of each create call in call order, recorded even when creation fails.
  std::vector<std::pair<std::string, std::vector<std::string>>> creations;
  int reconnects = 0;
  int reads = 0;
  int noticeFetches = 0;
  int refetches = 0;
  // Fetches from the service fail as with the service gone.
  bool serviceAway = false;
  std::shared_ptr<LMIMConnectionStatusDelegate> statusDelegate;

  // The queue is swapped out under the lock and run after unlocking, because an answer such as
  // fetchFromService's takes the same mutex again. Answers queued while these run wait for the
  // next release.
  void release() {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(storeMutex_);
      pending.swap(pending_);
    }
    for (auto& p : pending) p();
  }

  void getConversationNotificationStatus(uint64_t, const std::string& targetId, LMStatusCallback completion,
                                         LMCodeCallback) override {
    // Checks count first, so looking up an unlisted id never inserts it into statuses.
    int status = statuses.count(targetId) ? statuses[targetId] : 1;
    answer([completion, status] { completion(status); });
  }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    // Unknown ids fail with 30000. A known one is copied into the answer now, so later edits to
    // discussions do not change a held answer.
    auto it = discussions.find(id);
    if (it == discussions.end())
      answer([error] { error(30000); });
    else
      answer([completion, d = it->second] { completion(d); });
  }
  // As the client's fetch after a notice: the service's discussion is
  // stored, its name as the conversation's title, before the answer.
  void getDiscussionAfterNotice(const std::string& id, LMDiscussionCallback completion,
                                LMCodeCallback error) override {
    ++noticeFetches;
    fetchFromService(id, std::move(completion), std::move(error));
  }
  void refetchDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    ++refetches;
    fetchFromService(id, std::move(completion), std::move(error));
  }
  // The service's answer: the discussion (stored before the answer), or a
  // refusal for one it does not list (21406; with serviceAway, 3001).
  void fetchFromService(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) {
    if (serviceAway) {
      answer([error] { error(3001); });
      return;
    }
    auto it = discussions.find(id);
    if (it == discussions.end()) {
      answer([error] { error(21406); });
      return;
    }
    // The titles are written inside the answer, so with hold set they change only at release, just
    // before the completion runs. Only type-2 records whose target equals the discussion id are
    // renamed.
    answer([this, completion, d = it->second] {
      {
        std::lock_guard lock(storeMutex_);
        for (auto& r : records_)
          if (r.conversationType == 2 && r.targetId == d.discussionId) r.conversationTitle = d.discussionName;
      }
      completion(d);
    });
  }
  void getUserInfo(const std::string& id, LMUserInfoCallback completion, LMCodeCallback error) override {
    // As with discussions: unknown ids fail with 30000, and a known user is copied when the call
    // is made.
    auto it = users.find(id);
    if (it == users.end())
      answer([error] { error(30000); });
    else
      answer([completion, u = it->second] { completion(u); });
  }
  void createDiscussion(const std::string& name, const std::vector<std::string>& ids, LMDiscussionCallback completion,
                        LMCodeCallback error) override {
    creations.push_back({name, ids});
    // The created discussion is copied at call time, so changing created afterwards does not
    // affect a queued answer.
    if (created)
      answer([completion, d = *created] { completion(d); });
    else
      answer([error, code = createError] { error(code); });
  }
  void reconnect() override { ++reconnects; }
  // Kept so tests can send statuses straight to the kit's delegate from any thread.
  void setConnectionStatusDelegate(std::shared_ptr<LMIMConnectionStatusDelegate> delegate) override {
    statusDelegate = std::move(delegate);
  }

 private:
  // Calls the answer at once unless hold is set. Queueing takes the lock because calls may come
  // from threads other than the one that runs release().
  void answer(std::function<void()> call) {
    if (!hold) {
      call();
      return;
    }
    std::lock_guard lock(storeMutex_);
    pending_.push_back(std::move(call));
  }
  mutable std::mutex storeMutex_;
  std::vector<imlib::LMConversation> records_;
  std::vector<std::function<void()>> pending_;
};

// Builds a record from the given type, target, latest content and unread count; every other field
// keeps LMConversation's defaults.
inline imlib::LMConversation conversation(uint64_t type, std::string targetId,
                                          std::shared_ptr<imlib::LMMessageContent> latest, int64_t unread = 0) {
  imlib::LMConversation c;
  c.conversationType = type;
  c.targetId = std::move(targetId);
  c.lastestMessage = std::move(latest);
  c.unreadMessageCount = unread;
  c.sentTime = 1767225600000;  // the virtual clock's start
  return c;
}

inline std::shared_ptr<imlib::LMMessageContent> text(const std::string& s) {
  return imlib::LMTextMessage::messageWithContent(s);
}

// A user record the way the app's provider gives it.
class Users : public LMIMUserInfoFetcherDelegagte {
 public:
  std::map<std::string, imlib::LMUserInfo> known;
  // An unknown id completes at once with nullopt rather than reporting an error.
  void getUserInfoWithUserId(const std::string& id, Completion completion) override {
    auto it = known.find(id);
    completion(it == known.end() ? std::nullopt : std::optional<imlib::LMUserInfo>(it->second));
  }
};

class ListTest : public KitTest {
 protected:
  // Installs the store both as the kit's client, through the factory, and as the shared list
  // client. It also registers the user provider and marks messaging reached before any test makes
  // a screen.
  void SetUp() override {
    KitTest::SetUp();
    store = std::make_shared<ScriptedStore>();
    LMIM::setFactory(LMIMKit::factory(store));
    LMListClient::setShared(store);
    users = std::make_shared<Users>();
    LMKitDataCenter::setUserInfoProvider(users);
    LMKitUtility::setMessagingReached(true);
  }
  // Restores the messaging flag, clears the shared client and the factory, and calls joinAll on
  // the store before the base teardown runs.
  void TearDown() override {
    LMKitUtility::setMessagingReached(true);
    LMListClient::setShared(nullptr);
    LMIM::setFactory({});
    store->joinAll();
    KitTest::TearDown();
  }
  std::shared_ptr<ScriptedStore> store;
  std::shared_ptr<Users> users;
};

}  // namespace imkit::testing

/*
 * Keeps the single LMIM instance behind the static facade calls. The chosen factory makes it
 * lazily; without one, an offline kit is used. One mutex guards the factory, the instance and the
 * chat-screen maker. setFactory drops the instance, so the next facade call builds a new one from
 * the new factory.
 */
#include "imkit/facade/LMIM.h"

#include <mutex>

#include "imkit/facade/LMChatPlaceholder.h"
#include "platform/core/MainLoop.h"

namespace imkit {

namespace {

// The kit used when no factory was chosen: no messaging service behind it.
class OfflineLMIM final : public LMIM {
 public:
  int64_t getTotalUnreadCount() override { return 0; }
  void setDeviceToken(const Bytes&) override {}
  using LMIM::disconnect;
  void disconnect() override {}

 protected:
  void setUp(const std::string&, const std::optional<Bytes>&) override {}
  void setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte>, bool) override {}
  void setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate>) override {}
  void connect(const std::string&, ConnectSuccess, ConnectError error) override {
    // The error is reported on the main loop, and a null error callback is skipped.
    platform::runOnMain([error = std::move(error)] {
      if (error) error(kLMIMErrorUnavailable);
    });
  }
};

struct Registry {
  std::mutex mutex;
  LMIM::Factory factory;
  std::shared_ptr<LMIM> shared;
  LMIM::ChatScreenMaker chatScreenMaker;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::shared_ptr<LMIM> LMIM::sharedLMIM() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.shared) {
    // The factory is called under the lock; a factory that returns null falls back to the offline
    // kit.
    if (r.factory) r.shared = r.factory();
    if (!r.shared) r.shared = std::make_shared<OfflineLMIM>();
  }
  return r.shared;
}

void LMIM::setFactory(Factory factory) {
  // Declared before the guard, so it is destroyed after the lock is released. A destructor that
  // reaches the registry therefore does not deadlock on the mutex.
  std::shared_ptr<LMIM> old;  // released outside the lock
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.factory = std::move(factory);
  old = std::move(r.shared);
}

void LMIM::initWithAppKey(const std::string& appKey, const std::optional<Bytes>& deviceToken) {
  sharedLMIM()->setUp(appKey, deviceToken);
}

void LMIM::setUserInfoFetcherWithDelegate(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate,
                                          bool isCacheUserInfo) {
  sharedLMIM()->setUserInfoFetcher(std::move(delegate), isCacheUserInfo);
}

void LMIM::setFriendsFetcherWithDelegate(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) {
  sharedLMIM()->setFriendsFetcher(std::move(delegate));
}

void LMIM::setSignedInUser(std::optional<imlib::LMUserInfo> user) { sharedLMIM()->setSignedIn(std::move(user)); }

void LMIM::userInfoProviderChanged(const std::vector<std::string>& userIds) {
  sharedLMIM()->providerChanged(userIds);
}

void LMIM::connectWithToken(const std::string& token, ConnectSuccess completion, ConnectError error) {
  sharedLMIM()->connect(token, std::move(completion), std::move(error));
}

std::shared_ptr<platform::ViewController> LMIM::makeChatViewController(const LMChatScreenOptions& options) {
  // The maker is copied under the lock and called outside it. A null maker or a null screen falls
  // through to the instance's chatViewController, which by default makes the placeholder.
  ChatScreenMaker maker;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    maker = r.chatScreenMaker;
  }
  if (maker)
    if (auto screen = maker(options)) return screen;
  return sharedLMIM()->chatViewController(options);
}

void LMIM::setChatScreenMaker(ChatScreenMaker maker) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.chatScreenMaker = std::move(maker);
}

void LMIM::setGroupInfoFetcherWithDelegate(std::shared_ptr<LMIMGroupInfoFetcherDelegate> delegate) {
  sharedLMIM()->setGroupInfoFetcher(std::move(delegate));
}

void LMIM::registerMessageType(const imlib::LMContentType& type) { sharedLMIM()->addMessageType(type); }

std::shared_ptr<platform::ViewController> LMIM::chatViewController(const LMChatScreenOptions& options) {
  return std::make_shared<LMChatPlaceholderViewController>(options);
}

}  // namespace imkit

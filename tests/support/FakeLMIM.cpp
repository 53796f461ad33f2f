/*
 * Stands in for LMIM in tests: it records the name of each call made on it, keeps what was set
 * (app key, device tokens, connect tokens, fetchers, delegates) for the test to read back, and
 * answers connects with an outcome the test chose. Every field sits behind one mutex. Observers
 * and fetchers are copied out under it and called after it is released, so they may call back into
 * the fake. A connect can be held and finished later. Delivery always goes through the main loop,
 * so callbacks run only when that loop runs.
 */
#include "tests/support/FakeLMIM.h"

#include "platform/core/MainLoop.h"

namespace imkit {

std::shared_ptr<FakeLMIM> FakeLMIM::install() {
  auto fake = std::make_shared<FakeLMIM>();
  // The factory returns this same instance each time, so every LMIM the code under test gets is
  // this fake, and the factory keeps it alive.
  LMIM::setFactory([fake] { return fake; });
  return fake;
}

// Only sets the outcome: deliver reads it when a connect is delivered, not when it was made. So a
// held connect finished after failConnects fails.
void FakeLMIM::succeedConnects(std::string userId) {
  std::lock_guard lock(mutex_);
  succeed_ = true;
  userId_ = std::move(userId);
}

void FakeLMIM::failConnects(int status) {
  std::lock_guard lock(mutex_);
  succeed_ = false;
  status_ = status;
}

void FakeLMIM::setUnreadCount(int64_t count) {
  std::lock_guard lock(mutex_);
  unread_ = count;
}

void FakeLMIM::holdConnects(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

// deliver takes the lock itself, so the held connects are moved out first and delivered without
// it. Connects held after this point wait for the next call.
void FakeLMIM::finishConnects() {
  std::vector<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
  }
  for (auto& p : pending) deliver(std::move(p));
}

void FakeLMIM::setCallObserver(std::function<void(const std::string& call)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// The observer is called after the lock is released, so it may call back into the fake.
void FakeLMIM::note(const char* call) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    observer = observer_;
  }
  if (observer) observer(call);
}

std::vector<std::string> FakeLMIM::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::string FakeLMIM::appKey() const {
  std::lock_guard lock(mutex_);
  return appKey_;
}

std::optional<LMIM::Bytes> FakeLMIM::setUpDeviceToken() const {
  std::lock_guard lock(mutex_);
  return setUpToken_;
}

std::optional<LMIM::Bytes> FakeLMIM::deviceToken() const {
  std::lock_guard lock(mutex_);
  return deviceToken_;
}

std::vector<std::string> FakeLMIM::connectTokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

bool FakeLMIM::isConnected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool FakeLMIM::userInfoCacheFlag() const {
  std::lock_guard lock(mutex_);
  return cacheFlag_;
}

std::optional<std::vector<imlib::LMUserInfo>> FakeLMIM::friends() const {
  std::shared_ptr<LMIMFriendsFetcherDelegate> provider;
  {
    std::lock_guard lock(mutex_);
    provider = friendsFetcher_;
  }
  // With no fetcher set there is no answer, which differs from an empty list.
  if (!provider) return std::nullopt;
  return provider->getFriends();
}

std::optional<FakeLMIM::UserInfoAnswer> FakeLMIM::userInfo(const std::string& userId) const {
  std::shared_ptr<LMIMUserInfoFetcherDelegagte> provider;
  {
    std::lock_guard lock(mutex_);
    provider = userInfoFetcher_;
  }
  if (!provider) return std::nullopt;
  UserInfoAnswer answer;
  // Only completions made before getUserInfoWithUserId returns are counted. completions shows 0
  // for none and more than 1 for repeats.
  provider->getUserInfoWithUserId(userId, [&answer](std::optional<imlib::LMUserInfo> user) {
    answer.user = std::move(user);
    ++answer.completions;
  });
  return answer;
}

void FakeLMIM::setReceiveMessageDelegate(std::shared_ptr<LMIMReceiveMessageDelegate> delegate) {
  std::lock_guard lock(mutex_);
  receiveDelegate_.swap(delegate);
}

std::shared_ptr<LMIMReceiveMessageDelegate> FakeLMIM::receiveDelegate() const {
  std::lock_guard lock(mutex_);
  return receiveDelegate_;
}

void FakeLMIM::invokeVoIPCall(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& message) {
  std::lock_guard lock(mutex_);
  voipCalls_.push_back({presenter, message});
}

std::vector<FakeLMIM::VoIPCall> FakeLMIM::voipCalls() const {
  std::lock_guard lock(mutex_);
  return voipCalls_;
}

int64_t FakeLMIM::getTotalUnreadCount() {
  std::lock_guard lock(mutex_);
  return unread_;
}

void FakeLMIM::setDeviceToken(const Bytes& token) {
  // note takes the lock itself, so it runs before the lock is taken here.
  note("setDeviceToken");
  std::lock_guard lock(mutex_);
  deviceToken_ = token;
}

void FakeLMIM::endCalls() { note("endCalls"); }

void FakeLMIM::disconnect() {
  note("disconnect");
  std::lock_guard lock(mutex_);
  connected_ = false;
}

void FakeLMIM::setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) {
  note("initWithAppKey");
  std::lock_guard lock(mutex_);
  appKey_ = appKey;
  setUpToken_ = deviceToken;
}

void FakeLMIM::setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool isCacheUserInfo) {
  note("setUserInfoFetcher");
  std::lock_guard lock(mutex_);
  userInfoFetcher_.swap(delegate);
  cacheFlag_ = isCacheUserInfo;
}

void FakeLMIM::setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) {
  note("setFriendsFetcher");
  std::lock_guard lock(mutex_);
  friendsFetcher_.swap(delegate);
}

void FakeLMIM::connect(const std::string& token, ConnectSuccess completion, ConnectError error) {
  // The token is recorded and the call noted even when the connect is held.
  Pending p{std::move(completion), std::move(error)};
  note("connect");
  {
    std::lock_guard lock(mutex_);
    tokens_.push_back(token);
    if (hold_) {
      pending_.push_back(std::move(p));
      return;
    }
  }
  deliver(std::move(p));
}

void FakeLMIM::deliver(Pending p) {
  bool succeed;
  std::string userId;
  int status;
  {
    std::lock_guard lock(mutex_);
    succeed = succeed_;
    userId = userId_;
    status = status_;
  }
  // The outcome is decided now and delivered on the main loop, as the kit
  // would after hearing from the messaging client.
  std::weak_ptr<FakeLMIM> self = weak_from_this();
  platform::runOnMain([self, p = std::move(p), succeed, userId, status] {
    if (succeed) {
      // If the fake is gone when the task runs, only the connected flag is skipped; the completion
      // is still called.
      if (auto fake = self.lock()) {
        std::lock_guard lock(fake->mutex_);
        fake->connected_ = true;
      }
      if (p.completion) p.completion(userId);
    } else if (p.error) {
      p.error(status);
    }
  });
}

std::optional<imlib::LMUserInfo> FakeLMIM::signedInUser() const {
  std::lock_guard lock(mutex_);
  return signedIn_;
}

void FakeLMIM::setSignedIn(std::optional<imlib::LMUserInfo> user) {
  std::lock_guard lock(mutex_);
  signedIn_ = std::move(user);
}

}  // namespace imkit

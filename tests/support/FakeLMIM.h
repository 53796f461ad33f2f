// FakeLMIM: a chat kit whose behaviour is scripted: how the next connects end
// (success with a messaging user id, or an error status) and the unread
// count. It records every operation in the order called, keeps the providers
// it was given so a test can ask them as the real kit would (and the receive
// delegate, and each incoming call it was asked to open), and delivers
// connect callbacks on the main loop like the real kit.
//
// A test double: the shell's and the pages' tests install it in place of the
// real kit (install() sets LMIM's factory).
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIM.h"

namespace imkit {

class FakeLMIM final : public LMIM, public std::enable_shared_from_this<FakeLMIM> {
 public:
  // Makes the fake the kit behind LMIM and returns it (a new one each call).
  static std::shared_ptr<FakeLMIM> install();

  // --- script ---
  void succeedConnects(std::string userId);
  void failConnects(int status);
  void setUnreadCount(int64_t count);
  // While held, connects wait until finishConnects() delivers their outcome.
  void holdConnects(bool hold);
  // Delivers the outcome of every waiting connect (on the main loop).
  void finishConnects();

  // --- record ---
  // Operation names in call order: "initWithAppKey", "setUserInfoFetcher",
  // "setFriendsFetcher", "connect", "setDeviceToken", "endCalls",
  // "disconnect" (a logout: "endCalls", then "disconnect").
  std::vector<std::string> calls() const;
  // Also tells `observer` of each operation as it is called, on the
  // caller's thread, outside the kit's lock (empty: none).
  void setCallObserver(std::function<void(const std::string& call)> observer);
  std::string appKey() const;
  std::optional<Bytes> setUpDeviceToken() const;
  std::optional<Bytes> deviceToken() const;
  std::vector<std::string> connectTokens() const;
  bool isConnected() const;
  bool userInfoCacheFlag() const;

  // --- asking the providers, as the kit does ---
  // None when no friends provider is set (or it is gone).
  std::optional<std::vector<imlib::LMUserInfo>> friends() const;
  // The provider's answer, and how many times it called back.
  struct UserInfoAnswer {
    std::optional<imlib::LMUserInfo> user;
    int completions = 0;
  };
  std::optional<UserInfoAnswer> userInfo(const std::string& userId) const;
  // The receive delegate last set (none when unset or gone).
  std::shared_ptr<LMIMReceiveMessageDelegate> receiveDelegate() const;
  // Each invokeVoIPCall: the presenter and the message, in call order.
  struct VoIPCall {
    Screen presenter;
    std::shared_ptr<imlib::LMMessage> message;
  };
  std::vector<VoIPCall> voipCalls() const;
  // The signed-in user the app told last (none: nobody, or never told).
  std::optional<imlib::LMUserInfo> signedInUser() const;

  // --- LMIM ---
  int64_t getTotalUnreadCount() override;
  void setDeviceToken(const Bytes& token) override;
  using LMIM::disconnect;
  void disconnect() override;
  void endCalls() override;
  void setReceiveMessageDelegate(std::shared_ptr<LMIMReceiveMessageDelegate> delegate) override;
  void invokeVoIPCall(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& message) override;
  void setSignedIn(std::optional<imlib::LMUserInfo> user) override;

 protected:
  void setUp(const std::string& appKey, const std::optional<Bytes>& deviceToken) override;
  void setUserInfoFetcher(std::shared_ptr<LMIMUserInfoFetcherDelegagte> delegate, bool isCacheUserInfo) override;
  void setFriendsFetcher(std::shared_ptr<LMIMFriendsFetcherDelegate> delegate) override;
  void connect(const std::string& token, ConnectSuccess completion, ConnectError error) override;

 private:
  struct Pending {
    ConnectSuccess completion;
    ConnectError error;
  };
  void deliver(Pending pending);
  void note(const char* call);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::function<void(const std::string&)> observer_;
  std::string appKey_;
  std::optional<Bytes> setUpToken_;
  std::optional<Bytes> deviceToken_;
  std::vector<std::string> tokens_;
  std::shared_ptr<LMIMUserInfoFetcherDelegagte> userInfoFetcher_;
  std::shared_ptr<LMIMFriendsFetcherDelegate> friendsFetcher_;
  std::shared_ptr<LMIMReceiveMessageDelegate> receiveDelegate_;
  std::vector<VoIPCall> voipCalls_;
  std::optional<imlib::LMUserInfo> signedIn_;
  bool cacheFlag_ = false;
  bool succeed_ = true;
  std::string userId_ = "fake-user";
  int status_ = 0;
  int64_t unread_ = 0;
  bool hold_ = false;
  bool connected_ = false;
  std::vector<Pending> pending_;
};

}  // namespace imkit

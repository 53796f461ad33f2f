// QQLoginClient: the QQ open platform's OAuth login client, with scripted
// answers instead of the QQ app.
//
// authorize() records the permissions and, on the main loop, gives exactly
// one answer from the script: logged in (the token and open id become
// readable), not logged in (cancelled or not), or no network. With
// answerThroughLink set, the answer waits until the app hands the client
// the QQ app's link (handleOpenURL with the scheme "tencent" + app id).
// getUserInfo() answers on the main loop with the scripted profile.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct QQUserInfoResponse {
  int retCode = 0;  // 0: success
  std::string errorMsg;
  std::map<std::string, std::string> profile;
};

class QQLoginDelegate {
 public:
  virtual ~QQLoginDelegate() = default;
  virtual void qqDidLogin() {}
  virtual void qqDidNotLogin(bool cancelled) { (void)cancelled; }
  virtual void qqDidNotNetwork() {}
  virtual void qqGetUserInfoResponse(const QQUserInfoResponse& response) { (void)response; }
};

class QQLoginClient : public std::enable_shared_from_this<QQLoginClient> {
 public:
  struct Script {
    enum class Outcome { LoggedIn, Cancelled, Failed, NoNetwork };
    Outcome outcome = Outcome::LoggedIn;
    // What a successful authorisation leaves readable (none: nothing).
    std::optional<std::string> accessToken = "qq-access-token";
    std::optional<std::string> openId = "qq-open-id";
    QQUserInfoResponse userInfo;
    bool answerThroughLink = false;
  };
  static Script& script();
  static void resetScript();

  QQLoginClient(std::string appId, std::weak_ptr<QQLoginDelegate> delegate);
  static std::shared_ptr<QQLoginClient> make(std::string appId, std::weak_ptr<QQLoginDelegate> delegate);

  // Starts the authorisation; the external-browser flag is recorded.
  bool authorize(const std::vector<std::string>& permissions, bool inSafari);
  std::optional<std::string> accessToken() const { return token_; }
  std::optional<std::string> openId() const { return openId_; }
  bool getUserInfo();
  // Offered a link handed back to the app; true when it was this client's.
  static bool handleOpenURL(const std::string& url);

  const std::string& appId() const { return appId_; }
  const std::vector<std::string>& permissions() const { return permissions_; }
  bool askedInSafari() const { return inSafari_; }

 private:
  void answer();
  std::string appId_;
  std::weak_ptr<QQLoginDelegate> delegate_;
  std::optional<std::string> token_;
  std::optional<std::string> openId_;
  std::vector<std::string> permissions_;
  bool inSafari_ = false;
  bool awaitingLink_ = false;
};

}  // namespace platform

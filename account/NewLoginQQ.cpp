// The login page's QQ login: the QQ client's answers and the "login"
// request.
#include "account/AccountPage.h"
#include "account/NewLogin.h"
#include "platform/core/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {

// Analytics event name that every QQ login outcome is reported under through event().
constexpr const char* kEventName = "qqLoginPage";
constexpr const char* kNoTokenLine = "登录不成功 没有获取accesstoken";
constexpr const char* kCancelledLine = "用户取消登录";
constexpr const char* kFailedLine = "登录失败";
constexpr const char* kNoNetworkLine = "无网络连接，请设置网络";
constexpr const char* kLoggingIn = "登录中";
constexpr const char* kQQLoginFailed = "登录失败,请稍候再试";

// Sends one analytics event named kEventName with a single "type" value. For example, a cancelled
// login reports type "qqCancle".
void event(const std::string& type) { platform::Analytics::shared().event(kEventName, {{"type", type}}); }

// A key missing from the QQ profile gives an empty string. A profile without "gender" therefore
// sends an empty "gender" parameter instead of stopping the login.
std::string profileText(const platform::QQUserInfoResponse& response, const char* key) {
  auto it = response.profile.find(key);
  return it == response.profile.end() ? std::string() : it->second;
}

}  // namespace

// Runs after QQ authorization. The user info is requested only when tencentOAuth exists and has an
// access token, and its answer arrives at qqGetUserInfoResponse(). Otherwise the only result is a
// console line, with no banner.
void NewLogin::qqDidLogin() {
  if (!tencentOAuth || !tencentOAuth->accessToken()) {
    platform::consoleLog(kNoTokenLine);
    return;
  }
  tencentOAuth->getUserInfo();
}

void NewLogin::qqDidNotLogin(bool cancelled) {
  // The cancelled flag chooses both the event type and the console line, so the two always agree.
  event(cancelled ? "qqCancle" : "qqLoginError");
  platform::consoleLog(cancelled ? kCancelledLine : kFailedLine);
}

void NewLogin::qqDidNotNetwork() { platform::consoleLog(kNoNetworkLine); }

void NewLogin::qqGetUserInfoResponse(const platform::QQUserInfoResponse& response) {
  // A non-zero retCode is logged with the QQ error text and stops the login silently, without the
  // failure banner.
  if (response.retCode != 0) {
    platform::consoleLog(response.errorMsg);
    return;
  }
  // The token and open id are read again here, because tencentOAuth may be gone by now. In that
  // case they are nullopt and the check below fails the login.
  const auto token = tencentOAuth ? tencentOAuth->accessToken() : std::nullopt;
  const auto openId = tencentOAuth ? tencentOAuth->openId() : std::nullopt;
  // Without a profile, a token or an open id the service cannot make the
  // account: a failed login, and nothing is sent.
  if (response.profile.empty() || !token || token->empty() || !openId || openId->empty()) {
    shell::ZVUtils::showNotification(kQQLoginFailed, 2);
    return;
  }
  const std::string nickname = profileText(response, "nickname");
  platform::consoleLog(nickname);
  // QQ profile keys are renamed for the service: "nickname" becomes "nickName" and
  // "figureurl_qq_2" becomes "headImg".
  platform::HttpParams params{{"accessToken", *token},
                              {"openId", *openId},
                              {"nickName", nickname},
                              {"gender", profileText(response, "gender")},
                              {"headImg", profileText(response, "figureurl_qq_2")}};
  // The overlay goes up before the request. Each of the two callbacks hides it, so it never stays
  // on screen after an answer.
  auto hud = showOverlay(*this, kLoggingIn);
  // Only the success handler holds the page, so completeLogin() and backToPage() have a live page.
  // The error handler needs no page.
  auto keep = std::static_pointer_cast<NewLogin>(shared_from_this());
  platform::HttpClient::shared()->post(
      shell::loginUrl(), params,
      [keep, hud](const platform::JsonValue& reply) {
        hud->hide(true);
        shell::ResponseEnvelope envelope(reply);
        // A refused envelope and a record that completeLogin() rejects both get the same banner.
        // The login page stays open in both cases.
        if (!envelope.succeeded() || !keep->completeLogin(envelope.dataObject())) {
          shell::ZVUtils::showNotification(kQQLoginFailed, 2);
          return;
        }
        // Only a completed login leaves the login page.
        keep->backToPage();
      },
      [hud](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        hud->hide(true);
        shell::ZVUtils::showNotification(kQQLoginFailed, 2);
      },
      shell::credentialRequestOptions());
}

}  // namespace account

/*
 * Fakes a QQ OAuth login: a process-wide Script decides every answer, and a registry of weak
 * client pointers lets the static handleOpenURL find the client whose app id matches a link's
 * scheme. authorize() either posts answer() to the main loop at once or, with answerThroughLink,
 * parks the client until handleOpenURL sees its scheme. answer() reads the script when it runs,
 * not when authorize() was called.
 */
#include "platform/services/QQLoginClient.h"

#include <algorithm>

#include "platform/core/MainLoop.h"

namespace platform {

namespace {
// Registry read by handleOpenURL; it holds weak pointers, so it keeps no client alive.
std::vector<std::weak_ptr<QQLoginClient>>& clients() {
  static std::vector<std::weak_ptr<QQLoginClient>> c;
  return c;
}
}  // namespace

QQLoginClient::Script& QQLoginClient::script() {
  static Script s;
  return s;
}

void QQLoginClient::resetScript() { script() = Script(); }

QQLoginClient::QQLoginClient(std::string appId, std::weak_ptr<QQLoginDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)) {}

std::shared_ptr<QQLoginClient> QQLoginClient::make(std::string appId, std::weak_ptr<QQLoginDelegate> delegate) {
  auto c = std::make_shared<QQLoginClient>(std::move(appId), std::move(delegate));
  auto& list = clients();
  // Expired entries are pruned only here, on each make(), so the list does not keep growing with
  // dead clients.
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
  list.push_back(c);
  return c;
}

bool QQLoginClient::authorize(const std::vector<std::string>& permissions, bool inSafari) {
  permissions_ = permissions;
  inSafari_ = inSafari;
  if (script().answerThroughLink) {
    awaitingLink_ = true;
    return true;
  }
  // The posted task holds a weak pointer, so a client dropped before the loop runs gets no answer.
  std::weak_ptr<QQLoginClient> weak = weak_from_this();
  MainLoop::shared()->post([weak] {
    if (auto c = weak.lock()) c->answer();
  });
  return true;
}

void QQLoginClient::answer() {
  // Keeps the client alive while delegate callbacks run, even if a delegate drops its last
  // reference.
  auto keep = shared_from_this();
  const auto& s = script();
  auto d = delegate_.lock();
  switch (s.outcome) {
    case Script::Outcome::LoggedIn:
      // token_ is set only on LoggedIn; a script whose accessToken is empty leaves it unset, and
      // getUserInfo() then returns false.
      token_ = s.accessToken;
      openId_ = s.openId;
      if (d) d->qqDidLogin();
      break;
    case Script::Outcome::Cancelled:
      if (d) d->qqDidNotLogin(true);
      break;
    case Script::Outcome::Failed:
      if (d) d->qqDidNotLogin(false);
      break;
    case Script::Outcome::NoNetwork:
      if (d) d->qqDidNotNetwork();
      break;
  }
}

bool QQLoginClient::getUserInfo() {
  if (!token_) return false;
  std::weak_ptr<QQLoginClient> weak = weak_from_this();
  // The profile is copied now, so a script change after this call does not alter the response.
  auto response = script().userInfo;
  MainLoop::shared()->post([weak, response] {
    auto c = weak.lock();
    if (!c) return;
    if (auto d = c->delegate_.lock()) d->qqGetUserInfoResponse(response);
  });
  return true;
}

bool QQLoginClient::handleOpenURL(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (auto& w : clients()) {
    auto c = w.lock();
    if (!c || scheme != "tencent" + c->appId_) continue;
    // A matching client that is not waiting still takes the link and returns true, but no answer
    // is posted.
    if (c->awaitingLink_) {
      c->awaitingLink_ = false;
      std::weak_ptr<QQLoginClient> weak = c;
      MainLoop::shared()->post([weak] {
        if (auto cl = weak.lock()) cl->answer();
      });
    }
    return true;
  }
  return false;
}

}  // namespace platform

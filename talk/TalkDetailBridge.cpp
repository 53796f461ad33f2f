// The thread page's bridge: links of the scheme "ios" that the web page
// sends to the app (open a user's page, the quick reply, the forum) and
// that every time become the parameters of the next quick reply.
#include <cctype>
#include <cstdint>

#include "main/communityViewController.h"
#include "platform/core/Console.h"
#include "platform/core/Url.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/MBProgress.h"
#include "shell/ZVUtils.h"
#include "shell/pages/AccountPages.h"
#include "talk/TalkDetail.h"

namespace talk {

namespace {

constexpr const char* kAppScheme = "ios";
constexpr const char* kEventName = "talkDetail";
constexpr size_t kCommunityTab = 3;

// An optional sign and decimal digits, within 64 bits; anything else none.
std::optional<int64_t> readInteger(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  const bool negative = text[0] == '-';
  uint64_t value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[k] - '0');
    if (value > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

struct AppLink {
  std::string scheme;  // as written (case kept); empty when there is none
  std::string host;
  std::string query;
};

// Splits "scheme://host/path?query#fragment" as written: no decoding, no
// case folding (the scheme "IOS" is not the app's).
AppLink splitLink(const std::string& url) {
  AppLink link;
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return link;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return link;
  }
  link.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  if (size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (size_t q = rest.find('?'); q != std::string::npos) {
    link.query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    link.host = rest.substr(0, rest.find('/'));
  }
  return link;
}

// The name the page shows on a link to user `id`'s page (an author's
// nickname), to head that page before it loads; empty when no such link
// has a text of its own.
std::string shownUserName(const platform::WebPage& page, int64_t id) {
  for (const auto& run : page.runs()) {
    if (run.kind != platform::WebRun::Kind::Link || run.text == run.href) continue;
    const AppLink link = splitLink(run.href);
    if (link.scheme != kAppScheme || link.host != "viewuser") continue;
    const auto query = shell::MBProgress::parseQueryString(link.query);
    const auto it = query.find("id");
    if (it != query.end() && readInteger(it->second) == id) return run.text;
  }
  return {};
}

}  // namespace

bool TalkDetail::showsCommunityPage() const {
  const std::string shown = platform::urlOrigin(webView ? webView->shownUrl() : "");
  if (shown.empty()) return false;
  return shown == platform::urlOrigin(shell::apiBaseUrl()) || shown == platform::urlOrigin(shell::webSiteUrl());
}

bool TalkDetail::webViewShouldStartLoad(platform::WebView&, const std::string& url, platform::WebNavigationType) {
  const AppLink link = splitLink(url);
  if (link.scheme != kAppScheme) return true;
  // A page of another site must not open pages or plant the parameters the
  // next reply posts.
  if (!showsCommunityPage()) {
    platform::consoleLog("ios link ignored: not a community page");
    return false;
  }
  handleIosLink(link.host, shell::MBProgress::parseQueryString(link.query));
  return false;
}

void TalkDetail::handleIosLink(const std::string& host, const Parameters& query) {
  auto& analytics = platform::Analytics::shared();
  if (host == "viewuser") {
    auto it = query.find("id");
    if (auto id = it == query.end() ? std::nullopt : readInteger(it->second)) {
      shell::ZVUtils::pushOtherUserPage(navigationController(), *id, true,
                                        webView ? shownUserName(webView->page(), *id) : "");
      analytics.event(kEventName, {{"type", "clickHeadImg"}});
    }
  }
  params = query;
  if (host == "reply") {
    analytics.event(kEventName, {{"type", "replyJs"}});
    platform::consoleLog("Reply...........");
    if (shell::appUserId != 0) {
      textView->becomeFirstResponder();
    } else {
      shell::NewLogin::showUserLoginView(navigationController(),
                                         std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
    }
  }
  if (host == "toForumList") {
    auto it = query.find("forumName");
    if (it == query.end()) return;
    analytics.event(kEventName, {{"type", "toForumList"}});
    lists::jumpToForum() = it->second;
    auto nav = navigationController();
    auto tabs = nav ? nav->tabBarController() : nullptr;
    if (!tabs) return;
    if (tabs->selectedIndex() == kCommunityTab) nav->popViewController(true);
    else tabs->setSelectedIndex(kCommunityTab);
  }
}

}  // namespace talk

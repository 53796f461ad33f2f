/*
 * Posts the thread notifications and opens the thread pages. Each announcer posts only when the
 * sender is still the logged-in user and the thread id parses as a decimal number. pageUrl builds
 * a thread's server address from the talkOne endpoint, and the openers instantiate their scene and
 * push it animated.
 */
#include "shell/pages/ThreadPages.h"

#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Url.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"

namespace shell {

void announceTalkCollected(int64_t userId, const std::string& talkId, bool collected) {
  // A user id of 0 never posts, even if appUserId is also 0.
  if (userId == 0 || appUserId != userId) return;
  auto id = platform::parseDecimalInteger(talkId);
  if (!id) return;
  // The notification carries the parsed number, not the id text.
  platform::NotificationCenter::defaultCenter().post(kTalkCollectedNotification,
                                                     {{"talkId", *id}, {"collected", collected}});
}

void announceTalkTipped(int64_t userId, const std::string& talkId) {
  if (userId == 0 || appUserId != userId) return;
  auto id = platform::parseDecimalInteger(talkId);
  if (!id) return;
  platform::NotificationCenter::defaultCenter().post(kTalkTippedNotification, {{"talkId", *id}});
}

std::string TalkDetail::pageUrl(const std::string& id, const std::string& admin) {
  // The id comes from a list reply: escaped, it cannot add parameters.
  return talkOneUrl() + "&id=" + platform::formUrlEncode(id) + "&admin=" + admin;
}

void TalkDetail::showTalkDetailPage(const std::shared_ptr<platform::NavigationController>& navigation,
                                    const std::string& id, const std::string& title) {
  auto page = platform::Storyboard::instantiateAs<TalkDetail>("TalkDetail", "talkDetail");
  if (!page) return;
  // An empty title leaves whatever title the scene gives the page.
  if (!title.empty()) page->setTitle(title);
  page->talkId = id;
  // Uses the default admin value "all".
  page->url = pageUrl(id);
  if (navigation) navigation->pushViewController(page, true);
}

void SendTalk::showSendTalkPage(const std::shared_ptr<platform::NavigationController>& navigation) {
  auto page = platform::Storyboard::instantiateAs<SendTalk>("SendTalk", "sendTalk");
  // Without a navigation controller the page is made and then dropped.
  if (page && navigation) navigation->pushViewController(page, true);
}

}  // namespace shell

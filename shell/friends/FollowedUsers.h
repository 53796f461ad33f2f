// FollowedUsers: every user one user follows, as the community service
// pages them ("attentionUser", GET "act", "id", "page"; the service's page
// size, 20 in the local service). The chat kit's friend directory and the
// backpack's 砖友 both load through it, so a follow past the first page
// reaches both.
//
// A load asks for page 1, then for each next page while the last reply's
// paging ("pageCount", "allCount" beside "data" in "dataObject") says users
// are left (the distinct users taken are fewer than "allCount": a row a
// service repeats counts once) and the last page brought a user the load
// does not hold yet (a row whose "id" and "name" no earlier row had); a
// reply without paging fields is the whole list. A page that brings nobody
// new is not taken (a service that repeats a page, or one that shrank
// meanwhile), and no load asks more than kMaxPages pages, whatever the
// paging says: a service whose paging always claims more can neither keep a
// load asking nor make it hold rows without end.
// Its end is one call: `done` with the last reply taken and the rows of
// every page taken in page order, or with no rows when a reply was not "ok"
// or held no "data" array (that reply); or `failed` with the first request
// failure. Pages are asked one after another, never in parallel.
//
// kFollowedUsersChangedNotification tells that the community service
// accepted a follow or an unfollow of the logged-in user; whatever shows
// followed users (the chat kit's friend directory, FriendList.h; the
// backpack's 砖友) loads them again on it, and every page of that user sets
// its follow button.
//
// Thread safety: main thread only; the replies arrive there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/net/HttpClient.h"

namespace shell {

// Posted on the main thread once an "ok" reply to "attention" or
// "cancleAttention" has been taken. User info: "userId" (int64_t), the
// account followed or unfollowed; "following" (bool), whether the
// logged-in user follows it now.
inline constexpr const char* kFollowedUsersChangedNotification = "FollowedUsersChangedNotification";

class FollowedUsers {
 public:
  // The most pages one load asks for (2000 users at the local service's 20).
  static constexpr int64_t kMaxPages = 100;

  using Rows = std::optional<std::vector<platform::JsonValue>>;
  using Done = std::function<void(const platform::JsonValue& reply, Rows rows)>;
  using Failed = std::function<void(const platform::HttpError& error)>;

  FollowedUsers() = delete;

  // Loads the users `userId` follows (0 is sent as it is) through the
  // app's shared HTTP client.
  static void load(int64_t userId, Done done, Failed failed);
};

}  // namespace shell

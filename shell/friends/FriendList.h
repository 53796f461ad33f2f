// The friend list that the chat kit reads as its user directory: the users
// whom the logged-in user follows (every page of "attentionUser",
// FollowedUsers.h), as LMUserInfo entries in reply order (imUserInfoList)
// and as a map from messaging user id to account id text (imFriendMap; a
// repeated messaging id keeps its last row's account id).
//
// ZVUtils::loadFriendList fills both together once every page came "ok"
// with its rows; a refused page or a failed request changes nothing. The
// load is sent for the user logged in at that moment, and one that ends
// after that user logged out or another logged in is dropped, so a
// directory never belongs to someone else. While the token of
// reloadOnFollowChanges lives (the app delegate keeps one from start-up),
// every follow or unfollow the community service accepted
// (kFollowedUsersChangedNotification) loads the directory again, so the
// member picker and the portraits in chats know the change at once.
//
// Thread safety: the directory is an immutable snapshot replaced as a whole
// under a lock; every reader may run on any thread (the chat kit asks from
// its own threads) and gets copies. Loading runs on the main thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "imlib/model/LMUserInfo.h"
#include "platform/core/NotificationCenter.h"

namespace shell {

// Posted on the main thread by a load of the directory that changed how it
// answers some users (ZVUtils::loadFriendList): object the ids whose first
// entry is new, gone, or has another name or portrait
// (std::vector<std::string>). What shows them asks for them again.
inline constexpr const char* kFriendDirectoryChangedNotification = "FriendDirectoryChangedNotification";

class FriendList {
 public:
  // The list and the map of one load, taken together.
  struct Directory {
    std::vector<imlib::LMUserInfo> list;
    std::map<std::string, std::string> map;
  };
  // A copy of the whole current directory.
  static Directory directory();
  // Copies of the current directory's parts.
  static std::vector<imlib::LMUserInfo> imUserInfoList();
  static std::map<std::string, std::string> imFriendMap();
  // The first entry whose userId equals `userId` exactly.
  static std::optional<imlib::LMUserInfo> userInfo(const std::string& userId);
  // The account id text behind a messaging user id.
  static std::optional<std::string> accountId(const std::string& userId);

  // Replaces both structures at once; the ids userInfo answers otherwise
  // now (new, gone, another name or portrait), in id order.
  static std::vector<std::string> replace(std::vector<imlib::LMUserInfo> list,
                                          std::map<std::string, std::string> map);
  // Empties both (start-up state; tests).
  static void reset();

  // Reloads the directory (ZVUtils::loadFriendList) on each
  // kFollowedUsersChangedNotification while the token lives. Main thread.
  [[nodiscard]] static platform::ObserverToken reloadOnFollowChanges();
};

}  // namespace shell

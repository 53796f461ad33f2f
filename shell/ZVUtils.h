// ZVUtils: the app-wide helpers that pages call as class operations.
//
// This header gathers them in one class; each group is implemented in the
// source named after it (saving the logged-in user: SaveUserInfo.cpp).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/image/Color.h"

namespace platform {
class Image;
class NavigationController;
class TableView;
}  // namespace platform

namespace shell {

class ZVUtils {
 public:
  ZVUtils() = delete;

  // Turns the user record of a login reply into the session and the saved
  // login. Reads "id" and "level" as integers, "nike", "headImg", "addr",
  // "name" and "token" as text, "process" as a number (0..1); then saves
  // "UserLoginId", "UserLevel", "UserNickName", "UserAvatar", "UserAddress",
  // "UserLumora_ID", "UserLumora_Token", "UserProcess" (unscaled) in the
  // standard user defaults and sets the session (appUserProcess = process x
  // 100). A record without a usable id (missing, not a number, 0 or below)
  // changes nothing and gives false. The token is never written to the
  // console.
  [[nodiscard]] static bool saveUserInfo(const platform::JsonValue& user);
  // The city the service accepted for the logged-in user: the session's
  // city and "UserAddress" in the standard user defaults, then
  // kSessionUserChangedNotification with it. Logged out: nothing.
  static void saveUserAddress(const std::string& city);
  // The nickname / avatar address the service saved for user `userId`: when
  // he is still the logged-in user, the session's and the saved login's
  // ("UserNickName", "UserAvatar"), then kSessionUserChangedNotification
  // with it. For anyone else (the user logged out meanwhile) nothing.
  static void saveUserNickname(int64_t userId, const std::string& nickname);
  static void saveUserAvatar(int64_t userId, const std::string& avatarUrl);
  // The community's current record of the logged-in user (a reply's "user":
  // "id", "nike", "headImg", "addr"), taken as an edit on this device is:
  // when its id is the session's, each of its nickname, avatar address and
  // city that differs from the session's becomes the session's and the saved
  // login's ("UserNickName", "UserAvatar", "UserAddress"), then one
  // kSessionUserChangedNotification carries those that changed. A key the
  // record lacks changes nothing. Another user's record (or none, or one
  // while logged out) and one that changes nothing post nothing. Nothing is
  // sent to the service. Gives whether anything changed.
  // REQUIRES: the record's reply is not stale (the caller compares
  // sessionUser() now with its value when the request went out).
  static bool saveUserRecord(const platform::JsonValue& user);

  // Loads the friend list for the chat kit (shell/friends/FriendList.h):
  // every page of the users the logged-in user follows. Does nothing while
  // logged out. Implemented in lm_shell_friends.
  static void loadFriendList();

  // --- screen helpers (lm_shell_helpers, sources in shell/helpers/) ---

  // The drop-down banner with a title by kind: 0 "消息", 1 "砖趣提示",
  // 2 "出错啦~!", any other "操作成功"; `message` is the subtitle and the
  // kind is passed on as given (ShowNotification.cpp).
  static void showNotification(const std::string& message, int kind);
  // The integer part of `value` as text; "1" when it is 0 (TimeAgoText.cpp).
  static std::string integerPartText(double value);
  // The age of a "yyyy-MM-dd HH:mm:ss.SSS" time (device time zone) against
  // the clock's now: "刚刚" under a minute or in the future, else the count
  // with "分钟前", "小时前", "天前", "月前" (30 days) or "年前" (12 months);
  // "时间格式出错" when the text does not parse (TimeAgoText.cpp).
  static std::string timeAgoText(const std::string& time);
  // Gives an empty list a background: `image` at its own size, centred
  // across and, below a visible table header, in the rest of the height.
  // The picture alone tells the user: `text` is not shown (callers pass one
  // text for lists of every kind). Sets separators to none
  // (EmptyTableBackground.cpp).
  static void showEmptyTableBackground(const std::shared_ptr<platform::TableView>& tableView,
                                       const std::shared_ptr<platform::Image>& image, const std::string& text);
  // A list whose load failed: the load-error picture as above, with `text`
  // (what failed) centred under it, so the user is told in words, not by the
  // picture alone (EmptyTableBackground.cpp).
  static void showLoadFailedBackground(const std::shared_ptr<platform::TableView>& tableView,
                                       const std::string& text);
  // App-wide bar look: white tint, "nav_back" as the back arrow (never
  // tinted), back titles moved out of sight (NavigationBarAppearance.cpp).
  static void setupNavigationBarAppearance();
  // One report of the network state: a console line, and a banner unless
  // on Wi-Fi (ReachabilityBanner.cpp).
  static void startReachabilityMonitor();
  // Push another user's page / the backpack (hiding the bottom bar) on
  // `nav`, else on pushNavigationController; nothing when neither exists or
  // the page's area is not there (PageOpeners.cpp). `nickname`, the user's
  // as the opener shows it, titles the page until its own load names it.
  static void pushOtherUserPage(const std::shared_ptr<platform::NavigationController>& nav,
                                int64_t userId, bool showPop, const std::string& nickname = {});
  static void pushBackpackPage(const std::shared_ptr<platform::NavigationController>& nav, int64_t userId);
  // Presents the search page (storyboard "search", "SearchViewController")
  // in a navigation controller of its own from leftMenuController;
  // nothing when either is missing. `nav` is not used (PageOpeners.cpp).
  static void presentSearchPage(const std::shared_ptr<platform::NavigationController>& nav);
};

// An image of 1 x 1 point filled with `color` (button backgrounds).
std::shared_ptr<platform::Image> applicationCreateImageWithColor(const platform::Color& color);

}  // namespace shell

// friendsViewController: the backpack's second list: every user the
// logged-in user follows, as tiles (CollectionCell) in reply order, every
// page of "attentionUser" (GET "act", "id" = appUserId, "page"; loaded
// page after page by shell::FollowedUsers, so the grid has no load-more).
// Made from the scene "friends" / "friendsViewController"; the backpack
// hands it the navigation controller to push on (setNavi).
//
// The first load shows the overlay "正在加载" when the view loads; pulling
// loads again. A load whose every page came "ok" with a "data" array
// replaces the tiles, then, after its handling (overlay hidden), has the
// chat kit's friend directory reloaded (ZVUtils::loadFriendList). A refused
// page changes nothing; a failure writes "Error: <description>" and shows
// the banner "数据加载失败" (type 2), keeping the tiles. Loads are taken as
// they end: the last one decides the tiles.
//
// A follow or an unfollow accepted anywhere (the notice
// shell::kFollowedUsersChangedNotification; the user's page opened from a
// tile) loads the tiles again at once, without the overlay, so the grid shows the
// change when that page goes back; the friend directory reloads on the
// notice by itself, so this load does not reload it again.
//
// A tap on a tile pushes that user's page, with its bar for following and
// chat, on the handed navigation controller (else on the current tab's).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/CollectionViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "shell/friends/FollowedUsers.h"

namespace backpacker {

class friendsViewController : public platform::CollectionViewController {
 public:
  static constexpr const char* kStoryboard = "friends";
  static constexpr const char* kScene = "friendsViewController";
  static constexpr const char* kBackground = "#EDF1F2";

  friendsViewController();
  std::string className() const override { return "friendsViewController"; }

  // The navigation controller taps push on (held weakly: it owns the
  // backpack, which owns this page).
  std::weak_ptr<platform::NavigationController> nav;
  bool isFirstLoad = true;
  std::optional<int64_t> selectUserId;
  std::shared_ptr<platform::ProgressHud> hud;
  platform::JsonValue json;
  std::vector<platform::JsonValue> datasource;

  void setNavi(const std::shared_ptr<platform::NavigationController>& navigation) { nav = navigation; }
  void loadNewData();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Grid.
  int numberOfItems(platform::CollectionView&, int) override { return static_cast<int>(datasource.size()); }
  std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& grid,
                                                            platform::IndexPath path) override;
  // A user by id.
  std::string identityForItem(platform::CollectionView&, platform::IndexPath path) override;
  void didSelectItem(platform::CollectionView& grid, platform::IndexPath path) override;

 private:
  // Loads every page; an "ok" list then reloads the friend directory when
  // `thenFriendDirectory`.
  void load(bool thenFriendDirectory);
  void setJson(const platform::JsonValue& reply, shell::FollowedUsers::Rows rows, bool thenFriendDirectory);
  void endLoading();

  platform::ObserverToken followsChanged_;
};

}  // namespace backpacker

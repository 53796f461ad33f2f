/*
 * Runs the followed users' grid. viewDidLoad registers the tile prototype, the pull header and a
 * listener for follow changes, then starts the first load under an overlay. Every load goes
 * through load(), whose callbacks end the header and overlay; a reply goes to setJson, which
 * replaces the tiles and may queue the friend directory reload. A tap reads the tapped tile's
 * stored id and name.
 */
#include "backpacker/friendsViewController.h"

#include "backpacker/CollectionCell.h"
#include "main/ListTable.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/friends/FollowedUsers.h"

namespace backpacker {

namespace {

constexpr const char* kPageName = "friendsView";
constexpr const char* kLoadFailed = "数据加载失败";

// Three tiles a line on a phone.
platform::FlowLayout gridLayout() {
  // With 90-point tiles, 10-point gaps and 10-point insets, a 320-wide grid fits three tiles a
  // line: 10+90+10+90+10+90+10 = 310, while a fourth would need 410.
  platform::FlowLayout layout;
  layout.itemSize = {CollectionCell::kWidth, CollectionCell::kHeight};
  layout.minimumInteritemSpacing = 10;
  layout.minimumLineSpacing = 10;
  layout.sectionInset = {10, 10, 10, 10};
  return layout;
}

}  // namespace

friendsViewController::friendsViewController() : platform::CollectionViewController(gridLayout()) {}

void friendsViewController::viewDidLoad() {
  platform::CollectionViewController::viewDidLoad();
  hidesBottomBarWhenPushed = true;
  auto grid = collectionView();
  grid->setBackgroundColor(platform::Color::hex(kBackground));
  CollectionCell::registerPrototype(*grid);
  // The handlers capture the page weakly because the grid and the notice token belong to this
  // page; a strong capture would keep the page alive through them.
  std::weak_ptr<friendsViewController> weak = std::static_pointer_cast<friendsViewController>(shared_from_this());
  grid->setRefreshHeader(platform::RefreshHeader::make([weak] {
    if (auto page = weak.lock()) page->loadNewData();
  }));
  // The directory follows the same notice by itself.
  followsChanged_ = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kFollowedUsersChangedNotification, [weak](const platform::Notification&) {
        if (auto page = weak.lock()) page->load(false);
      });
  if (isFirstLoad) {
    hud = platform::ProgressHud::show(view(), true);
    hud->labelText = shell::loadingText;
    loadNewData();
  }
}

void friendsViewController::viewWillAppear(bool animated) {
  platform::CollectionViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
}

void friendsViewController::viewWillDisappear(bool animated) {
  platform::CollectionViewController::viewWillDisappear(animated);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void friendsViewController::loadNewData() { load(true); }

void friendsViewController::load(bool thenFriendDirectory) {
  // The page is held strongly until the request ends, so a load still running when the page goes
  // away still ends its header and overlay.
  auto self = std::static_pointer_cast<friendsViewController>(shared_from_this());
  shell::FollowedUsers::load(
      shell::appUserId,
      [self, thenFriendDirectory](const platform::JsonValue& reply, shell::FollowedUsers::Rows rows) {
        self->isFirstLoad = false;
        self->setJson(reply, std::move(rows), thenFriendDirectory);
        self->endLoading();
      },
      [self](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        // The spinner and overlay end before the banner shows, and datasource and the tiles stay
        // as they were.
        self->endLoading();
        shell::ZVUtils::showNotification(kLoadFailed, 2);
      });
}

void friendsViewController::endLoading() {
  // This covers both ways a load begins; hud is not cleared after hiding, so each later load calls
  // hide on it again.
  if (auto header = collectionView()->refreshHeader()) header->endRefreshing();
  if (hud) hud->hide(true);
}

void friendsViewController::setJson(const platform::JsonValue& reply, shell::FollowedUsers::Rows rows,
                                    bool thenFriendDirectory) {
  // The reply is stored even when its rows are refused, so json can describe a load whose tiles
  // were never shown.
  json = reply;
  // Empty rows, meaning a refused page, leave the tiles unchanged and skip the directory reload.
  if (!rows) return;
  datasource = std::move(*rows);
  collectionView()->reloadData();
  // After this reply's handling: the chat screens know the same users.
  if (thenFriendDirectory) platform::MainLoop::shared()->post([] { shell::ZVUtils::loadFriendList(); });
}

std::shared_ptr<platform::CollectionViewCell> friendsViewController::cellForItem(platform::CollectionView& grid,
                                                                                 platform::IndexPath path) {
  auto tile = std::dynamic_pointer_cast<CollectionCell>(grid.dequeueReusableCell(CollectionCell::kReuseIdentifier));
  if (!tile) tile = CollectionCell::makePrototype();
  tile->setBackgroundColor(platform::Color::hex(kBackground));
  // An index outside datasource leaves the tile unfilled, so a reused tile keeps showing its
  // previous user.
  if (path.row >= 0 && static_cast<size_t>(path.row) < datasource.size())
    tile->update(datasource[static_cast<size_t>(path.row)]);
  return tile;
}

std::string friendsViewController::identityForItem(platform::CollectionView&, platform::IndexPath path) {
  const bool inRange = path.row >= 0 && static_cast<size_t>(path.row) < datasource.size();
  return lists::rowIdentity("user", inRange ? &datasource[static_cast<size_t>(path.row)] : nullptr);
}

void friendsViewController::didSelectItem(platform::CollectionView& grid, platform::IndexPath path) {
  // The id and name come from the on-screen tile, as update last wrote them, not from datasource;
  // a tap whose cell is not a CollectionCell does nothing.
  auto tile = std::dynamic_pointer_cast<CollectionCell>(grid.cellForItem(path));
  if (!tile) return;
  selectUserId = tile->userId;
  auto name = tile->nickname.lock();
  // A tile without an id opens user 0, and an expired nav is passed as null.
  shell::ZVUtils::pushOtherUserPage(nav.lock(), selectUserId.value_or(0), true,
                                    name ? name->text() : "");
}

}  // namespace backpacker

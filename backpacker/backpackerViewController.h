// backpackerViewController: the backpack ("背包"), made by initWithUId (the
// maker behind ZVUtils::pushBackpackPage, which the side menu and the home
// header call for the logged-in user) and pushed with the bottom bar
// hidden.
//
// Under the bars a switch "帖子" / "砖友" (y 64, 35 high) chooses between two
// lists laid in the same frame below it (y 99 to the bottom): the collected
// threads (favoriteViewController, shown first) and the followed users
// (friendsViewController, from its scene, given this page's navigation
// controller). Only their views join this page; both load when this page's
// view loads, the followed users first, and both show the logged-in user's
// lists whatever id the page was given. A switch reports "MyBag" ("Type"
// "friends" / "favorite") and only changes which list is visible.
//
// While the page shows, the navigation bar is theme green and the tab bar
// hidden; the tab bar shows again once the page has gone.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "backpacker/favoriteViewController.h"
#include "backpacker/friendsViewController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/ViewController.h"

namespace backpacker {

class backpackerViewController : public platform::ViewController {
 public:
  explicit backpackerViewController(int64_t uId) : UserId(uId) {}
  static std::shared_ptr<backpackerViewController> initWithUId(int64_t uId) {
    return std::make_shared<backpackerViewController>(uId);
  }
  std::string className() const override { return "backpackerViewController"; }

  std::shared_ptr<platform::SegmentedControl> segmentedControl;
  std::shared_ptr<favoriteViewController> favorite;
  std::shared_ptr<friendsViewController> friends;
  // The user whose backpack was asked for; the lists do not use it.
  std::optional<int64_t> UserId;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void initSegmentedControl();
  void initSubView();
  void segmentSelected(platform::SegmentedControl& sender);
};

}  // namespace backpacker

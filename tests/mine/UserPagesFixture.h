// A fixture for the user pages: the thread lists' fixture (virtual clock,
// 320x480 phone, community peer with the sample community, list scenes and
// placeholders) plus the user-page scenes and makers, their pictures, the
// offline chat kit, and the app's frame: a tab bar whose one tab is a
// navigation controller (pushNavigationController), on which the pages are
// pushed as the app pushes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imkit/facade/LMIM.h"
#include "mine/MineScenes.h"
#include "mine/mineTableViewController.h"
#include "otherzone/OtherScenes.h"
#include "otherzone/otherViewController.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/pages/UserPages.h"
#include "tests/main/ListsFixture.h"

namespace userpagestest {

using platform::Driver;
using testpeers::PeerReply;

class UserPagesTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    lmtest::writeResourcePictures(dir.path() / "resources",
                                  {"Avatar", "SmallAvatar", "load_empty", "load_error", "replys", "jian", "jing",
                                   "mine_reply", "mine_create", "level_bg", "mine_bg", "share", "setting",
                                   "share_default", "backpacker_add", "backpacker_chat"});
    platform::Keyboard::reset();
    imkit::LMIM::setFactory({});
    mine::registerMineScenes();
    otherzone::registerOtherScenes();
  }
  void TearDown() override {
    shell::mineTableViewController::setMaker({});
    shell::PageOpeners::setOtherUserPageMaker({});
    platform::Keyboard::reset();
    ListsTest::TearDown();
  }

  // The app's frame: a tab bar with one navigation controller.
  std::shared_ptr<platform::NavigationController> showFrame() {
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    tabs = platform::TabBarController::make();
    tabs->setViewControllers({nav});
    window = platform::Window::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    shell::pushNavigationController = nav;
    Driver::settle();
    return nav;
  }

  // The user centre as the home header opens it, for user `userId`; its
  // first reply handled unless `wait` is false.
  std::shared_ptr<mine::mineTableViewController> openCentre(int64_t userId = 10001, bool wait = true) {
    shell::appUserId = userId;
    if (!nav) showFrame();
    auto page = std::dynamic_pointer_cast<mine::mineTableViewController>(shell::mineTableViewController::make());
    EXPECT_TRUE(page);
    page->hidesBottomBarWhenPushed = true;
    nav->pushViewController(page, true);
    settlePush(wait);
    return page;
  }

  // Another user's page as ZVUtils opens it.
  std::shared_ptr<otherzone::otherViewController> openOther(int64_t userId, bool showPop = true, bool wait = true) {
    if (!nav) showFrame();
    shell::ZVUtils::pushOtherUserPage(nav, userId, showPop);
    settlePush(wait);
    auto page = std::dynamic_pointer_cast<otherzone::otherViewController>(nav->topViewController());
    EXPECT_TRUE(page);
    return page;
  }

  void settlePush(bool wait) {
    if (wait) drain();
    advance(platform::kTransitionDuration);
    Driver::settle();
  }

  // What the bar shows as its title: the texts of its visible labels (a
  // title view's, else the title's); "" when it shows none. The bar's
  // shownTitle() is no such check: it falls back to the page's title, which
  // names the page for the screen reader without showing.
  static std::string barShows(const std::shared_ptr<platform::NavigationBar>& bar) {
    bar->layoutSubviews();
    std::string out;
    for (const auto& v : bar->subviews())
      if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && !label->isHidden())
        out += label->text();
    return out;
  }

  // Row ids as text, in order.
  static std::vector<std::string> ids(const std::vector<platform::JsonValue>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.text("id"));
    return out;
  }
  // The params of a request as (name, value) pairs, in order.
  static std::vector<std::pair<std::string, std::string>> params(const testpeers::PeerRequest& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [k, v] : r.method == "GET" ? r.query : r.form) out.emplace_back(k, v);
    return out;
  }
  // The picture of a table's empty-list background; "" without one.
  static std::string backgroundImage(const std::shared_ptr<platform::TableView>& table) {
    auto background = table->backgroundView();
    if (!background) return "";
    auto pictures = platform::Driver::findAllOf<platform::ImageView>(background);
    return pictures.empty() || !pictures.front()->image() ? "" : pictures.front()->image()->label();
  }
  size_t hudCount() { return platform::ProgressHud::visibleHuds().size(); }
  std::string lastBanner() {
    auto& h = platform::Banner::history();
    return h.empty() ? "" : h.back().subtitle;
  }

  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::TabBarController> tabs;
};

// Runs `tap` and returns, for each "Share" analytics event it kept, how many
// banners had been shown by then; `banners` gets the count before the tap.
template <class Tap>
std::vector<size_t> bannersAtShareEvents(Tap tap, size_t& banners) {
  std::vector<size_t> seen;
  banners = platform::Banner::history().size();
  platform::Analytics::shared().setEventObserver([&seen](const std::string& name) {
    if (name == "Share") seen.push_back(platform::Banner::history().size());
  });
  tap();
  platform::Analytics::shared().setEventObserver({});
  return seen;
}

// Runs `tap` and returns each analytics event it kept, in order, as
// "<name> <Type>" followed by the number of share panels asked for by then.
template <class Tap>
std::vector<std::string> eventsAtTap(Tap tap) {
  std::vector<std::string> seen;
  platform::Analytics::shared().setEventObserver([&seen](const std::string& name) {
    const auto attributes = platform::Analytics::shared().events(name).back();
    const auto type = attributes.find("Type");
    seen.push_back(name + " " + (type == attributes.end() ? "" : type->second) + ", panels " +
                   std::to_string(platform::ShareKit::shared().panelRequests().size()));
  });
  tap();
  platform::Analytics::shared().setEventObserver({});
  return seen;
}

}  // namespace userpagestest

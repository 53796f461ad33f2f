// A fixture for the backpack and the search page: the user pages' fixture
// (community peer with the sample community, the app's frame of a tab bar
// with one navigation controller) plus the backpack's scene and maker, an
// empty friend directory, and the side menu that presents the search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backpacker/BackpackScenes.h"
#include "backpacker/CollectionCell.h"
#include "backpacker/backpackerViewController.h"
#include "mine/SearchViewController.h"
#include "shell/friends/FriendList.h"
#include "tests/mine/UserPagesFixture.h"

namespace backpacktest {

using platform::Driver;
using testpeers::PeerReply;

class BackpackTest : public userpagestest::UserPagesTest {
 protected:
  void SetUp() override {
    UserPagesTest::SetUp();
    shell::FriendList::reset();
    backpacker::registerBackpackScenes();
  }
  void TearDown() override {
    shell::PageOpeners::setBackpackPageMaker({});
    shell::FriendList::reset();
    UserPagesTest::TearDown();
  }

  // The backpack as the side menu opens it (for `givenId`), for the
  // logged-in user 10001 unless one is logged in; both lists' replies and
  // the friend directory's reload handled unless `wait` is false.
  std::shared_ptr<backpacker::backpackerViewController> openBackpack(int64_t givenId = 10001, bool wait = true) {
    if (shell::appUserId == 0) shell::appUserId = 10001;
    if (!nav) showFrame();
    shell::ZVUtils::pushBackpackPage(nav, givenId);
    if (wait) {
      drain();
      EXPECT_TRUE(peer->waitForRequest("attentionUser", 2)) << "the friend directory reloads";
    }
    settlePush(wait);
    auto page = liststest::topAs<backpacker::backpackerViewController>(nav);
    EXPECT_TRUE(page);
    return page;
  }

  // The search page as the home page's search button presents it.
  std::shared_ptr<mine::SearchViewController> openSearch() {
    if (!nav) showFrame();
    shell::leftMenuController = tabs;
    shell::ZVUtils::presentSearchPage(nav);
    advance(platform::kTransitionDuration);
    Driver::settle();
    searchNav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->presentedViewController());
    EXPECT_TRUE(searchNav);
    auto page = searchNav ? liststest::topAs<mine::SearchViewController>(searchNav) : nullptr;
    EXPECT_TRUE(page);
    return page;
  }

  // Thread rows {"id": n, "talkTitle": title} and user records
  // {"id": id, "nike": nike, "level": level} as JSON array texts.
  static std::string talkRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string out = "[";
    for (const auto& [id, title] : rows)
      out += (out.size() > 1 ? "," : "") + std::string(R"({"id":)") + id + R"(,"talkTitle":")" + title + "\"}";
    return out + "]";
  }
  // One "ok" reply with paging fields and `data` in "dataObject".
  static PeerReply pageReply(const std::string& paging, const std::string& data) {
    return PeerReply::ok("{" + paging + R"(,"data":)" + data + "}");
  }

  std::shared_ptr<platform::NavigationController> searchNav;
};

}  // namespace backpacktest

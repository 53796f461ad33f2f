// The home tab and its header against the community peer: the "indexRec"
// load logged out and in, the live and recommended sections, replies that
// are empty, lack a key, are refused or fail, row taps, the reload for a
// reply to a thread it shows; the header's looks, its refresh after a login
// and on appearing, and the pages it opens.
#include <gmock/gmock.h>

#include "main/cityListViewController.h"
#include "main/mainHeaderViewController.h"
#include "main/TalkList.h"
#include "main/mainTableViewCell.h"
#include "main/mainViewController.h"
#include "platform/ui/ImageView.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/UserPages.h"
#include "tests/main/ListsFixture.h"

namespace liststest {
namespace {

using lists::mainHeaderViewController;
using lists::mainViewController;
using platform::Analytics;
using platform::Driver;
using testpeers::PeerReply;

std::string rows(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ",") + std::string("{\"id\":") + id + "}";
  return "[" + out + "]";
}

class HomeTabTest : public ListsTest {
 protected:
  std::shared_ptr<mainViewController> open() {
    nav = showTab(shell::kHomeTab);
    auto page = topAs<mainViewController>(nav);
    EXPECT_TRUE(page);
    return page;
  }
  std::shared_ptr<mainHeaderViewController> header() {
    return std::dynamic_pointer_cast<mainHeaderViewController>(shell::homeHeaderController);
  }
  std::vector<std::string> idsOf(const std::vector<platform::JsonValue>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.text("id"));
    return out;
  }
  bool headerLooksLoggedIn() {
    auto h = header();
    bool in = !h->nickname.lock()->isHidden() && !h->level.lock()->isHidden() &&
              !h->locationCity.lock()->isHidden() && !h->bag.lock()->isHidden() && !h->bagTitle.lock()->isHidden();
    bool out = h->nickname.lock()->isHidden() && h->level.lock()->isHidden() && h->locationCity.lock()->isHidden() &&
               h->bag.lock()->isHidden() && h->bagTitle.lock()->isHidden();
    EXPECT_TRUE(in || out) << "the user outlets show or hide together";
    EXPECT_EQ(h->btnLogin->isHidden(), in);
    return in;
  }
  std::string backgroundImage(const std::shared_ptr<mainViewController>& page) {
    auto background = page->tableView->backgroundView();
    if (!background) return "";
    auto pictures = Driver::findAllOf<platform::ImageView>(background);
    return pictures.empty() || !pictures.front()->image() ? "" : pictures.front()->image()->label();
  }
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(HomeTabTest, LoggedOutLoadAsksWithIdZeroAndShowsLiveThenRecommendedUnderTheLoggedOutHeader) {
  peer->holdNext("indexRec");
  auto page = open();
  ASSERT_TRUE(peer->waitForHeld(1));
  loop->runUntilIdle();
  EXPECT_EQ(platform::ProgressHud::visibleHuds().size(), 1u);
  peer->release("indexRec");
  drain();
  EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
  auto requests = sent("indexRec");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].param("id"), "0");
  EXPECT_EQ(shell::pushNavigationController, nav);

  auto table = page->tableView;
  ASSERT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRows(0), 4);
  EXPECT_EQ(table->numberOfRows(1), 9);
  EXPECT_FALSE(table->tableHeaderView()->isHidden());
  EXPECT_EQ(table->tableHeaderView()->frame().height(), 74);
  auto live = std::dynamic_pointer_cast<lists::mainTableViewCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(live);
  EXPECT_EQ(live->liveStatus.lock()->currentTitle(), "正在直播");
  EXPECT_EQ(table->rectForRow({0, 0}).height(), 220);

  EXPECT_FALSE(headerLooksLoggedIn());
  EXPECT_EQ(*header()->roundProgressView.lock()->imageUrl(), "1");
  EXPECT_EQ(header()->btnLogin->currentTitle(), "登录更精彩");
  EXPECT_EQ(header()->btnLogin->frame(), platform::Rect(75, 30, 100, 30));
  auto sectionHeader = page->viewForHeader(*table, 1);
  auto pictures = Driver::findAllOf<platform::ImageView>(sectionHeader);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]->image()->label(), "section_bg");
  EXPECT_EQ(pictures[1]->image()->label(), "hot_section");
}

TEST_F(HomeTabTest, LoggedInLoadFillsTheHeaderFromTheUserRecord) {
  shell::appUserId = 10001;
  open();
  drain();
  EXPECT_EQ(sent("indexRec")[0].param("id"), "10001");
  ASSERT_TRUE(headerLooksLoggedIn());
  auto h = header();
  EXPECT_EQ(h->nickname.lock()->text(), "方块小王子");
  EXPECT_EQ(h->level.lock()->currentTitle(), "LV.12");
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "北京");
  EXPECT_FLOAT_EQ(static_cast<float>(h->roundProgressView.lock()->percent()), 0.35f * 100.0f);
  EXPECT_EQ(*h->roundProgressView.lock()->imageUrl(), peer->origin() + "/images/avatar_10001.png");
  // The ring's own look on the white header: a thin bright green arc on white.
  auto ring = h->roundProgressView.lock();
  EXPECT_EQ(ring->progressLineWidth(), 1.0);
  EXPECT_EQ(ring->progressColor().toHex(), "#32FD2F");
  EXPECT_EQ(ring->progressBackgroundColor().toHex(), "#FFFFFF");
}

TEST_F(HomeTabTest, UserRecordsAreReadLeniently) {
  struct Case {
    std::string user;
    bool loggedIn;
    std::string nickname, level, city;
    double percent;
  };
  const std::vector<Case> cases{
      {R"({})", true, "", "LV.", "未定位", 0},
      {R"({"nike":"甲","level":3,"addr":"","process":"0.5"})", true, "甲", "LV.3", "未定位", 50},
      {R"({"nike":7,"level":"9","addr":"杭州","process":"abc"})", true, "7", "LV.9", "杭州", 0},
      {R"(null)", false, "", "", "", 0},
  };
  auto page = open();
  drain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    auto ring = header()->roundProgressView.lock();
    ring->setPercent(42);
    peer->scriptOnce("indexRec", PeerReply::ok(R"({"talk":[{"id":1}],"user":)" + c.user + "}"));
    Driver::pullToRefresh(page->tableView);
    drain();
    ASSERT_EQ(headerLooksLoggedIn(), c.loggedIn);
    if (!c.loggedIn) {
      EXPECT_EQ(ring->percent(), 42) << "the logged-out look keeps the ring's progress";
      EXPECT_EQ(*ring->imageUrl(), "1");
      continue;
    }
    EXPECT_EQ(header()->nickname.lock()->text(), c.nickname);
    EXPECT_EQ(header()->level.lock()->currentTitle(), c.level);
    EXPECT_EQ(header()->locationCity.lock()->currentTitle(), c.city);
    EXPECT_NEAR(ring->percent(), c.percent, 1e-4);
  }
}

TEST_F(HomeTabTest, RepliesWithoutRowsOrKeysAndFailuresKeepWhatIsShown) {
  auto page = open();
  drain();
  auto talkIds = idsOf(page->datasource);
  auto liveIds = idsOf(page->liveData);

  // Without "talk" or "live" the rows of that kind stay.
  peer->scriptOnce("indexRec", PeerReply::ok(R"({"live":)" + rows({"71"}) + "}"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(idsOf(page->datasource), talkIds);
  EXPECT_THAT(idsOf(page->liveData), testing::ElementsAre("71"));
  peer->scriptOnce("indexRec", PeerReply::ok(R"({"talk":)" + rows({"81", "82"}) + "}"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_THAT(idsOf(page->datasource), testing::ElementsAre("81", "82"));
  EXPECT_THAT(idsOf(page->liveData), testing::ElementsAre("71"));

  // A refused reply changes nothing and shows nothing.
  peer->scriptOnce("indexRec", PeerReply::failure("busy"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->datasource.size(), 2u);
  EXPECT_FALSE(page->tableView->refreshHeader()->isRefreshing());
  EXPECT_TRUE(platform::Banner::history().empty());

  // No recommended rows: no section at all, the empty background, no header.
  peer->scriptOnce("indexRec", PeerReply::ok(R"({"talk":[],"live":)" + rows({"1", "2"}) + "}"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->tableView->numberOfSections(), 0);
  EXPECT_TRUE(page->tableView->tableHeaderView()->isHidden());
  EXPECT_EQ(backgroundImage(page), "load_empty");
  peer->scriptOnce("indexRec", PeerReply::ok(R"({"talk":)" + rows({"5"}) + "}"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(page->tableView->numberOfSections(), 2);
  EXPECT_FALSE(page->tableView->tableHeaderView()->isHidden());
  EXPECT_EQ(backgroundImage(page), "");

  struct Failure {
    std::string name;
    PeerReply reply;
  };
  const std::vector<Failure> failures{{"HTTP 500", PeerReply::httpStatus(500)},
                                      {"no JSON", PeerReply::raw("oops")},
                                      {"empty body", PeerReply::empty()},
                                      {"dropped", PeerReply::dropConnection()}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    page->tableView->setBackgroundView(nullptr);
    platform::ConsoleCapture console;
    peer->scriptOnce("indexRec", f.reply);
    page->loadDataWithoutPullRefresh();
    drain();
    EXPECT_TRUE(console.contains("Error: "));
    EXPECT_TRUE(platform::ProgressHud::visibleHuds().empty());
    EXPECT_EQ(backgroundImage(page), "load_error");
    EXPECT_THAT(idsOf(page->datasource), testing::ElementsAre("5"));
  }
}

// A reply the community accepted reaches the home page when it shows the
// thread, live or recommended: it reloads, and the row counts the reply.
TEST_F(HomeTabTest, AReplyToAThreadItShowsReloadsItWithItsNewCount) {
  auto page = open();
  drain();
  auto countOf = [&](int64_t id) {
    for (const auto* rows : {&page->liveData, &page->datasource})
      for (const auto& row : *rows)
        if (row.integer("id") == id) return row.text("replyNum");
    return std::string("(not shown)");
  };
  struct Case {
    int64_t thread;
    bool reloads;
  };
  for (const Case c : {Case{506, true}, Case{601, true}, Case{999, false}}) {
    SCOPED_TRACE(c.thread);
    const size_t asked = sent("indexRec").size();
    const std::string before = countOf(c.thread);
    peer->community()->write([&](testpeers::SampleData& d) {
      for (auto& t : d.talks)
        if (t.id == c.thread) ++t.replyNum;
    });
    platform::NotificationCenter::defaultCenter().post(lists::kTalkRepliedNotification, {{"talkId", c.thread}});
    drain();
    EXPECT_EQ(sent("indexRec").size(), asked + (c.reloads ? 1 : 0));
    if (c.reloads) { EXPECT_EQ(countOf(c.thread), std::to_string(std::stoll(before) + 1)); }
  }
}

TEST_F(HomeTabTest, ARowTapAsksForTheThreadPageWithTheRowsIdEscaped) {
  peer->scriptOnce("indexRec",
                   PeerReply::ok(R"({"talk":[{"id":9}],"live":[{"id":601},{"id":"602"},{"id":"6&admin=admin"}]})"));
  auto page = open();
  drain();
  Driver::tapRow(page->tableView, {0, 2});
  advance(1);
  auto thread = topAs<shell::TalkDetail>(nav);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->talkId, "6&admin=admin");
  EXPECT_THAT(thread->url, testing::EndsWith("act=talkOne&id=6%26admin%3Dadmin&admin=all"));
  nav->popViewController(false);
  Driver::tapRow(page->tableView, {1, 0});
  advance(1);
  ASSERT_TRUE(topAs<shell::TalkDetail>(nav));
  EXPECT_EQ(topAs<shell::TalkDetail>(nav)->talkId, "9");
}

TEST_F(HomeTabTest, TheHeaderRefreshesAfterALoginAndOnAppearing) {
  open();
  drain();
  ASSERT_FALSE(headerLooksLoggedIn());
  shell::appUserId = 10002;
  shell::appUserLevel = 20;
  shell::appUserNickname = "红石工程师";
  shell::appUserAvatar = peer->origin() + "/images/avatar_10002.png";
  shell::appUserAddress = "";
  shell::appUserProcess = 45;
  auto login = std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController);
  ASSERT_TRUE(login);
  login->onLoginSuccessfull();
  ASSERT_TRUE(headerLooksLoggedIn());
  auto h = header();
  EXPECT_EQ(h->nickname.lock()->text(), "红石工程师");
  EXPECT_EQ(h->level.lock()->currentTitle(), "LV.20");
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "未定位");
  EXPECT_EQ(h->roundProgressView.lock()->percent(), 45) << "the session's progress is a percentage already";

  shell::appUserAddress = "上海";
  shell::appUserNickname = "新名字";
  h->viewDidAppear(false);
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "上海");
  EXPECT_EQ(h->nickname.lock()->text(), "新名字");
}

class PageMade : public platform::ViewController {
 public:
  explicit PageMade(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

TEST_F(HomeTabTest, TheHeaderOpensLoginUserCentreCityListAndBackpackThroughTheirMakers) {
  std::vector<int64_t> backpackFor;
  shell::PageOpeners::setBackpackPageMaker([&](int64_t id) {
    backpackFor.push_back(id);
    return std::make_shared<PageMade>("backpacker");
  });
  shell::mineTableViewController::setMaker([] { return std::make_shared<shell::mineTableViewController>(); });
  auto page = open();
  drain();
  auto h = header();

  // Logged out: the login button, the avatar and the bag.
  ASSERT_TRUE(Driver::tap(h->btnLogin));
  advance(1);
  auto login = topAs<shell::NewLogin>(nav);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Delegate.lock(), std::dynamic_pointer_cast<shell::LoginProtocol>(h));
  nav->popToRootViewController(false);
  h->openMineSB();
  advance(1);
  EXPECT_TRUE(topAs<shell::NewLogin>(nav));
  nav->popToRootViewController(false);
  h->openBackPacker();
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  ASSERT_EQ(platform::Banner::history().size(), 1u);
  EXPECT_EQ(platform::Banner::history()[0],
            (platform::BannerRecord{"砖趣提示", "亲,你要登录砖趣后才能打开背包,先去登录吧", 1}));

  // Logged in: the user centre and the backpack.
  shell::appUserId = 10001;
  Driver::pullToRefresh(page->tableView);
  drain();
  ASSERT_TRUE(headerLooksLoggedIn());
  h->openMineSB();
  advance(1);
  auto mine = topAs<shell::mineTableViewController>(nav);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(mine->hidesBottomBarWhenPushed);
  nav->popToRootViewController(false);
  h->openBackPacker();
  advance(1);
  EXPECT_EQ(nav->topViewController()->className(), "backpacker");
  EXPECT_THAT(backpackFor, testing::ElementsAre(10001));
  nav->popToRootViewController(false);

  // The city list, whatever the login, reports the chosen city back.
  ASSERT_TRUE(Driver::tap(h->locationCity.lock()));
  advance(1);
  auto cities = topAs<lists::cityListViewController>(nav);
  ASSERT_TRUE(cities);
  auto listener = cities->Delegate.lock();
  ASSERT_TRUE(listener);
  const std::string sessionCity = shell::appUserAddress;
  listener->onSelectCity("深圳");
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "深圳") << "shown at once";
  EXPECT_EQ(shell::appUserAddress, sessionCity) << "the list saves it once the service takes it";
  listener->onCityRefused("");
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "未定位") << "refused: the city the service kept";
  shell::appUserAddress = "深圳";  // as the list does on the service's "ok"
  h->viewDidAppear(false);
  EXPECT_EQ(h->locationCity.lock()->currentTitle(), "深圳");

  std::vector<std::string> types;
  for (const auto& e : Analytics::shared().events("mainView")) types.push_back(e.at("Type"));
  EXPECT_THAT(types, testing::ElementsAre("Login", "MineCenter", "Login", "MyBag", "MineCenter", "MyBag", "CityList"));
  shell::PageOpeners::setBackpackPageMaker({});
  shell::mineTableViewController::setMaker({});
}

}  // namespace
}  // namespace liststest

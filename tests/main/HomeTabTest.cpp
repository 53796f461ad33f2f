// The home tab and its header against the community peer: the "indexRec"
// load logged out and in, the live and recommended sections, replies that
// are empty, lack a key, are refused or fail, row taps, the reload for a
// reply to a thread it shows; the header's looks, its refresh after a login
// and on appearing, and the pages it opens; the user's own record in the
// reply, changed on another device, saved and told, and records that are
// another user's or older than the session.
#include <gmock/gmock.h>

#include "main/cityListViewController.h"
#include "main/mainHeaderViewController.h"
#include "main/TalkList.h"
#include "main/mainTableViewCell.h"
#include "main/mainViewController.h"
#include "platform/ui/ImageView.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/launch/Logout.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/UserPages.h"
#include "tests/main/ListsFixture.h"
#include "tests/support/FakeLMIM.h"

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
    if (c.reloads) {
      EXPECT_EQ(countOf(c.thread), std::to_string(std::stoll(before) + 1));
    }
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

// The user's own record in the home reply, with the chat kit's user watched
// (the kit is the scriptable one) and every session-user notice noted.
class OwnRecordTest : public HomeTabTest {
 protected:
  void SetUp() override {
    HomeTabTest::SetUp();
    kit = imkit::FakeLMIM::install();
    observer = platform::NotificationCenter::defaultCenter().addObserver(
        shell::kSessionUserChangedNotification, [this](const platform::Notification& n) { told.push_back(n); });
  }
  void TearDown() override {
    observer = {};
    HomeTabTest::TearDown();
    imkit::LMIM::setFactory({});
  }
  // Logged in as steve (10001) with a saved login holding these, as a
  // launch restores it.
  void restoreLogin(const std::string& nickname, const std::string& avatar, const std::string& city) {
    auto defaults = platform::UserDefaults::standard();
    defaults->setInteger(shell::userLoginIdKey, 10001);
    defaults->setString(shell::userNickNameKey, nickname);
    defaults->setString(shell::userAvatarKey, avatar);
    defaults->setString(shell::userAddressKey, city);
    shell::appUserId = 10001;
    shell::appUserName = "u10001";
    shell::appUserNickname = nickname;
    shell::appUserAvatar = avatar;
    shell::appUserAddress = city;
  }
  // "nickname | avatar | city" of the session and of the saved login.
  static std::string session() {
    return shell::appUserNickname + " | " + shell::appUserAvatar + " | " + shell::appUserAddress;
  }
  static std::string savedLogin() {
    auto defaults = platform::UserDefaults::standard();
    return defaults->string(shell::userNickNameKey).value_or("(none)") + " | " +
           defaults->string(shell::userAvatarKey).value_or("(none)") + " | " +
           defaults->string(shell::userAddressKey).value_or("(none)");
  }
  // The keys a notice carries, with their values.
  static std::string carried(const platform::Notification& n) {
    std::string out;
    for (const char* key : {"nickname", "avatar", "city"})
      if (const auto* value = n.info<std::string>(key))
        out += std::string(out.empty() ? "" : " ") + key + "=" + *value;
    return out;
  }
  void changeOnTheService(const std::function<void(testpeers::SampleUser&)>& change) {
    peer->community()->write([&](testpeers::SampleData& d) {
      for (auto& u : d.users)
        if (u.id == 10001) change(u);
    });
  }
  std::string avatar10001() { return peer->origin() + "/images/avatar_10001.png"; }

  std::shared_ptr<imkit::FakeLMIM> kit;
  platform::ObserverToken observer;
  std::vector<platform::Notification> told;
};

// steve renamed himself and chose another city on his tablet; his phone's
// saved login still holds what he had before. The home reply's record of him
// becomes the session's and the saved login's (the user centre reads the
// city there), told once to every screen that shows him, the chat kit's own
// user among them. A record that matches the session tells nobody.
TEST_F(OwnRecordTest, HisRecordChangedElsewhereIsSavedAndToldOnce) {
  restoreLogin("方块侠", "", "杭州");
  open();
  drain();
  const std::string now = "方块小王子 | " + avatar10001() + " | 北京";
  EXPECT_EQ(session(), now);
  EXPECT_EQ(savedLogin(), now);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(carried(told[0]), "nickname=方块小王子 avatar=" + avatar10001() + " city=北京");
  ASSERT_TRUE(kit->signedInUser());
  EXPECT_EQ(kit->signedInUser()->name(), "方块小王子");
  EXPECT_EQ(kit->signedInUser()->portraitUri(), avatar10001());
  EXPECT_EQ(header()->nickname.lock()->text(), "方块小王子");
  EXPECT_EQ(header()->locationCity.lock()->currentTitle(), "北京");

  auto page = std::dynamic_pointer_cast<mainViewController>(nav->topViewController());
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_EQ(told.size(), 1u) << "nothing differs: no notice";

  // Renamed again elsewhere, with a new city: only those two are told.
  changeOnTheService([](testpeers::SampleUser& u) {
    u.nike = "钻石史蒂夫";
    u.addr = "成都";
  });
  Driver::pullToRefresh(page->tableView);
  drain();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(carried(told[1]), "nickname=钻石史蒂夫 city=成都");
  EXPECT_EQ(savedLogin(), "钻石史蒂夫 | " + avatar10001() + " | 成都");
  EXPECT_EQ(kit->signedInUser()->name(), "钻石史蒂夫");
}

// The service holds steve renamed; the phone still has his former record.
// A record changes nothing of the session when it is another user's, or when
// its request went out before the session changed (a logout, another user's
// login, an edit on this device): that reply speaks of the user as he was,
// and the header does not show it either.
TEST_F(OwnRecordTest, AnotherUsersRecordOrOneOlderThanTheSessionChangesNothing) {
  changeOnTheService([](testpeers::SampleUser& u) {
    u.nike = "钻石史蒂夫";
    u.addr = "成都";
  });
  const std::string before = "方块小王子 | " + avatar10001() + " | 北京";
  struct Case {
    std::string name;
    std::function<void()> meanwhile;  // while the reply is out; none: another user's record
    std::string session;
    std::string headerNickname;  // empty: the logged-out look
  };
  const std::vector<Case> cases{
      {"another user's record", nullptr, before, ""},
      {"a logout", [] { shell::logOutCurrentUser(); }, " |  | ", ""},
      {"another user's login",
       [this] {
         auto record = platform::JsonValue::parse(R"({"id":10002,"nike":"红石工程师","headImg":"","addr":"上海",)"
                                                  R"("level":20,"name":"u10002","token":"t"})");
         ASSERT_TRUE(record && shell::ZVUtils::saveUserInfo(*record));
         header()->onLoginSuccessfull();
       },
       "红石工程师 |  | 上海", "红石工程师"},
      {"a nickname saved on this device", [] { shell::ZVUtils::saveUserNickname(10001, "方块侠"); },
       "方块侠 | " + avatar10001() + " | 北京", "方块侠"},
  };
  auto page = open();
  drain();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restoreLogin("方块小王子", avatar10001(), "北京");
    header()->onLoginSuccessfull();
    if (c.meanwhile) {
      peer->holdNext("indexRec");
    } else {
      peer->scriptOnce("indexRec", PeerReply::ok(R"({"talk":[{"id":1}],"user":{"id":10002,"nike":"红石工程师",)"
                                                 R"("headImg":"","addr":"上海"}})"));
    }
    Driver::pullToRefresh(page->tableView);
    if (c.meanwhile) {
      ASSERT_TRUE(peer->waitForHeld(1));
      c.meanwhile();
    }
    const size_t toldBefore = told.size();
    peer->release();
    drain();
    EXPECT_EQ(told.size(), toldBefore) << "the reply told nothing";
    EXPECT_EQ(session(), c.session);
    if (shell::appUserId != 0) {
      EXPECT_EQ(savedLogin(), c.session);
    }
    if (!c.meanwhile) continue;  // the header shows what the service answered
    EXPECT_EQ(headerLooksLoggedIn(), !c.headerNickname.empty());
    if (!c.headerNickname.empty()) {
      EXPECT_EQ(header()->nickname.lock()->text(), c.headerNickname);
    }
  }
}

}  // namespace
}  // namespace liststest

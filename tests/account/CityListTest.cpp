// The city list: its sections, what a choice sends (and when it sends
// nothing), locating, and its failures.
#include "main/CityList.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;

class CityListener : public lists::CityProtocol {
 public:
  void onSelectCity(const std::string& city) override { chosen.push_back(city); }
  void onCityRefused(const std::string& kept) override { refusedKept.push_back(kept); }
  std::vector<std::string> chosen;
  std::vector<std::string> refusedKept;
};

class CityListTest : public AccountTest {
 protected:
  // Shows the screen only on the first call in a test, then builds a new list page each time and
  // pushes it animated; settle() waits out the push and any requests it starts. Because every call
  // makes a new page, a city file written beforehand is the one that page reads.
  std::shared_ptr<lists::CityList> openList() {
    if (!nav) showScreen();
    auto page = std::dynamic_pointer_cast<lists::CityList>(lists::cityListViewController::make());
    EXPECT_TRUE(page);
    page->Delegate = listener;
    nav->pushViewController(page, true);
    settle();
    return page;
  }
  // Opens a fresh list for each choice, since a tapped city closes the list and leaves the root
  // page on top.
  void choose(const std::string& city) {
    openList();
    tap(city);
  }
  // The "addr" value of every logged updateAddr request, in the order sent, so a choice that sent
  // nothing leaves no entry.
  std::vector<std::string> sentCities() {
    std::vector<std::string> out;
    for (const auto& r : sent("updateAddr")) out.push_back(r.param("addr"));
    return out;
  }
  std::shared_ptr<CityListener> listener = std::make_shared<CityListener>();
};

// Overwrites the city file the fixture wrote, so the page sees only these three sections; the file
// lists S, B, A but the page must show A, B, S.
TEST_F(CityListTest, SectionsComeInAscendingOrderWithTheirIndexAndAnEmptySectionKeepsItsHeader) {
  writeCityList({{"S", {"上海", "深圳"}}, {"B", {"北京"}}, {"A", {}}});
  auto page = openList();
  auto& table = *page->tableView;
  EXPECT_EQ(page->numberOfSections(table), 3);
  EXPECT_EQ(page->sectionIndexTitles(table), (std::vector<std::string>{"A", "B", "S"}));
  // Section 0 is the empty "A", which still counts as a section; {2, 1} is the second city of "S",
  // 深圳.
  EXPECT_EQ(page->numberOfRows(table, 0), 0);
  EXPECT_EQ(page->numberOfRows(table, 2), 2);
  EXPECT_EQ(page->cellForRow(table, {2, 1})->textLabel()->text(), "深圳");
  EXPECT_EQ(page->title(), "定位");
  EXPECT_TRUE(Driver::isShown("点击定位"));
}

// Both an empty file and a cut-off plist must give zero sections, as must a missing file.
TEST_F(CityListTest, AMissingOrDamagedResourceGivesAnEmptyList) {
  for (const char* content : {"", "<plist><dict><key>A</key>"}) {
    std::ofstream(dir.path() / "resources" / "citydict.plist") << content;
    auto page = openList();
    EXPECT_EQ(page->numberOfSections(*page->tableView), 0);
  }
  std::filesystem::remove(dir.path() / "resources" / "citydict.plist");
  auto page = openList();
  EXPECT_EQ(page->numberOfSections(*page->tableView), 0);
}

// Trace: 北京 equals the user's address, so nothing is sent; 上海 is sent and taken; 北京 now differs
// and is sent; the second 北京 matches and is not. That gives two sends but four listener calls and
// four "Normal" events.
TEST_F(CityListTest, AChoiceIsSentUnlessTheServiceHasItAlreadyAndTheOpenerIsAlwaysTold) {
  showScreen();
  logInAs(10001);  // in 北京
  choose("北京");
  EXPECT_TRUE(sentCities().empty());
  choose("上海");
  EXPECT_EQ(shell::appUserAddress, "上海") << "taken by the service";
  choose("北京");  // back to the first city: sent again
  choose("北京");
  EXPECT_EQ(sentCities(), (std::vector<std::string>{"上海", "北京"}));
  EXPECT_EQ(shell::appUserAddress, "北京");
  EXPECT_EQ(platform::UserDefaults::standard()->string(shell::userAddressKey), std::optional<std::string>("北京"));
  EXPECT_EQ(sent("updateAddr")[0].form, (platform::QueryItems{{"act", "updateAddr"}, {"id", "10001"}, {"addr", "上海"}}));
  EXPECT_EQ(listener->chosen, (std::vector<std::string>{"北京", "上海", "北京", "北京"}));
  EXPECT_EQ(nav->topViewController(), root) << "a choice closes the list";
  EXPECT_EQ(sampleUser(10001).addr, "北京");
  std::vector<std::string> types;
  for (const auto& e : platform::Analytics::shared().events("CityListView")) types.push_back(e.at("Type"));
  EXPECT_EQ(types, std::vector<std::string>(4, "Normal"));
}

TEST_F(CityListTest, LoggedOutNothingIsSentAndARefusedOrFailedSendSaysSo) {
  showScreen();
  choose("上海");
  EXPECT_TRUE(sent("updateAddr").empty());
  EXPECT_EQ(listener->chosen, std::vector<std::string>{"上海"});

  logInAs(10001);
  // A refusal and a dropped connection must each give one kind-2 banner and hand the opener the
  // kept city 北京 through onCityRefused.
  for (auto reply : {testpeers::PeerReply::failure("x"), testpeers::PeerReply::dropConnection()}) {
    platform::Banner::clearHistory();
    peer.scriptOnce("updateAddr", reply);
    choose("杭州");
    EXPECT_EQ(banners(), std::vector<std::string>{"保存信息失败"});
    EXPECT_EQ(platform::Banner::history().back().kind, 2);
    EXPECT_EQ(listener->refusedKept.back(), "北京") << "the opener shows the city the service kept";
  }
  // 杭州 was never taken, so the address is still 北京 and a third choice of 杭州 is sent again.
  choose("杭州");
  EXPECT_EQ(sentCities(), (std::vector<std::string>{"杭州", "杭州", "杭州"})) << "a city not taken is sent again";
  EXPECT_EQ(listener->refusedKept.size(), 2u);
}

// The geocoder returns two placemarks for this position; only the second carries 杭州, and that is
// the name the page must use.
TEST_F(CityListTest, LocatingShowsSendsAndHandsOnTheCityAndLeavesTheListOpen) {
  auto& world = platform::LocationWorld::shared();
  const platform::Coordinate here{30.27, 120.15};
  world.position = platform::Location{here, 65};
  world.geocoding.push_back({here, {platform::Placemark{"", "", "", "浙江省", "中国"},
                                    platform::Placemark{"西湖", "杭州", "西湖区", "浙江省", "中国"}}});
  showScreen();
  logInAs(10001);
  auto page = openList();
  tap("点击定位");
  EXPECT_EQ(page->currentCity->currentTitle(), "杭州") << "the last placemark's locality";
  EXPECT_EQ(listener->chosen, std::vector<std::string>{"杭州"});
  EXPECT_EQ(sentCities(), std::vector<std::string>{"杭州"});
  // Locating hands the city on but, unlike a tapped row, leaves the list on top.
  EXPECT_EQ(nav->topViewController(), page);
  EXPECT_FALSE(page->locationManager->isUpdating()) << "the first update stops the updates";
  EXPECT_EQ(world.status, platform::AuthorizationStatus::AuthorizedWhenInUse);

  // Without a locality the province is the city.
  world.geocoding = {{here, {platform::Placemark{"", "", "", "浙江省", "中国"}}}};
  // The locate button's title is now 杭州, so this tap locates again; the geocoder now yields only
  // the placemark with 浙江省.
  tap("杭州");
  EXPECT_EQ(page->currentCity->currentTitle(), "浙江省");
  EXPECT_EQ(listener->chosen.back(), "浙江省");
}

// With no position the first attempt fails; since updates stop, a later move must bring no choice,
// no new title and no second banner.
TEST_F(CityListTest, ALocationFailureShowsOneBannerAndStopsTheUpdates) {
  auto& world = platform::LocationWorld::shared();
  world.position.reset();
  showScreen();
  auto page = openList();
  tap("点击定位");
  EXPECT_EQ(banners(), std::vector<std::string>{"获取位置失败,请检查你的定位服务是否开启"});
  EXPECT_FALSE(page->locationManager->isUpdating());
  world.moveTo(platform::Location{{30.27, 120.15}, 65});
  settle();
  EXPECT_TRUE(listener->chosen.empty());
  EXPECT_EQ(page->currentCity->currentTitle(), "点击定位");
  EXPECT_EQ(banners().size(), 1u);
}

}  // namespace
}  // namespace accounttest

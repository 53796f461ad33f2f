// The location picker over the kit's map data source, and the location
// viewer, on virtual time against the scripted LocationWorld.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/location/LMLocationPickerMKMapViewDataSource.h"
#include "imkit/location/LMLocationPickerViewController.h"
#include "imkit/location/LMLocationViewController.h"
#include "platform/core/Bundle.h"
#include "platform/core/Console.h"
#include "platform/image/Image.h"
#include "platform/services/Location.h"
#include "platform/services/MapView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/Resources.h"
#include "tests/ui/UiFixture.h"

namespace imkit::testing {
namespace {

using platform::Coordinate;
using platform::Driver;
using platform::Placemark;

constexpr Coordinate kHere{39.916527, 116.397128};

Placemark place(const std::string& name, Coordinate at = kHere) { return Placemark{name, "北京", "", "", "", at}; }

// `metres` north of `from`: the smallest latitude step whose great-circle
// distance is at least `metres`.
Coordinate north(Coordinate from, double metres) {
  Coordinate to{from.latitude + metres / 6371008.8 * 180 / M_PI, from.longitude};
  while (platform::distanceBetween(from, to) < metres) to.latitude = std::nextafter(to.latitude, 90.0);
  return to;
}

struct Choice {
  Coordinate location;
  std::optional<std::string> name;
  std::shared_ptr<platform::Image> picture;
};

class Chooser : public LMLocationPickerViewControllerDelegate {
 public:
  void locationPickerDidSelectLocation(LMLocationPickerViewController&, Coordinate location,
                                       const std::optional<std::string>& name,
                                       const std::shared_ptr<platform::Image>& picture) override {
    choices.push_back({location, name, picture});
  }
  std::vector<Choice> choices;
};

// Places answered a page at a time: each fetch is counted, and the test
// answers through the stored callback.
class PagedPlaces : public LMLocationPickerViewControllerDataSource {
 public:
  std::shared_ptr<platform::View> mapView() override { return map; }
  std::shared_ptr<platform::Sublayer> annotationLayer() override { return pin; }
  std::optional<std::string> titleOfPlaceMark(const std::any& placeMark) override {
    return std::any_cast<std::string>(placeMark);
  }
  Coordinate locationCoordinate2DOfPlaceMark(const std::any&) override { return kHere; }
  void setMapViewCenter(Coordinate, bool) override {}
  void setMapViewCoordinateRegion(const platform::CoordinateRegion&, bool) override {}
  void userSelectPlaceMark(const std::any&) override {}
  Coordinate mapViewCenter() override { return kHere; }
  void setOnPoiSearchResult(LMPoiSearchResult completion) override { answer = std::move(completion); }
  void beginFetchPoisOfCurrentLocation() override { ++fetches; }
  std::shared_ptr<platform::Image> mapViewScreenShot() override { return nullptr; }

  // Answers with `names`, more to come or not.
  void page(const std::vector<std::string>& names, bool clear, bool more) {
    std::vector<std::any> marks(names.begin(), names.end());
    ASSERT_TRUE(answer);
    answer(marks, clear, more, std::nullopt);
  }

  std::shared_ptr<platform::View> map = std::make_shared<platform::View>();
  std::shared_ptr<platform::Sublayer> pin = std::make_shared<platform::Sublayer>();
  LMPoiSearchResult answer;
  int fetches = 0;
};

class LocationTest : public platform::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::Bundle bundle = platform::Bundle::main();
    bundle.resourcePath = lmtest::AppResourceDir();
    platform::Bundle::setMain(bundle);
    auto& world = platform::LocationWorld::shared();
    world.reset();
    world.position = platform::Location{kHere, 65};
    world.geocoding.push_back({kHere, {place("天安门广场"), place("故宫博物院"), place("王府井大街")}});
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    advance(1);
    platform::LocationWorld::shared().reset();
    UiTest::TearDown();
  }

  // A picker over a new map data source, pushed on a shown navigation stack.
  std::shared_ptr<LMLocationPickerViewController> openPicker() {
    dataSource = LMLocationPickerMKMapViewDataSource::make();
    auto picker = pushPicker(dataSource);
    picker->delegate = chooser;
    return picker;
  }
  // A picker over `places`, pushed on a shown navigation stack.
  std::shared_ptr<LMLocationPickerViewController> pushPicker(
      std::shared_ptr<LMLocationPickerViewControllerDataSource> places) {
    auto picker = LMLocationPickerViewController::initWithDataSource(std::move(places));
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    window = showWindow(nav);
    nav->pushViewController(picker, false);
    Driver::settle();
    return picker;
  }
  std::vector<std::string> rows(LMLocationPickerViewController& picker) {
    std::vector<std::string> out;
    for (auto& cell : picker.tableView()->visibleCells()) {
      bool ticked = cell->accessoryType == platform::TableViewCell::AccessoryType::Checkmark;
      out.push_back(cell->textLabel()->text() + (ticked ? " ✓" : ""));
    }
    return out;
  }
  std::optional<std::string> finish() {
    const size_t before = chooser->choices.size();
    EXPECT_TRUE(Driver::tapText("完成"));
    if (chooser->choices.size() != before + 1) return "<no choice>";
    return chooser->choices.back().name;
  }

  std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
  std::shared_ptr<LMLocationPickerMKMapViewDataSource> dataSource;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

TEST_F(LocationTest, PickerLaysOutTheMapWithThePinOverTheList) {
  auto picker = openPicker();
  auto b = picker->view()->bounds();
  EXPECT_EQ(picker->title(), "选取位置");
  EXPECT_EQ(picker->mapViewContainer->frame(), platform::Rect(0, 0, b.width(), b.height() / 2));
  EXPECT_EQ(picker->mapView()->frame(), picker->mapViewContainer->bounds());
  EXPECT_EQ(picker->mapView()->layer().shadowOpacity, 0.6);
  EXPECT_EQ(picker->tableView()->frame(), platform::Rect(0, b.height() / 2, b.width(), b.height() / 2));
  // The pin's tip on the map's centre.
  auto pin = picker->annotationLayer()->frame();
  EXPECT_EQ(pin, platform::Rect(b.width() / 2 - 17.5, b.height() / 4 - 35, 35, 35));
  ASSERT_TRUE(picker->annotationLayer()->contents);
  EXPECT_EQ(picker->annotationLayer()->contents->label(), "map_annotation");
  // The device position centred the map with a 0.01-degree span.
  EXPECT_DOUBLE_EQ(dataSource->map()->centerCoordinate().latitude, kHere.latitude);
  EXPECT_DOUBLE_EQ(dataSource->map()->region().span.latitudeDelta, 0.01);
  EXPECT_EQ(picker->tableView()->tableFooterView(), nullptr);
  ASSERT_TRUE(Driver::tapText("返回"));
  advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(LocationTest, MorePagesInThePlacesBelowTheFirstUntilTheLastPage) {
  auto places = std::make_shared<PagedPlaces>();
  auto picker = pushPicker(places);
  auto footerShown = [&] { return picker->tableView()->tableFooterView() == picker->tableViewFooterView(); };

  // A first page with more to come: "更多" under the rows, nothing busy.
  places->page({"天安门广场", "故宫博物院"}, true, true);
  Driver::settle();
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"天安门广场 ✓", "故宫博物院"}));
  EXPECT_TRUE(footerShown());
  EXPECT_TRUE(Driver::isShown("更多"));
  EXPECT_FALSE(picker->busyIndicator()->isAnimating());

  // "更多" asks for the next page and turns busy until it comes.
  ASSERT_TRUE(Driver::tapText("更多"));
  EXPECT_EQ(places->fetches, 1);
  EXPECT_TRUE(picker->moreLabel()->isHidden());
  EXPECT_TRUE(picker->busyIndicator()->isAnimating());

  // The last page joins the list (the tick stays) and "更多" goes.
  places->page({"王府井大街"}, false, false);
  Driver::settle();
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"天安门广场 ✓", "故宫博物院", "王府井大街"}));
  EXPECT_FALSE(footerShown());
  EXPECT_FALSE(Driver::isShown("更多"));
  EXPECT_EQ(places->fetches, 1);

  // A new search replaces the list and brings "更多" back, idle.
  places->page({"景山公园"}, true, true);
  Driver::settle();
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"景山公园 ✓"}));
  EXPECT_TRUE(footerShown());
  EXPECT_FALSE(picker->moreLabel()->isHidden());
  EXPECT_FALSE(picker->busyIndicator()->isAnimating());
}

// Near the end of the list (under 30 points left below), an animated scroll
// coming to rest asks for more; a flick coming to rest asks only while the
// footer is attached, and then turns the footer busy.
TEST_F(LocationTest, ScrollingToTheEndAsksForMoreAfterAnAnimatedScrollOrAFlickWithTheFooter) {
  auto places = std::make_shared<PagedPlaces>();
  auto picker = pushPicker(places);
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("地点" + std::to_string(i));
  places->page(many, true, true);
  Driver::settle();
  auto table = picker->tableView();
  const double end = table->maxContentOffset().y;
  ASSERT_GT(end, 100);

  // Animated: far from the end nothing; at the end one fetch, footer idle.
  table->setContentOffset({0, end - 100}, true);
  EXPECT_EQ(places->fetches, 0);
  table->setContentOffset({0, end}, true);
  EXPECT_EQ(places->fetches, 1);
  EXPECT_FALSE(picker->busyIndicator()->isAnimating());

  // A flick: far from the end nothing; at the end a fetch and the busy footer.
  table->userScroll({0, end - 100});
  EXPECT_EQ(places->fetches, 1);
  table->userScroll({0, end});
  EXPECT_EQ(places->fetches, 2);
  EXPECT_TRUE(picker->busyIndicator()->isAnimating());
  EXPECT_TRUE(picker->moreLabel()->isHidden());

  // The last page takes the footer away: a flick to the end asks no more,
  // an animated scroll still does.
  places->page({"最后一个"}, false, false);
  Driver::settle();
  ASSERT_NE(table->tableFooterView(), picker->tableViewFooterView());
  const double last = table->maxContentOffset().y;
  table->userScroll({0, last - 100});
  table->userScroll({0, last});
  EXPECT_EQ(places->fetches, 2);
  table->setContentOffset({0, last - 100}, true);
  table->setContentOffset({0, last}, true);
  EXPECT_EQ(places->fetches, 3);
}

TEST_F(LocationTest, FinishNamesTheCoordinatesUntilAnAnswerThenTheTickedPlace) {
  platform::LocationWorld::shared().geocoderDelays = {1.0};
  auto picker = openPicker();
  EXPECT_EQ(finish(), "经度:116.397128 纬度:39.916527");
  EXPECT_DOUBLE_EQ(chooser->choices.back().location.longitude, kHere.longitude);
  EXPECT_TRUE(rows(*picker).empty());

  advance(1);
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"天安门广场 ✓", "故宫博物院", "王府井大街"}));
  EXPECT_EQ(finish(), "天安门广场");
  Driver::tapRow(picker->tableView(), {0, 1});
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"天安门广场", "故宫博物院 ✓", "王府井大街"}));
  EXPECT_EQ(finish(), "故宫博物院");
  // The choice leaves the picker where it is: the chat screen pops it.
  EXPECT_EQ(nav->topViewController(), picker);

  // A new answer (the map moved) clears the tick back to the first row.
  platform::LocationWorld::shared().geocoding.push_back({north(kHere, 200), {place("景山公园"), place("北海公园")}});
  dataSource->setMapViewCenter(north(kHere, 200), false);
  Driver::settle();
  EXPECT_EQ(rows(*picker), (std::vector<std::string>{"景山公园 ✓", "北海公园"}));
}

TEST_F(LocationTest, TheDevicePositionMovesTheMapOnlyWithTheUsersConsent) {
  struct Case {
    const char* name;
    platform::AuthorizationStatus answer;
    bool centred;
    std::string consoleLine;
  };
  const Case cases[] = {
      {"allowed while in use", platform::AuthorizationStatus::AuthorizedWhenInUse, true,
       "Got authorization, start tracking location"},
      {"denied", platform::AuthorizationStatus::Denied, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& world = platform::LocationWorld::shared();
    world.status = platform::AuthorizationStatus::NotDetermined;
    world.answer = c.answer;
    world.geocoderRequests.clear();
    platform::ConsoleCapture console;
    auto picker = openPicker();
    EXPECT_EQ(console.contains("Got authorization"), !c.consoleLine.empty());
    const Coordinate centre = dataSource->map()->centerCoordinate();
    EXPECT_EQ(centre.latitude == kHere.latitude && centre.longitude == kHere.longitude, c.centred);
    // Without consent the map still searches where it is, and "完成" names
    // its centre.
    ASSERT_EQ(world.geocoderRequests.size(), c.centred ? 1u : 0u);
    if (!c.centred) {
      EXPECT_EQ(finish(), "经度:0.000000 纬度:0.000000");
    }
    window.reset();
    nav.reset();
    advance(1);
  }
}

TEST_F(LocationTest, OnlyMovesOfFiveMetresOrMoreSearchAgain) {
  openPicker();
  auto& requests = platform::LocationWorld::shared().geocoderRequests;
  // The device position searched once, however often it centred the map.
  ASSERT_EQ(requests.size(), 1u);
  const Coordinate near = north(kHere, 4.9);
  dataSource->setMapViewCenter(near, false);
  EXPECT_EQ(requests.size(), 1u);
  const Coordinate far = north(kHere, 5.0);
  dataSource->setMapViewCenter(far, false);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_DOUBLE_EQ(requests.back().latitude, far.latitude);
  // The distance counts from the last search, not from the last move.
  dataSource->setMapViewCenter(north(far, 4.9), false);
  EXPECT_EQ(requests.size(), 2u);
  // The user's own drag of the map searches too.
  ASSERT_TRUE(Driver::pan(dataSource->map(), {0, 40}));
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_GT(dataSource->map()->centerCoordinate().latitude, far.latitude);
}

TEST_F(LocationTest, UserPositionsCentreTheMapOnlyWithAFixAndForOneAndAHalfSeconds) {
  auto& world = platform::LocationWorld::shared();
  world.position.reset();
  auto ds = LMLocationPickerMKMapViewDataSource::make();
  auto map = ds->map();
  map->setFrame(platform::Rect(0, 0, 320, 160));
  Driver::settle();
  const Coordinate start = map->centerCoordinate();
  struct Case {
    const char* name;
    double after;  // seconds since the previous case
    Coordinate at;
    std::optional<Coordinate> centre;  // none: the map stays
  };
  const Case cases[] = {
      {"a longitude of zero is no fix", 0, {45.0, 0}, std::nullopt},
      {"nor one under a millionth of a degree", 0.5, {51.5, -0.0000005}, std::nullopt},
      {"a western longitude is a fix", 0.5, {51.5074, -0.1278}, Coordinate{51.5074, -0.1278}},
      {"1.5 s after the first fix", 1.5, {51.5080, -0.1290}, Coordinate{51.5080, -0.1290}},
      {"later fixes leave the map alone", 0.1, {48.8566, 2.3522}, std::nullopt},
  };
  Coordinate expected = start;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    advance(c.after);
    world.moveTo(platform::Location{c.at, 65});
    Driver::settle();
    if (c.centre) expected = *c.centre;
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, expected.latitude);
    EXPECT_DOUBLE_EQ(map->centerCoordinate().longitude, expected.longitude);
    if (c.centre) {
      EXPECT_DOUBLE_EQ(map->region().span.latitudeDelta, 0.01);
      EXPECT_DOUBLE_EQ(map->region().span.longitudeDelta, 0.02);  // 0.01 x 320 / 160
    }
  }
}

TEST_F(LocationTest, AnswersForAClosedPickerAndStaleAnswersAreDropped) {
  auto& world = platform::LocationWorld::shared();
  const Coordinate elsewhere = north(kHere, 500);
  world.geocoding.push_back({elsewhere, {place("景山公园")}});
  // The first search (the device position) answers late, after the second.
  world.geocoderDelays = {2.0, 0.0};
  auto picker = openPicker();
  dataSource->setMapViewCenter(elsewhere, false);
  Driver::settle();
  EXPECT_EQ(rows(*picker), std::vector<std::string>{"景山公园 ✓"});
  advance(2);
  EXPECT_EQ(rows(*picker), std::vector<std::string>{"景山公园 ✓"});

  // Closed while a search is under way: the picker goes away and its answer
  // finds nobody, also with the data source still held elsewhere.
  world.geocoderDelays = {1.0};
  dataSource->setMapViewCenter(kHere, false);
  std::weak_ptr<LMLocationPickerViewController> weak = picker;
  picker.reset();
  ASSERT_TRUE(Driver::tapText("返回"));
  advance(0.5);
  EXPECT_TRUE(weak.expired());
  advance(1);
  EXPECT_EQ(world.geocoderRequests.size(), 3u);
}

TEST_F(LocationTest, ScreenShotIsTheMapAtTheScreenScaleWithThePinTipAtTheCentre) {
  auto picker = openPicker();
  auto map = dataSource->map();
  const auto size = map->bounds().size;
  auto shot = dataSource->mapViewScreenShot();
  ASSERT_TRUE(shot && shot->hasPixels());
  EXPECT_EQ(shot->pixelWidth(), static_cast<int>(size.width * 2));
  EXPECT_EQ(shot->pixelHeight(), static_cast<int>(size.height * 2));
  EXPECT_EQ(shot->scale(), 1);
  EXPECT_EQ(shot->size(), (platform::Size{size.width * 2, size.height * 2}));
  // The pin (red) just above the centre, the map's land just below it and
  // beside the pin.
  const int cx = shot->pixelWidth() / 2, cy = shot->pixelHeight() / 2;
  auto land = shot->pixelAt(2, 2);
  auto above = shot->pixelAt(cx, cy - 12);
  EXPECT_GT(above.red, 0.8);
  EXPECT_LT(above.green, 0.4);
  EXPECT_EQ(shot->pixelAt(cx, cy + 4).toHex(), land.toHex());
  EXPECT_EQ(shot->pixelAt(cx + 40, cy - 12).toHex(), land.toHex());
}

TEST_F(LocationTest, ViewerCentresOnThePlaceAndOpensItsCalloutOnEveryAppearance) {
  auto viewer = std::make_shared<LMLocationViewController>();
  const Coordinate palace{39.916345, 116.397155};
  viewer->location = palace;
  viewer->locationName = "故宫博物院";
  nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  window = showWindow(nav);
  nav->pushViewController(viewer, true);
  advance(1);
  auto map = viewer->mapView();
  auto check = [&] {
    EXPECT_DOUBLE_EQ(map->centerCoordinate().latitude, palace.latitude);
    EXPECT_DOUBLE_EQ(map->centerCoordinate().longitude, palace.longitude);
    EXPECT_DOUBLE_EQ(map->region().span.latitudeDelta, 0.01);
    EXPECT_DOUBLE_EQ(map->region().span.longitudeDelta, 0.01);
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(map->selectedAnnotations()[0], viewer->annotation());
    const std::string screen = Driver::screen();
    EXPECT_NE(screen.find("center=(39.916345,116.397155)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("callout=\"故宫博物院\""), std::string::npos) << screen;
  };
  EXPECT_EQ(viewer->title(), "位置信息");
  check();
  auto pin = std::dynamic_pointer_cast<platform::PinAnnotationView>(map->viewForAnnotation(viewer->annotation()));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->pinColor, platform::PinAnnotationView::PinColor::Green);
  EXPECT_TRUE(pin->canShowCallout);
  EXPECT_EQ(pin->reuseIdentifier(), "PinAnnotationIdentifier");

  // The user drags the map away and closes the callout; another screen
  // comes and goes: the map is back on the place with the callout open.
  ASSERT_TRUE(Driver::pan(map, {120, 0}));
  map->deselectAnnotation(viewer->annotation(), false);
  EXPECT_LT(map->centerCoordinate().longitude, palace.longitude);
  nav->pushViewController(std::make_shared<platform::ViewController>(), true);
  advance(1);
  nav->popViewController(true);
  advance(1);
  check();

  // A pin taken from the reuse pool is the same green pin with its callout.
  map->removeAnnotation(viewer->annotation());
  map->addAnnotation(viewer->annotation());
  EXPECT_EQ(map->viewForAnnotation(viewer->annotation()), pin);
  EXPECT_EQ(pin->pinColor, platform::PinAnnotationView::PinColor::Green);
  EXPECT_TRUE(pin->canShowCallout);
}

}  // namespace
}  // namespace imkit::testing

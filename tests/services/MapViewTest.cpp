// The map view stand-in, great-circle distances, sublayers and drawing one
// picture over another.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/services/Location.h"
#include "platform/services/MapView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

TEST(DistanceTest, HaversineDistancesInMetres) {
  struct Case {
    const char* name;
    Coordinate a, b;
    double metres, tolerance;
  };
  const Case cases[] = {
      {"same point", {39.9, 116.4}, {39.9, 116.4}, 0, 1e-9},
      {"one degree of latitude", {0, 0}, {1, 0}, 111195.08, 0.1},
      {"北京 to 上海", {39.9042, 116.4074}, {31.2304, 121.4737}, 1067000, 2000},
      {"across the date line", {0, 179.9}, {0, -179.9}, 22239.0, 1},
      {"antipodes", {0, 0}, {0, 180}, 20015114, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(distanceBetween(c.a, c.b), c.metres, c.tolerance);
    EXPECT_DOUBLE_EQ(distanceBetween(c.a, c.b), distanceBetween(c.b, c.a));
  }
}

// An annotation with a fixed coordinate and an optional title. A nullopt title is what leaves the
// default pin without a callout below.
struct Place : MapAnnotation {
  Place(Coordinate c, std::optional<std::string> t) : at(c), name(std::move(t)) {}
  Coordinate coordinate() const override { return at; }
  std::optional<std::string> title() const override { return name; }
  Coordinate at;
  std::optional<std::string> name;
};

// Records each region change with the centre at that moment. While customPins is set, it supplies
// purple, callout-capable pins under identifier "pin". Returning nullptr leaves the map to make
// its default pin.
class Watcher : public MapViewDelegate {
 public:
  void mapViewRegionDidChange(MapView& map, bool animated) override {
    changes.push_back({map.centerCoordinate(), animated});
  }
  std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& map,
                                                           const std::shared_ptr<MapAnnotation>& a) override {
    if (!customPins) return nullptr;
    // A dequeued view is reused before a new one is built, so made counts only the pins newly
    // built here.
    if (auto v = map.dequeueReusableAnnotationView("pin")) return v;
    auto pin = std::make_shared<PinAnnotationView>(a, "pin");
    pin->pinColor = PinAnnotationView::PinColor::Purple;
    pin->canShowCallout = true;
    made.push_back(pin);
    return pin;
  }
  struct Change {
    Coordinate centre;
    bool animated;
  };
  std::vector<Change> changes;
  std::vector<std::shared_ptr<AnnotationView>> made;
  bool customPins = true;
};

class MapViewTest : public UiTest {
 protected:
  // LocationWorld is shared across tests, so it is reset both here and in TearDown to keep one
  // test's position out of another. The map is added to a shown window so that Driver::screen
  // describes it.
  void SetUp() override {
    UiTest::SetUp();
    LocationWorld::shared().reset();
    page = std::make_shared<ViewController>();
    window = showWindow(page);
    map = std::make_shared<MapView>(Rect(0, 0, 200, 100));
    map->setDelegate(watcher);
    page->view()->addSubview(map);
  }
  void TearDown() override {
    LocationWorld::shared().reset();
    UiTest::TearDown();
  }
  std::shared_ptr<ViewController> page;
  std::shared_ptr<Window> window;
  std::shared_ptr<MapView> map;
  // Initialised in-class so that it exists before SetUp hands it to setDelegate.
  std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
};

TEST_F(MapViewTest, RegionChangesByCodeAndByPanAreReported) {
  map->setRegion({{39.9, 116.4}, {0.01, 0.02}}, false);
  map->setCenterCoordinate({39.91, 116.41}, true);
  EXPECT_DOUBLE_EQ(map->region().span.longitudeDelta, 0.02);  // the centre alone keeps the span
  // Dragging the map right and down shows what lies west and north.
  ASSERT_TRUE(Driver::pan(map, {50, 25}));
  // There are three reports: the non-animated setRegion, the animated centre change and the pan.
  ASSERT_EQ(watcher->changes.size(), 3u);
  EXPECT_FALSE(watcher->changes[0].animated);
  EXPECT_TRUE(watcher->changes[1].animated);
  // Panning 50 of 200 points moves a quarter of the 0.02 longitude span, 0.005 west. Panning 25 of
  // 100 points moves a quarter of the 0.01 latitude span, 0.0025 north.
  EXPECT_NEAR(watcher->changes[2].centre.longitude, 116.41 - 0.005, 1e-12);
  EXPECT_NEAR(watcher->changes[2].centre.latitude, 39.91 + 0.0025, 1e-12);
  // The screen text prints centre and span with six decimals, and the span is unchanged by the
  // pan.
  EXPECT_NE(Driver::screen().find("MapView (0,0,200,100) center=(39.912500,116.405000) span=(0.010000,0.020000)"),
            std::string::npos)
      << Driver::screen();
}

TEST_F(MapViewTest, AnnotationsShowPinsAndTheSelectedOneItsCallout) {
  map->setRegion({{39.9, 116.4}, {0.01, 0.02}}, false);
  // 0.0025 north and 0.005 east of the centre, a quarter span in each direction.
  auto palace = std::make_shared<Place>(Coordinate{39.9025, 116.405}, "故宫博物院");
  auto square = std::make_shared<Place>(Coordinate{39.9, 116.4}, "天安门广场");
  auto untitled = std::make_shared<Place>(Coordinate{39.9, 116.4}, std::nullopt);
  map->addAnnotation(palace);
  map->addAnnotation(square);
  // With customPins off the delegate returns nullptr, so untitled gets the map's default pin.
  watcher->customPins = false;
  map->addAnnotation(untitled);
  Driver::settle();

  // The pin's tip on its coordinate: a quarter span north-east of the centre.
  auto pin = map->viewForAnnotation(palace);
  // A quarter span east is x = 150 on the 200-point-wide map, and a quarter span north is y = 25
  // on the 100-point-tall map. The 16×32 pin sits half its width left and its full height up, so
  // its bottom centre touches the point.
  EXPECT_NEAR(pin->frame().minX(), 150 - 8, 1e-9);
  EXPECT_NEAR(pin->frame().minY(), 25 - 32, 1e-9);
  EXPECT_EQ(pin->frame().size, (Size{16, 32}));
  auto plain = std::dynamic_pointer_cast<PinAnnotationView>(map->viewForAnnotation(untitled));
  ASSERT_TRUE(plain);
  // The default pin is red and, with no title, cannot show a callout.
  EXPECT_EQ(plain->pinColor, PinAnnotationView::PinColor::Red);
  EXPECT_FALSE(plain->canShowCallout);

  struct Case {
    std::shared_ptr<Place> select;
    std::string callout;  // empty: none in the description
  };
  const Case cases[] = {{palace, "故宫博物院"}, {square, "天安门广场"}, {untitled, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select->name.value_or("untitled"));
    // Each selection replaces the previous one, so the list holds only the current annotation.
    map->selectAnnotation(c.select, true);
    EXPECT_EQ(map->selectedAnnotations(), std::vector<std::shared_ptr<MapAnnotation>>{c.select});
    const std::string screen = Driver::screen();
    const size_t at = screen.find("callout=");
    // An untitled annotation puts no callout at all into the screen text.
    if (c.callout.empty()) {
      EXPECT_EQ(at, std::string::npos) << screen;
    } else {
      EXPECT_NE(screen.find("callout=\"" + c.callout + "\""), std::string::npos) << screen;
      EXPECT_TRUE(Driver::isShown(c.callout));
    }
  }

  // A removed annotation's view waits for its identifier.
  watcher->customPins = true;
  // Removing palace frees its view for reuse under "pin". The next request dequeues that view
  // instead of building one, so made stays at 2 (palace and square). The view is rebound to the
  // new annotation with its selection cleared.
  map->removeAnnotation(palace);
  EXPECT_EQ(map->viewForAnnotation(palace), nullptr);
  auto again = std::make_shared<Place>(Coordinate{39.9, 116.4}, "王府井");
  map->addAnnotation(again);
  EXPECT_EQ(map->viewForAnnotation(again), pin);
  EXPECT_EQ(pin->annotation(), again);
  EXPECT_EQ(watcher->made.size(), 2u);
  EXPECT_FALSE(pin->isSelected());
}

TEST_F(MapViewTest, TheUserLocationFollowsTheDeviceWhileObserved) {
  auto& world = LocationWorld::shared();
  // The position is set before the user location is shown, so the first report is 39.9 with no
  // earlier value.
  world.position = Location{{39.9, 116.4}};
  std::vector<std::pair<std::optional<double>, std::optional<double>>> seen;  // (now, before) latitudes
  auto token = map->userLocation().observeLocation([&](const auto& now, const auto& before) {
    seen.push_back({now ? std::optional(now->coordinate.latitude) : std::nullopt,
                    before ? std::optional(before->coordinate.latitude) : std::nullopt});
  });
  map->setShowsUserLocation(true);
  Driver::settle();
  world.moveTo(Location{{40.0, 116.4}});
  // After the token is dropped the move to 41.0 is not reported, yet the map still tracks it while
  // the user location is shown.
  token.reset();
  world.moveTo(Location{{41.0, 116.4}});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::optional<double>, std::optional<double>>{39.9, std::nullopt}));
  EXPECT_EQ(seen[1], (std::pair<std::optional<double>, std::optional<double>>{40.0, 39.9}));
  EXPECT_DOUBLE_EQ(map->userLocation().location()->coordinate.latitude, 41.0);
  // Off: no position and no more reports.
  map->setShowsUserLocation(false);
  world.moveTo(Location{{42.0, 116.4}});
  EXPECT_FALSE(map->userLocation().location());
}

TEST_F(MapViewTest, TheLayerRendersAtItsSizeTimesTheScale) {
  // Scale 2 doubles the pixel dimensions, while size stays in points.
  auto picture = map->renderLayerImage(2);
  EXPECT_EQ(picture->pixelWidth(), 400);
  EXPECT_EQ(picture->pixelHeight(), 200);
  EXPECT_EQ(picture->size(), (Size{200, 100}));
  EXPECT_TRUE(picture->hasPixels());
}

TEST_F(MapViewTest, SublayersSitByTheirAnchorPointAboveTheSubviews) {
  auto pin = std::make_shared<Sublayer>();
  pin->size = {35, 35};
  pin->anchorPoint = {0.5, 1.0};
  // Anchor (0.5, 1.0) puts the layer's bottom centre at position: x = 100 − 35/2 = 82.5 and y = 50
  // − 35 = 15.
  pin->position = {100, 50};
  pin->contents = Image::colorImage(Color::rgba(1, 0, 0));
  map->layer().addSublayer(pin);
  map->layer().addSublayer(pin);  // once only
  EXPECT_EQ(pin->frame(), Rect(82.5, 15, 35, 35));
  EXPECT_EQ(map->layer().sublayers.size(), 1u);
  const std::string screen = Driver::screen();
  // The screen text lists the sublayer indented under the map and names its contents by colour.
  EXPECT_NE(screen.find("  Sublayer (82.5,15,35,35) image=color #FF0000"), std::string::npos) << screen;
}

TEST(ImageDrawingTest, AnOverlayIsBlendedIntoItsRectOnly) {
  auto base = Image::colorImage(Color::white(), {4, 4});
  // A single pixel at alpha 128 is stretched over the 2×2 rect at (1,1). Over white, green and
  // blue become 255 × (1 − 128/255) = 127 = 0x7F while red stays 255. Pixels outside the rect stay
  // white.
  std::vector<uint8_t> halfRed{255, 0, 0, 128};
  auto overlay = Image::fromPixels(1, 1, 1, halfRed);
  auto out = drawImageOver(*base, *overlay, Rect(1, 1, 2, 2));
  EXPECT_EQ(out->pixelWidth(), 4);
  EXPECT_EQ(out->pixelAt(0, 0).toHex(), "#FFFFFF");
  EXPECT_EQ(out->pixelAt(3, 3).toHex(), "#FFFFFF");
  EXPECT_EQ(out->pixelAt(1, 1).toHex(), "#FF7F7F");
  EXPECT_EQ(out->pixelAt(2, 2).toHex(), "#FF7F7F");
}

}  // namespace
}  // namespace platform::testing

/*
 * Drives the location picker from the platform map view: make builds the map, the pin sublayer and
 * a weak watch on the user's position. Fixes recentre the map only during a short window after the
 * first one. Each region change reverse-geocodes the map's centre, skipping moves shorter than the
 * search distance. Every search carries a generation number, so only the newest answer reaches the
 * picker's callback. The screenshot draws the pin over the rendered map.
 */
#include "imkit/location/LMLocationPickerMKMapViewDataSource.h"

#include <chrono>
#include <cmath>

#include "imkit/core/LMKitUtility.h"
#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/image/Image.h"
#include "platform/ui/Screen.h"

namespace imkit {

namespace {
constexpr const char* kPinImage = "map_annotation";
constexpr const char* kNoCallbackWarning = "请先使用函数setOnPoiSearchResult来设置POI搜索结果的回调block";
}  // namespace

std::shared_ptr<LMLocationPickerMKMapViewDataSource> LMLocationPickerMKMapViewDataSource::make() {
  auto ds = std::make_shared<LMLocationPickerMKMapViewDataSource>();
  ds->mapView_ = std::make_shared<platform::MapView>(platform::Rect(0, 0, 100, 100));
  ds->mapView_->setShowsUserLocation(true);
  ds->mapView_->setDelegate(ds);
  ds->annotationLayer_ = std::make_shared<platform::Sublayer>();
  ds->annotationLayer_->size = {kPinSize, kPinSize};
  ds->annotationLayer_->contents = LMKitUtility::imageNamed(kPinImage, kLMKitBundleName);
  std::weak_ptr<LMLocationPickerMKMapViewDataSource> weak = ds;
  // The returned handle is kept in observation_; the callback uses only the new position and holds
  // the data source weakly.
  ds->observation_ = ds->mapView_->userLocation().observeLocation(
      [weak](const std::optional<platform::Location>& now, const std::optional<platform::Location>&) {
        auto self = weak.lock();
        if (self && now) self->userLocationChanged(*now);
      });
  return ds;
}

std::optional<std::string> LMLocationPickerMKMapViewDataSource::titleOfPlaceMark(const std::any& placeMark) {
  // The pointer form of std::any_cast yields null for anything that is not a Placemark, which
  // gives no title here and a default coordinate below.
  if (const auto* p = std::any_cast<platform::Placemark>(&placeMark)) return p->name;
  return std::nullopt;
}

platform::Coordinate LMLocationPickerMKMapViewDataSource::locationCoordinate2DOfPlaceMark(const std::any& placeMark) {
  if (const auto* p = std::any_cast<platform::Placemark>(&placeMark)) return p->location;
  return {};
}

void LMLocationPickerMKMapViewDataSource::setMapViewCenter(platform::Coordinate center, bool animated) {
  mapView_->setCenterCoordinate(center, animated);
}

void LMLocationPickerMKMapViewDataSource::setMapViewCoordinateRegion(const platform::CoordinateRegion& region,
                                                                     bool animated) {
  mapView_->setRegion(region, animated);
}

// Only warns when setOnPoiSearchResult was never called; it starts no request of its own.
void LMLocationPickerMKMapViewDataSource::beginFetchPoisOfCurrentLocation() {
  // Searches follow the map's moves; there is never a further page.
  if (!completion_) platform::consoleLog(kNoCallbackWarning);
}

void LMLocationPickerMKMapViewDataSource::userLocationChanged(const platform::Location& l) {
  // No fix yet: the receiver reports (0, 0) or a longitude of 0 until it has
  // one. Western longitudes are negative and count.
  if (std::fabs(l.coordinate.longitude) < kNoFix) return;
  const auto now = platform::MainLoop::shared()->clock()->now();
  // The window starts at the first fix and is never reset. Example: fixes at 0 s and 1.0 s
  // recentre the map; one at 2.0 s is ignored.
  if (!firstTimeLocationChanged_) firstTimeLocationChanged_ = now;
  if (now - *firstTimeLocationChanged_ > std::chrono::duration<double>(kAutoCentreSeconds)) return;
  const auto size = mapView_->bounds().size;
  // Example: a 320 x 240 map gives a ratio of 1.33 and spans of 0.01 by 0.0133; a zero height
  // falls back to square spans.
  const double ratio = size.height > 0 ? size.width / size.height : 1;
  mapView_->setRegion({l.coordinate, {0.01, 0.01 * ratio}}, false);
}

void LMLocationPickerMKMapViewDataSource::mapViewRegionDidChange(platform::MapView& map, bool) {
  const auto c = map.centerCoordinate();
  // The first change always searches. Distance is measured from the last search's centre, not the
  // last region: a 3 m pan is skipped, and a second 3 m pan that reaches 6 m searches.
  if (lastPoiLocation_ && platform::distanceBetween(*lastPoiLocation_, c) < kSearchDistance) return;
  // Stored before any answer arrives, so even a failed or empty search blocks further searches
  // within 5 m of it.
  lastPoiLocation_ = c;
  search(c);
}

void LMLocationPickerMKMapViewDataSource::search(platform::Coordinate c) {
  // Example: searches 1 and 2 are in flight; when 1 answers after 2 has started, its generation no
  // longer matches and the answer is dropped.
  const uint64_t generation = ++searchGeneration_;
  std::weak_ptr<LMLocationPickerMKMapViewDataSource> weak = weak_from_this();
  platform::Geocoder().reverseGeocodeLocation(
      platform::Location{c}, [weak, generation](const std::vector<platform::Placemark>& placemarks,
                                                const std::optional<std::string>& error) {
        auto self = weak.lock();
        // Only the latest search fills the list.
        if (!self || generation != self->searchGeneration_) return;
        if (error || placemarks.empty() || !self->completion_) return;
        // Wrapped as std::any for the picker, which reads the marks back through titleOfPlaceMark
        // and locationCoordinate2DOfPlaceMark.
        std::vector<std::any> marks(placemarks.begin(), placemarks.end());
        self->completion_(marks, true, false, std::nullopt);
      });
}

std::shared_ptr<platform::Image> LMLocationPickerMKMapViewDataSource::mapViewScreenShot() {
  const double scale = platform::Screen::scale();
  auto picture = mapView_->renderLayerImage(scale);
  const auto size = mapView_->bounds().size;
  // On a 320 x 240 map the pin rectangle is (144, 88, 32, 32), so its bottom edge sits at y 120,
  // the map's centre. Without the pin image, the plain map picture is kept.
  if (auto pin = LMKitUtility::imageNamed(kPinImage, kLMKitBundleName))
    picture = platform::drawImageOver(*picture, *pin,
                                      platform::Rect(size.width / 2 - kScreenShotPinSize / 2,
                                                     size.height / 2 - kScreenShotPinSize, kScreenShotPinSize,
                                                     kScreenShotPinSize));
  // Its full pixel size, at scale 1.
  return platform::Image::fromPixels(picture->pixelWidth(), picture->pixelHeight(), 1, picture->pixels(),
                                     "map screenshot");
}

}  // namespace imkit

// LMLocationPickerMKMapViewDataSource: the kit's data source for the
// location picker, on the platform's map view, location and reverse
// geocoding. Its place marks are platform::Placemark values.
//
// - The map (100 x 100 until the picker sizes it) shows the user; a 35 x 35
//   pin sublayer with the kit image "map_annotation".
// - The user's position, watched on the map: a position without a fix
//   (|longitude| < 0.000001 degrees; western longitudes are fixes) is
//   ignored; from the first fix on, for 1.5 s, each fix centres the map
//   (latitude span 0.01, longitude span 0.01 x width / height); after that
//   the user's moves of the map are left alone.
// - Each change of the map's region searches the place marks of the map's
//   centre, unless it lies less than 5 m from the centre of the previous
//   search. A non-empty answer replaces the picker's list (clear YES, more
//   NO); an empty answer or a failure reports nothing. Only the latest
//   search's answer counts: an older one arriving later is dropped.
// - mapViewScreenShot: the map's picture at the screen scale with the pin
//   (32 x 32, its bottom edge centred on the map's centre), returned at
//   scale 1 (its size in points equals its size in pixels).
//
// Everything that outlives a call (observation, geocoder answers) holds the
// data source weakly. Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imkit/location/LMLocationPickerViewController.h"
#include "platform/core/Clock.h"
#include "platform/services/MapView.h"

namespace imkit {

class LMLocationPickerMKMapViewDataSource : public LMLocationPickerViewControllerDataSource,
                                            public platform::MapViewDelegate,
                                            public std::enable_shared_from_this<LMLocationPickerMKMapViewDataSource> {
 public:
  static constexpr double kPinSize = 35;
  static constexpr double kScreenShotPinSize = 32;
  static constexpr double kAutoCentreSeconds = 1.5;
  static constexpr double kSearchDistance = 5.0;  // metres
  static constexpr double kNoFix = 0.000001;      // degrees

  static std::shared_ptr<LMLocationPickerMKMapViewDataSource> make();

  std::shared_ptr<platform::View> mapView() override { return mapView_; }
  std::shared_ptr<platform::Sublayer> annotationLayer() override { return annotationLayer_; }
  std::optional<std::string> titleOfPlaceMark(const std::any& placeMark) override;
  platform::Coordinate locationCoordinate2DOfPlaceMark(const std::any& placeMark) override;
  void setMapViewCenter(platform::Coordinate center, bool animated) override;
  void setMapViewCoordinateRegion(const platform::CoordinateRegion& region, bool animated) override;
  void userSelectPlaceMark(const std::any&) override {}
  platform::Coordinate mapViewCenter() override { return mapView_->centerCoordinate(); }
  void setOnPoiSearchResult(LMPoiSearchResult completion) override { completion_ = std::move(completion); }
  void beginFetchPoisOfCurrentLocation() override;
  std::shared_ptr<platform::Image> mapViewScreenShot() override;

  void mapViewRegionDidChange(platform::MapView& map, bool animated) override;

  const std::shared_ptr<platform::MapView>& map() const { return mapView_; }
  const std::optional<platform::Clock::TimePoint>& firstTimeLocationChanged() const {
    return firstTimeLocationChanged_;
  }
  const std::optional<platform::Coordinate>& lastPoiLocation() const { return lastPoiLocation_; }

 private:
  void userLocationChanged(const platform::Location& l);
  void search(platform::Coordinate c);

  std::shared_ptr<platform::MapView> mapView_;
  std::shared_ptr<platform::Sublayer> annotationLayer_;
  LMPoiSearchResult completion_;
  std::optional<platform::Clock::TimePoint> firstTimeLocationChanged_;
  std::optional<platform::Coordinate> lastPoiLocation_;
  uint64_t searchGeneration_ = 0;
  std::shared_ptr<void> observation_;
};

}  // namespace imkit

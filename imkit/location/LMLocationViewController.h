// LMLocationViewController: a location message's place on a full-screen
// map, with a green pin whose callout bears the place name. The chat screen
// sets `location` and `locationName` before pushing it; every appearance
// centres the map on the place (0.01-degree span, not animated) and selects
// the pin so its callout opens. "返回" pops it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imkit/core/LMBasicViewController.h"
#include "platform/services/MapView.h"

namespace imkit {

class LMLocationViewControllerAnnotation : public platform::MapAnnotation {
 public:
  LMLocationViewControllerAnnotation(platform::Coordinate location, std::optional<std::string> locationName)
      : coordinate_(location), title_(std::move(locationName)) {}
  platform::Coordinate coordinate() const override { return coordinate_; }
  std::optional<std::string> title() const override { return title_; }
  // Kept for callers; the map shows the title only.
  std::optional<std::string> subTitle;

 private:
  platform::Coordinate coordinate_;
  std::optional<std::string> title_;
};

class LMLocationViewController : public LMBasicViewController, public platform::MapViewDelegate {
 public:
  static constexpr double kRegionSpan = 0.01;  // degrees
  static constexpr const char* kPinIdentifier = "PinAnnotationIdentifier";
  std::string className() const override { return "LMLocationViewController"; }

  // Set before the screen loads.
  platform::Coordinate location;
  std::optional<std::string> locationName;

  const std::shared_ptr<platform::MapView>& mapView() const { return mapView_; }
  const std::shared_ptr<LMLocationViewControllerAnnotation>& annotation() const { return annotation_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void configureNavigationBar() override;
  void leftBarButtonItemPressed();

  std::shared_ptr<platform::AnnotationView> mapViewViewForAnnotation(
      platform::MapView& map, const std::shared_ptr<platform::MapAnnotation>& annotation) override;

 private:
  std::shared_ptr<platform::MapView> mapView_;
  std::shared_ptr<LMLocationViewControllerAnnotation> annotation_;
};

}  // namespace imkit

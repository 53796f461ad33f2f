// LMLocationPickerViewController: the screen on which the user picks a place
// to send in a chat. The upper half is a map with a pin fixed at its centre
// (the user moves the map under the pin); the lower half lists the named
// places found for the map's centre, one of them ticked (row 0 after every
// fresh result). "完成" hands the delegate the map's centre, a name (the
// ticked place's, or "经度:%lf 纬度:%lf" while the list is empty) and a
// picture of the map with the pin; the delegate (the chat screen) sends and
// pops the picker. "返回" pops it.
//
// The screen knows no map technology: the map, the pin, the place search
// and the picture come from its data source (LMLocationPickerViewControllerDataSource),
// which it owns; place marks are opaque values it only shows and names
// through the data source. The result callback it gives the data source
// holds the picker weakly: results for a closed picker are dropped.
//
// Its own location manager (accuracy 1 km, distance filter 200 m, asking
// for when-in-use authorisation when needed) centres the map on each device
// position with a 0.01-degree span.
//
// Thread safety: main thread only (location reports and search results
// arrive on the main loop).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/core/LMBasicViewController.h"
#include "platform/services/Location.h"
#include "platform/services/MapView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"

namespace imkit {

// (place marks, clearPreviousResult, hasMore, error)
using LMPoiSearchResult = std::function<void(const std::vector<std::any>& placeMarks, bool clearPreviousResult,
                                             bool hasMore, const std::optional<std::string>& error)>;

class LMLocationPickerViewControllerDataSource {
 public:
  virtual ~LMLocationPickerViewControllerDataSource() = default;
  virtual std::shared_ptr<platform::View> mapView() = 0;
  virtual std::shared_ptr<platform::Sublayer> annotationLayer() = 0;
  virtual std::optional<std::string> titleOfPlaceMark(const std::any& placeMark) = 0;
  virtual platform::Coordinate locationCoordinate2DOfPlaceMark(const std::any& placeMark) = 0;
  virtual void setMapViewCenter(platform::Coordinate center, bool animated) = 0;
  virtual void setMapViewCoordinateRegion(const platform::CoordinateRegion& region, bool animated) = 0;
  virtual void userSelectPlaceMark(const std::any& placeMark) = 0;
  virtual platform::Coordinate mapViewCenter() = 0;
  virtual void setOnPoiSearchResult(LMPoiSearchResult completion) = 0;
  virtual void beginFetchPoisOfCurrentLocation() = 0;
  virtual std::shared_ptr<platform::Image> mapViewScreenShot() = 0;
};

class LMLocationPickerViewController;

class LMLocationPickerViewControllerDelegate {
 public:
  virtual ~LMLocationPickerViewControllerDelegate() = default;
  virtual void locationPickerDidSelectLocation(LMLocationPickerViewController& picker, platform::Coordinate location,
                                               const std::optional<std::string>& locationName,
                                               const std::shared_ptr<platform::Image>& mapScreenShot) = 0;
};

class LMLocationPickerViewController : public LMBasicViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public platform::LocationManagerDelegate {
 public:
  static constexpr double kFooterHeight = 44;
  static constexpr double kRegionSpan = 0.01;    // degrees
  static constexpr double kLoadMoreSlack = 30;   // points left below the visible rows

  // The data source's result callback is installed here.
  static std::shared_ptr<LMLocationPickerViewController> initWithDataSource(
      std::shared_ptr<LMLocationPickerViewControllerDataSource> dataSource);
  std::string className() const override { return "LMLocationPickerViewController"; }

  std::weak_ptr<LMLocationPickerViewControllerDelegate> delegate;
  // May be set before the view loads; made otherwise.
  std::shared_ptr<platform::View> mapViewContainer;

  const std::shared_ptr<LMLocationPickerViewControllerDataSource>& dataSource() const { return dataSource_; }
  const std::shared_ptr<platform::View>& mapView() const { return mapView_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
  const std::shared_ptr<platform::Sublayer>& annotationLayer() const { return annotationLayer_; }
  // None until the first result.
  const std::optional<std::vector<std::any>>& pois() const { return pois_; }
  int32_t currentSelectedPoi() const { return currentSelectedPoi_; }
  const std::shared_ptr<platform::View>& tableViewFooterView() const { return tableViewFooterView_; }
  const std::shared_ptr<platform::Label>& moreLabel() const { return moreLabel_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& busyIndicator() const { return busyIndicator_; }

  void loadView() override;
  void viewDidLoad() override;
  void configureNavigationBar() override;
  // Every layout pass: container on the upper half, pin at its centre,
  // list on the lower half.
  void viewDidLayoutSubviews();

  void onPoiSearchResult(const std::vector<std::any>& placeMarks, bool clearPreviousResult, bool hasMore,
                         const std::optional<std::string>& error);
  void setBusyIndicator(bool busy, bool hidden);
  void loadMorePoi();
  platform::Coordinate currentLocationCoordinate2D();
  std::shared_ptr<platform::Image> currentMapScreenShot();
  std::optional<std::string> currentLocationName();
  void onFinishButtonClicked();
  void leftBarButtonItemPressed();

  // Device position.
  void startStandardUpdates();
  void startTrackingLocation();
  void locationManagerDidChangeAuthorization(platform::LocationManager&, platform::AuthorizationStatus) override;
  void locationManagerDidUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>&) override;

  // The place list.
  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  void didSelectRow(platform::TableView&, platform::IndexPath) override;
  void scrollViewDidEndScrollingAnimation(platform::ScrollView&) override;
  void scrollViewDidEndDecelerating(platform::ScrollView&) override;

 private:
  bool nearTheEnd(platform::ScrollView& scroll) const;

  std::shared_ptr<LMLocationPickerViewControllerDataSource> dataSource_;
  std::shared_ptr<platform::View> mapView_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::LocationManager> locationManager_;
  std::shared_ptr<platform::Sublayer> annotationLayer_;
  std::optional<std::vector<std::any>> pois_;
  int32_t currentSelectedPoi_ = 0;
  std::shared_ptr<platform::View> tableViewFooterView_;
  std::shared_ptr<platform::Label> moreLabel_;
  std::shared_ptr<platform::ActivityIndicatorView> busyIndicator_;
};

}  // namespace imkit

/*
 * Runs the location picker screen: the data source's map fills the top half with a pin fixed at
 * its centre, and a table of its place marks fills the bottom half. Device positions from the
 * location manager recentre the map through the data source. The data source reports place marks
 * through the callback installed at creation, which fills or extends the list and attaches or
 * removes the "more" footer. Finishing hands the delegate the map centre, the chosen place's name
 * (or a coordinate text) and a map screenshot.
 */
#include "imkit/location/LMLocationPickerViewController.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Console.h"
#include "platform/core/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

namespace {
constexpr const char* kCellIdentifier = "LocationCell";
constexpr const char* kTitle = "选取位置";
constexpr double kPlainLocationAccuracy = 1000;  // metres
constexpr double kLocationDistanceFilter = 200;  // metres
}  // namespace

std::shared_ptr<LMLocationPickerViewController> LMLocationPickerViewController::initWithDataSource(
    std::shared_ptr<LMLocationPickerViewControllerDataSource> dataSource) {
  auto picker = std::make_shared<LMLocationPickerViewController>();
  picker->dataSource_ = std::move(dataSource);
  // Without a data source no result callback is installed.
  if (picker->dataSource_) {
    std::weak_ptr<LMLocationPickerViewController> weak = picker;
    // The callback holds the picker weakly, so results that arrive after the picker is gone are
    // dropped.
    picker->dataSource_->setOnPoiSearchResult([weak](const std::vector<std::any>& placeMarks, bool clear,
                                                     bool more, const std::optional<std::string>& error) {
      if (auto p = weak.lock()) p->onPoiSearchResult(placeMarks, clear, more, error);
    });
  }
  return picker;
}

void LMLocationPickerViewController::loadView() {
  LMBasicViewController::loadView();
  // A root that lets the picker lay out its halves on every pass.
  auto plain = view();
  // The container copies the plain view's frame, background and resizing, so only the layout hook
  // differs.
  auto root = std::make_shared<platform::ContainerView>(plain->frame());
  root->setBackgroundColor(plain->backgroundColor());
  root->setAutoresizingMask(plain->autoresizingMask());
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Each layout pass of the root reaches viewDidLayoutSubviews, which redoes the half-and-half
  // split.
  root->onLayout = [weak] {
    if (auto p = std::static_pointer_cast<LMLocationPickerViewController>(weak.lock())) p->viewDidLayoutSubviews();
  };
  setView(root);
}

void LMLocationPickerViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  using platform::Rect;
  const auto b = view()->bounds();
  const double w = b.width(), h = b.height();
  // A container set before loading is kept and only added; otherwise one is made for the top half.
  if (!mapViewContainer) mapViewContainer = std::make_shared<platform::View>(Rect(0, 0, w, h / 2));
  view()->addSubview(mapViewContainer);
  if (title().empty()) setTitle(kTitle);

  if (dataSource_) {
    mapView_ = dataSource_->mapView();
    annotationLayer_ = dataSource_->annotationLayer();
  }
  if (mapView_) {
    mapView_->setFrame(mapViewContainer->bounds());
    mapView_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
    auto& layer = mapView_->layer();
    // A shadow on the map layer; clipsToBounds is turned off so the shadow can draw outside the
    // map's frame.
    layer.shadowColor = platform::Color::black();
    layer.shadowOpacity = 0.6;
    layer.shadowRadius = 3;
    mapView_->setClipsToBounds(false);
    mapViewContainer->addSubview(mapView_);
  }
  if (annotationLayer_) {
    // The pin's tip marks the map's centre.
    annotationLayer_->anchorPoint = {0.5, 1.0};
    // Set here for the first pass; viewDidLayoutSubviews moves it again whenever the container is
    // resized.
    annotationLayer_->position = {mapViewContainer->bounds().midX(), mapViewContainer->bounds().midY()};
    mapViewContainer->layer().addSublayer(annotationLayer_);
  }

  tableView_ = std::make_shared<platform::TableView>(Rect(0, h / 2, w, h / 2), platform::TableViewStyle::Plain);
  tableView_->setDelegate(selfAs<platform::TableViewDelegate>());
  tableView_->setDataSource(selfAs<platform::TableViewDataSource>());
  view()->addSubview(tableView_);

  // The footer is built but not attached; setBusyIndicator attaches it while more results are
  // expected and removes it otherwise.
  tableViewFooterView_ = std::make_shared<platform::View>(Rect(0, 0, w, kFooterHeight));
  tableViewFooterView_->setBackgroundColor(platform::Color::clear());
  const unsigned stretch = platform::kFlexibleWidth | platform::kFlexibleHeight;
  moreLabel_ = std::make_shared<platform::Label>(tableViewFooterView_->bounds());
  moreLabel_->setText("更多");
  moreLabel_->setTextAlignment(platform::TextAlignment::Center);
  moreLabel_->setAutoresizingMask(stretch);
  tableViewFooterView_->addSubview(moreLabel_);
  busyIndicator_ = std::make_shared<platform::ActivityIndicatorView>(Rect(w / 2 - 10, kFooterHeight / 2 - 10, 20, 20));
  busyIndicator_->color = platform::Color::gray();
  busyIndicator_->setAutoresizingMask(platform::kFlexibleLeftMargin | platform::kFlexibleRightMargin |
                                      platform::kFlexibleTopMargin | platform::kFlexibleBottomMargin);
  tableViewFooterView_->addSubview(busyIndicator_);
  // A transparent button over the whole footer turns the label and spinner into a single tap
  // target for loadMorePoi.
  auto more = platform::Button::make(platform::ButtonType::Custom, tableViewFooterView_->bounds());
  more->setAutoresizingMask(stretch);
  std::weak_ptr<ViewController> weak = weak_from_this();
  more->addAction(platform::kTouchUpInside, [weak] {
    if (auto p = std::static_pointer_cast<LMLocationPickerViewController>(weak.lock())) p->loadMorePoi();
  });
  tableViewFooterView_->addSubview(more);

  setNavigationTitle(title(), platform::Color::white());
  // Started last, once the map and table exist, because the first fixes move the map through the
  // data source.
  startStandardUpdates();
}

void LMLocationPickerViewController::configureNavigationBar() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Each bar action looks up the picker through this weak lookup, so the navigation items never
  // keep it alive.
  auto self = [weak] { return std::static_pointer_cast<LMLocationPickerViewController>(weak.lock()); };
  navigationItem().setLeftBarButtonItem(backBarButtonItem([self] {
    if (auto p = self()) p->leftBarButtonItemPressed();
  }));
  auto finish = platform::BarButtonItem::withTitle("完成", platform::BarButtonItem::Style::Plain, [self] {
    if (auto p = self()) p->onFinishButtonClicked();
  });
  finish->tintColor = platform::Color::white();
  navigationItem().setRightBarButtonItem(finish);
}

void LMLocationPickerViewController::viewDidLayoutSubviews() {
  // Layout can run before viewDidLoad has made the views; in that case there is nothing to place.
  if (!mapViewContainer || !tableView_) return;
  const auto b = view()->bounds();
  const double w = b.width(), h = b.height();
  mapViewContainer->setFrame(platform::Rect(0, 0, w, h / 2));
  if (annotationLayer_)
    annotationLayer_->position = {mapViewContainer->bounds().midX(), mapViewContainer->bounds().midY()};
  tableView_->setFrame(platform::Rect(0, h / 2, w, h / 2));
}

// --- results ---

void LMLocationPickerViewController::onPoiSearchResult(const std::vector<std::any>& placeMarks,
                                                       bool clearPreviousResult, bool hasMore,
                                                       const std::optional<std::string>&) {
  if (!pois_) pois_.emplace();
  if (clearPreviousResult) {
    pois_->clear();
    // A fresh list selects its first row again, so the checkmark and currentLocationName start
    // from the first place.
    currentSelectedPoi_ = 0;
  }
  // Without clearing, the new marks are appended after the existing ones.
  pois_->insert(pois_->end(), placeMarks.begin(), placeMarks.end());
  if (tableView_) tableView_->reloadData();
  // When there is no further page the footer is removed; the MK data source always passes false,
  // so its answers always remove the footer.
  setBusyIndicator(false, !hasMore);
}

void LMLocationPickerViewController::setBusyIndicator(bool busy, bool hidden) {
  if (!tableView_ || !tableViewFooterView_) return;
  // Hidden takes priority over busy: the footer is detached and the spinner is left in whatever
  // state it was.
  if (hidden) {
    tableView_->setTableFooterView(nullptr);
    return;
  }
  // Attached only once; moreLabel_ hides while busy, so only the spinner shows.
  if (tableView_->tableFooterView() != tableViewFooterView_) tableView_->setTableFooterView(tableViewFooterView_);
  moreLabel_->setHidden(busy);
  if (busy)
    busyIndicator_->startAnimating();
  else
    busyIndicator_->stopAnimating();
}

void LMLocationPickerViewController::loadMorePoi() {
  // The spinner starts before the request; it stops only when a result arrives through
  // onPoiSearchResult.
  setBusyIndicator(true, false);
  if (dataSource_) dataSource_->beginFetchPoisOfCurrentLocation();
}

platform::Coordinate LMLocationPickerViewController::currentLocationCoordinate2D() {
  // Without a data source the default coordinate is reported.
  return dataSource_ ? dataSource_->mapViewCenter() : platform::Coordinate{};
}

std::shared_ptr<platform::Image> LMLocationPickerViewController::currentMapScreenShot() {
  return dataSource_ ? dataSource_->mapViewScreenShot() : nullptr;
}

std::optional<std::string> LMLocationPickerViewController::currentLocationName() {
  // A selection within the list names the place. Otherwise, for example before any result, the map
  // centre is formatted as longitude and then latitude, with six decimals each.
  if (pois_ && currentSelectedPoi_ >= 0 && static_cast<size_t>(currentSelectedPoi_) < pois_->size())
    return dataSource_ ? dataSource_->titleOfPlaceMark((*pois_)[static_cast<size_t>(currentSelectedPoi_)])
                       : std::nullopt;
  const auto c = currentLocationCoordinate2D();
  char buf[96];
  std::snprintf(buf, sizeof buf, "经度:%lf 纬度:%lf", c.longitude, c.latitude);
  return std::string(buf);
}

void LMLocationPickerViewController::onFinishButtonClicked() {
  auto d = delegate.lock();
  // With no delegate the tap does nothing; with one, the picker is not popped here either.
  if (!d) return;
  d->locationPickerDidSelectLocation(*this, currentLocationCoordinate2D(), currentLocationName(),
                                     currentMapScreenShot());
}

void LMLocationPickerViewController::leftBarButtonItemPressed() {
  // Pops only when the picker sits on a navigation stack; otherwise the tap does nothing.
  if (auto nav = navigationController()) nav->popViewController(true);
}

// --- device position ---

void LMLocationPickerViewController::startStandardUpdates() {
  if (!locationManager_) locationManager_ = platform::LocationManager::make();
  locationManager_->setDelegate(selfAs<platform::LocationManagerDelegate>());
  locationManager_->desiredAccuracy = kPlainLocationAccuracy;
  locationManager_->distanceFilter = kLocationDistanceFilter;
  // Versions above 7.99, meaning 8.0 onward, go through authorization first. Earlier versions
  // start updates directly, as does any version text strtod cannot read, since it parses as 0.
  // Example: "7.1" starts at once, while "8.0" asks first.
  if (std::strtod(platform::Device::current().systemVersion.c_str(), nullptr) > 7.99)
    startTrackingLocation();
  else
    locationManager_->startUpdatingLocation();
}

void LMLocationPickerViewController::startTrackingLocation() {
  using platform::AuthorizationStatus;
  switch (platform::LocationManager::authorizationStatus()) {
    // The request is answered asynchronously in locationManagerDidChangeAuthorization, which calls
    // back here to start updates.
    case AuthorizationStatus::NotDetermined:
      locationManager_->requestWhenInUseAuthorization();
      break;
    case AuthorizationStatus::AuthorizedAlways:
    case AuthorizationStatus::AuthorizedWhenInUse:
      locationManager_->startUpdatingLocation();
      break;
    // Without permission, no updates are started from here.
    case AuthorizationStatus::Restricted:
    case AuthorizationStatus::Denied:
      break;
  }
}

void LMLocationPickerViewController::locationManagerDidChangeAuthorization(platform::LocationManager&,
                                                                           platform::AuthorizationStatus status) {
  using platform::AuthorizationStatus;
  switch (status) {
    case AuthorizationStatus::NotDetermined:
      locationManager_->requestWhenInUseAuthorization();
      break;
    case AuthorizationStatus::AuthorizedWhenInUse:
      platform::consoleLog("Got authorization, start tracking location");
      startTrackingLocation();
      break;
    case AuthorizationStatus::AuthorizedAlways:
      startTrackingLocation();
      break;
    case AuthorizationStatus::Restricted:
    case AuthorizationStatus::Denied:
      break;
  }
}

void LMLocationPickerViewController::locationManagerDidUpdateLocations(platform::LocationManager&,
                                                                       const std::vector<platform::Location>& l) {
  if (l.empty() || !dataSource_) return;
  // The last entry is the newest position; the map is centred without animation and then zoomed to
  // the fixed span with animation.
  const auto here = l.back().coordinate;
  dataSource_->setMapViewCenter(here, false);
  dataSource_->setMapViewCoordinateRegion({here, {kRegionSpan, kRegionSpan}}, true);
}

// --- the place list ---

int LMLocationPickerViewController::numberOfRows(platform::TableView&, int) {
  // Before the first result pois_ is empty, so the list shows no rows.
  return pois_ ? static_cast<int>(pois_->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> LMLocationPickerViewController::cellForRow(platform::TableView& table,
                                                                                   platform::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, kCellIdentifier);
  const auto row = static_cast<size_t>(path.row);
  std::optional<std::string> name;
  // A row past the list's end, or a missing data source, gives an empty title.
  if (pois_ && row < pois_->size() && dataSource_) name = dataSource_->titleOfPlaceMark((*pois_)[row]);
  cell->textLabel()->setText(name.value_or(""));
  cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
  // Only the row at currentSelectedPoi_ carries the checkmark.
  cell->accessoryType = path.row == currentSelectedPoi_ ? platform::TableViewCell::AccessoryType::Checkmark
                                                       : platform::TableViewCell::AccessoryType::None;
  return cell;
}

void LMLocationPickerViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  const auto row = static_cast<size_t>(path.row);
  if (!pois_ || row >= pois_->size()) return;
  // The data source hears of the choice first; the MK data source ignores it.
  if (dataSource_) dataSource_->userSelectPlaceMark((*pois_)[row]);
  currentSelectedPoi_ = path.row;
  // The whole table reloads so the previously checked row loses its mark.
  table.reloadData();
}

bool LMLocationPickerViewController::nearTheEnd(platform::ScrollView& scroll) const {
  // Computes the distance left below the visible part: content height minus offset minus the
  // view's height. Example: content 1000, offset 500 and height 450 leave 50, which is compared
  // with kLoadMoreSlack.
  return scroll.contentSize().height - scroll.contentOffset().y - scroll.frame().height() < kLoadMoreSlack;
}

void LMLocationPickerViewController::scrollViewDidEndScrollingAnimation(platform::ScrollView& scroll) {
  // After an animated scroll this asks for more whenever the list is near its end, without the
  // footer check or spinner used after a drag.
  if (nearTheEnd(scroll) && dataSource_) dataSource_->beginFetchPoisOfCurrentLocation();
}

void LMLocationPickerViewController::scrollViewDidEndDecelerating(platform::ScrollView& scroll) {
  // After a drag comes to rest, more is requested only while the footer is attached, that is while
  // the last result said more was available, and then the spinner is shown.
  if (!tableView_ || tableView_->tableFooterView() != tableViewFooterView_ || !nearTheEnd(scroll)) return;
  if (dataSource_) dataSource_->beginFetchPoisOfCurrentLocation();
  setBusyIndicator(true, false);
}

}  // namespace imkit

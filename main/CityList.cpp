/*
 * Shows a sectioned list of city names loaded from a bundled property list and lets the user pick
 * one or locate the current one. viewDidLoad fills cities and keys, then builds the table, whose
 * data-source methods all find a section's names through namesIn. A pick from the table and a
 * reverse-geocoded fix both go through upAddrToServer and then tellDelegate; only a pick pops the
 * page. Location, geocoding and HTTP callbacks hold the page weakly or not at all, so a closed
 * page drops them, while a refusal still reaches the opener.
 */
#include "main/CityList.h"

#include <algorithm>

#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace lists {

namespace {

constexpr const char* kPageName = "cityListView";
constexpr const char* kEventName = "CityListView";
constexpr const char* kTitle = "定位";
constexpr const char* kGpsLabel = "GPS定位城市";
constexpr const char* kLocationFailed = "获取位置失败,请检查你的定位服务是否开启";
constexpr const char* kSaveFailed = "保存信息失败";
constexpr const char* kCellId = "CITYCELL";
constexpr double kHeaderHeight = 40;
// Desired accuracy handed to the location manager: fixes within about a kilometre are enough to
// name a city.
constexpr double kAccuracyKilometer = 1000;   // metres
// Distance filter: movements under this many metres bring no new update.
constexpr double kHundredMeters = 100;        // metres

using platform::Rect;

}  // namespace

// The location manager is made once per page and kept for its whole life; every tap of the locate
// button reuses it.
CityList::CityList() : locationManager(platform::LocationManager::make()) {
  // The list starts under the navigation bar: this platform does not inset
  // a table's content out from under the bars by itself.
  edgesForExtendedLayout = platform::kRectEdgeNone;
}

void CityList::viewDidLoad() {
  cityListViewController::viewDidLoad();
  view()->setBackgroundColor(platform::Color::white());
  // The data is loaded before the table is built, so the table's first queries already find keys
  // and cities set.
  getCityData();
  setupTableView();
  setTitle(kTitle);
}

void CityList::viewWillAppear(bool animated) {
  cityListViewController::viewWillAppear(animated);
  platform::Analytics::shared().beginLogPageView(kPageName);
  // The tab bar is hidden while this page is shown and restored in viewWillDisappear; the
  // analytics page view is opened and closed in the same pair.
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void CityList::viewWillDisappear(bool animated) {
  cityListViewController::viewWillDisappear(animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  platform::Analytics::shared().endLogPageView(kPageName);
}

void CityList::getCityData() {
  std::map<std::string, std::vector<std::string>> loaded;
  // A missing or unreadable resource leaves the list empty; a value that is
  // no array gives an empty section, and entries that are no text are
  // skipped.
  if (auto path = platform::Bundle::main().pathForResource(kResource, kResourceType))
    if (auto plist = platform::readPropertyList(*path); plist && plist->isDictionary())
      for (const auto& [title, value] : plist->dictionary) {
        // operator[] creates the section even when its value holds no text, so such a title still
        // appears as an empty section.
        auto& names = loaded[title];
        for (const auto& entry : value.array)
          if (entry.isString()) names.push_back(entry.text);
      }
  std::vector<std::string> sorted;
  for (const auto& [title, names] : loaded) sorted.push_back(title);
  // Section titles are ordered by byte-wise string comparison, and the section index shows the
  // same order.
  std::sort(sorted.begin(), sorted.end());
  // Both members are replaced only after the whole resource is read, so namesIn never sees a title
  // list that does not match the map.
  cities = std::move(loaded);
  keys = std::move(sorted);
}

void CityList::setupTableView() {
  const double W = view()->bounds().width();
  auto header = std::make_shared<platform::View>(Rect(0, 0, W, kHeaderHeight));
  header->setBackgroundColor(platform::Color::white());
  // Vertically centred: (40 - 20) / 2 puts the 20-point label at y = 10.
  auto label = std::make_shared<platform::Label>(Rect(5, (kHeaderHeight - 20) / 2, 100, 20));
  label->setText(kGpsLabel);
  label->setFont(label->font().withSize(12));
  label->setTextColor(platform::Color::hex("#B3B4B5"));
  header->addSubview(label);

  // The button is anchored from the right edge: with W = 375 it spans x 205 to 345, leaving 30
  // points of margin.
  currentCity = platform::Button::make(platform::ButtonType::Custom, Rect(W - 170, (kHeaderHeight - 20) / 2, 140, 20));
  currentCity->setTitle(kLocateTitle);
  currentCity->setTitleColor(platform::Color::hex("#32C561"));
  currentCity->titleLabel()->setTextAlignment(platform::TextAlignment::Right);
  currentCity->titleLabel()->setFont(currentCity->titleLabel()->font().withSize(12));
  // The page owns the button and the button owns the action, so the action holds the page weakly
  // to avoid a cycle that would keep the page alive.
  std::weak_ptr<CityList> weak = self();
  currentCity->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->getLoactionCity();
  });
  header->addSubview(currentCity);

  const Rect f = view()->frame();
  tableView = std::make_shared<platform::TableView>(Rect(0, 0, f.width(), f.height()), platform::TableViewStyle::Plain);
  // The page's view is resized under the bar after it loads: the list
  // follows its size, so that its header stays in view.
  tableView->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  // The page itself answers the table's data and selection queries.
  tableView->setDataSource(selfAs<platform::TableViewDataSource>());
  tableView->setDelegate(selfAs<platform::TableViewDelegate>());
  tableView->setOpaque(false);
  tableView->setBackgroundView(nullptr);
  tableView->scrollsToTop = false;
  tableView->setTableHeaderView(header);
  view()->addSubview(tableView);
}

const std::vector<std::string>* CityList::namesIn(int section) const {
  // Gives nullptr before the data is loaded, for an out-of-range section, or when the title has no
  // entry in the map.
  if (!keys || !cities || section < 0 || static_cast<size_t>(section) >= keys->size()) return nullptr;
  auto it = cities->find((*keys)[static_cast<size_t>(section)]);
  return it == cities->end() ? nullptr : &it->second;
}

int CityList::numberOfSections(platform::TableView&) { return keys ? static_cast<int>(keys->size()) : 0; }

int CityList::numberOfRows(platform::TableView&, int section) {
  auto names = namesIn(section);
  return names ? static_cast<int>(names->size()) : 0;
}

std::shared_ptr<platform::TableViewCell> CityList::cellForRow(platform::TableView& table, platform::IndexPath path) {
  auto cell = table.dequeueReusableCell(kCellId);
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, kCellId);
  auto names = namesIn(path.section);
  // A negative row converts to a huge size_t and fails the bound, so any row outside the section
  // gets an empty label instead of an out-of-range read.
  cell->textLabel()->setText(names && static_cast<size_t>(path.row) < names->size()
                                 ? (*names)[static_cast<size_t>(path.row)]
                                 : std::string());
  return cell;
}

std::string CityList::identityForRow(platform::TableView&, platform::IndexPath path) {
  auto names = namesIn(path.section);
  if (!names || path.row < 0 || static_cast<size_t>(path.row) >= names->size()) return {};
  // For example, section title "A" with the name "X" gives "city A X".
  return "city " + (*keys)[static_cast<size_t>(path.section)] + " " + (*names)[static_cast<size_t>(path.row)];
}

std::string CityList::titleForHeader(platform::TableView&, int section) {
  return keys && section >= 0 && static_cast<size_t>(section) < keys->size() ? (*keys)[static_cast<size_t>(section)]
                                                                             : std::string();
}

std::vector<std::string> CityList::sectionIndexTitles(platform::TableView&) {
  return keys ? *keys : std::vector<std::string>{};
}

void CityList::didSelectRow(platform::TableView&, platform::IndexPath path) {
  // The event is logged before the bounds check, so a tap on an invalid row is still counted.
  platform::Analytics::shared().event(kEventName, {{"Type", "Normal"}});
  auto names = namesIn(path.section);
  if (!names || path.row < 0 || static_cast<size_t>(path.row) >= names->size()) return;
  const std::string city = (*names)[static_cast<size_t>(path.row)];
  // The send comes first, then the opener is told, then the page pops.
  upAddrToServer(city);
  tellDelegate(city);
  if (auto nav = navigationController()) nav->popViewController(true);
}

void CityList::tellDelegate(const std::string& city) {
  // Nothing happens once the opener has gone.
  if (auto d = Delegate.lock()) d->onSelectCity(city);
}

void CityList::getLoactionCity() {
  platform::Analytics::shared().event(kEventName, {{"Type", "GPS"}});
  // Each tap sets the manager up again and starts a new round of updates.
  initLocationManager();
}

void CityList::initLocationManager() {
  // Authorization is requested only where isIOS8OrLater holds; elsewhere updates start without the
  // request.
  if (shell::isIOS8OrLater()) locationManager->requestWhenInUseAuthorization();
  locationManager->setDelegate(selfAs<platform::LocationManagerDelegate>());
  locationManager->desiredAccuracy = kAccuracyKilometer;
  locationManager->distanceFilter = kHundredMeters;
  locationManager->startUpdatingLocation();
}

void CityList::locationManagerDidUpdateLocations(platform::LocationManager& manager,
                                                 const std::vector<platform::Location>&) {
  // Updates stop at the first report, so each tap yields at most one fix and one geocoding.
  manager.stopUpdatingLocation();
  auto location = manager.location();
  if (!location) return;
  std::weak_ptr<CityList> weak = self();
  // The geocoder holds the page weakly: an answer after the page has gone, an error or an empty
  // result is dropped without any message.
  platform::Geocoder().reverseGeocodeLocation(
      *location, [weak](const std::vector<platform::Placemark>& placemarks, const std::optional<std::string>& error) {
        auto page = weak.lock();
        if (!page || error || placemarks.empty()) return;
        // Only the last placemark is used.
        page->displayLocationInfo(placemarks.back());
      });
}

void CityList::locationManagerDidFail(platform::LocationManager& manager, const std::string&) {
  // A receiver that keeps failing would repeat the banner on every report.
  manager.stopUpdatingLocation();
  shell::ZVUtils::showNotification(kLocationFailed, 1);
}

void CityList::displayLocationInfo(const platform::Placemark& placemark) {
  // The locality is preferred and the administrative area is the fallback; when both are empty
  // nothing changes and nothing is sent.
  const std::string city = !placemark.locality.empty() ? placemark.locality : placemark.administrativeArea;
  if (city.empty()) return;
  if (currentCity) currentCity->setTitle(city);
  upAddrToServer(city);
  tellDelegate(city);
}

void CityList::upAddrToServer(const std::string& city) {
  const int64_t userId = shell::appUserId;
  // A zero id means no one is logged in; the caller still tells the opener afterwards.
  if (userId == 0) return;
  // The session holds the city the service last accepted for this user.
  if (city == shell::appUserAddress) return;
  // The opener hears of a refusal also after the list has closed.
  std::weak_ptr<CityProtocol> opener = Delegate;
  // The closure captures the user id and a weak opener but not the page, so it can still run after
  // the list has closed.
  auto refused = [userId, opener] {
    shell::ZVUtils::showNotification(kSaveFailed, 2);
    // The banner always shows, but the opener hears of the refusal only while the same user is
    // still logged in.
    if (shell::appUserId != userId) return;
    if (auto d = opener.lock()) d->onCityRefused(shell::appUserAddress);
  };
  platform::HttpClient::shared()->post(
      shell::apiBaseUrl(), {{"act", "updateAddr"}, {"id", userId}, {"addr", city}},
      [userId, city, refused](const platform::JsonValue& reply) {
        // A reply that is not a success counts as a refusal, the same as a transport error.
        if (!shell::ResponseEnvelope(reply).succeeded()) {
          refused();
          return;
        }
        // Another login meanwhile: the session is no longer this user's.
        if (shell::appUserId == userId) shell::ZVUtils::saveUserAddress(city);
      },
      [refused](const platform::HttpError&) { refused(); });
}

void installCityList() {
  // After this call, cityListViewController's maker builds a CityList.
  cityListViewController::setMaker([] { return std::make_shared<CityList>(); });
}

}  // namespace lists

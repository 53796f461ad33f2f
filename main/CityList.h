// CityList: the city list page that cityListViewController::make() gives
// once the account area has installed it (built in code, no scene). The
// home header and the settings page open it, set themselves as its
// Delegate and push it.
//
// It shows the city names of the bundle resource "citydict" (a property
// list: section title -> array of names), one table section per title in
// ascending order with a section index, under a header whose locate button
// ("点击定位") finds the current city by location and reverse geocoding.
// A city chosen in the list, or found by location, is sent to the community
// service ("updateAddr": POST to apiBaseUrl() with "act", "id", "addr") and
// handed to the Delegate; choosing from the list also pops the page, a
// located city leaves it open with the city as the button's title.
//
// Sending: nothing while logged out (the Delegate is still told); nothing
// when the city is the session's, the one the service last accepted for
// this user. The session's city and the saved "UserAddress" change only on
// the service's "ok" (ZVUtils::saveUserAddress), so a refused city is never
// kept and is sent again when chosen again. A refused or failed send shows
// "保存信息失败" and tells the Delegate (even after the list closed) the
// city the service kept (onCityRefused). A location failure stops the
// updates and shows one banner.
//
// Thread safety: main thread only (location, geocoder and HTTP answers
// arrive on the main loop).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/cityListViewController.h"
#include "platform/services/Location.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

namespace lists {

class CityList : public cityListViewController,
                 public platform::TableViewDataSource,
                 public platform::TableViewDelegate,
                 public platform::LocationManagerDelegate {
 public:
  static constexpr const char* kResource = "citydict";
  static constexpr const char* kResourceType = "plist";
  static constexpr const char* kLocateTitle = "点击定位";

  CityList();
  std::string className() const override { return "cityListViewController"; }

  const std::shared_ptr<platform::LocationManager> locationManager;
  // Section title -> city names; both absent until the view loads (empty
  // when the resource is missing or unreadable).
  std::optional<std::map<std::string, std::vector<std::string>>> cities;
  std::optional<std::vector<std::string>> keys;
  std::shared_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::Button> currentCity;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void getCityData();
  void setupTableView();
  // The locate button's action.
  void getLoactionCity();
  void initLocationManager();
  void displayLocationInfo(const platform::Placemark& placemark);
  void upAddrToServer(const std::string& city);

  // Location.
  void locationManagerDidUpdateLocations(platform::LocationManager&, const std::vector<platform::Location>&) override;
  void locationManagerDidFail(platform::LocationManager&, const std::string& error) override;

  // Table.
  int numberOfSections(platform::TableView&) override;
  int numberOfRows(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
  // A city by its section and name.
  std::string identityForRow(platform::TableView&, platform::IndexPath path) override;
  std::string titleForHeader(platform::TableView&, int section) override;
  std::vector<std::string> sectionIndexTitles(platform::TableView&) override;
  void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

 private:
  std::shared_ptr<CityList> self() { return std::static_pointer_cast<CityList>(shared_from_this()); }
  const std::vector<std::string>* namesIn(int section) const;
  void tellDelegate(const std::string& city);
};

// Makes CityList the page behind cityListViewController::make().
void installCityList();

}  // namespace lists

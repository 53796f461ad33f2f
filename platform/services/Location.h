// Location: the device's position and reverse geocoding, scriptable.
//
// LocationWorld holds what the device would know: whether location services
// are on, the user's answer to the authorisation request, the current
// position (or the error the receiver reports) and the placemarks the
// geocoder gives for positions. Runs and tests set it.
//
// LocationManager: startUpdatingLocation() reports, on the main loop, the
// current position to its delegate (or the error, or "denied" when the user
// refused access); while updating, LocationWorld::moveTo() reports new
// positions to every updating manager. stopUpdatingLocation() ends the
// reports (one already posted is dropped).
//
// Geocoder: reverseGeocodeLocation() answers on the main loop with the
// scripted placemarks of the nearest scripted position within 0.01 degrees,
// or with the scripted error, or with no placemark; LocationWorld can hold
// answers back for a while (geocoderDelays) so that they arrive late or out
// of order.
//
// distanceBetween: the great-circle (haversine) distance in metres.
//
// Thread safety: main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
};

struct Location {
  Coordinate coordinate;
  double horizontalAccuracy = 65;
};

struct Placemark {
  std::string name;
  std::string locality;            // the city
  std::string subLocality;
  std::string administrativeArea;  // the province
  std::string country;
  Coordinate location{};  // where the place is
};

// Great-circle distance in metres on a sphere of the earth's mean radius.
double distanceBetween(const Coordinate& a, const Coordinate& b);

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };

class LocationManager;

class LocationWorld {
 public:
  static LocationWorld& shared();
  bool servicesEnabled = true;
  // What the user answers when asked for access.
  AuthorizationStatus answer = AuthorizationStatus::AuthorizedWhenInUse;
  AuthorizationStatus status = AuthorizationStatus::NotDetermined;
  std::optional<Location> position;
  std::string receiverError = "location unknown";
  struct Geocoded {
    Coordinate at;
    std::vector<Placemark> placemarks;
  };
  std::vector<Geocoded> geocoding;
  std::optional<std::string> geocoderError;
  // Seconds (on the main loop's clock) each of the next reverse-geocoding
  // answers waits, one entry per request in request order; once empty,
  // answers come on the next loop turn.
  std::deque<double> geocoderDelays;
  // Where each reverse-geocoding request asked, in order (a recorder).
  std::vector<Coordinate> geocoderRequests;
  // The device moves: updating managers hear of it.
  void moveTo(const Location& l);
  void reset();

 private:
  friend class LocationManager;
  std::vector<std::weak_ptr<LocationManager>> updating_;
};

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>&) {}
  virtual void locationManagerDidFail(LocationManager&, const std::string& error) { (void)error; }
  virtual void locationManagerDidChangeAuthorization(LocationManager&, AuthorizationStatus) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static std::shared_ptr<LocationManager> make() { return std::make_shared<LocationManager>(); }
  static AuthorizationStatus authorizationStatus() { return LocationWorld::shared().status; }
  static bool locationServicesEnabled() { return LocationWorld::shared().servicesEnabled; }

  void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { delegate_ = std::move(d); }
  double desiredAccuracy = 100;  // metres
  double distanceFilter = 0;     // metres; 0: every change
  void requestWhenInUseAuthorization();
  void requestAlwaysAuthorization();
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }
  // The last position reported.
  std::optional<Location> location() const { return last_; }

  // Used by LocationWorld.
  void deliver(const Location& l);

 private:
  void ask(AuthorizationStatus granted);
  std::weak_ptr<LocationManagerDelegate> delegate_;
  std::optional<Location> last_;
  bool updating_ = false;
  uint64_t generation_ = 0;
};

class Geocoder {
 public:
  using Completion = std::function<void(const std::vector<Placemark>&, const std::optional<std::string>& error)>;
  void reverseGeocodeLocation(const Location& location, Completion completion);
};

}  // namespace platform

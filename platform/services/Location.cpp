/*
 * Simulates the device's location services for scripted runs. One process-wide LocationWorld holds
 * the authorisation answer, the position and the geocoding tables. LocationManager instances read
 * that world and report to their delegates through main-loop posts. A manager signs up with the
 * world when it starts updating, so moveTo can push new positions to it. The posted callbacks hold
 * weak pointers, so a manager destroyed before its post runs is skipped. Geocoder answers from the
 * world's placemark table, now or after a scripted delay.
 */
#include "platform/services/Location.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/MainLoop.h"

namespace platform {

LocationWorld& LocationWorld::shared() {
  static LocationWorld w;
  return w;
}

void LocationWorld::moveTo(const Location& l) {
  position = l;
  // Iterates a copy so a delegate that starts a manager during delivery doesn't invalidate the
  // loop; expired or stopped managers are skipped.
  auto list = updating_;
  for (auto& w : list)
    if (auto m = w.lock(); m && m->isUpdating()) m->deliver(l);
}

// Assigning a fresh instance restores every default, including the updating list, while references
// from shared() stay valid.
void LocationWorld::reset() { *this = LocationWorld(); }

void LocationManager::ask(AuthorizationStatus granted) {
  auto& world = LocationWorld::shared();
  // Only the first request decides; once the status is set, later asks change nothing and notify
  // no one.
  if (world.status != AuthorizationStatus::NotDetermined) return;
  // A scripted Denied answer wins; any other answer grants the level asked for, e.g. answer
  // AuthorizedAlways with requestWhenInUse gives AuthorizedWhenInUse.
  world.status = world.answer == AuthorizationStatus::Denied ? AuthorizationStatus::Denied : granted;
  std::weak_ptr<LocationManager> weak = weak_from_this();
  auto status = world.status;
  MainLoop::shared()->post([weak, status] {
    auto m = weak.lock();
    if (!m) return;
    if (auto d = m->delegate_.lock()) d->locationManagerDidChangeAuthorization(*m, status);
  });
}

void LocationManager::requestWhenInUseAuthorization() { ask(AuthorizationStatus::AuthorizedWhenInUse); }
void LocationManager::requestAlwaysAuthorization() { ask(AuthorizationStatus::AuthorizedAlways); }

void LocationManager::startUpdatingLocation() {
  auto& world = LocationWorld::shared();
  updating_ = true;
  // Each start takes a new generation, and stop bumps it too. Example: start (gen 1) then stop
  // (gen 2) before the loop runs; the post sees 2 != 1 and drops the report.
  uint64_t gen = ++generation_;
  world.updating_.push_back(weak_from_this());
  std::weak_ptr<LocationManager> weak = weak_from_this();
  MainLoop::shared()->post([weak, gen] {
    auto m = weak.lock();
    if (!m || !m->updating_ || m->generation_ != gen) return;
    auto& w = LocationWorld::shared();
    auto d = m->delegate_.lock();
    // Disabled services and Denied or Restricted fail with "denied" before the position is looked
    // at; NotDetermined falls through like an authorised status.
    if (!w.servicesEnabled || w.status == AuthorizationStatus::Denied || w.status == AuthorizationStatus::Restricted) {
      if (d) d->locationManagerDidFail(*m, "denied");
      return;
    }
    // With no scripted position the scripted receiver error is reported instead.
    if (w.position) {
      m->deliver(*w.position);
    } else if (d) {
      d->locationManagerDidFail(*m, w.receiverError);
    }
  });
}

void LocationManager::stopUpdatingLocation() {
  updating_ = false;
  ++generation_;
}

void LocationManager::deliver(const Location& l) {
  if (!updating_) return;
  // Keeps the manager alive while the delegate runs; shared_from_this needs shared_ptr ownership,
  // as make() gives.
  auto keep = shared_from_this();
  last_ = l;
  if (auto d = delegate_.lock()) d->locationManagerDidUpdateLocations(*this, {l});
}

void Geocoder::reverseGeocodeLocation(const Location& location, Completion completion) {
  auto& w = LocationWorld::shared();
  // Every request is recorded, including ones that then fail.
  w.geocoderRequests.push_back(location.coordinate);
  std::vector<Placemark> found;
  // Search radius is 0.01 degrees; with <=, a later entry at an equal distance replaces an earlier
  // one.
  double best = 0.01;
  for (auto& g : w.geocoding) {
    double dist = std::hypot(g.at.latitude - location.coordinate.latitude,
                             g.at.longitude - location.coordinate.longitude);
    if (dist <= best) {
      best = dist;
      found = g.placemarks;
    }
  }
  auto error = w.geocoderError;
  // A scripted error discards any match, so the completion gets no placemarks along with the
  // error.
  if (error) found.clear();
  auto answer = [completion, found, error] {
    if (completion) completion(found, error);
  };
  // Each request consumes one delay entry, so a shorter later delay can overtake an earlier
  // answer.
  if (w.geocoderDelays.empty()) {
    MainLoop::shared()->post(std::move(answer));
    return;
  }
  const double delay = w.geocoderDelays.front();
  w.geocoderDelays.pop_front();
  MainLoop::shared()->schedule(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delay)),
                               std::move(answer));
}

double distanceBetween(const Coordinate& a, const Coordinate& b) {
  constexpr double kEarthRadius = 6371008.8;  // metres, mean radius
  constexpr double kRadians = M_PI / 180;
  // Haversine example: (0,0) to (0,1) gives dLon ≈ 0.017453 rad, sqrt(h) ≈ 0.008727, distance ≈
  // 111195 m.
  const double dLat = (b.latitude - a.latitude) * kRadians;
  const double dLon = (b.longitude - a.longitude) * kRadians;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.latitude * kRadians) * std::cos(b.latitude * kRadians) * std::sin(dLon / 2) *
                       std::sin(dLon / 2);
  // Clamps to 1 because rounding can push sqrt(h) just above 1 near antipodes, where asin would
  // give NaN.
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace platform

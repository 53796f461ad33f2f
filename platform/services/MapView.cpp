/*
 * Keeps a headless map. The region, a centre and a span in degrees, maps coordinates linearly onto
 * the bounds. Annotation views sit in a vector parallel to the annotations, are placed in
 * layoutSubviews and go to a reuse pool when their annotation is removed. Showing the user's
 * location creates a LocationManager whose Feed delegate writes positions into a shared
 * UserLocation, which notifies token-held observers. Changes to the region, made by code or by a
 * finished pan, ask for layout and reach the delegate at once. Only one annotation is selected at
 * a time, and a titled callout opens when the view allows it.
 */
#include "platform/services/MapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/image/Image.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform {

namespace {

// Default annotation view size in points; layout puts the view's bottom centre on its coordinate.
constexpr double kPinWidth = 16;
constexpr double kPinHeight = 32;
// The callout sits this high, plus a 4-point gap, above the pin's top edge.
constexpr double kCalloutHeight = 30;
constexpr const char* kDefaultPinIdentifier = "MapDefaultPin";

// Six decimals, e.g. 0.01 and 1 print as (0.010000,1.000000).
std::string formatCoordinate(double a, double b) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "(%.6f,%.6f)", a, b);
  return buf;
}

}  // namespace

// --- annotation views ---

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(Rect(0, 0, kPinWidth, kPinHeight)),
      annotation_(std::move(annotation)),
      reuseIdentifier_(std::move(reuseIdentifier)) {}

void AnnotationView::setSelected(bool selected) {
  selected_ = selected;
  // Any old callout goes first, so reselecting rebuilds it from the current title and deselecting
  // leaves none.
  if (callout_) {
    callout_->removeFromSuperview();
    callout_.reset();
  }
  if (!selected || !canShowCallout || !annotation_) return;
  auto title = annotation_->title();
  // A selected view shows no callout without a non-empty title.
  if (!title || title->empty()) return;
  callout_ = std::make_shared<Label>();
  callout_->setText(*title);
  callout_->setTextAlignment(TextAlignment::Center);
  callout_->setBackgroundColor(Color::white());
  const double w = callout_->sizeThatFits({1000, kCalloutHeight}).width + 16;
  // Centres the callout over the pin: a 100-point callout gets x = 8 - 50 = -42 and y = -34,
  // outside the view's bounds.
  callout_->setFrame(Rect(kPinWidth / 2 - w / 2, -kCalloutHeight - 4, w, kCalloutHeight));
  addSubview(callout_);
}

void AnnotationView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (selected_) out += " selected";
}

void PinAnnotationView::describeSelf(std::string& out) const {
  AnnotationView::describeSelf(out);
  out += pinColor == PinColor::Green ? " pin=green" : pinColor == PinColor::Purple ? " pin=purple" : " pin=red";
}

// --- the user's position ---

std::shared_ptr<void> UserLocation::observeLocation(Observer observer) {
  // The returned token owns the observer and the list holds it weakly, so dropping the token ends
  // notifications.
  auto token = std::make_shared<Observer>(std::move(observer));
  observers_.push_back(token);
  return token;
}

void UserLocation::setLocation(std::optional<Location> l) {
  auto before = location_;
  location_ = std::move(l);
  // Prunes dead observers; the rest are called on every set, even when the value is unchanged.
  std::erase_if(observers_, [](const auto& w) { return w.expired(); });
  // Iterates a copy so observers can subscribe or drop tokens inside the callback.
  auto list = observers_;
  for (auto& w : list)
    if (auto o = w.lock()) (*o)(location_, before);
}

// The map's own location manager reports here; the map may be gone.
class MapView::Feed : public LocationManagerDelegate {
 public:
  explicit Feed(std::weak_ptr<UserLocation> u) : user_(std::move(u)) {}
  // Only the newest location of a batch is published; an empty batch or a gone UserLocation
  // changes nothing.
  void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
    if (auto u = user_.lock(); u && !l.empty()) u->setLocation(l.back());
  }

 private:
  std::weak_ptr<UserLocation> user_;
};

// --- the map ---

MapView::MapView(Rect frame) : View(frame) {
  // Pans act only once ended; see onPan.
  addGestureRecognizer(std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) { onPan(g); }));
}

MapView::~MapView() {
  // Stopping drops a pending first report and ends moveTo deliveries to this manager.
  if (locationManager_) locationManager_->stopUpdatingLocation();
}

void MapView::setShowsUserLocation(bool on) {
  // A repeat of the current value does nothing, so turning on twice makes no second manager.
  if (on == showsUserLocation_) return;
  showsUserLocation_ = on;
  if (!on) {
    if (locationManager_) locationManager_->stopUpdatingLocation();
    locationManager_.reset();
    // Observers hear the position change to none.
    userLocation_->setLocation(std::nullopt);
    return;
  }
  // The manager holds its delegate weakly, so feed_ keeps the Feed alive.
  feed_ = std::make_shared<Feed>(userLocation_);
  locationManager_ = LocationManager::make();
  locationManager_->setDelegate(feed_);
  locationManager_->startUpdatingLocation();
}

void MapView::setCenterCoordinate(Coordinate c, bool animated) {
  region_.center = c;
  regionChanged(animated);
}

void MapView::setRegion(const CoordinateRegion& r, bool animated) {
  region_ = r;
  regionChanged(animated);
}

void MapView::regionChanged(bool animated) {
  // Annotation positions depend on the region; the delegate is told synchronously whatever
  // animated says.
  setNeedsLayout();
  if (auto d = delegate_.lock()) d->mapViewRegionDidChange(*this, animated);
}

void MapView::onPan(GestureRecognizer& g) {
  auto* pan = dynamic_cast<PanGestureRecognizer*>(&g);
  if (!pan || g.state() != GestureRecognizer::State::Ended) return;
  const Size size = bounds().size;
  // Empty bounds would divide by zero.
  if (size.empty()) return;
  const Point t = pan->translation();
  // Example: width 100, longitudeDelta 0.01, drag right 50 points: longitude falls by 0.005.
  // Dragging down raises latitude likewise.
  region_.center.longitude -= t.x * region_.span.longitudeDelta / size.width;
  region_.center.latitude += t.y * region_.span.latitudeDelta / size.height;
  regionChanged(false);
}

Point MapView::pointForCoordinate(Coordinate c) const {
  const Size size = bounds().size;
  // Non-positive spans fall back to 1 degree, avoiding division by zero.
  const double lonSpan = region_.span.longitudeDelta > 0 ? region_.span.longitudeDelta : 1;
  const double latSpan = region_.span.latitudeDelta > 0 ? region_.span.latitudeDelta : 1;
  // Example: 200x200 bounds, span 0.01, a coordinate 0.0025 east of centre lands at x = 100 + 0.25
  // * 200 = 150; y subtracts because latitude grows upward.
  return {size.width / 2 + (c.longitude - region_.center.longitude) / lonSpan * size.width,
          size.height / 2 - (c.latitude - region_.center.latitude) / latSpan * size.height};
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& a) {
  // Null and already-added annotations are ignored, so annotations_ holds no duplicates.
  if (!a || std::find(annotations_.begin(), annotations_.end(), a) != annotations_.end()) return;
  std::shared_ptr<AnnotationView> view;
  // The delegate's view first, then a pooled default pin, then a new red pin.
  if (auto d = delegate_.lock()) view = d->mapViewViewForAnnotation(*this, a);
  if (!view) {
    view = dequeueReusableAnnotationView(kDefaultPinIdentifier);
    if (!view) view = std::make_shared<PinAnnotationView>(a, kDefaultPinIdentifier);
  }
  // Needed for pooled views, whose annotation was cleared on removal.
  view->setAnnotation(a);
  annotations_.push_back(a);
  views_.push_back(view);
  addSubview(view);
  setNeedsLayout();
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& a) {
  auto it = std::find(annotations_.begin(), annotations_.end(), a);
  if (it == annotations_.end()) return;
  // The same index finds the view, since the two vectors stay parallel.
  auto index = static_cast<size_t>(it - annotations_.begin());
  auto view = views_[index];
  annotations_.erase(it);
  views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(index));
  // Deselecting first so a reused view carries no callout or selection.
  view->setSelected(false);
  view->removeFromSuperview();
  view->setAnnotation(nullptr);
  pool_.push_back(view);
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const {
  for (size_t i = 0; i < annotations_.size(); ++i)
    if (annotations_[i] == a) return views_[i];
  return nullptr;
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& reuseIdentifier) {
  // Takes the first pooled view with a matching identifier.
  auto it = std::find_if(pool_.begin(), pool_.end(),
                         [&](const auto& v) { return v->reuseIdentifier() == reuseIdentifier; });
  if (it == pool_.end()) return nullptr;
  auto view = *it;
  pool_.erase(it);
  return view;
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool) {
  auto view = viewForAnnotation(a);
  if (!view) return;
  // One selection at a time.
  for (auto& v : views_)
    if (v != view && v->isSelected()) v->setSelected(false);
  // Brought to front so later pins don't cover its callout; unknown annotations were ignored
  // above.
  view->setSelected(true);
  bringSubviewToFront(view);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool) {
  if (auto view = viewForAnnotation(a)) view->setSelected(false);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
  std::vector<std::shared_ptr<MapAnnotation>> out;
  for (size_t i = 0; i < views_.size(); ++i)
    if (views_[i]->isSelected()) out.push_back(annotations_[i]);
  return out;
}

std::shared_ptr<Image> MapView::renderLayerImage(double scale) const {
  if (scale <= 0) scale = 1;
  const Size size = bounds().size;
  // A non-positive scale counts as 1; sides round and are at least 1 pixel, e.g. 100.4x0 at scale
  // 2 gives 201x1.
  const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  // Land colour, opaque.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0xEE;
    pixels[i + 1] = 0xEA;
    pixels[i + 2] = 0xE0;
    pixels[i + 3] = 0xFF;
  }
  return Image::fromPixels(w, h, scale, std::move(pixels), "map");
}

void MapView::layoutSubviews() {
  for (auto& v : views_) {
    // Views without an annotation keep their frame.
    if (!v->annotation()) continue;
    const Point p = pointForCoordinate(v->annotation()->coordinate());
    const Rect f = v->frame();
    // Keeps the view's size and puts its bottom centre on the coordinate's point.
    v->setFrame(Rect(p.x - f.width() / 2, p.y - f.height(), f.width(), f.height()));
  }
}

void MapView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " center=" + formatCoordinate(region_.center.latitude, region_.center.longitude);
  out += " span=" + formatCoordinate(region_.span.latitudeDelta, region_.span.longitudeDelta);
  for (auto& v : views_)
    if (v->isSelected() && v->callout()) out += " callout=\"" + v->callout()->text() + "\"";
}

}  // namespace platform

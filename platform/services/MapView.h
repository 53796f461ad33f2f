// MapView: a map on screen, headless. Nothing is drawn: the map keeps its
// region (centre and span in degrees), places its annotation views at their
// coordinates and describes itself as
//   MapView (x,y,w,h) center=(39.916527,116.397128) span=(0.010000,0.010000)
//                     callout="故宫博物院"
// (the callout of the selected annotation, when it shows one).
//
// The user's position: with showsUserLocation on, the map follows the
// device through its own location manager (fed by LocationWorld) and
// publishes each position on userLocation(), which observers watch.
//
// Region changes, by code or by the user's pan (the finger drags the map:
// the centre moves the opposite way by the span per point), are reported to
// the delegate's mapViewRegionDidChange at once, animated or not.
//
// Annotations: the delegate's mapViewViewForAnnotation gives each
// annotation's view (none: a red pin); views of removed annotations wait in
// a pool for dequeueReusableAnnotationView. Selecting an annotation whose
// view can show a callout opens a callout with its title above the view.
//
// renderLayerImage: the map's layer as a picture of its size at a scale (a
// plain land-coloured picture).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Location.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

struct CoordinateSpan {
  double latitudeDelta = 0;   // degrees from the top edge to the bottom edge
  double longitudeDelta = 0;  // degrees from the left edge to the right edge
};

struct CoordinateRegion {
  Coordinate center;
  CoordinateSpan span;
};

// What a map shows a pin for.
class MapAnnotation {
 public:
  virtual ~MapAnnotation() = default;
  virtual Coordinate coordinate() const = 0;
  virtual std::optional<std::string> title() const { return std::nullopt; }
  virtual std::optional<std::string> subtitle() const { return std::nullopt; }
};

class AnnotationView : public View {
 public:
  AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
  std::string className() const override { return "AnnotationView"; }
  const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
  void setAnnotation(std::shared_ptr<MapAnnotation> a) { annotation_ = std::move(a); }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  bool canShowCallout = false;
  bool isSelected() const { return selected_; }
  // The callout's title label while one shows, else none.
  const std::shared_ptr<Label>& callout() const { return callout_; }
  void describeSelf(std::string& out) const override;

 private:
  friend class MapView;
  void setSelected(bool selected);
  std::shared_ptr<MapAnnotation> annotation_;
  std::string reuseIdentifier_;
  bool selected_ = false;
  std::shared_ptr<Label> callout_;
};

class PinAnnotationView : public AnnotationView {
 public:
  enum class PinColor { Red, Green, Purple };
  using AnnotationView::AnnotationView;
  std::string className() const override { return "PinAnnotationView"; }
  PinColor pinColor = PinColor::Red;
  void describeSelf(std::string& out) const override;
};

class MapView;

class MapViewDelegate {
 public:
  virtual ~MapViewDelegate() = default;
  virtual void mapViewRegionDidChange(MapView&, bool animated) { (void)animated; }
  // None: the map shows a red pin.
  virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView&, const std::shared_ptr<MapAnnotation>&) {
    return nullptr;
  }
};

// The user's position as the map knows it; observers hear every change
// (new value, old value) while their token lives.
class UserLocation {
 public:
  using Observer = std::function<void(const std::optional<Location>& now, const std::optional<Location>& before)>;
  const std::optional<Location>& location() const { return location_; }
  [[nodiscard]] std::shared_ptr<void> observeLocation(Observer observer);
  void setLocation(std::optional<Location> l);

 private:
  std::vector<std::weak_ptr<Observer>> observers_;
  std::optional<Location> location_;
};

class MapView : public View {
 public:
  explicit MapView(Rect frame);
  ~MapView() override;
  std::string className() const override { return "MapView"; }

  void setDelegate(std::weak_ptr<MapViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }

  bool showsUserLocation() const { return showsUserLocation_; }
  void setShowsUserLocation(bool on);
  UserLocation& userLocation() { return *userLocation_; }

  Coordinate centerCoordinate() const { return region_.center; }
  void setCenterCoordinate(Coordinate c, bool animated);
  const CoordinateRegion& region() const { return region_; }
  void setRegion(const CoordinateRegion& r, bool animated);

  const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
  void addAnnotation(const std::shared_ptr<MapAnnotation>& a);
  void removeAnnotation(const std::shared_ptr<MapAnnotation>& a);
  void selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
  void deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
  std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;
  // The view showing `a`, or none.
  std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const;
  // A pooled view with that identifier (taken out of the pool), or none.
  std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& reuseIdentifier);

  // Where `c` falls in the map's bounds.
  Point pointForCoordinate(Coordinate c) const;
  std::shared_ptr<Image> renderLayerImage(double scale) const;

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 private:
  class Feed;
  void regionChanged(bool animated);
  void onPan(GestureRecognizer& g);

  std::weak_ptr<MapViewDelegate> delegate_;
  bool showsUserLocation_ = false;
  std::shared_ptr<UserLocation> userLocation_ = std::make_shared<UserLocation>();
  std::shared_ptr<Feed> feed_;
  std::shared_ptr<LocationManager> locationManager_;
  CoordinateRegion region_{{0, 0}, {1, 1}};
  std::optional<Point> panStart_;
  std::vector<std::shared_ptr<MapAnnotation>> annotations_;
  std::vector<std::shared_ptr<AnnotationView>> views_;  // one per annotation, same order
  std::vector<std::shared_ptr<AnnotationView>> pool_;
};

}  // namespace platform

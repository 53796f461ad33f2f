/*
 * Puts a location message's place on a map that fills the screen when the view loads, with one pin
 * built from `location` and `locationName`. Each appearance re-centres the map on that place and
 * opens the pin's callout, and the back button pops the screen.
 */
#include "imkit/location/LMLocationViewController.h"

#include "platform/ui/NavigationController.h"

namespace imkit {

void LMLocationViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  // The map takes the view's bounds at load time, so it is sized to the view as it is at that
  // moment.
  mapView_ = std::make_shared<platform::MapView>(view()->bounds());
  view()->addSubview(mapView_);
  annotation_ = std::make_shared<LMLocationViewControllerAnnotation>(location, locationName);
  // The delegate first: the map asks it for the pin's view when the pin is added.
  mapView_->setDelegate(selfAs<platform::MapViewDelegate>());
  mapView_->addAnnotation(annotation_);
  // The default title is used only when the chat screen set no title before pushing.
  if (title().empty()) setTitle("位置信息");
  setNavigationTitle(title(), platform::Color::white());
}

void LMLocationViewController::configureNavigationBar() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The button holds the screen weakly, so it does not keep the screen alive; a press after the
  // screen is gone does nothing.
  navigationItem().setLeftBarButtonItem(backBarButtonItem([weak] {
    if (auto s = std::static_pointer_cast<LMLocationViewController>(weak.lock())) s->leftBarButtonItemPressed();
  }));
}

void LMLocationViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  // This runs on each appearance, not once, so a map the user panned away is reset every time the
  // screen comes back.
  mapView_->setRegion({location, {kRegionSpan, kRegionSpan}}, false);
  mapView_->selectAnnotation(annotation_, true);
}

void LMLocationViewController::leftBarButtonItemPressed() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

std::shared_ptr<platform::AnnotationView> LMLocationViewController::mapViewViewForAnnotation(
    platform::MapView& map, const std::shared_ptr<platform::MapAnnotation>& annotation) {
  // A reused view only gets the new annotation; green colour and callout are set only on views
  // made here.
  auto view = map.dequeueReusableAnnotationView(kPinIdentifier);
  if (view) {
    view->setAnnotation(annotation);
    return view;
  }
  auto pin = std::make_shared<platform::PinAnnotationView>(annotation, kPinIdentifier);
  pin->pinColor = platform::PinAnnotationView::PinColor::Green;
  pin->canShowCallout = true;
  return pin;
}

}  // namespace imkit

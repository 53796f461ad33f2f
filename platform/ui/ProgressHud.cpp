/*
 * Creates, lists and hides progress overlays. show marks a new overlay as shown, and hide or
 * hideAfterDelay clears that mark once. hideAll finds overlays by type among a view's direct
 * subviews, and visibleHuds searches the key window's views.
 */
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Seconds.h"

#include <chrono>

#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

std::shared_ptr<ProgressHud> ProgressHud::show(const std::shared_ptr<View>& view, bool) {
  auto hud = std::make_shared<ProgressHud>();
  // Without a view the overlay is still marked shown but sits in no view, so visibleHuds does not
  // find it.
  if (view) {
    Rect b = view->bounds();
    hud->setFrame(b);
    hud->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    view->addSubview(hud);
  }
  hud->setBackgroundColor(std::nullopt);
  hud->shown_ = true;
  return hud;
}

int ProgressHud::hideAll(const std::shared_ptr<View>& view, bool animated) {
  if (!view) return 0;
  int n = 0;
  // Iterates a copy of the subviews, since hide may remove each overlay from the view while the
  // loop runs.
  auto subs = view->subviews();
  for (auto& s : subs)
    if (auto h = std::dynamic_pointer_cast<ProgressHud>(s); h && h->shown_) {
      h->hide(animated);
      ++n;
    }
  return n;
}

std::vector<std::shared_ptr<ProgressHud>> ProgressHud::visibleHuds() {
  std::vector<std::shared_ptr<ProgressHud>> out;
  auto w = Application::shared().keyWindow();
  if (!w) return out;
  for (auto& v : findViews(w, [](const View& v) { return dynamic_cast<const ProgressHud*>(&v) != nullptr; }))
    if (auto h = std::static_pointer_cast<ProgressHud>(v); h->shown_ && h->isVisible()) out.push_back(h);
  return out;
}

void ProgressHud::hide(bool) {
  if (!shown_) return;
  shown_ = false;
  // Keeps the overlay alive through removeFromSuperview, which may drop the last other reference.
  auto keep = shared_from_this();
  if (removeFromSuperViewOnHide)
    removeFromSuperview();
  else
    setHidden(true);
}

void ProgressHud::hideAfterDelay(bool animated, double delay) {
  // Holds a weak reference, so an overlay released before the delay passes is skipped.
  std::weak_ptr<View> weak = weak_from_this();
  MainLoop::shared()->schedule(
      platform::seconds(delay), [weak, animated] {
        if (auto h = std::static_pointer_cast<ProgressHud>(weak.lock())) h->hide(animated);
      });
}

void ProgressHud::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " label=" + quoted(labelText);
  if (!detailsLabelText.empty()) out += " details=" + quoted(detailsLabelText);
}

}  // namespace platform

// ProgressHud: the progress overlay laid over a view while work runs (an
// activity indicator with a label and an optional detail label). It is a
// view added on top of the view it covers; hiding removes it (hiding a
// hidden overlay does nothing). Tests list the overlays on screen with
// visibleHuds().
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class ProgressHud : public View {
 public:
  enum class Mode { Indeterminate, Determinate, Text, CustomView };

  // A new overlay over `view` (its bounds), shown at once.
  static std::shared_ptr<ProgressHud> show(const std::shared_ptr<View>& view, bool animated);
  // Hides every overlay directly on `view`; returns how many.
  static int hideAll(const std::shared_ptr<View>& view, bool animated);
  // The overlays on screen in the key window, front-most last.
  static std::vector<std::shared_ptr<ProgressHud>> visibleHuds();

  std::string className() const override { return "ProgressHud"; }
  std::string labelText;
  std::string detailsLabelText;
  Mode mode = Mode::Indeterminate;
  double progress = 0;
  bool dimBackground = false;
  bool removeFromSuperViewOnHide = true;

  void hide(bool animated);
  // Hides after `delay` seconds on the main loop's clock.
  void hideAfterDelay(bool animated, double delay);
  bool isShown() const { return shown_; }

  void describeSelf(std::string& out) const override;

 private:
  bool shown_ = false;
};

}  // namespace platform

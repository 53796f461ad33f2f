// LMImageMsgProgressView: the veil over a picture or location being sent: a
// dark background at alpha 0.7, a spinning indicator 13 points above the
// centre and the percentage sent ("42%") 13 points below it. Both stay
// centred whatever frame the view is given.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/SimpleControls.h"

namespace imkit {

class LMImageMsgProgressView : public platform::View {
 public:
  // Builds the label ("0%") and the indicator; use make().
  static std::shared_ptr<LMImageMsgProgressView> make(const platform::Rect& frame);
  LMImageMsgProgressView() = default;
  std::string className() const override { return "LMImageMsgProgressView"; }

  // The percentage, shown as given (not clamped).
  void setProgress(long percent);
  void startActive();
  void stopActive();
  void setFrame(const platform::Rect& frame) override;

  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& indicatorView() const { return indicatorView_; }

 private:
  void centreParts();
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
};

}  // namespace imkit

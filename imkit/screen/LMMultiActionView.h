// LMMultiActionView: the extension panel that slides up under the input bar
// on its add button: album, camera, location and voice call, each a 50 x 50
// button at (80n + 15, 15) with its label under it (slot n = 0..3). It has
// no actions of its own; the chat screen attaches them and hides the items
// its conversation does not allow, the call's state first: hiding the
// location moves a visible call item into the location's slot.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace imkit {

class LMMultiActionView : public platform::View {
 public:
  static constexpr int kLocationLabelTag = 1002;
  static constexpr int kCallLabelTag = 1003;

  static std::shared_ptr<LMMultiActionView> make(const platform::Rect& frame);
  explicit LMMultiActionView(const platform::Rect& frame) : platform::View(frame) {}
  std::string className() const override { return "LMMultiActionView"; }

  void setPhonecallBtnHidden(bool hidden);
  // YES hides the location item and moves a shown call item into its slot;
  // NO changes nothing.
  void setLocationBtnHidden(bool hidden);

  static std::shared_ptr<platform::Label> generateUILabel(const platform::Rect& frame, const platform::Color& bgColor,
                                                          const platform::Font& font, const platform::Color& textColor,
                                                          platform::TextAlignment alignment);

  std::shared_ptr<platform::Button> albumBtn;
  std::shared_ptr<platform::Button> cameraBtn;
  std::shared_ptr<platform::Button> locationBtn;
  std::shared_ptr<platform::Button> phoneCallBtn;
  int actionButtonNum = 0;

 private:
  std::shared_ptr<platform::Button> addItem(const char* image, const char* text, int labelTag);
};

}  // namespace imkit

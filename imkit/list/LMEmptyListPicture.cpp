/*
 * Builds a clear view that stretches with its holder and contains one container, sized to the kit
 * image "no_message_img", with an image view filling it. The back view's layoutSubviews re-centres
 * that container across and lifts it kEmptyPictureLift points above the middle on every layout
 * pass. The explicit call before returning places the picture before the first real pass runs.
 */
#include "imkit/list/LMEmptyListPicture.h"

#include "imkit/core/LMKitUtility.h"
#include "platform/ui/ImageView.h"

namespace imkit {

namespace {

// How far above the middle the picture sits, in points.
constexpr double kEmptyPictureLift = 60;

// Keeps its one container centred across, kEmptyPictureLift points above
// the middle, whatever its size.
class EmptyBackView : public platform::View {
 public:
  using platform::View::View;
  // Only the first subview is moved, and it keeps its size; with no subviews nothing happens.
  // Example: bounds 320×480 and container 100×80 give origin (110, 140), that is 160−50 and
  // 240−60−40.
  void layoutSubviews() override {
    if (subviews().empty()) return;
    auto& container = subviews().front();
    const platform::Size size = container->frame().size;
    container->setFrame(platform::Rect(bounds().midX() - size.width / 2,
                                       bounds().midY() - kEmptyPictureLift - size.height / 2, size.width, size.height));
  }
};

}  // namespace

std::shared_ptr<platform::View> makeEmptyListPicture(platform::Rect bounds) {
  auto blank = std::make_shared<EmptyBackView>(bounds);
  blank->setBackgroundColor(platform::Color::clear());
  blank->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  auto image = kitImage("no_message_img");
  // A missing image gives a zero-sized container and picture, so the view is still returned but
  // shows nothing.
  const platform::Size size = image ? image->size() : platform::Size{0, 0};
  auto container = std::make_shared<platform::View>(platform::Rect(0, 0, size.width, size.height));
  container->setBackgroundColor(platform::Color::clear());
  auto picture = std::make_shared<platform::ImageView>(image);
  picture->setFrame(platform::Rect(0, 0, size.width, size.height));
  container->addSubview(picture);
  blank->addSubview(container);
  blank->layoutSubviews();
  return blank;
}

}  // namespace imkit

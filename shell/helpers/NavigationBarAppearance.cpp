/*
 * Sets the navigation bar's shared appearance (tint and back indicator) and provides a helper that
 * makes a 1 x 1 image of one colour.
 */
#include "platform/image/Image.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "shell/ZVUtils.h"

namespace shell {

void ZVUtils::setupNavigationBarAppearance() {
  using namespace platform;
  auto& bar = NavigationBar::appearance();
  bar.tintColor = Color::white();
  auto back = Image::named("nav_back");
  // AlwaysOriginal keeps the arrow's own colours under the white tint. A missing "nav_back" leaves
  // both indicator images null.
  if (back) back = back->withRenderingMode(Image::RenderingMode::AlwaysOriginal);
  bar.backIndicatorImage = back;
  bar.backIndicatorTransitionMaskImage = back;
  // Moves the back button's title out of sight: only the arrow shows.
  BarButtonItem::appearance().backButtonTitlePositionAdjustment = {-500, -500};
}

std::shared_ptr<platform::Image> applicationCreateImageWithColor(const platform::Color& color) {
  return platform::Image::colorImage(color, {1, 1});
}

}  // namespace shell

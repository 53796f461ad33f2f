/*
 * Describes an image view by the image on screen, marking a placeholder.
 */
#include "platform/ui/ImageView.h"

namespace platform {

void ImageView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  auto img = shownImage();
  out += " image=" + (img ? img->describe() : std::string("none"));
  // Not while a highlighted image replaces it.
  if (placeholder_ && img == image_) out += " placeholder";
}

}  // namespace platform

#include "platform/ui/ImageView.h"

namespace platform {

void ImageView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  auto img = shownImage();
  out += " image=" + (img ? img->describe() : std::string("none"));
}

}  // namespace platform

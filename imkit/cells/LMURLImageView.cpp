/*
 * An image view that shows a placeholder until platform::setImageWithUrl delivers a picture,
 * recording in loaded_ whether one has arrived.
 */
#include "imkit/cells/LMURLImageView.h"

#include "platform/ui/WebImage.h"

namespace imkit {

LMURLImageView::LMURLImageView(std::shared_ptr<platform::Image> placeholder) : placeholder_(std::move(placeholder)) {
  setImage(placeholder_);
}

void LMURLImageView::setPlaceholderImage(std::shared_ptr<platform::Image> placeholder) {
  placeholder_ = std::move(placeholder);
  if (!loaded_) setImage(placeholder_);
}

void LMURLImageView::setImageURL(const std::string& url) {
  url_ = url;
  loaded_ = false;
  auto self = std::static_pointer_cast<LMURLImageView>(shared_from_this());
  std::weak_ptr<LMURLImageView> weak = self;
  platform::setImageWithUrl(self, url, placeholder_, [weak](std::shared_ptr<platform::Image> image) {
    // Only a non-null image marks the view loaded. A failed load leaves the placeholder, which
    // setPlaceholderImage can still replace.
    if (auto view = weak.lock(); view && image) view->loaded_ = true;
  });
}

}  // namespace imkit

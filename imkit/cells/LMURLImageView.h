// LMURLImageView: an image view that shows a placeholder until the picture
// at its URL has loaded (platform/ui/WebImage.h: memory and disk caches),
// and keeps the placeholder when the URL is unusable or the load fails.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"

namespace imkit {

class LMURLImageView : public platform::ImageView {
 public:
  explicit LMURLImageView(std::shared_ptr<platform::Image> placeholder = nullptr);
  std::string className() const override { return "LMURLImageView"; }

  const std::shared_ptr<platform::Image>& placeholderImage() const { return placeholder_; }
  // Shown at once while no picture has loaded.
  void setPlaceholderImage(std::shared_ptr<platform::Image> placeholder);
  const std::string& imageURL() const { return url_; }
  // Starts loading `url`; the placeholder shows until the picture comes.
  void setImageURL(const std::string& url);
  bool hasLoadedImage() const { return loaded_; }

 private:
  std::shared_ptr<platform::Image> placeholder_;
  std::string url_;
  bool loaded_ = false;
};

}  // namespace imkit

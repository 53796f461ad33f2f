// Loading pictures by URL into image views and buttons, through the shared
// ImageDownloader (memory and disk caches, http/https only).
//
// The placeholder shows at once. When the picture arrives it replaces the
// placeholder, then the completion (if any) runs with the picture, or with
// none when the URL was unusable or the load failed (the placeholder then
// stays). A new load for the same image view, or the same button and
// state, replaces the earlier one: the earlier load's picture is never set
// and its completion never runs, so a reused cell never shows a stale
// picture.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/image/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace platform {

using ImageCompletion = std::function<void(std::shared_ptr<Image>)>;

void setImageWithUrl(const std::shared_ptr<ImageView>& view, const std::string& url,
                     std::shared_ptr<Image> placeholder = nullptr, ImageCompletion completion = {});
void setImageWithUrl(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                     std::shared_ptr<Image> placeholder = nullptr, ImageCompletion completion = {});
void setBackgroundImageWithUrl(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                               std::shared_ptr<Image> placeholder = nullptr, ImageCompletion completion = {});
// Drops the load in progress of the view (any state of a button).
void cancelImageLoad(const std::shared_ptr<View>& view);

}  // namespace platform

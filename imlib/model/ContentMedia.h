// Pictures and voice inside message contents (internal to the model): the
// thumbnail's base64 JPEG text and back, and loading a picture file.
//
// Received thumbnails are read only when they are JPEG and within the
// platform's decode limits (platform/image/ImageCodec.h); anything else gives
// no picture, never a failure.
//
// Thread safety: stateless; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imlib/model/LMMessageContent.h"
#include "platform/image/Geometry.h"
#include "platform/image/Image.h"

namespace imlib::content_media {

// Base64 of the JPEG bytes at quality 0.3; "" without a picture (or pixels).
std::string thumbnailText(const std::shared_ptr<platform::Image>& image);
// The JPEG picture the base64 text holds, or none.
std::shared_ptr<platform::Image> thumbnailFromText(const std::string& text);
// The picture scaled to fit `box`, proportions kept; none for none.
std::shared_ptr<platform::Image> fitted(const std::shared_ptr<platform::Image>& image,
                                        platform::Size box);
// The PNG or JPEG picture in the file at `path`, or none.
std::shared_ptr<platform::Image> loadImageFile(const std::string& path);

// Base64 of the AMR-NB bytes converted from mono 16-bit WAVE; "" when the
// conversion gives nothing.
std::string amrText(const std::optional<Bytes>& wave);
// The WAVE bytes converted back from the base64 AMR text, or none.
std::optional<Bytes> waveFromAmrText(const std::string& text);

}  // namespace imlib::content_media

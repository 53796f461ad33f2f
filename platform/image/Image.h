// Image: an immutable picture with a size in points, a scale (pixels per
// point) and, when it was decoded or drawn, its RGBA pixels (8 bits per
// channel, not premultiplied, rows top to bottom). Images from resources
// that could not be decoded still carry their name and size so that pages
// and tests can tell them apart.
//
// Named images come from the app's resource folder (see setImageResourceFolder);
// a name that is not there gives no image. The small drawing operations the
// pages need live here too: a 1x1 colour image, redraw at a size and scale,
// and a box blur.
//
// Thread safety: Image is immutable after creation and may be shared between
// threads. Image::named() and the resource folder setting are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Color.h"
#include "platform/image/Geometry.h"

namespace platform {

class Image {
 public:
  enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

  // An image of `pixelWidth` x `pixelHeight` pixels shown at `scale`;
  // `rgba` is empty or holds exactly 4 * width * height bytes.
  static std::shared_ptr<Image> fromPixels(int pixelWidth, int pixelHeight, double scale,
                                           std::vector<uint8_t> rgba, std::string label = {});
  // An image without pixels (a stand-in picture of a known size).
  static std::shared_ptr<Image> placeholder(Size pointSize, double scale, std::string label);
  // The resource image of that name, or none. Cached by name.
  static std::shared_ptr<Image> named(const std::string& name);
  // An image of `size` points at scale 1, filled with `color`.
  static std::shared_ptr<Image> colorImage(const Color& color, Size size = {1, 1});

  Size size() const { return size_; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  bool hasPixels() const { return !pixels_.empty(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The colour of one pixel; REQUIRES hasPixels() and a pixel inside.
  Color pixelAt(int x, int y) const;
  RenderingMode renderingMode() const { return renderingMode_; }
  std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;
  // What descriptions print: the resource name, "color #RRGGBB", the
  // source URL of a downloaded image, or "image" with its size.
  const std::string& label() const { return label_; }
  std::shared_ptr<Image> withLabel(std::string label) const;
  std::string describe() const;

  // Stretchable images: a copy whose parts outside `capInsets` (points
  // from each edge) keep their size when the image is drawn larger, only
  // the middle being tiled or stretched. Nothing is drawn here, so the
  // insets and the mode are kept as data for whoever reads them.
  enum class ResizingMode { Tile, Stretch };
  std::shared_ptr<Image> resizableImage(EdgeInsets capInsets, ResizingMode mode = ResizingMode::Tile) const;
  // The insets of a stretchable image; none for a plain one.
  const std::optional<EdgeInsets>& capInsets() const { return capInsets_; }
  ResizingMode resizingMode() const { return resizingMode_; }

 private:
  Image() = default;
  Size size_;
  double scale_ = 1;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::vector<uint8_t> pixels_;
  RenderingMode renderingMode_ = RenderingMode::Automatic;
  std::string label_;
  std::optional<EdgeInsets> capInsets_;
  ResizingMode resizingMode_ = ResizingMode::Tile;
};

// The folder that holds the app's resource images ("<name>.png",
// "<name>@2x.png", "<name>@3x.png", "<name>.jpg"): the main bundle's resource
// folder unless a folder is set here. Setting it clears the cache of named
// images.
void setImageResourceFolder(const std::string& folder);
std::string imageResourceFolder();

// Draws `image` stretched over a new bitmap of `size` points at `scale`
// (shrinking averages the pixels each new one covers; enlarging interpolates
// bilinearly). An image without pixels gives a placeholder of the new size.
std::shared_ptr<Image> redrawImage(const Image& image, Size size, double scale);

// Draws `overlay` stretched into `rect` (points of `base`) over `base`,
// blending by the overlay's alpha, into a new picture of base's size and
// scale; what falls outside is cut off. A base or overlay without pixels
// gives a copy of the base.
std::shared_ptr<Image> drawImageOver(const Image& base, const Image& overlay, Rect rect);

// Box blur: `boxSize` is the kernel width in pixels (an even size is widened
// by one so the kernel is centred), applied horizontally then vertically,
// `passes` times; edges are clamped. boxSize < 1 or an image without pixels
// returns a copy.
std::shared_ptr<Image> boxBlur(const Image& image, int boxSize, int passes = 1);

}  // namespace platform

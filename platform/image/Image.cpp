/*
 * Builds, caches and redraws immutable Image values. The factory functions fill the private fields
 * directly. The with… methods and resizableImage copy the whole image, pixels included, and change
 * one field. Named resource images are found under one process-wide mutex that guards both the
 * folder setting and a cache keyed by folder and name. redrawImage, drawImageOver and boxBlur read
 * the source's RGBA bytes and pass new bytes to fromPixels, which keeps them only when their
 * length matches the pixel size.
 */
#include "platform/image/Image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/image/ImageCodec.h"

namespace platform {

namespace {

struct NamedImages {
  std::mutex mutex;
  std::string folder;
  std::map<std::string, std::shared_ptr<Image>> cache;
};

// A function-local static, so the state is built on first use, whatever the order of static
// initialisation.
NamedImages& named() {
  static NamedImages n;
  return n;
}

// Returns the whole file as bytes, or nothing when it cannot be opened; an empty file gives an
// empty vector.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Clamps to 0..255 before rounding so that out-of-range sums cannot wrap in the cast; 127.5 rounds
// to 128.
uint8_t clampByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

}  // namespace

std::shared_ptr<Image> Image::fromPixels(int w, int h, double scale, std::vector<uint8_t> rgba, std::string label) {
  auto img = std::shared_ptr<Image>(new Image());
  img->pixelWidth_ = std::max(0, w);
  img->pixelHeight_ = std::max(0, h);
  // A non-positive scale falls back to 1, so the point size below never divides by zero.
  img->scale_ = scale > 0 ? scale : 1;
  // Points are pixels over scale: 200x100 pixels at scale 2 give 100x50 points.
  img->size_ = {img->pixelWidth_ / img->scale_, img->pixelHeight_ / img->scale_};
  // Bytes whose count is not exactly width*height*4 are dropped, leaving an image with dimensions
  // but no pixels, which the drawing functions then treat as pixel-less.
  if (rgba.size() == static_cast<size_t>(img->pixelWidth_) * img->pixelHeight_ * 4) img->pixels_ = std::move(rgba);
  img->label_ = std::move(label);
  return img;
}

std::shared_ptr<Image> Image::placeholder(Size pointSize, double scale, std::string label) {
  auto img = std::shared_ptr<Image>(new Image());
  img->scale_ = scale > 0 ? scale : 1;
  img->size_ = pointSize;
  // Pixels are derived from points and rounded: 1x1 points at scale 3 give 3x3 pixels, yet pixels_
  // stays empty.
  img->pixelWidth_ = static_cast<int>(std::lround(pointSize.width * img->scale_));
  img->pixelHeight_ = static_cast<int>(std::lround(pointSize.height * img->scale_));
  img->label_ = std::move(label);
  return img;
}

std::shared_ptr<Image> Image::named(const std::string& name) {
  // Names are resource names, never paths.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return nullptr;
  auto& n = platform::named();
  std::lock_guard<std::mutex> lock(n.mutex);
  // An empty override means the main bundle's resource folder; if that is empty too, nothing can
  // be found.
  std::string folder = n.folder.empty() ? Bundle::main().resourcePath.string() : n.folder;
  if (folder.empty()) return nullptr;
  // The folder is part of the key, so one name under two folders never shares an entry.
  std::string key = folder + "\n" + name;
  // Only found images are cached; a miss returns nullptr and is searched on disk again next time.
  if (auto it = n.cache.find(key); it != n.cache.end()) return it->second;
  namespace fs = std::filesystem;
  struct Candidate {
    std::string file;
    double scale;
  };
  std::vector<Candidate> candidates;
  bool hasExtension = fs::path(name).has_extension();
  // A name with its own extension is read as that one file at scale 1; otherwise the first
  // candidate, in this order, that exists and can be read wins, @2x and @3x files taking their
  // scale.
  if (hasExtension) {
    candidates.push_back({name, 1});
  } else {
    candidates = {{name + ".png", 1}, {name + "@2x.png", 2}, {name + "@3x.png", 3}, {name + ".jpg", 1},
                  {name + ".jpeg", 1}};
  }
  for (const auto& c : candidates) {
    fs::path p = fs::path(folder) / c.file;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) continue;
    auto bytes = readFile(p);
    if (!bytes) continue;
    // The mutex stays locked through reading and decoding, so other lookups and folder changes
    // wait for this one.
    auto img = decodeImage(*bytes, c.scale);
    // A file that exists but does not decode still yields an image: a 1x1-point placeholder at the
    // candidate's scale, cached like a decoded one.
    if (!img) img = Image::placeholder({1, 1}, c.scale, name);
    img = img->withLabel(name);
    n.cache[key] = img;
    return img;
  }
  return nullptr;
}

std::shared_ptr<Image> Image::colorImage(const Color& color, Size size) {
  // Each side is rounded and at least 1, so a zero or negative size still gives a 1x1 image.
  int w = std::max(1, static_cast<int>(std::lround(size.width)));
  int h = std::max(1, static_cast<int>(std::lround(size.height)));
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = clampByte(color.red * 255);
    px[i + 1] = clampByte(color.green * 255);
    px[i + 2] = clampByte(color.blue * 255);
    px[i + 3] = clampByte(color.alpha * 255);
  }
  return fromPixels(w, h, 1.0, std::move(px), "color " + color.toHex());
}

Color Image::pixelAt(int x, int y) const {
  // Row-major, 4 bytes per pixel: (2, 1) in a 10-pixel-wide image starts at byte (1*10+2)*4 = 48.
  // No bounds check is made here.
  size_t i = (static_cast<size_t>(y) * pixelWidth_ + x) * 4;
  return Color{pixels_[i] / 255.0, pixels_[i + 1] / 255.0, pixels_[i + 2] / 255.0, pixels_[i + 3] / 255.0};
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  img->renderingMode_ = mode;
  return img;
}

std::shared_ptr<Image> Image::withLabel(std::string label) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  img->label_ = std::move(label);
  return img;
}

std::shared_ptr<Image> Image::resizableImage(EdgeInsets capInsets, ResizingMode mode) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  img->capInsets_ = capInsets;
  img->resizingMode_ = mode;
  return img;
}

std::string Image::describe() const {
  if (!label_.empty()) return label_;
  return "image " + formatNumber(size_.width) + "x" + formatNumber(size_.height);
}

void setImageResourceFolder(const std::string& folder) {
  auto& n = named();
  std::lock_guard<std::mutex> lock(n.mutex);
  n.folder = folder;
  // Clearing the cache makes images found under the old folder be read again from the new one.
  n.cache.clear();
}

// Returns only the override; empty means the bundle folder is in use.
std::string imageResourceFolder() {
  auto& n = named();
  std::lock_guard<std::mutex> lock(n.mutex);
  return n.folder;
}

namespace {

// One output pixel of a resampled row or column: the source pixels it
// reads and their weights (summing to 1).
struct Taps {
  // The source index that weights[0] applies to; weights[k] applies to first + k.
  int first = 0;
  std::vector<double> weights;
};

// How `dst` pixels read `src` along one axis. Shrinking averages every
// source pixel by the share of it each output pixel covers (an area
// filter), so nothing dropped is lost and fine patterns turn into their
// mean; enlarging (or keeping the size) interpolates between the two
// nearest pixel centres.
std::vector<Taps> resampleTaps(int src, int dst) {
  std::vector<Taps> taps(static_cast<size_t>(dst));
  const double ratio = static_cast<double>(src) / dst;
  for (int i = 0; i < dst; ++i) {
    Taps& t = taps[static_cast<size_t>(i)];
    if (dst < src) {
      // Output pixel i covers the source span [i*ratio, (i+1)*ratio); each source pixel weighs its
      // overlap over ratio. Shrinking 3 to 2 (ratio 1.5): pixel 0 takes 2/3 of source 0 and 1/3 of
      // source 1, pixel 1 takes 1/3 of source 1 and 2/3 of source 2.
      const double begin = i * ratio, end = (i + 1) * ratio;
      t.first = static_cast<int>(begin);
      // Capping at src-1 keeps rounding error at the right edge from reading past the row.
      const int last = std::min(src - 1, static_cast<int>(std::ceil(end)) - 1);
      for (int k = t.first; k <= last; ++k)
        t.weights.push_back((std::min(end, k + 1.0) - std::max(begin, static_cast<double>(k))) / ratio);
    } else {
      // Maps the output pixel centre into source coordinates, clamped to the first and last
      // centres. Enlarging 2 to 4 (ratio 0.5): pixel 1 lands at 0.25, weights 0.75 and 0.25; pixel
      // 3 lands at 1.25, clamps to 1 and gets one weight.
      const double f = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(src - 1));
      t.first = static_cast<int>(f);
      const double w = f - t.first;
      t.weights = {1 - w};
      // No second tap at the last source pixel, so the row is never read past its end.
      if (t.first + 1 < src) t.weights.push_back(w);
    }
  }
  return taps;
}

}  // namespace

std::shared_ptr<Image> redrawImage(const Image& image, Size size, double scale) {
  if (scale <= 0) scale = 1;
  int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  // With nothing to sample, the placeholder keeps the requested point size and the label.
  if (!image.hasPixels() || image.pixelWidth() == 0 || image.pixelHeight() == 0)
    return Image::placeholder(size, scale, image.label());
  const auto& src = image.pixels();
  const int sw = image.pixelWidth(), sh = image.pixelHeight();
  const std::vector<Taps> across = resampleTaps(sw, w), down = resampleTaps(sh, h);
  // Rows first (sh rows of w pixels), then columns, kept unrounded between.
  std::vector<double> rows(static_cast<size_t>(w) * sh * 4);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < w; ++x) {
      const Taps& t = across[static_cast<size_t>(x)];
      for (int ch = 0; ch < 4; ++ch) {
        double v = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          v += src[(static_cast<size_t>(y) * sw + t.first + k) * 4 + ch] * t.weights[k];
        rows[(static_cast<size_t>(y) * w + x) * 4 + ch] = v;
      }
    }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  // Vertical pass over the intermediate rows; rounding and clamping happen only here, once.
  for (int y = 0; y < h; ++y) {
    const Taps& t = down[static_cast<size_t>(y)];
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        double v = 0;
        for (size_t k = 0; k < t.weights.size(); ++k)
          v += rows[((static_cast<size_t>(t.first) + k) * w + x) * 4 + ch] * t.weights[k];
        out[(static_cast<size_t>(y) * w + x) * 4 + ch] = clampByte(v);
      }
  }
  return Image::fromPixels(w, h, scale, std::move(out), image.label());
}

std::shared_ptr<Image> drawImageOver(const Image& base, const Image& overlay, Rect rect) {
  if (!base.hasPixels() || !overlay.hasPixels()) return base.withLabel(base.label());
  const double scale = base.scale();
  // Resampled at the base's scale, so overlay pixels line up one-to-one with base pixels.
  auto stretched = redrawImage(overlay, rect.size, scale);
  const int ox = static_cast<int>(std::lround(rect.minX() * scale));
  const int oy = static_cast<int>(std::lround(rect.minY() * scale));
  const int w = base.pixelWidth(), h = base.pixelHeight();
  const int sw = stretched->pixelWidth(), sh = stretched->pixelHeight();
  std::vector<uint8_t> out = base.pixels();
  const auto& src = stretched->pixels();
  // The bounds are the overlap of the stretched overlay and the base, so an overlay wholly outside
  // changes nothing.
  for (int y = std::max(0, oy); y < std::min(h, oy + sh); ++y) {
    for (int x = std::max(0, ox); x < std::min(w, ox + sw); ++x) {
      const uint8_t* s = &src[(static_cast<size_t>(y - oy) * sw + (x - ox)) * 4];
      uint8_t* d = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Straight-alpha source-over: result alpha is a + da(1-a), colours weighted by their alpha
      // and divided by it. Half-transparent red (255, a 0.5) over opaque black gives outA 1 and
      // red 128.
      const double a = s[3] / 255.0, da = d[3] / 255.0;
      const double outA = a + da * (1 - a);
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = outA <= 0 ? 0 : clampByte((s[ch] * a + d[ch] * da * (1 - a)) / outA);
      d[3] = clampByte(outA * 255);
    }
  }
  return Image::fromPixels(w, h, scale, std::move(out), base.label());
}

std::shared_ptr<Image> boxBlur(const Image& image, int boxSize, int passes) {
  if (boxSize < 1 || !image.hasPixels() || passes < 1) return image.withLabel(image.label());
  // Odd sizes stay and even ones grow by one: 4 and 5 both give kernel 5, radius 2.
  int kernel = boxSize - boxSize % 2 + 1;
  int radius = kernel / 2;
  int w = image.pixelWidth(), h = image.pixelHeight();
  // Each pass writes b from a horizontally, then a from b vertically, so the result always ends in
  // a.
  std::vector<uint8_t> a = image.pixels(), b(a.size());
  auto blur1d = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool horizontal) {
    int len = horizontal ? w : h, lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
      auto idx = [&](int i) {
        // Clamping repeats the edge pixel beyond both ends.
        int c = std::clamp(i, 0, len - 1);
        return horizontal ? (static_cast<size_t>(line) * w + c) * 4 : (static_cast<size_t>(c) * w + line) * 4;
      };
      for (int ch = 0; ch < 4; ++ch) {
        long sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += in[idx(i) + ch];
        for (int i = 0; i < len; ++i) {
          // Adding kernel/2 before the integer division rounds the mean to nearest.
          out[idx(i) + ch] = static_cast<uint8_t>((sum + kernel / 2) / kernel);
          // Slides the window one step, adding the pixel that enters and dropping the one that
          // leaves, so each output costs the same whatever the radius.
          sum += in[idx(i + radius + 1) + ch] - in[idx(i - radius) + ch];
        }
      }
    }
  };
  for (int p = 0; p < passes; ++p) {
    blur1d(a, b, true);
    blur1d(b, a, false);
  }
  return Image::fromPixels(w, h, image.scale(), std::move(a), image.label());
}

}  // namespace platform

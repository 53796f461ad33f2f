/*
 * Converts between encoded PNG or JPEG bytes and 8-bit RGBA Image pixels through libpng's
 * simplified API and libjpeg. decodeImage checks the byte limit and picks a decoder by the leading
 * signature bytes; each decoder checks width times height from the header against the pixel limit
 * before sizing its pixel buffer. libjpeg's fatal errors go through a replaced error_exit that
 * longjmps back to the setjmp in decodeJpegInto or encodeJpegInto. Encoders give nothing for an
 * image without pixels or on library failure.
 */
#include "platform/image/ImageCodec.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>

#include <cmath>
#include <cstring>

#include <jpeglib.h>

namespace platform {

namespace {

bool isPng(const std::vector<uint8_t>& b) {
  // The fixed 8-byte PNG file signature.
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}
// A JPEG stream starts with the FF D8 start-of-image marker, then the FF of the next marker.
bool isJpeg(const std::vector<uint8_t>& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// A null pointer means the caller wants no error text.
void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::shared_ptr<Image> decodePng(const std::vector<uint8_t>& bytes, double scale, const DecodeLimits& limits,
                                 std::string* error) {
  png_image img;
  // The simplified libpng API needs a zeroed struct with its version set before the first call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    setError(error, std::string("png: ") + img.message);
    return nullptr;
  }
  // Checked from the header alone, before the buffer is sized; zero dimensions are refused too.
  // The 64-bit product of two 32-bit sides cannot overflow.
  if (static_cast<uint64_t>(img.width) * img.height > limits.maxPixels || img.width == 0 || img.height == 0) {
    png_image_free(&img);
    setError(error, "png: picture too large");
    return nullptr;
  }
  // Asking for RGBA makes libpng convert palette, grey and 16-bit input to 8-bit RGBA, so the
  // buffer is width*height*4, the length fromPixels keeps.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  // Row stride 0 means tightly packed rows, top to bottom.
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    setError(error, std::string("png: ") + img.message);
    png_image_free(&img);
    return nullptr;
  }
  int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  png_image_free(&img);
  return Image::fromPixels(w, h, scale, std::move(px));
}

// mgr comes first so the library's err pointer can be cast back to the whole struct in
// jpegErrorExit.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default fatal handler, which exits the process: formats the message into the
// struct, then jumps back to the setjmp point.
void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Drops warnings and trace messages instead of printing them.
void jpegSilence(j_common_ptr, int) {}

// Kept apart from C++ objects with destructors: longjmp must not skip them.
bool decodeJpegInto(const std::vector<uint8_t>& bytes, const DecodeLimits& limits, std::vector<uint8_t>& rgb, int& w,
                    int& h, char* message) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegSilence;
  err.message[0] = 0;
  // setjmp returns nonzero when jpegErrorExit jumps back; the message is copied out and the
  // decompressor destroyed.
  if (setjmp(err.jump)) {
    std::strncpy(message, err.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Checked on header dimensions, before decompression starts or rgb is sized.
  if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > limits.maxPixels) {
    std::strcpy(message, "picture too large");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // RGB output turns greyscale and YCbCr sources into 3 bytes per pixel, which the row offsets
  // below assume.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  w = static_cast<int>(cinfo.output_width);
  h = static_cast<int>(cinfo.output_height);
  rgb.resize(static_cast<size_t>(w) * h * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * w * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::shared_ptr<Image> decodeJpeg(const std::vector<uint8_t>& bytes, double scale, const DecodeLimits& limits,
                                  std::string* error) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  char message[JMSG_LENGTH_MAX] = {0};
  if (!decodeJpegInto(bytes, limits, rgb, w, h, message)) {
    setError(error, std::string("jpeg: ") + message);
    return nullptr;
  }
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  // Expands 3 to 4 bytes per pixel with opaque alpha.
  for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    px[j] = rgb[i];
    px[j + 1] = rgb[i + 1];
    px[j + 2] = rgb[i + 2];
    px[j + 3] = 255;
  }
  return Image::fromPixels(w, h, scale, std::move(px));
}

bool encodeJpegInto(const Image& image, int quality, const std::vector<uint8_t>& rgb, unsigned char** out,
                    unsigned long* outSize) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegSilence;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows *out itself; encodeJpeg frees it.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(image.pixelWidth());
  cinfo.image_height = static_cast<JDIMENSION>(image.pixelHeight());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  size_t stride = static_cast<size_t>(image.pixelWidth()) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::shared_ptr<Image> decodeImage(const std::vector<uint8_t>& bytes, double scale, const DecodeLimits& limits,
                                   std::string* error) {
  if (bytes.size() > limits.maxBytes) {
    setError(error, "image data too large");
    return nullptr;
  }
  if (isPng(bytes)) return decodePng(bytes, scale, limits, error);
  if (isJpeg(bytes)) return decodeJpeg(bytes, scale, limits, error);
  setError(error, "not a PNG or JPEG image");
  return nullptr;
}

std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality) {
  if (!image.hasPixels()) return std::nullopt;
  // Quality is clamped to 0..1 and scaled to libjpeg's 1..100: 0.85 gives 85, and 0 gives 0,
  // raised to 1.
  int q = static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, quality)) * 100));
  if (q < 1) q = 1;
  const auto& px = image.pixels();
  // Copies R, G and B only, discarding alpha.
  std::vector<uint8_t> rgb(px.size() / 4 * 3);
  for (size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
    rgb[j] = px[i];
    rgb[j + 1] = px[i + 1];
    rgb[j + 2] = px[i + 2];
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  bool ok = encodeJpegInto(image, q, rgb, &out, &outSize);
  std::optional<std::vector<uint8_t>> result;
  if (ok && out) result = std::vector<uint8_t>(out, out + outSize);
  // Freed on failure too, since a buffer may exist from before the error.
  free(out);
  return result;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image) {
  if (!image.hasPixels()) return std::nullopt;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.pixelWidth());
  img.height = static_cast<png_uint_32>(image.pixelHeight());
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed; the second writes into a
  // buffer of that size, and the resize keeps just the bytes written.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels().data(), 0, nullptr)) return std::nullopt;
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.pixels().data(), 0, nullptr)) return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace platform

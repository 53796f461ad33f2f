/*
 * Encodes an 8x8 image filled with one RGB colour, once as PNG through libpng's simplified write
 * API and once as JPEG through libjpeg's memory destination. tinyPng and tinyJpeg each encode on
 * first call into a function-local static and return that same string afterwards; a PNG encoding
 * failure leaves it empty.
 */
#include "testpeers/community/PeerImages.h"

#include <png.h>
// jpeglib.h needs FILE and size_t first.
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <vector>

namespace testpeers {

namespace {

constexpr int kSide = 8;
constexpr unsigned char kRgb[3] = {0x43, 0xD1, 0x52};

std::string encodePng() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(kSide * kSide * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = kRgb[i % 3];
  png_alloc_size_t size = 0;
  // The first call, given no buffer, only sets size to what the PNG needs; the second writes into
  // a string of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

std::string encodeJpeg() {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kSide;
  cinfo.image_height = kSide;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space is set before it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(kSide * 3);
  for (size_t i = 0; i < row.size(); ++i) row[i] = kRgb[i % 3];
  // Every scanline is the same row of kSide pixels, written one at a time until the image height
  // is reached.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // jpeg_mem_dest allocated buffer with malloc; it is copied out before the struct is destroyed
  // and freed by hand afterwards.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

}  // namespace

const std::string& tinyPng() {
  static const std::string png = encodePng();
  return png;
}

const std::string& tinyJpeg() {
  static const std::string jpeg = encodeJpeg();
  return jpeg;
}

}  // namespace testpeers

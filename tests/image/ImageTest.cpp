// Images: codecs (round trips and refusals), drawing, named resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/image/ImageCodec.h"
#include "tests/support/TempDir.h"

namespace platform {
namespace {

std::shared_ptr<Image> checker(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = (static_cast<size_t>(y) * w + x) * 4;
      uint8_t v = ((x + y) % 2) ? 255 : 0;
      px[i] = v;
      px[i + 1] = static_cast<uint8_t>(255 - v);
      px[i + 2] = 64;
      px[i + 3] = 255;
    }
  return Image::fromPixels(w, h, 2.0, std::move(px));
}

TEST(ImageCodecTest, PngRoundTripKeepsEveryPixel) {
  auto img = checker(5, 3);
  auto bytes = encodePng(*img);
  ASSERT_TRUE(bytes);
  auto back = decodeImage(*bytes, 2.0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels(), img->pixels());
  EXPECT_EQ(back->size(), (Size{2.5, 1.5}));
}

TEST(ImageCodecTest, JpegQualityTradesSizeForFidelity) {
  auto img = Image::colorImage(Color::hex("#43D152"), {16, 16});
  auto best = encodeJpeg(*img, 1.0);
  auto worst = encodeJpeg(*img, 0.0);
  ASSERT_TRUE(best && worst);
  EXPECT_LT(worst->size(), best->size());
  auto back = decodeImage(*best);
  ASSERT_TRUE(back);
  Color c = back->pixelAt(8, 8);
  EXPECT_NEAR(c.red, 0x43 / 255.0, 0.03);
  EXPECT_NEAR(c.green, 0xD1 / 255.0, 0.03);
  EXPECT_EQ(back->pixelWidth(), 16);
}

TEST(ImageCodecTest, RefusesWhatIsNotAnImageOrIsTooLarge) {
  std::string error;
  EXPECT_EQ(decodeImage({'G', 'I', 'F', '8'}, 1, {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  auto png = *encodePng(*checker(64, 64));
  auto truncated = png;
  truncated.resize(png.size() / 2);
  EXPECT_EQ(decodeImage(truncated), nullptr);
  DecodeLimits pixels;
  pixels.maxPixels = 64 * 63;
  EXPECT_EQ(decodeImage(png, 1, pixels, &error), nullptr);
  EXPECT_EQ(error, "png: picture too large");
  auto jpeg = *encodeJpeg(*checker(64, 64), 0.8);
  EXPECT_EQ(decodeImage(jpeg, 1, pixels), nullptr);
  DecodeLimits bytes;
  bytes.maxBytes = png.size() - 1;
  EXPECT_EQ(decodeImage(png, 1, bytes), nullptr);
  auto badJpeg = jpeg;
  badJpeg.resize(20);
  EXPECT_EQ(decodeImage(badJpeg), nullptr);
  EXPECT_FALSE(encodePng(*Image::placeholder({10, 10}, 1, "x")));
}

TEST(ImageDrawTest, ColourImageRedrawAndBlur) {
  auto one = Image::colorImage(Color::white());
  EXPECT_EQ(one->size(), (Size{1, 1}));
  EXPECT_EQ(one->pixelAt(0, 0), Color::white());
  EXPECT_EQ(one->describe(), "color #FFFFFF");

  auto avatar = checker(40, 40);
  auto small = redrawImage(*avatar, {20, 20}, 2);
  EXPECT_EQ(small->size(), (Size{20, 20}));
  EXPECT_EQ(small->pixelWidth(), 40);
  auto placeholder = redrawImage(*Image::placeholder({50, 50}, 1, "Avatar"), {20, 20}, 2);
  EXPECT_EQ(placeholder->size(), (Size{20, 20}));
  EXPECT_EQ(placeholder->label(), "Avatar");

  // A box of 8 (widened to 9) turns a checkerboard into its average in the
  // middle, and keeps a flat picture flat.
  auto blurred = boxBlur(*checker(32, 32), 8, 1);
  Color mid = blurred->pixelAt(16, 16);
  EXPECT_NEAR(mid.red, 0.5, 0.07);
  EXPECT_NEAR(mid.green, 0.5, 0.07);
  auto flat = Image::colorImage(Color::hex("#43D152"), {10, 10});
  EXPECT_EQ(boxBlur(*flat, 8, 2)->pixels(), flat->pixels());
  EXPECT_EQ(boxBlur(*flat, 0)->pixels(), flat->pixels());
}

TEST(ImageDrawTest, ShrinkingAveragesWhatItDropsAndEnlargingKeepsFlatAreasFlat) {
  // A one-pixel checkerboard has no detail left at a smaller size: every
  // pixel of the result is its mean (128), never a sample of a black or a
  // white square (thumbnails and picker squares are made so).
  auto board = checker(1000, 1000);
  // (An odd number of pixels per new one averages to slightly off 128 by
  // rights: a 3 x 3 box holds 4 or 5 white squares.)
  const Size sizes[] = {{96, 96}, {77, 77}, {500, 500}, {96, 1000}};
  for (Size size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
    auto small = redrawImage(*board, size, 1);
    ASSERT_EQ(small->pixelWidth(), static_cast<int>(size.width));
    ASSERT_EQ(small->pixelHeight(), static_cast<int>(size.height));
    int lowest = 255, highest = 0;
    const auto& px = small->pixels();
    for (size_t i = 0; i < px.size(); i += 4) {
      lowest = std::min({lowest, int{px[i]}, int{px[i + 1]}});
      highest = std::max({highest, int{px[i]}, int{px[i + 1]}});
      ASSERT_EQ(px[i + 2], 64);
      ASSERT_EQ(px[i + 3], 255);
    }
    EXPECT_GE(lowest, 128 - 8);
    EXPECT_LE(highest, 128 + 8);
  }

  // Enlarging interpolates: a flat picture stays flat, and the same size
  // gives the same pixels.
  auto flat = Image::colorImage(Color::hex("#43D152"), {3, 3});
  auto large = redrawImage(*flat, {10, 7}, 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(large->pixelAt(x, y), flat->pixelAt(0, 0));
  auto small = checker(5, 4);
  EXPECT_EQ(redrawImage(*small, {2.5, 2}, 2)->pixels(), small->pixels());
}

TEST(ImageNamedTest, NamedImagesComeFromTheResourceFolderOrNotAtAll) {
  lmtest::TempDir tmp;
  auto dir = tmp.path() / "res";
  std::filesystem::create_directories(dir);
  {
    auto png = *encodePng(*checker(4, 4));
    std::ofstream(dir / "Avatar@2x.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                   static_cast<std::streamsize>(png.size()));
  }
  setImageResourceFolder(dir.string());
  auto avatar = Image::named("Avatar");
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->size(), (Size{2, 2}));
  EXPECT_EQ(avatar->describe(), "Avatar");
  EXPECT_EQ(Image::named("Avatar"), avatar);  // cached
  EXPECT_EQ(Image::named("load_empty"), nullptr);
  EXPECT_EQ(Image::named("../res/Avatar@2x"), nullptr);
  setImageResourceFolder("");
}

}  // namespace
}  // namespace platform

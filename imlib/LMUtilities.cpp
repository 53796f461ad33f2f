/*
 * Thin helpers over platform services: Base64 coding, fitting an image into a target size and
 * encoding it as JPEG, the documents path and backup exclusion, and device texts.
 * compressedImageAndScalingSize builds on imageByScalingAndCropSize. currentNetWork makes a local
 * Wi-Fi watcher to check for Wi-Fi before it asks telephony for the radio technology.
 * currentDeviceModel maps the machine identifier through a fixed lookup table.
 */
#include "imlib/LMUtilities.h"

#include <array>
#include <cmath>
#include <utility>

#include "imlib/LMReachability.h"
#include "platform/core/Base64.h"
#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "platform/image/ImageCodec.h"
#include "platform/system/BackupExclusion.h"
#include "platform/system/Telephony.h"

namespace imlib {

namespace {

// Machine identifier to model text, searched in order with exact matching by currentDeviceModel.
const std::pair<const char*, const char*> kModels[] = {
    {"iPhone1,1", "iPhone 2G (A1203)"},
    {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
    {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
    {"iPhone3,1", "iPhone 4 (A1332)"},
    {"iPhone3,2", "iPhone 4 (A1332)"},
    {"iPhone3,3", "iPhone 4 (A1349)"},
    {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
    {"iPhone5,1", "iPhone 5 (A1428)"},
    {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
    {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
    {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
    {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
    {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
    {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
    {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
    {"iPod1,1", "iPod Touch 1G (A1213)"},
    {"iPod2,1", "iPod Touch 2G (A1288)"},
    {"iPod3,1", "iPod Touch 3G (A1318)"},
    {"iPod4,1", "iPod Touch 4G (A1367)"},
    {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
    {"iPad1,1", "iPad 1G (A1219/A1337)"},
    {"iPad2,1", "iPad 2 (A1395)"},
    {"iPad2,2", "iPad 2 (A1396)"},
    {"iPad2,3", "iPad 2 (A1397)"},
    {"iPad2,4", "iPad 2 (A1395+New Chip)"},
    {"iPad2,5", "iPad Mini 1G (A1432)"},
    {"iPad2,6", "iPad Mini 1G (A1454)"},
    {"iPad2,7", "iPad Mini 1G (A1455)"},
    {"iPad3,1", "iPad 3 (A1416)"},
    {"iPad3,2", "iPad 3 (A1403)"},
    {"iPad3,3", "iPad 3 (A1430)"},
    {"iPad3,4", "iPad 4 (A1458)"},
    {"iPad3,5", "iPad 4 (A1459)"},
    {"iPad3,6", "iPad 4 (A1460)"},
    {"iPad4,1", "iPad Air (A1474)"},
    {"iPad4,2", "iPad Air (A1475)"},
    {"iPad4,3", "iPad Air (A1476)"},
    {"iPad4,4", "iPad Mini 2G (A1489)"},
    {"iPad4,5", "iPad Mini 2G (A1490)"},
    {"iPad4,6", "iPad Mini 2G (A1491)"},
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
};

}  // namespace

std::string LMUtilities::base64EncodedStringFrom(const Bytes& data) { return platform::base64Encode(data); }

std::optional<LMUtilities::Bytes> LMUtilities::dataWithBase64EncodedString(const std::string& text) {
  return platform::base64DecodeLenient(text);
}

std::shared_ptr<platform::Image> LMUtilities::imageByScalingAndCropSize(const platform::Image& image,
                                                                        platform::Size target) {
  platform::Size size = image.size();
  platform::Size canvas = target;
  // The canvas is fitted only when the sizes differ and the image has a positive width and height;
  // otherwise the canvas is the target itself. For a 400x200 image and a 100x100 target, f is
  // min(0.25, 0.5) = 0.25, which gives a 100x50 canvas.
  if (!(size.width == target.width && size.height == target.height) && size.width > 0 &&
      size.height > 0) {
    double f = std::min(target.width / size.width, target.height / size.height);
    canvas = {size.width * f, size.height * f};
  }
  auto drawn = platform::redrawImage(image, canvas, 1.0);
  // A drawing without pixel data is returned as drawn, with no opaque pass.
  if (!drawn->hasPixels()) return drawn;
  // Opaque canvas: what was transparent shows the black background.
  std::vector<uint8_t> px = drawn->pixels();
  for (size_t i = 0; i < px.size(); i += 4) {
    unsigned a = px[i + 3];
    // Each colour byte is multiplied by alpha/255 with rounding, so it blends toward black. For
    // example, channel 200 at alpha 128 gives (25600 + 127) / 255 = 100. The loop reads four bytes
    // per pixel, with alpha last.
    for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>((px[i + c] * a + 127) / 255);
    px[i + 3] = 255;
  }
  return platform::Image::fromPixels(drawn->pixelWidth(), drawn->pixelHeight(), 1.0, std::move(px),
                                     image.label());
}

std::optional<LMUtilities::Bytes> LMUtilities::compressedImageAndScalingSize(
    const platform::Image& image, platform::Size target, double percent) {
  auto fitted = imageByScalingAndCropSize(image, target);
  // A fit that yields no image or no pixels gives none rather than an empty JPEG.
  if (!fitted || !fitted->hasPixels()) return std::nullopt;
  return platform::encodeJpeg(*fitted, percent);
}

std::string LMUtilities::applicationDocumentsDirectory() {
  return platform::documentsDirectory().string();
}

bool LMUtilities::excludeBackupKeyForURL(const std::string& path) {
  return platform::excludeFromBackup(path);
}

std::string LMUtilities::currentCarrier() {
  auto carrier = platform::Telephony::carrier();
  // A missing part adds nothing: a missing network code leaves only the country code, and when
  // both are missing the text is empty.
  return carrier.mobileCountryCode.value_or("") + carrier.mobileNetworkCode.value_or("");
}

std::optional<std::string> LMUtilities::currentNetWork() {
  // A fresh watcher is made on each call and read once, never started. When no watcher can be
  // made, the check goes straight to the radio technology.
  auto wifi = LMReachability::reachabilityForLocalWiFi();
  if (wifi && wifi->currentReachabilityStatus() != LMNotReachable) return std::string("WIFI");
  return platform::Telephony::radioAccessTechnology();
}

std::string LMUtilities::currentSystemVersion() { return platform::Device::current().systemVersion; }

std::string LMUtilities::currentDeviceModel() {
  std::string machine = platform::Telephony::machineIdentifier();
  // The first exact match wins; an identifier that is not in the table comes back unchanged.
  for (const auto& [id, model] : kModels)
    if (machine == id) return model;
  return machine;
}

}  // namespace imlib

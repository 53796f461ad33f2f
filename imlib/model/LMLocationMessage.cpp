/*
 * Builds location contents and converts them to and from JSON. On creation the snapshot is fitted
 * into a 360 x 270 box and carried as thumbnail text. The coordinates and the name travel under
 * keys of their own.
 */
#include "imlib/model/LMLocationMessage.h"

#include <cstdio>

#include "imlib/model/ContentJson.h"
#include "imlib/model/ContentMedia.h"

namespace imlib {

namespace {
constexpr platform::Size kSnapshotBox{360, 270};
}

const LMContentType& LMLocationMessage::type() {
  static const LMContentType t =
      LMContentType::of<LMLocationMessage>("LMLocationMessage", "LM:LBSMsg", 3);
  return t;
}

std::shared_ptr<LMLocationMessage> LMLocationMessage::messageWithLocationImage(
    std::shared_ptr<platform::Image> image, LMLocationCoordinate location,
    std::optional<std::string> locationName) {
  auto m = std::make_shared<LMLocationMessage>();
  m->thumbnailImage = content_media::fitted(image, kSnapshotBox);
  m->location = location;
  if (locationName) {
    m->locationName = std::move(locationName);
  } else {
    // %lf prints six decimals, longitude first: longitude 116.4 and latitude 39.9 give "116.400000
    // 39.900000". The 128 bytes hold any two degree values, and snprintf cuts anything longer.
    char text[128];
    std::snprintf(text, sizeof text, "%lf %lf", location.longitude, location.latitude);
    m->locationName = text;
  }
  return m;
}

std::optional<Bytes> LMLocationMessage::encode() const {
  content_json::ObjectWriter w;
  w.number("longitude", location.longitude);
  w.number("latitude", location.latitude);
  w.text("poi", locationName);
  w.text("content", content_media::thumbnailText(thumbnailImage));
  w.text("extra", extra);
  return w.finish();
}

void LMLocationMessage::decodeWithData(const std::optional<Bytes>& data) {
  const auto json = content_json::parseObject(data);
  if (!json) return;
  extra = content_json::text(*json, "extra");
  // Only "content" is optional here; the coordinates and "poi" below are assigned from the JSON
  // whether or not their keys are present.
  if (const auto text = content_json::text(*json, "content")) {
    thumbnailImage = content_media::thumbnailFromText(*text);
  }
  // "latitude" is read into latitude, although encode() writes longitude first; the order of the
  // keys in the JSON does not matter.
  location.latitude = content_json::number(*json, "latitude");
  location.longitude = content_json::number(*json, "longitude");
  locationName = content_json::text(*json, "poi");
}

std::string LMLocationMessage::description() const {
  // Uses the same order as the default name, longitude first, for example "location info
  // (116.400000, 39.900000)"; 160 bytes leave room for both values.
  char text[160];
  std::snprintf(text, sizeof text, "location info (%f, %f)", location.longitude,
                location.latitude);
  return text;
}

}  // namespace imlib

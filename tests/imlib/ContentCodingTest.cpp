// Message contents: what each type writes (keys present or absent), what it
// reads back (numbers given as text, keys of the wrong JSON type, junk bytes per
// family), and the picture, voice and location bodies through a round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "imlib/LMUtilities.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/JsonValue.h"
#include "platform/image/ImageCodec.h"
#include "tests/support/TempDir.h"

using namespace imlib;

namespace {

// Copies the characters of the text into Bytes one byte each, with no terminator, so JSON bodies
// can be written as literals.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every member of the encoded object as its JSON text ("3", "\"a\"").
std::map<std::string, std::string> Members(const std::optional<Bytes>& bytes) {
  // Keys map to each value's serialized JSON text, so strings keep their quotes ("\"hi\"") while
  // numbers do not ("3"); comparing whole maps checks the exact key set regardless of key order.
  std::map<std::string, std::string> out;
  // An absent encoding gives an empty map, the same as an object with no members.
  if (!bytes) return out;
  auto json = platform::JsonValue::parse(std::string(bytes->begin(), bytes->end()));
  // EXPECT_TRUE only records a failure and the function goes on, printing the bytes that did not
  // parse as an object.
  EXPECT_TRUE(json && json->isObject()) << std::string(bytes->begin(), bytes->end());
  if (!json) return out;
  // serialize gives the compact text of one value, which is the form the expected maps in the
  // encoding test are written in.
  for (const auto& k : json->keys()) out[k] = (*json)[k].serialize();
  return out;
}

std::shared_ptr<platform::Image> Picture(int w, int h) {
  // The cast to size_t makes w * h * 4 a size_t product rather than an int one; the buffer holds
  // four bytes (RGBA) per pixel.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // i / 4 is the pixel index, so red cycles 0..255 across pixels (pixel 300 gets red 44) while
    // green, blue and alpha stay fixed; this gives the encoders content that varies.
    rgba[i] = static_cast<uint8_t>(i / 4 % 256);
    rgba[i + 1] = 90;
    rgba[i + 2] = 200;
    rgba[i + 3] = 255;
  }
  // The picture is built at scale 1.
  return platform::Image::fromPixels(w, h, 1, std::move(rgba));
}

// `frames` 20 ms frames of a tone, 16-bit little-endian mono PCM.
Bytes Tone(size_t frames) {
  Bytes pcm;
  // 160 samples per 20 ms frame means an 8000 Hz rate, so 50 frames are 8000 samples, one second.
  for (size_t i = 0; i < frames * 160; ++i) {
    // A 440 Hz sine at amplitude 8000, well inside the int16 range, so the cast never overflows.
    auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 8000));
    // Low byte first, then the high byte: little-endian, two bytes per sample, so 50 frames give
    // 16000 bytes.
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return pcm;
}

}  // namespace

// Shows which keys each type always writes (for example "type" on a discussion notification,
// "content" on the image, voice and location types) and that optional keys left unset are omitted
// rather than written as null.
TEST(ContentEncodingTest, EachTypeWritesOnlyThePresentKeysAndItsAlwaysWrittenOnes) {
  using M = std::map<std::string, std::string>;
  auto text = LMTextMessage::messageWithContent("hi");
  // An empty text still writes "content" as "\"\"", unlike a text with no content at all, which
  // encodes to nothing.
  auto textWithExtra = LMTextMessage::messageWithContent("");
  textWithExtra->extra = "x";
  auto titleOnly = LMRichContentMessage::messageWithTitle("T", std::nullopt, std::nullopt, std::nullopt);
  auto fullCard = LMRichContentMessage::messageWithTitle("T", "D", "http://i/1.jpg", "e");
  auto renamed = LMDiscussionNotification::notificationWithType(3, "u1", "new name");
  auto noOperator = LMDiscussionNotification::notificationWithType(3, std::nullopt, "n");
  // A null snapshot still yields a "content" key with an empty string.
  auto location = LMLocationMessage::messageWithLocationImage(nullptr, {39.5, 116.25}, "here");

  // One row per content: a label for failure output, the object to encode, and its exact expected
  // members.
  struct Case {
    const char* name;
    std::shared_ptr<LMMessageContent> content;
    M expected;
  } cases[] = {
      {"text", text, {{"content", "\"hi\""}}},
      {"empty text with extra", textWithExtra, {{"content", "\"\""}, {"extra", "\"x\""}}},
      {"card with a title", titleOnly, {{"title", "\"T\""}}},
      {"full card", fullCard,
       {{"title", "\"T\""}, {"content", "\"D\""}, {"imageUri", "\"http://i/1.jpg\""}, {"extra", "\"e\""}}},
      {"renamed discussion", renamed,
       {{"type", "3"}, {"operator", "\"u1\""}, {"extension", "\"new name\""}}},
      {"no operator", noOperator, {{"type", "3"}, {"extension", "\"n\""}}},
      {"empty discussion notification", std::make_shared<LMDiscussionNotification>(), {{"type", "0"}}},
      {"contact", LMContactNotificationMessage::notificationWithOperation("add", "a", "b", "hello", std::nullopt),
       {{"operation", "\"add\""}, {"sourceUserId", "\"a\""}, {"targetUserId", "\"b\""}, {"message", "\"hello\""}}},
      {"information", LMInformationNotificationMessage::notificationWithMessage("tip", std::nullopt),
       {{"message", "\"tip\""}}},
      {"group", LMGroupNotificationMessage::notificationWithOperation("Kick", "op", "d", "m", "e"),
       {{"operation", "\"Kick\""}, {"operatorUserId", "\"op\""}, {"data", "\"d\""}, {"message", "\"m\""}, {"extra", "\"e\""}}},
      {"command", LMCommandNotificationMessage::notificationWithName("go", std::nullopt), {{"name", "\"go\""}}},
      {"profile", LMProfileNotificationMessage::notificationWithOperation("upd", "d", std::nullopt),
       {{"operation", "\"upd\""}, {"data", "\"d\""}}},
      {"image without thumbnail", std::make_shared<LMImageMessage>(), {{"content", "\"\""}}},
      {"voice without audio", std::make_shared<LMVoiceMessage>(), {{"content", "\"\""}, {"duration", "0"}}},
      {"location without snapshot", location,
       {{"latitude", "39.5"}, {"longitude", "116.25"}, {"poi", "\"here\""}, {"content", "\"\""}}},
  };
  // Each content's encoding is parsed and compared member by member, so a missing, extra or
  // differently typed key fails with the row's name.
  for (const auto& c : cases) {
    EXPECT_EQ(Members(c.content->encode()), c.expected) << c.name;
  }
  // Compact: no white space between tokens.
  EXPECT_EQ(*text->encode(), B(R"({"content":"hi"})"));
}

// Contents with nothing to carry (a text whose content is unset, the bare base type, and the
// status, hand-shake and suspend signals) return no bytes from encode.
TEST(ContentEncodingTest, ContentsWithoutABodyEncodeToNothing) {
  std::shared_ptr<LMMessageContent> none[] = {
      std::make_shared<LMTextMessage>(),  // a text without its text
      std::make_shared<LMMessageContent>(), std::make_shared<LMStatusMessage>(),
      std::make_shared<LMHandShakeMessage>(), std::make_shared<LMSuspendMessage>()};
  // className labels the failing content.
  for (const auto& c : none) EXPECT_FALSE(c->encode()) << c->contentType().className;
}

// Each decode replaces every property it reads: a missing key or a value of the wrong JSON type
// leaves the property absent, never keeping the earlier value.
TEST(ContentDecodingTest, KeysAreReadByTheirJsonTypeAndMissingOnesClearTheProperty) {
  auto text = std::make_shared<LMTextMessage>();
  text->extra = "stale";
  // Unknown keys are ignored and markup-like text is kept verbatim; valid JSON does not set
  // rawJSONData.
  text->decodeWithData(B(R"({"content":"a<b>","unknown":1})"));
  EXPECT_EQ(text->content, "a<b>");
  EXPECT_FALSE(text->extra);  // missing key: absent, not kept
  EXPECT_FALSE(text->rawJSONData);

  // A number under "content" and an object under "extra" both count as missing, clearing what the
  // first decode set.
  text->decodeWithData(B(R"({"content":5,"extra":{"a":1}})"));
  EXPECT_FALSE(text->content) << "a number where text is expected counts as missing";
  EXPECT_FALSE(text->extra);

  auto ntf = std::make_shared<LMDiscussionNotification>();
  // Numeric fields also accept digits given as a JSON string: "3" is read as 3.
  ntf->decodeWithData(B(R"({"type":"3","extension":"n"})"));
  EXPECT_EQ(ntf->notificationType, 3);
  EXPECT_FALSE(ntf->operatorId);
  EXPECT_EQ(ntf->extension, "n");
  // A boolean, an object, a string with trailing non-digits, or no key at all each leave the type
  // at 0.
  for (const char* odd : {R"({"type":true})", R"({"type":{"a":1}})", R"({"type":"3x"})", R"({})"}) {
    ntf->decodeWithData(B(odd));
    EXPECT_EQ(ntf->notificationType, 0) << odd;
  }

  auto voice = std::make_shared<LMVoiceMessage>();
  // Duration given as text is read as a number, and a later body without it resets the duration to
  // 0.
  voice->decodeWithData(B(R"({"content":"","duration":"7"})"));
  EXPECT_EQ(voice->duration, 7);
  voice->decodeWithData(B(R"({"content":""})"));
  EXPECT_EQ(voice->duration, 0);

  auto place = std::make_shared<LMLocationMessage>();
  // Latitude arrives as text and longitude as a number; both are read to the same double.
  place->decodeWithData(B(R"({"latitude":"39.916527","longitude":116.397128,"poi":"Gate"})"));
  EXPECT_DOUBLE_EQ(place->location.latitude, 39.916527);
  EXPECT_DOUBLE_EQ(place->location.longitude, 116.397128);
  EXPECT_EQ(place->locationName, "Gate");
}

// Junk bytes per family: the body types stay as they were and keep no bytes;
// notifications keep the bytes; the status content keeps any bytes; the
// hand-shake and suspend contents ignore them. Absent bytes change nothing.
TEST(ContentDecodingTest, JunkBytesPerFamily) {
  // Malformed text, a bare JSON string, a number, an array, a truncated object and bytes that are
  // not valid UTF-8: none is a JSON object.
  const Bytes junks[] = {B("not json"), B("\"a bare string\""), B("42"), B("[1,2]"),
                         B("{\"content\":"), Bytes{0xff, 0xfe, 0x00}};
  for (const auto& junk : junks) {
    const std::string label(junk.begin(), junk.end());

    // A body type keeps its old content and stores no raw bytes when the input is not an object.
    auto text = LMTextMessage::messageWithContent("kept");
    text->decodeWithData(junk);
    EXPECT_EQ(text->content, "kept") << label;
    EXPECT_FALSE(text->rawJSONData) << label;

    auto image = std::make_shared<LMImageMessage>();
    image->imageUrl = "/kept";
    image->decodeWithData(junk);
    EXPECT_EQ(image->imageUrl, "/kept") << label;

    // Notifications keep the unreadable bytes in rawJSONData while their decoded fields stay as
    // they were.
    auto group = LMGroupNotificationMessage::notificationWithOperation("op", std::nullopt,
                                                                       std::nullopt, "m", std::nullopt);
    group->decodeWithData(junk);
    EXPECT_EQ(group->rawJSONData, junk) << label;
    EXPECT_EQ(group->operation, "op") << label;
    EXPECT_EQ(group->message, "m") << label;

    auto ntf = LMDiscussionNotification::notificationWithType(4, "o", "a,b");
    ntf->decodeWithData(junk);
    EXPECT_EQ(ntf->rawJSONData, junk) << label;
    EXPECT_EQ(ntf->notificationType, 4) << label;

    // The status content stores whatever bytes it is given.
    auto status = std::make_shared<LMStatusMessage>();
    status->decodeWithData(junk);
    EXPECT_EQ(status->rawJSONData, junk) << label;

    // The hand-shake content stores none of them.
    auto hs = std::make_shared<LMHandShakeMessage>();
    hs->decodeWithData(junk);
    EXPECT_FALSE(hs->rawJSONData) << label;
  }

  // The status content also keeps valid JSON bytes as they are, and absent bytes clear what it
  // held.
  auto status = std::make_shared<LMStatusMessage>();
  status->decodeWithData(B("{\"a\":1}"));
  EXPECT_EQ(status->rawJSONData, B("{\"a\":1}")) << "the status content keeps JSON bytes too";
  status->decodeWithData(std::nullopt);
  EXPECT_FALSE(status->rawJSONData);

  // For a notification, absent bytes leave both its fields and rawJSONData unchanged.
  auto info = LMInformationNotificationMessage::notificationWithMessage("m", std::nullopt);
  info->decodeWithData(std::nullopt);
  EXPECT_EQ(info->message, "m");
  EXPECT_FALSE(info->rawJSONData);
}

// A 480x240 picture gets a 240x120 thumbnail (both sides halved); the original picture stays on
// the message at its full width.
TEST(ImageContentTest, ThumbnailIsFittedCarriedAsJpegAndReadBack) {
  auto image = LMImageMessage::messageWithImage(Picture(480, 240));
  ASSERT_TRUE(image->thumbnailImage);
  EXPECT_EQ(image->thumbnailImage->size().width, 240);
  EXPECT_EQ(image->thumbnailImage->size().height, 120);
  EXPECT_EQ(image->originalImage->pixelWidth(), 480);
  image->imageUrl = "http://files/1.jpg";

  // The thumbnail travels under "content", the URL under "imageUri".
  const auto members = Members(image->encode());
  EXPECT_EQ(members.count("content"), 1u);
  EXPECT_EQ(members.at("imageUri"), "\"http://files/1.jpg\"");

  auto back = std::make_shared<LMImageMessage>();
  // Decoding rebuilds the thumbnail from "content" at the same pixel size, but no original
  // picture.
  back->decodeWithData(image->encode());
  ASSERT_TRUE(back->thumbnailImage);
  EXPECT_EQ(back->thumbnailImage->pixelWidth(), 240);
  EXPECT_EQ(back->thumbnailImage->pixelHeight(), 120);
  EXPECT_EQ(back->imageUrl, "http://files/1.jpg");
  EXPECT_FALSE(back->originalImage) << "the full picture never travels in the message";
}

// What a peer may put under "content": no base64, no picture, a PNG, a JPEG
// whose header claims more pixels than the platform decodes. Each gives no
// thumbnail while the other keys are still read.
TEST(ImageContentTest, ReceivedThumbnailOnlyFromABoundedJpeg) {
  // An 8x8 PNG, which is not a JPEG and so must give no thumbnail.
  const auto png = platform::encodePng(*Picture(8, 8));
  // A small real JPEG at quality 0.3 whose frame header is then rewritten.
  auto huge = *platform::encodeJpeg(*Picture(8, 8), 0.3);
  // The start-of-frame header holds height then width, big-endian, 3 bytes
  // after the marker's length.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    // 0xFF 0xC0 is the baseline start-of-frame marker; after it come two length bytes and one
    // precision byte, then height and width.
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0x50, huge[i + 6] = 0x00;  // height 20480
      huge[i + 7] = 0x50, huge[i + 8] = 0x00;  // width 20480
      // Only the first frame header is changed.
      break;
    }
  }
  // Five unusable "content" values: empty, not base64, base64 of non-image bytes, a PNG, and the
  // oversized JPEG.
  const std::string cases[] = {"", "%%%not base64%%%", LMUtilities::base64EncodedStringFrom(B("text")),
                               LMUtilities::base64EncodedStringFrom(*png),
                               LMUtilities::base64EncodedStringFrom(huge)};
  for (const auto& content : cases) {
    auto m = std::make_shared<LMImageMessage>();
    // None of the values holds quotes or backslashes, so plain concatenation gives a valid JSON
    // body.
    m->decodeWithData(B("{\"content\":\"" + content + "\",\"imageUri\":\"http://f/2\"}"));
    // The first 20 characters are enough to tell the cases apart in a failure message.
    EXPECT_FALSE(m->thumbnailImage) << content.substr(0, 20);
    EXPECT_EQ(m->imageUrl, "http://f/2");
  }

  // A missing "content" leaves a thumbnail as it was.
  auto m = LMImageMessage::messageWithImage(Picture(10, 10));
  // With no "content" key the thumbnail from the constructor survives, unlike the properties in
  // the decoding test that a missing key clears.
  m->decodeWithData(B(R"({"imageUri":"u"})"));
  EXPECT_TRUE(m->thumbnailImage);
}

// A message made from a file path keeps the path as its URL and reads the file only for the
// thumbnail.
TEST(ImageContentTest, MadeFromAFileTakesItsPathAndThumbnail) {
  lmtest::TempDir dir;
  const std::string path = dir.str() + "/pic.jpg";
  {
    // A 300x600 JPEG written to a temporary file; its thumbnail comes out 120x240, both sides
    // scaled by 0.4.
    auto jpeg = *platform::encodeJpeg(*Picture(300, 600), 0.9);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
  }
  auto m = LMImageMessage::messageWithImageURI(path);
  EXPECT_EQ(m->imageUrl, path);
  ASSERT_TRUE(m->thumbnailImage);
  EXPECT_EQ(m->thumbnailImage->size().width, 120);
  EXPECT_EQ(m->thumbnailImage->size().height, 240);
  EXPECT_FALSE(m->originalImage);

  // A path with no file still becomes the URL, with no thumbnail and no failure.
  auto missing = LMImageMessage::messageWithImageURI(dir.str() + "/none.jpg");
  EXPECT_EQ(missing->imageUrl, dir.str() + "/none.jpg");
  EXPECT_FALSE(missing->thumbnailImage);
}

TEST(VoiceContentTest, TravelsAsAmrAndComesBackAsWave) {
  // Fifty frames are one second of audio, stated as duration 1.
  auto voice = LMVoiceMessage::messageWithAudio(Tone(50), 1);
  voice->extra = "e";
  const auto encoded = voice->encode();
  const auto members = Members(encoded);
  // The "content" member is JSON string text with its quotes, so it is parsed back to a string
  // before base64 decoding.
  auto amr = LMUtilities::dataWithBase64EncodedString(
      platform::JsonValue::parse(members.at("content"))->string().value_or(""));
  ASSERT_TRUE(amr);
  // The AMR data starts with its six-byte magic header.
  EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n");
  // 6 + 50 * 32 = 1606 bytes: the header plus one 32-byte AMR frame per 20 ms PCM frame.
  EXPECT_EQ(amr->size(), 6u + 50 * 32) << "one 32-byte frame per 20 ms";
  EXPECT_EQ(members.at("duration"), "1");

  auto back = std::make_shared<LMVoiceMessage>();
  back->decodeWithData(encoded);
  ASSERT_TRUE(back->wavAudioData);
  EXPECT_EQ(std::string(back->wavAudioData->begin(), back->wavAudioData->begin() + 4), "RIFF");
  // 48 + 50 * 320 = 16048 bytes: a 48-byte WAVE header and 320 bytes (160 16-bit samples) per 20
  // ms frame.
  EXPECT_EQ(back->wavAudioData->size(), 48u + 50 * 320);
  EXPECT_EQ(back->duration, 1);
  EXPECT_EQ(back->extra, "e");

  // Audio that is not base64 gives no WAVE data, while the duration is still read.
  auto junk = std::make_shared<LMVoiceMessage>();
  junk->decodeWithData(B(R"({"content":"@@@","duration":3})"));
  EXPECT_FALSE(junk->wavAudioData);
  EXPECT_EQ(junk->duration, 3);
}

TEST(LocationContentTest, NameDefaultsToTheCoordinatesAndTheSnapshotRoundTrips) {
  // With no name given, the name becomes longitude then latitude, separated by a space.
  auto place = LMLocationMessage::messageWithLocationImage(Picture(720, 270), {39.916527, 116.397128},
                                                           std::nullopt);
  EXPECT_EQ(place->locationName, "116.397128 39.916527");
  EXPECT_EQ(place->description(), "location info (116.397128, 39.916527)");
  ASSERT_TRUE(place->thumbnailImage);
  // The 720x270 snapshot is fitted to 360x135, both sides halved.
  EXPECT_EQ(place->thumbnailImage->size().width, 360);
  EXPECT_EQ(place->thumbnailImage->size().height, 135);

  auto back = std::make_shared<LMLocationMessage>();
  // The round trip brings back both coordinates, the generated name, and the snapshot at 360
  // pixels wide.
  back->decodeWithData(place->encode());
  EXPECT_DOUBLE_EQ(back->location.latitude, 39.916527);
  EXPECT_DOUBLE_EQ(back->location.longitude, 116.397128);
  EXPECT_EQ(back->locationName, "116.397128 39.916527");
  ASSERT_TRUE(back->thumbnailImage);
  EXPECT_EQ(back->thumbnailImage->pixelWidth(), 360);

  // A coordinate that JSON cannot carry is written as 0, keeping the body valid.
  auto odd = LMLocationMessage::messageWithLocationImage(nullptr, {NAN, INFINITY}, "x");
  auto oddBody = odd->encode();
  auto parsed = platform::JsonValue::parse(std::string(oddBody->begin(), oddBody->end()));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->number("latitude"), 0);
  EXPECT_EQ(parsed->number("longitude"), 0);
}

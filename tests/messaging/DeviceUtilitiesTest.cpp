// Platform utilities and reachability: Base64, image fitting, device texts,
// the status rules and the change notification.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imlib/LMReachability.h"
#include "imlib/LMUtilities.h"
#include "platform/core/Base64.h"
#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/ImageCodec.h"
#include "platform/system/BackupExclusion.h"
#include "platform/system/NetworkReachability.h"
#include "platform/system/Telephony.h"
#include "tests/support/TempDir.h"

using namespace imlib;
using namespace platform;
using Bytes = LMUtilities::Bytes;

namespace {
// Copies the string's characters into bytes.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

class DeviceState : public ::testing::Test {
 protected:
  // Telephony and network conditions are reset before and after each test, and the device profile
  // is put back, so no test sees another's carrier, radio, flags or system version.
  void SetUp() override {
    Telephony::reset();
    NetworkConditions::reset();
    saved_ = Device::current();
  }
  void TearDown() override {
    Telephony::reset();
    NetworkConditions::reset();
    Device::setCurrent(saved_);
  }
  DeviceProfile saved_;
};
}  // namespace

// One table of Base64 texts, read by every caller: the strict decoder and
// the defaults file (which holds only what the app wrote itself), the
// lenient decoder and the message contents (what peers send).
TEST(Base64Callers, EveryCallerReadsTheSameRowsByItsRules) {
  struct Row {
    std::string text;
    std::optional<std::string> strict;
    std::optional<std::string> lenient;
  } rows[] = {
      {"", "", ""},
      {"Zg==", "f", "f"},
      {"Zm8=", "fo", "fo"},
      {"Zm9vYmFy", "foobar", "foobar"},
      {"QQ==", "A", "A"},
      {"QQ=A", std::nullopt, std::string("A\0", 2)},  // "=" inside a group
      {"Zm9v====", std::nullopt, "foo"},
      {"=Zm9", std::nullopt, "fo"},
      {"Zg", std::nullopt, "f"},                       // padding missing
      {"Zh==", std::nullopt, "f"},                     // unused bits set
      {"Zm9v\nYmFy", std::nullopt, "foobar"},          // a line break
      {"Z", std::nullopt, std::nullopt},
      {"Zm9v!", std::nullopt, std::nullopt},
      {"Zm9v\xC3\xA9", std::nullopt, std::nullopt},
  };
  // Turns an optional byte result into an optional string so rows compare as text.
  auto text = [](const std::optional<Bytes>& b) -> std::optional<std::string> {
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(text(base64Decode(row.text)), row.strict);
    EXPECT_EQ(text(base64DecodeLenient(row.text)), row.lenient);
    EXPECT_EQ(text(LMUtilities::dataWithBase64EncodedString(row.text)), row.lenient);

    // A defaults file holding the text as a data value.
    lmtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "store");
    std::string json = "{\"k\": {\"data\": \"";
    // A newline is written as the JSON escape \n, so the stored string decodes to the row's exact
    // text. The defaults file must then follow the strict column.
    for (char c : row.text) json += c == '\n' ? std::string("\\n") : std::string(1, c);
    {
      // The stream is a temporary, so it is closed and flushed before UserDefaults reads the file.
      std::ofstream(dir.path() / "store" / "UserDefaults.json") << json << "\"}}";
    }
    UserDefaults defaults(dir.path() / "store");
    EXPECT_EQ(text(defaults.data("k")), row.strict);
  }

  // Every writer writes the one encoding, which both decoders read back.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 256u}) {
    const Bytes bytes(all.begin(), all.begin() + static_cast<long>(n));
    const std::string encoded = base64Encode(bytes);
    // Each 3 bytes, or part of 3, take 4 characters, so 5 bytes give 8.
    EXPECT_EQ(encoded.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(LMUtilities::base64EncodedStringFrom(bytes), encoded);
    EXPECT_EQ(base64Decode(encoded), bytes);
    EXPECT_EQ(base64DecodeLenient(encoded), bytes);
    lmtest::TempDir dir;
    {
      UserDefaults defaults(dir.path() / "store");
      defaults.setData("k", bytes);
    }
    std::ifstream in(dir.path() / "store" / "UserDefaults.json");
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    // The stored value must be the same encoded text, quoted.
    EXPECT_NE(file.find("\"" + encoded + "\""), std::string::npos) << file;
  }
}

TEST(LMUtilitiesBase64, EncodesAndDecodesLeniently) {
  struct Enc {
    std::string in, out;
  } encodings[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& e : encodings) EXPECT_EQ(LMUtilities::base64EncodedStringFrom(B(e.in)), e.out);

  struct Dec {
    std::string text;
    std::optional<std::string> bytes;
  } decodings[] = {
      {"Zm9vYmFy", "foobar"},
      {" Zm9v\nYm\r\nFy ", "foobar"},
      {"Z=m9=vYmFy==", "foobar"},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"", ""},
      {"Z", std::nullopt},
      {"Zm9v!", std::nullopt},
      {"Zm9v\xC3\xA9", std::nullopt},
  };
  for (const auto& d : decodings) {
    auto got = LMUtilities::dataWithBase64EncodedString(d.text);
    ASSERT_EQ(got.has_value(), d.bytes.has_value()) << d.text;
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *d.bytes) << d.text;
    }
  }
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // Every one of the 256 byte values must survive an encode and a lenient decode.
  EXPECT_EQ(LMUtilities::dataWithBase64EncodedString(LMUtilities::base64EncodedStringFrom(all)), all);
}

TEST(LMUtilitiesImages, FitsInsideTheTargetKeepingProportions) {
  struct Case {
    int w, h;
    Size target;
    int outW, outH;
  } cases[] = {
      {1000, 500, {960, 960}, 960, 480},
      {240, 240, {240, 240}, 240, 240},
      {300, 600, {960, 960}, 480, 960},
      {100, 50, {80, 80}, 80, 40},
  };
  for (const auto& c : cases) {
    auto img = Image::fromPixels(c.w, c.h, 1.0, std::vector<uint8_t>(size_t(c.w) * c.h * 4, 200));
    auto fitted = LMUtilities::imageByScalingAndCropSize(*img, c.target);
    EXPECT_EQ(fitted->pixelWidth(), c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(fitted->pixelHeight(), c.outH) << c.w << "x" << c.h;
    // Output is in pixels at scale 1.0 whatever the size.
    EXPECT_EQ(fitted->scale(), 1.0);
  }
  // The canvas is opaque: a transparent picture comes out black and opaque.
  auto clear = Image::fromPixels(4, 4, 1.0, std::vector<uint8_t>(64, 0));
  auto fitted = LMUtilities::imageByScalingAndCropSize(*clear, {2, 2});
  EXPECT_EQ(fitted->pixelAt(0, 0), Color::black());

  auto photo = Image::fromPixels(1000, 500, 1.0, std::vector<uint8_t>(1000 * 500 * 4, 128));
  // The compressed result must decode to the same 960x480 fit.
  auto jpeg = LMUtilities::compressedImageAndScalingSize(*photo, {960, 960}, 0.85);
  ASSERT_TRUE(jpeg);
  auto decoded = decodeImage(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 960);
  EXPECT_EQ(decoded->pixelHeight(), 480);
  // A placeholder image gives no compressed result.
  EXPECT_FALSE(LMUtilities::compressedImageAndScalingSize(*Image::placeholder({10, 10}, 1, "x"),
                                                          {5, 5}, 0.5));
}

TEST_F(DeviceState, DeviceTexts) {
  // After reset there is no carrier, so the text is empty. The two codes are joined, and without
  // the second code only the first is returned.
  EXPECT_EQ(LMUtilities::currentCarrier(), "");
  Telephony::setCarrier({"460", "01"});
  EXPECT_EQ(LMUtilities::currentCarrier(), "46001");
  Telephony::setCarrier({"460", std::nullopt});
  EXPECT_EQ(LMUtilities::currentCarrier(), "460");

  struct Model {
    std::string machine, text;
  } models[] = {{"iPhone3,2", "iPhone 4 (A1332)"},
                {"iPad2,4", "iPad 2 (A1395+New Chip)"},
                {"x86_64", "iPhone Simulator"},
                {"iPhone9,9", "iPhone9,9"}};
  for (const auto& m : models) {
    Telephony::setMachineIdentifier(m.machine);
    EXPECT_EQ(LMUtilities::currentDeviceModel(), m.text);
  }

  DeviceProfile p = Device::current();
  p.systemVersion = "7.1.2";
  Device::setCurrent(p);
  EXPECT_EQ(LMUtilities::currentSystemVersion(), "7.1.2");

  // Wi-Fi wins over a cellular radio; without Wi-Fi the radio's name; else none.
  Telephony::setRadioAccessTechnology(kRadioLTE);
  // The reset network conditions report Wi-Fi, which hides the LTE radio until the link-local
  // flags are cleared.
  EXPECT_EQ(LMUtilities::currentNetWork(), "WIFI");
  NetworkConditions::setLinkLocalFlags(0);
  EXPECT_EQ(LMUtilities::currentNetWork(), kRadioLTE);
  Telephony::setRadioAccessTechnology(std::nullopt);
  EXPECT_EQ(LMUtilities::currentNetWork(), std::nullopt);
}

TEST(LMUtilitiesFiles, DocumentsDirectoryAndBackupMark) {
  lmtest::TempDir tmp;
  // The Documents directory is placed under the directory set here.
  setDataDirectory(tmp.path());
  EXPECT_EQ(LMUtilities::applicationDocumentsDirectory(), (tmp.path() / "Documents").string());
  std::string cache = LMUtilities::applicationDocumentsDirectory() + "/u1/LMImageCache";
  std::filesystem::create_directories(cache);
  EXPECT_TRUE(LMUtilities::excludeBackupKeyForURL(cache));
  EXPECT_TRUE(isExcludedFromBackup(cache));
  // A path that does not exist cannot be marked, and the call fails.
  EXPECT_FALSE(LMUtilities::excludeBackupKeyForURL(cache + "/missing"));
}

TEST_F(DeviceState, StatusRules) {
  constexpr uint32_t R = kReachabilityReachable, CR = kReachabilityConnectionRequired,
                     OD = kReachabilityConnectionOnDemand, OT = kReachabilityConnectionOnTraffic,
                     IR = kReachabilityInterventionRequired, T = kReachabilityTransientConnection,
                     W = kReachabilityIsWWAN, D = kReachabilityIsDirect;
  struct Case {
    const char* name;
    uint32_t flags;
    const char* version;
    std::optional<std::string> radio;
    int status;
  } cases[] = {
      {"not reachable", CR | W | D | OD, "8.4", kRadioLTE, 0},
      {"reachable", R, "8.4", std::nullopt, 1},
      {"on demand without intervention", R | CR | OD, "8.4", std::nullopt, 1},
      {"on traffic but intervention", R | CR | OT | IR, "8.4", std::nullopt, 0},
      {"connection required", R | CR, "8.4", std::nullopt, 0},
      {"LTE", R | W, "8.4", kRadioLTE, 4},
      {"EDGE", R | W, "7.0", kRadioEdge, 3},
      {"GPRS", R | W, "8.4", kRadioGPRS, 3},
      {"other radio", R | W, "8.4", kRadioHSDPA, 2},
      {"old system ignores the radio", R | W, "6.1", kRadioLTE, 1},
      {"no radio, transient, required", R | W | T | CR, "8.4", std::nullopt, 3},
      {"no radio, transient", R | W | T, "8.4", std::nullopt, 2},
      {"no radio, not transient", R | W, "8.4", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    DeviceProfile p = Device::current();
    p.systemVersion = c.version;
    Device::setCurrent(p);
    Telephony::setRadioAccessTechnology(c.radio);
    EXPECT_EQ(LMReachability::networkStatusForFlags(c.flags), c.status) << c.name;
  }
  // Local Wi-Fi counts only when both reachable and direct are set.
  EXPECT_EQ(LMReachability::localWiFiStatusForFlags(R | D), 1);
  EXPECT_EQ(LMReachability::localWiFiStatusForFlags(R | W), 0);  // cellular only

  NetworkConditions::setFlags(R | W);
  NetworkConditions::setLinkLocalFlags(R | W);
  Telephony::setRadioAccessTechnology(kRadioLTE);
  // Instances read the current NetworkConditions flags. The local Wi-Fi watcher gives 0 because
  // the direct flag is missing.
  EXPECT_EQ(LMReachability::reachabilityForInternetConnection()->currentReachabilityStatus(), 4);
  EXPECT_EQ(LMReachability::reachabilityForLocalWiFi()->currentReachabilityStatus(), 0);
  NetworkConditions::setReadable(false);
  // When the flags cannot be read, the status is 0.
  EXPECT_EQ(LMReachability::reachabilityForInternetConnection()->currentReachabilityStatus(), 0);
  NetworkConditions::setReadable(true);
  NetworkConditions::setFlags(R | CR);
  EXPECT_TRUE(LMReachability::reachabilityForInternetConnection()->connectionRequired());
  // An empty host name produces no watcher.
  EXPECT_FALSE(LMReachability::reachabilityWithHostName(""));
}

TEST_F(DeviceState, ChangesArePostedWithTheWatcherAsObjectWhileStarted) {
  // A main loop on a virtual clock, so notifications run only when runUntilIdle is called.
  auto loop = std::make_shared<MainLoop>(std::make_shared<VirtualClock>());
  auto internet = LMReachability::reachabilityForInternetConnection();
  auto host = LMReachability::reachabilityWithHostName("chat.example.org");
  std::vector<std::pair<LMReachability*, int>> seen;
  auto token = NotificationCenter::defaultCenter().addObserver(
      kNetworkReachabilityChangedNotification, [&](const Notification& n) {
        // The pointer form of any_cast yields null when the notification object is not a
        // shared_ptr to LMReachability, and the assertion catches that.
        auto* w = std::any_cast<std::shared_ptr<LMReachability>>(&n.object);
        ASSERT_NE(w, nullptr);
        seen.emplace_back(w->get(), (*w)->currentReachabilityStatus());
      });
  ASSERT_TRUE(internet->startNotifier(loop));
  ASSERT_TRUE(host->startNotifier(loop));

  NetworkConditions::setFlags(0);
  loop->runUntilIdle();
  // Both started watchers report the change, internet first and then host.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(internet.get(), 0));
  EXPECT_EQ(seen[1], std::make_pair(host.get(), 0));

  host->stopNotifier();
  seen.clear();
  NetworkConditions::setFlags(kReachabilityReachable);
  // Setting the same flags again is not a change and is not reported.
  NetworkConditions::setFlags(kReachabilityReachable);  // no change: no second report
  loop->runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(internet.get(), 1));

  internet.reset();  // destruction stops the notifier
  NetworkConditions::setFlags(0);
  seen.clear();
  loop->runUntilIdle();
  EXPECT_TRUE(seen.empty());
}

/*
 * Formats message times relative to today and yesterday, as measured on the shared clock, and
 * loads PNG images from a subfolder of the main bundle's resources. It also keeps process-wide
 * status flags in atomics that any thread may set and read: messaging reached, login refusal code,
 * messaging put off, VoIP running and the foreground value. The login refusal is stored as one
 * int64, with kNotRefused standing for none.
 */
#include "imkit/core/LMKitUtility.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "imlib/LMReachability.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"
#include "platform/image/ImageCodec.h"

namespace imkit {

namespace {

constexpr const char* kDayFormat = "yyyy-MM-dd";
constexpr const char* kTodayFormat = "HH':'mm";
constexpr const char* kYesterdayFormat = "昨天' 'HH':'mm";
constexpr const char* kOtherDayChatFormat = "yyyy-MM-dd' 'HH':'mm";

std::atomic<bool> voipRunning{false};
// Starts as reached until someone reports otherwise.
std::atomic<bool> messagingReachedFlag{true};
// Because -1 stands for none, storing a refusal code of -1 reads back as no refusal.
constexpr int64_t kNotRefused = -1;
std::atomic<int64_t> loginRefusal{kNotRefused};
// The foreground value starts at 1.
std::atomic<int> foregroundFlag{1};
std::atomic<bool> putOffFlag{false};

enum class TimeText { Row, ChatBand };

// Compares calendar-day strings. A time on today's date gives only the time, such as 09:05. A time
// on the date 86400 s before now uses the yesterday format. Any other day, future days included,
// gives the bare date for rows and the date plus time for chat bands.
std::string convertTime(int64_t seconds, TimeText kind) {
  platform::WallTime when{std::chrono::seconds(seconds)};
  auto now = platform::Clock::shared()->wallNow();
  std::string day = platform::formatDate(when, kDayFormat);
  if (day == platform::formatDate(now, kDayFormat)) return platform::formatDate(when, kTodayFormat);
  if (day == platform::formatDate(now - std::chrono::seconds(86400), kDayFormat))
    return platform::formatDate(when, kYesterdayFormat);
  return kind == TimeText::ChatBand ? platform::formatDate(when, kOtherDayChatFormat) : day;
}

}  // namespace

std::string LMKitUtility::ConvertMessageTime(int64_t secondsSince1970) {
  return convertTime(secondsSince1970, TimeText::Row);
}

std::string LMKitUtility::ConvertChatMessageTime(int64_t secondsSince1970) {
  return convertTime(secondsSince1970, TimeText::ChatBand);
}

std::shared_ptr<platform::Image> LMKitUtility::imageNamed(const std::string& name, const std::string& bundle) {
  // Builds resourcePath/bundle/name.png; a file that is missing or cannot be opened gives null.
  auto path = platform::Bundle::main().resourcePath / bundle / (name + ".png");
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = platform::decodeImage(bytes);
  // Bytes that cannot be decoded give null; a decoded image is returned labelled with `name`.
  return image ? image->withLabel(name) : nullptr;
}

std::shared_ptr<platform::Image> LMKitUtility::createImageWithColor(const platform::Color& color) {
  // A 1 x 1 image of the colour.
  return platform::Image::colorImage(color, {1, 1});
}

bool LMKitUtility::netWorkAvailable() {
  // Any reachability status above 0 counts as available.
  return imlib::LMReachability::reachabilityForInternetConnection()->currentReachabilityStatus() > 0;
}

void LMKitUtility::setMessagingReached(bool reached) { messagingReachedFlag.store(reached); }

bool LMKitUtility::messagingReached() { return messagingReachedFlag.load(); }

void LMKitUtility::setMessagingLoginRefused(std::optional<int64_t> code) {
  // None is stored as kNotRefused.
  loginRefusal.store(code ? *code : kNotRefused);
}

std::optional<int64_t> LMKitUtility::messagingLoginRefusal() {
  const int64_t code = loginRefusal.load();
  return code == kNotRefused ? std::nullopt : std::optional<int64_t>(code);
}

void LMKitUtility::setMessagingPutOff(bool putOff) { putOffFlag.store(putOff); }

bool LMKitUtility::messagingPutOff() { return putOffFlag.load(); }

void LMKitUtility::setVoipRunning(bool running) { voipRunning.store(running); }

bool LMKitUtility::getIsVoipRunningOrNot() { return voipRunning.load(); }

int kitForegroundFlag() { return foregroundFlag.load(); }

void setKitForegroundFlag(int flag) { foregroundFlag.store(flag); }

}  // namespace imkit

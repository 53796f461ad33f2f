// LMKitUtility: class operations the whole chat kit shares: the time texts
// of conversation rows and chat time bands, the kit's images from its
// resource folder, a one-colour image, the network check, and the
// process-wide flags (a voice call running; the kit foreground flag).
//
// Time texts take seconds since 1970 and are written in the device's time
// zone (platform/core/Device.h) relative to the shared clock's "now":
//   the same day     "HH:mm"                 09:05
//   the day before   "昨天 HH:mm"             昨天 23:59
//   any other day    "yyyy-MM-dd" (rows), "yyyy-MM-dd HH:mm" (chat bands)
// Days are compared as formatted dates, so a time tomorrow is "any other
// day".
//
// Thread safety: every operation may be called from any thread; the flags are
// atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/image/Color.h"
#include "platform/image/Image.h"

namespace imkit {

// The kit's resource folder inside the app's resources.
inline constexpr const char* kLMKitBundleName = "Lumora.bundle";

class LMKitUtility {
 public:
  LMKitUtility() = delete;

  // The conversation-list time text.
  static std::string ConvertMessageTime(int64_t secondsSince1970);
  // The chat time-band text.
  static std::string ConvertChatMessageTime(int64_t secondsSince1970);

  // "<resources>/<bundle>/<name>.png" read from disk on every call (no
  // cache), labelled with `name`; none when the file is missing or is not a
  // picture. Kit callers pass kLMKitBundleName.
  static std::shared_ptr<platform::Image> imageNamed(const std::string& name, const std::string& bundle);
  // A 1 x 1 point image of `color`.
  static std::shared_ptr<platform::Image> createImageWithColor(const platform::Color& color);
  // True when the internet is reachable (reachability status above 0).
  static bool netWorkAvailable();
  // The messaging service as last heard of (any thread): false once a
  // connect or a connection status said it could not be reached, true again
  // once connected; true before anything was heard.
  static void setMessagingReached(bool reached);
  static bool messagingReached();
  // The messaging service's refusal of the user's login as last heard (any
  // thread): the connect's code (2000 + the CONNACK refusal; 0 when only
  // the connection status told it), none once a connection was accepted,
  // a connect did not reach the service, or the user logged out.
  static void setMessagingLoginRefused(std::optional<int64_t> code);
  static std::optional<int64_t> messagingLoginRefusal();
  // The user was put off for his login on another device (any thread): set
  // by connection status 6, cleared by the next connect's answer, a
  // connection status that tells of a connection or of an attempt (0, 8, 9)
  // and a logout. Network statuses leave it.
  static void setMessagingPutOff(bool putOff);
  static bool messagingPutOff();

  // A voice call is running: new call invitations are not shown.
  static void setVoipRunning(bool running);
  static bool getIsVoipRunningOrNot();
};

// One of the kit's own images (LMKitUtility::imageNamed in kLMKitBundleName).
inline std::shared_ptr<platform::Image> kitImage(const std::string& name) {
  return LMKitUtility::imageNamed(name, kLMKitBundleName);
}

// A colour from channels of 0-255.
inline platform::Color rgb(double r, double g, double b) { return platform::Color::rgba(r / 255, g / 255, b / 255); }

// The kit foreground flag: 1 while the app is in the foreground, 0 in the
// background. Kept by the kit facade (set-up and the app-state observers);
// read by the receive fan-out and the new-message sound on the network
// thread.
int kitForegroundFlag();
void setKitForegroundFlag(int flag);

}  // namespace imkit

// PushClient and FeedbackKit: the push-notification service client and the
// in-app feedback kit, as recorders with no network.
//
// PushClient keeps what it was given: app key and launch options, the
// registration (notification types, and whether user-notification settings
// were used), logging, channel, device token, aliases and the delivered
// notifications. The alias callback is answered on the main loop with the
// scripted result (success by default).
//
// FeedbackKit keeps its app key, logging switch, the feedback screen handed
// to its shared instance (with the push flag), its device identifier and
// message type (scriptable; none by default) and delivered notifications.
// Its own feedback screen (FeedbackViewController) takes a text and sends
// it into the kit's list of feedback.
//
// Their set-up calls are also reported to the service observer
// (ServiceObserver.h).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ServiceObserver.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform {

using Payload = std::map<std::string, std::string>;

class PushClient {
 public:
  static PushClient& shared();

  void startWithAppKey(const std::string& appKey, const std::optional<Payload>& launchOptions);
  // The older registration, by notification types.
  void registerForRemoteNotificationTypes(unsigned types);
  // The newer registration with user-notification settings (no categories).
  void registerForRemoteNotificationsWithSettings(unsigned types);
  void setLogEnabled(bool on) {
    noteServiceCall("push.log");
    logEnabled_ = on;
  }
  void setChannel(const std::string& channel) {
    noteServiceCall("push.channel");
    channel_ = channel;
  }
  void registerDeviceToken(const std::string& token) { deviceToken_ = token; }
  // Alias or type may be absent. The answer comes on the main loop.
  void addAlias(const std::optional<std::string>& alias, const std::optional<std::string>& type,
                std::function<void(bool ok)> response);
  void didReceiveRemoteNotification(const Payload& payload) { delivered_.push_back(payload); }

  const std::string& appKey() const { return appKey_; }
  const std::optional<Payload>& launchOptions() const { return launchOptions_; }
  unsigned registeredTypes() const { return types_; }
  bool usedSettings() const { return usedSettings_; }
  bool isLogEnabled() const { return logEnabled_; }
  const std::string& channel() const { return channel_; }
  const std::string& deviceToken() const { return deviceToken_; }
  struct Alias {
    std::optional<std::string> alias;
    std::optional<std::string> type;
  };
  const std::vector<Alias>& aliases() const { return aliases_; }
  const std::vector<Payload>& delivered() const { return delivered_; }
  bool aliasResult = true;
  void reset();

 private:
  std::string appKey_;
  std::optional<Payload> launchOptions_;
  unsigned types_ = 0;
  bool usedSettings_ = false;
  bool logEnabled_ = true;
  std::string channel_;
  std::string deviceToken_;
  std::vector<Alias> aliases_;
  std::vector<Payload> delivered_;
};

// The feedback kit's own screen: a text view and a send button.
class FeedbackViewController : public ViewController {
 public:
  std::string className() const override { return "FeedbackViewController"; }
  void loadView() override;
  void viewDidLoad() override;
  std::shared_ptr<TextView> textView() const { return text_; }
  std::shared_ptr<Button> sendButton() const { return send_; }

 private:
  std::shared_ptr<TextView> text_;
  std::shared_ptr<Button> send_;
};

class FeedbackKit {
 public:
  static FeedbackKit& shared();

  static void setAppKey(const std::string& key) {
    noteServiceCall("feedback.appKey");
    shared().appKey_ = key;
  }
  static void setLogEnabled(bool on) {
    noteServiceCall("feedback.log");
    shared().logEnabled_ = on;
  }
  // The screen the kit shows for feedback, and whether it is pushed (true)
  // or presented.
  void setFeedbackViewController(std::shared_ptr<ViewController> vc, bool shouldPush);
  // The screen set above, or the kit's own screen made on first use.
  std::shared_ptr<ViewController> feedbackViewController();
  bool shouldPush() const { return shouldPush_; }
  std::optional<std::string> deviceId() const { return deviceId_; }
  std::optional<std::string> messageType() const { return messageType_; }
  void setDeviceId(std::optional<std::string> id) { deviceId_ = std::move(id); }
  void setMessageType(std::optional<std::string> type) { messageType_ = std::move(type); }
  void didReceiveRemoteNotification(const Payload& payload) { delivered_.push_back(payload); }

  const std::string& appKey() const { return appKey_; }
  bool isLogEnabled() const { return logEnabled_; }
  const std::vector<Payload>& delivered() const { return delivered_; }
  // Feedback texts sent from the kit's screen.
  const std::vector<std::string>& sentFeedback() const { return sent_; }
  void send(const std::string& text) { sent_.push_back(text); }
  void reset();

 private:
  std::string appKey_;
  bool logEnabled_ = true;
  std::shared_ptr<ViewController> screen_;
  bool shouldPush_ = false;
  std::optional<std::string> deviceId_;
  std::optional<std::string> messageType_;
  std::vector<Payload> delivered_;
  std::vector<std::string> sent_;
};

}  // namespace platform

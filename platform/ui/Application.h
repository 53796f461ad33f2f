// Application: the running app as the platform sees it: its windows and key
// window, state (active, inactive, background) with its notifications, the
// icon badge, links it was asked to open, background tasks, local and
// remote notification registration, the overlays on screen and the
// accessibility switch pages consult.
//
// One instance per process (shared()); tests call reset() between cases.
//
// Thread safety: main thread only.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/Overlay.h"

namespace platform {

class Window;

enum class ApplicationState { Active, Inactive, Background };

inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

// Notification types for registration (badge 1, sound 2, alert 4).
enum NotificationType : unsigned { kNotificationBadge = 1, kNotificationSound = 2, kNotificationAlert = 4 };

// Calendar units for a local notification's repeat interval (0: none).
enum CalendarUnit : unsigned { kCalendarUnitEra = 2, kCalendarUnitYear = 4, kCalendarUnitMonth = 8, kCalendarUnitDay = 16 };

// The sound name that asks for the system's default notification sound.
inline constexpr const char* kLocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

// A local notification. Two notifications are the same one when every field
// is equal (that is how cancelLocalNotification finds it).
struct LocalNotification {
  Clock::WallTime fireDate{};
  // IANA zone of the fire date ("" : the date is absolute). Recorded only.
  std::string timeZone;
  // A CalendarUnit (0: fires once). Recorded only: the stand-in fires each
  // scheduled notification once.
  unsigned repeatInterval = 0;
  std::string alertBody;
  std::string alertAction;
  std::string soundName;
  int applicationIconBadgeNumber = 0;
  std::map<std::string, std::string> userInfo;

  bool operator==(const LocalNotification&) const = default;
};

class ApplicationDelegateHooks {
 public:
  virtual ~ApplicationDelegateHooks() = default;
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidBecomeActive() {}
  virtual void applicationWillTerminate() {}
  virtual void applicationDidReceiveLocalNotification(const LocalNotification&) {}
};

class Application {
 public:
  static Application& shared();
  // Drops windows, overlays and every record (between tests).
  void reset();

  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& w);
  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }

  // The delegate told of state changes (weak).
  void setDelegate(std::weak_ptr<ApplicationDelegateHooks> d) { delegate_ = std::move(d); }

  ApplicationState state() const { return state_; }
  // Moves to the background: resign-active, then did-enter-background (the
  // delegate first, then the notification centre).
  void enterBackground();
  // Back: will-enter-foreground, then did-become-active.
  void enterForeground();
  // The process is about to end (main thread, once the loop has stopped):
  // will-terminate, the delegate first, then the notification centre. What
  // its observers do before returning is all that happens before the exit.
  void terminate();

  int64_t iconBadgeNumber() const { return iconBadge_; }
  void setIconBadgeNumber(int64_t n) { iconBadge_ = n; }

  // Records the link; true for http, https, itms-apps and the schemes added
  // with addOpenableScheme.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  void addOpenableScheme(const std::string& scheme) { openableSchemes_.push_back(scheme); }
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // Background tasks: ids start at 1; 0 is the invalid id.
  using BackgroundTaskId = uint64_t;
  BackgroundTaskId beginBackgroundTask(std::function<void()> expirationHandler = {});
  void endBackgroundTask(BackgroundTaskId id);
  size_t activeBackgroundTasks() const { return backgroundTasks_.size(); }
  // The system runs out of background time: every expiration handler runs.
  void expireBackgroundTasks();

  // Local notifications: scheduled ones fire on the main loop at their
  // fire date (a date in the past fires at once); presented ones are kept.
  void scheduleLocalNotification(const LocalNotification& n);
  void presentLocalNotificationNow(const LocalNotification& n);
  const std::vector<LocalNotification>& scheduledLocalNotifications() const { return scheduled_; }
  const std::vector<LocalNotification>& presentedLocalNotifications() const { return presented_; }
  void cancelAllLocalNotifications();
  // Unschedules the first scheduled notification equal to `n`; the others
  // stay. Nothing when none is equal.
  void cancelLocalNotification(const LocalNotification& n);

  // Remote notification registration, as requested.
  void registerForRemoteNotificationTypes(unsigned types);
  void registerUserNotificationSettings(unsigned types);
  void registerForRemoteNotifications() { registeredForRemote_ = true; }
  unsigned registeredNotificationTypes() const { return notificationTypes_; }
  bool usedUserNotificationSettings() const { return usedSettings_; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

  bool isVoiceOverRunning() const { return voiceOver_; }
  void setVoiceOverRunning(bool on) { voiceOver_ = on; }
  int statusBarStyle = 0;
  bool statusBarHidden = false;
  bool networkActivityIndicatorVisible = false;

  OverlayCenter& overlays() { return overlays_; }
  // The key window laid out and described, with its overlays.
  std::string describeScreen();
  // Lays out every window.
  void layoutIfNeeded();

 private:
  void deliverDueNotifications();
  std::vector<std::shared_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
  std::weak_ptr<ApplicationDelegateHooks> delegate_;
  ApplicationState state_ = ApplicationState::Active;
  int64_t iconBadge_ = 0;
  std::vector<std::string> openedUrls_;
  std::vector<std::string> openableSchemes_;
  std::map<BackgroundTaskId, std::function<void()>> backgroundTasks_;
  BackgroundTaskId nextTask_ = 1;
  std::vector<LocalNotification> scheduled_;
  std::vector<LocalNotification> presented_;
  uint64_t notificationTimer_ = 0;
  unsigned notificationTypes_ = 0;
  bool usedSettings_ = false;
  bool registeredForRemote_ = false;
  bool voiceOver_ = false;
  OverlayCenter overlays_;
};

}  // namespace platform

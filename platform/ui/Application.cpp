/*
 * Implements the process-wide application record. State changes go from enterBackground and
 * enterForeground through Inactive, telling the weak delegate first and then the default
 * notification centre at each step. Local notifications are held in a scheduled list;
 * deliverDueNotifications presents the ones already due and keeps one main-loop timer for the
 * earliest remaining fire date, and every change to the list calls it again. reset returns every
 * field, the related singletons and the keyboard to their starting values between tests.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Url.h"
#include "platform/ui/Banner.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::reset() {
  Transitions::clear();
  // The pending notification timer is cancelled so that it cannot fire into the next test.
  if (notificationTimer_ != 0) MainLoop::shared()->cancel(notificationTimer_);
  notificationTimer_ = 0;
  Banner::clearHistory();
  Toast::clearHistory();
  MenuController::shared()->reset();
  Pasteboard::general().setString(std::nullopt);
  overlays_.clear();
  windows_.clear();
  keyWindow_.reset();
  delegate_.reset();
  state_ = ApplicationState::Active;
  iconBadge_ = 0;
  openedUrls_.clear();
  openableSchemes_.clear();
  backgroundTasks_.clear();
  scheduled_.clear();
  presented_.clear();
  notificationTypes_ = 0;
  usedSettings_ = false;
  registeredForRemote_ = false;
  voiceOver_ = false;
  statusBarStyle = 0;
  statusBarHidden = false;
  networkActivityIndicatorVisible = false;
  Keyboard::reset();
}

void Application::setKeyWindow(const std::shared_ptr<Window>& w) {
  // windows_ holds the strong reference; the key window itself is weak. Passing null clears the
  // key window but leaves windows_ as it is.
  if (w && std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
  keyWindow_ = w;
}

void Application::enterBackground() {
  // Already in the background: no notifications are sent again. From Inactive the full sequence
  // still runs.
  if (state_ == ApplicationState::Background) return;
  auto& nc = NotificationCenter::defaultCenter();
  // The state is set before each delegate call, so the delegate sees Inactive during will-resign
  // and Background during did-enter.
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_.lock()) d->applicationWillResignActive();
  nc.post(kApplicationWillResignActiveNotification);
  state_ = ApplicationState::Background;
  if (auto d = delegate_.lock()) d->applicationDidEnterBackground();
  nc.post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  // Only a return from the background is reported; when active or inactive this does nothing.
  if (state_ != ApplicationState::Background) return;
  auto& nc = NotificationCenter::defaultCenter();
  state_ = ApplicationState::Inactive;
  if (auto d = delegate_.lock()) d->applicationWillEnterForeground();
  nc.post(kApplicationWillEnterForegroundNotification);
  state_ = ApplicationState::Active;
  if (auto d = delegate_.lock()) d->applicationDidBecomeActive();
  nc.post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate() {
  if (auto d = delegate_.lock()) d->applicationWillTerminate();
  NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
}

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = urlScheme(url);
  // A link without a scheme can never be opened.
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https" || scheme == "itms-apps") return true;
  return std::find(openableSchemes_.begin(), openableSchemes_.end(), scheme) != openableSchemes_.end();
}

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  openedUrls_.push_back(url);
  return true;
}

Application::BackgroundTaskId Application::beginBackgroundTask(std::function<void()> expirationHandler) {
  // nextTask_ is not reset by reset(), so ids keep counting across tests and are not reused.
  BackgroundTaskId id = nextTask_++;
  backgroundTasks_[id] = std::move(expirationHandler);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskId id) { backgroundTasks_.erase(id); }

void Application::expireBackgroundTasks() {
  // Handlers run over a copy, so a handler that calls endBackgroundTask does not invalidate the
  // loop. Handlers do not end their tasks themselves.
  auto tasks = backgroundTasks_;
  for (auto& [id, handler] : tasks)
    if (handler) handler();
}

void Application::scheduleLocalNotification(const LocalNotification& n) {
  scheduled_.push_back(n);
  deliverDueNotifications();
}

void Application::presentLocalNotificationNow(const LocalNotification& n) {
  presented_.push_back(n);
  // The notification is always kept in presented_, but the delegate hears of it only while the app
  // is active.
  if (state_ == ApplicationState::Active)
    if (auto d = delegate_.lock()) d->applicationDidReceiveLocalNotification(n);
}

void Application::cancelAllLocalNotifications() {
  scheduled_.clear();
  if (notificationTimer_ != 0) MainLoop::shared()->cancel(notificationTimer_);
  notificationTimer_ = 0;
}

void Application::cancelLocalNotification(const LocalNotification& n) {
  auto it = std::find(scheduled_.begin(), scheduled_.end(), n);
  if (it == scheduled_.end()) return;
  scheduled_.erase(it);
  // The removed notification may have been the earliest, so the timer is set again.
  deliverDueNotifications();
}

void Application::deliverDueNotifications() {
  auto loop = MainLoop::shared();
  // At most one timer is pending: the old one is cancelled before the list is examined again.
  if (notificationTimer_ != 0) loop->cancel(notificationTimer_);
  notificationTimer_ = 0;
  auto now = loop->clock()->wallNow();
  std::vector<LocalNotification> due;
  // The not-yet-due notifications stay at the front in their order and the due ones (fire date at
  // or before now) move to the end in their scheduled order, which is the order they are presented
  // in.
  auto it = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                  [now](const LocalNotification& n) { return n.fireDate > now; });
  due.assign(it, scheduled_.end());
  scheduled_.erase(it, scheduled_.end());
  for (auto& n : due) presentLocalNotificationNow(n);
  if (scheduled_.empty()) return;
  // With now 10:00 and fire dates 09:59, 10:05 and 10:02, the first was presented above and the
  // timer is set for the 10:02 one, two minutes later.
  auto next = std::min_element(scheduled_.begin(), scheduled_.end(), [](auto& a, auto& b) {
                return a.fireDate < b.fireDate;
              })->fireDate;
  auto delay = std::chrono::duration_cast<Clock::Duration>(next - now);
  notificationTimer_ = loop->schedule(delay, [this] {
    // Cleared first so that the recursive call does not cancel the timer that is running it.
    notificationTimer_ = 0;
    deliverDueNotifications();
  });
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
  notificationTypes_ = types;
  // Registering the old way marks the types as not coming from user notification settings.
  usedSettings_ = false;
  registeredForRemote_ = true;
}

void Application::registerUserNotificationSettings(unsigned types) {
  notificationTypes_ = types;
  usedSettings_ = true;
}

std::string Application::describeScreen() {
  auto w = keyWindow();
  // An empty string when there is no key window.
  if (!w) return {};
  return w->describe();
}

void Application::layoutIfNeeded() {
  for (auto& w : windows_) w->layoutIfNeeded();
}

}  // namespace platform

// The application: state changes and their notifications, background tasks,
// local notifications on the clock, links, registration, device profiles.
#include <gmock/gmock.h>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

class Hooks : public ApplicationDelegateHooks {
 public:
  void applicationWillResignActive() override { log.push_back("delegate resign"); }
  void applicationDidEnterBackground() override { log.push_back("delegate background"); }
  void applicationWillEnterForeground() override { log.push_back("delegate foreground"); }
  void applicationDidBecomeActive() override { log.push_back("delegate active"); }
  void applicationDidReceiveLocalNotification(const LocalNotification& n) override { log.push_back(n.alertBody); }
  std::vector<std::string> log;
};

// Both observer lambdas write into the delegate's own log, so one vector records delegate and
// observer calls in the order they really happened.
TEST_F(UiTest, StateChangesTellTheDelegateThenTheObservers) {
  auto& app = Application::shared();
  auto hooks = std::make_shared<Hooks>();
  app.setDelegate(hooks);
  auto& nc = NotificationCenter::defaultCenter();
  auto t1 = nc.addObserver(kApplicationDidEnterBackgroundNotification, [&](auto&) { hooks->log.push_back("observer background"); });
  auto t2 = nc.addObserver(kApplicationWillEnterForegroundNotification, [&](auto&) { hooks->log.push_back("observer foreground"); });
  // Leaving the active state gives the delegate its resign call first, then the background
  // callback, and only then posts the notification to observers.
  app.enterBackground();
  app.enterBackground();  // already there: nothing
  EXPECT_EQ(app.state(), ApplicationState::Background);
  app.enterForeground();
  // No second resign or background entry appears, which is how the repeated enterBackground is
  // shown to do nothing. Coming back gives delegate then observer for foreground, and active comes
  // last.
  EXPECT_THAT(hooks->log, ElementsAre("delegate resign", "delegate background", "observer background",
                                      "delegate foreground", "observer foreground", "delegate active"));
}

// Each task is begun with an expiration handler, which may be run by expireBackgroundTasks but not
// by endBackgroundTask.
TEST_F(UiTest, BackgroundTasksEndOrExpire) {
  auto& app = Application::shared();
  int expired = 0;
  auto a = app.beginBackgroundTask([&] { ++expired; });
  auto b = app.beginBackgroundTask([&] { ++expired; });
  // Identifiers must differ from each other and from zero, so zero is left free to mean no task.
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  // Ending a task removes it without running its handler, which leaves only b active.
  app.endBackgroundTask(a);
  EXPECT_EQ(app.activeBackgroundTasks(), 1u);
  // Only still-active tasks expire, so only b's handler runs and the count is 1, not 2.
  app.expireBackgroundTasks();
  EXPECT_EQ(expired, 1);
}

TEST_F(UiTest, LocalNotificationsFireAtTheirDateOnTheClock) {
  auto& app = Application::shared();
  auto hooks = std::make_shared<Hooks>();
  app.setDelegate(hooks);
  LocalNotification later;
  later.alertBody = "later";
  // The fire date is 10 seconds ahead of the fixture clock's wall time, so it is reached only by
  // advancing the clock.
  later.fireDate = clock->wallNow() + std::chrono::seconds(10);
  LocalNotification past;
  past.alertBody = "past";
  past.fireDate = clock->wallNow() - std::chrono::seconds(1);
  app.scheduleLocalNotification(later);
  app.scheduleLocalNotification(past);
  // A fire date already in the past fires during scheduling itself, before any advance, so "past"
  // is logged at once.
  EXPECT_THAT(hooks->log, ElementsAre("past"));
  advance(9.9);
  // At 9.9 of 10 seconds "later" is still pending; a count of 1 also shows that "past" left the
  // scheduled list when it fired.
  EXPECT_EQ(app.scheduledLocalNotifications().size(), 1u);
  advance(0.1);
  // The remaining 0.1 second lands exactly on the fire date, and that is enough to fire it.
  EXPECT_THAT(hooks->log, ElementsAre("past", "later"));
  EXPECT_EQ(app.presentedLocalNotifications().size(), 2u);
  LocalNotification cancelled;
  cancelled.fireDate = clock->wallNow() + std::chrono::seconds(5);
  app.scheduleLocalNotification(cancelled);
  // Cancelling all clears only pending notifications; the presented list keeps its two entries
  // after the clock passes the cancelled date.
  app.cancelAllLocalNotifications();
  advance(10);
  EXPECT_EQ(app.presentedLocalNotifications().size(), 2u);
}

TEST_F(UiTest, CancellingOneLocalNotificationLeavesTheOthersToFire) {
  auto& app = Application::shared();
  LocalNotification mine;
  mine.alertBody = "mine";
  mine.fireDate = clock->wallNow() + std::chrono::seconds(5);
  mine.timeZone = "Asia/Shanghai";
  mine.repeatInterval = kCalendarUnitEra;
  mine.userInfo = {{"key1", "9999"}};
  // Every field is copied from mine and then two are changed, so the two scheduled notifications
  // are unequal.
  LocalNotification other = mine;
  other.alertBody = "other";
  other.userInfo.clear();
  app.scheduleLocalNotification(mine);
  app.scheduleLocalNotification(other);
  // A copy names the same notification; a notification differing in any
  // field (here the time zone) is another one.
  LocalNotification elsewhere = mine;
  elsewhere.timeZone = "Europe/Berlin";
  // Cancelling is by value: elsewhere equals mine in every field but the time zone, so it matches
  // nothing and both remain.
  app.cancelLocalNotification(elsewhere);
  EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);
  // A fresh temporary copy equal to mine in every field cancels it, so a match does not need the
  // same object.
  app.cancelLocalNotification(LocalNotification(mine));
  ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
  EXPECT_EQ(app.scheduledLocalNotifications()[0].alertBody, "other");
  // Five seconds reaches the shared fire date, so only "other" fires.
  advance(5);
  ASSERT_EQ(app.presentedLocalNotifications().size(), 1u);
  EXPECT_EQ(app.presentedLocalNotifications()[0].alertBody, "other");
  // A repeat interval is kept with the notification, which still fires once.
  EXPECT_EQ(app.presentedLocalNotifications()[0].repeatInterval, kCalendarUnitEra);
  // A further minute brings no second firing.
  advance(60);
  EXPECT_EQ(app.presentedLocalNotifications().size(), 1u);
}

TEST_F(UiTest, LinksBadgesAndRegistrationAreRecorded) {
  auto& app = Application::shared();
  // openURL answers whether the scheme can be opened; "tel" is refused until it is added as
  // openable.
  EXPECT_TRUE(app.openURL("itms-apps://itunes.example/app/id1"));
  EXPECT_FALSE(app.openURL("tel:123"));
  app.addOpenableScheme("tel");
  EXPECT_TRUE(app.openURL("tel:123"));
  // Only opens that succeeded are recorded, so the refused "tel:123" appears just once.
  EXPECT_THAT(app.openedUrls(), ElementsAre("itms-apps://itunes.example/app/id1", "tel:123"));
  app.setIconBadgeNumber(4);
  EXPECT_EQ(app.iconBadgeNumber(), 4);
  app.registerUserNotificationSettings(kNotificationBadge | kNotificationSound | kNotificationAlert);
  // The three flags OR together to 7, and the registered value keeps that combination.
  EXPECT_EQ(app.registeredNotificationTypes(), 7u);
  EXPECT_TRUE(app.usedUserNotificationSettings());
}

TEST_F(UiTest, DeviceProfilesSetTheScreenAndTheKeyboard) {
  struct Case {
    DeviceProfile profile;
    Rect screen;
    double keyboardHeight;
  };
  // Each profile pairs a screen size with a keyboard height: 216 on both phone sizes, 264 on the
  // pad.
  for (const auto& c : {Case{phoneProfile320x480(), Rect(0, 0, 320, 480), 216},
                        Case{phoneProfile375x667(), Rect(0, 0, 375, 667), 216},
                        Case{padProfile(), Rect(0, 0, 768, 1024), 264}}) {
    Device::setCurrent(c.profile);
    EXPECT_EQ(Screen::bounds(), c.screen);
    EXPECT_EQ(Keyboard::shownFrame().height(), c.keyboardHeight);
    // The shown keyboard sits on the bottom edge, e.g. on 320x480 it spans y 264 to 480.
    EXPECT_EQ(Keyboard::shownFrame().maxY(), c.screen.height());
    // A window made after setCurrent takes the new screen's bounds.
    EXPECT_EQ(Window::make()->frame(), c.screen);
  }
}

}  // namespace
}  // namespace platform::testing

// Hosted services as recorders: what the app hands them and what they
// answer, on the main loop.
#include <gmock/gmock.h>

#include "platform/services/Analytics.h"
#include "platform/services/Location.h"
#include "platform/services/PushClient.h"
#include "platform/services/QQLoginClient.h"
#include "platform/services/Reachability.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/NavigationController.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Each shared service keeps what earlier tests recorded, so TearDown resets every service these
// tests touch before the base fixture's own TearDown runs; a test that starts using another shared
// service needs a reset here, or its state reaches later cases.
class ServicesTest : public UiTest {
 protected:
  void TearDown() override {
    Analytics::shared().reset();
    ShareKit::shared().reset();
    PushClient::shared().reset();
    FeedbackKit::shared().reset();
    // QQLoginClient keeps its scripted answers in a static script reached through
    // QQLoginClient::script(), not in a shared instance, so it is cleared with resetScript.
    QQLoginClient::resetScript();
    ReachabilityMonitor::shared().reset();
    LocationWorld::shared().reset();
    UiTest::TearDown();
  }
};

// Page views go into one ordered log of "begin:" and "end:" entries, while events are kept per
// page name; asking for a page that had no events gives an empty list.
TEST_F(ServicesTest, AnalyticsKeepsPageViewsAndEventsInOrder) {
  auto& a = Analytics::shared();
  // The second argument comes back unchanged from reportPolicy(), checked below as 1.
  a.startWithAppKey("0123456789abcdef01234567", 1, "");
  a.setAppVersion("1.0");
  a.beginLogPageView("talkList");
  a.event("talkList", {{"type", "isJing"}});
  a.endLogPageView("talkList");
  EXPECT_TRUE(a.isStarted());
  EXPECT_EQ(a.reportPolicy(), 1);
  EXPECT_THAT(a.pageViews(), ElementsAre("begin:talkList", "end:talkList"));
  EXPECT_THAT(a.events("talkList"), ElementsAre(Analytics::Attributes{{"type", "isJing"}}));
  EXPECT_TRUE(a.events("other").empty());
}

// Records only the response code of each finished share, so the order of codes shows which shares
// reached the delegate and in what order.
class ShareResult : public ShareDelegate {
 public:
  void didFinishShare(const ShareResponse& r) override { codes.push_back(r.responseCode); }
  std::vector<int> codes;
};

TEST_F(ServicesTest, SharePanelListsTheTargetsAndReportsTheOutcome) {
  auto& kit = ShareKit::shared();
  kit.setQQ("100000001", "k", "http://site");
  kit.setWeChat("wx0123456789abcdef", "s", "http://site");
  auto page = std::make_shared<ViewController>();
  auto w = showWindow(page);
  auto delegate = std::make_shared<ShareResult>();
  // Targets are listed in the order given; the screen dump shows kShareToQQ as qq and
  // kShareToWechatSession as wxsession.
  kit.presentSharePanel(page, "key", "text", nullptr, {kShareToQQ, kShareToWechatSession}, delegate);
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("Overlay SharePanel targets=[qq, wxsession]"));
  EXPECT_TRUE(Driver::tapText(kShareToQQ));
  EXPECT_EQ(kit.visiblePanel(), nullptr);
  // A tapped target ends the share with code 200 and, with toasts after share still on, one toast;
  // turning toasts off below keeps the toast count at one for the later share.
  EXPECT_THAT(kit.toasts(), ElementsAre("分享成功"));
  kit.setShowsToastAfterShare(false);
  // The scripted code reaches the delegate as it stands, so the codes recorded become 200 then
  // 510.
  kit.scriptedResponseCode = 510;
  kit.presentSharePanel(page, "key", "text", nullptr, {kShareToQQ}, delegate);
  EXPECT_TRUE(kit.finishShare(kShareToQQ));
  EXPECT_FALSE(kit.finishShare(kShareToQQ));  // nothing shows any more
  EXPECT_THAT(delegate->codes, ElementsAre(200, 510));
  EXPECT_EQ(kit.toasts().size(), 1u);
  // Cancel closes the panel with no share and no word to the delegate.
  kit.presentSharePanel(page, "key", "text", nullptr, {kShareToQQ}, delegate);
  EXPECT_TRUE(Driver::tapText("取消"));
  EXPECT_EQ(kit.visiblePanel(), nullptr);
  EXPECT_FALSE(kit.finishShare(kShareToQQ));
  EXPECT_THAT(delegate->codes, ElementsAre(200, 510));
  // Closed for its presenter only, with no word to the delegate.
  kit.presentSharePanel(page, "key", "text", nullptr, {kShareToQQ}, delegate);
  // A presenter that never showed the panel: closePanelOf matches on the presenter, so this must
  // leave the panel up.
  kit.closePanelOf(*std::make_shared<ViewController>());
  EXPECT_NE(kit.visiblePanel(), nullptr) << "another page's leaving closes nothing";
  kit.closePanelOf(*page);
  EXPECT_EQ(kit.visiblePanel(), nullptr);
  EXPECT_THAT(delegate->codes, ElementsAre(200, 510));
  // Links: only the kit's own schemes.
  EXPECT_TRUE(kit.handleOpenURL("tencent100000001://response?x=1"));
  EXPECT_TRUE(kit.handleOpenURL("wx0123456789abcdef://oauth"));
  EXPECT_FALSE(kit.handleOpenURL("tencent999://response"));
  EXPECT_FALSE(kit.handleOpenURL("not a link"));
}

// The panel covers the screen as a sheet does: the page under it is out of
// reach until it closes. One open overlay at a time: an alert shown over it
// is the one in reach, the panel's buttons (its "取消" too) wait under it.
TEST_F(ServicesTest, TheSharePanelKeepsThePageOutOfReachAndAnAlertOverItIsInFront) {
  auto& kit = ShareKit::shared();
  auto page = std::make_shared<ViewController>();
  auto w = showWindow(page);
  auto more = Button::make(ButtonType::Custom, Rect(10, 100, 200, 40));
  more->setTitle("更多", kStateNormal);
  int taps = 0;
  more->addAction(kTouchUpInside, [&] { ++taps; });
  page->view()->addSubview(more);
  // Collects the text of every element the screen reader numbers, leaving out those with number 0,
  // so the list shows which controls can be reached right now.
  auto numbered = [] {
    std::vector<std::string> out;
    const auto reading = ScreenReader::read();
    for (const auto& e : reading.elements())
      if (e.number != 0) out.push_back(e.text);
    return out;
  };

  kit.presentSharePanel(page, "key", "text", nullptr, {kShareToQQ}, std::make_shared<ShareResult>());
  // While the panel is up the driver reports the page blocked, and a tap on the page's own button
  // fails.
  EXPECT_TRUE(Driver::blockedByModal());
  EXPECT_FALSE(Driver::tapText("更多"));
  EXPECT_THAT(numbered(), ElementsAre("qq", "取消"));

  auto alert = AlertView::make();
  // The alert's button is also titled 取消, so the two taps on 取消 below hit the alert first and then
  // the panel, in that order.
  alert->show(AlertView::Kind::Info, "提示", "over the panel", "取消");
  EXPECT_THAT(numbered(), ElementsAre("取消")) << "the panel's buttons are under the alert";
  EXPECT_FALSE(Driver::tapText(kShareToQQ));
  EXPECT_TRUE(Driver::tapText("取消"));
  EXPECT_FALSE(alert->isShowing());
  // ASSERT stops the test here, so the taps that follow never run against a panel that is already
  // gone.
  ASSERT_NE(kit.visiblePanel(), nullptr) << "the alert's 取消 closed the panel under it";
  EXPECT_TRUE(Driver::tapText("取消"));
  EXPECT_EQ(kit.visiblePanel(), nullptr);
  // The page's button answers only once the panel has closed; taps ends at 1, so the tap tried
  // while the panel was up never fired.
  EXPECT_TRUE(Driver::tapText("更多"));
  EXPECT_EQ(taps, 1);
}

// Turns each delegate callback into a string so a test can compare the whole sequence;
// qqGetUserInfoResponse reads profile.at("nickname"), which throws std::out_of_range when that key
// is missing, so a script that answers user info must set it.
class QQAnswers : public QQLoginDelegate {
 public:
  void qqDidLogin() override { answers.push_back("login"); }
  void qqDidNotLogin(bool cancelled) override { answers.push_back(cancelled ? "cancelled" : "failed"); }
  void qqDidNotNetwork() override { answers.push_back("no network"); }
  void qqGetUserInfoResponse(const QQUserInfoResponse& r) override {
    answers.push_back("info " + std::to_string(r.retCode) + " " + r.profile.at("nickname"));
  }
  std::vector<std::string> answers;
};

// Each scripted outcome gets a fresh delegate and client: authorize answers nothing inline, one
// runUntilIdle delivers the single callback, and only LoggedIn leaves an access token.
TEST_F(ServicesTest, QQLoginGivesExactlyOneScriptedAnswerOnTheMainLoop) {
  struct Case {
    QQLoginClient::Script::Outcome outcome;
    const char* answer;
    bool token;
  };
  for (const auto& c : {Case{QQLoginClient::Script::Outcome::LoggedIn, "login", true},
                        Case{QQLoginClient::Script::Outcome::Cancelled, "cancelled", false},
                        Case{QQLoginClient::Script::Outcome::Failed, "failed", false},
                        Case{QQLoginClient::Script::Outcome::NoNetwork, "no network", false}}) {
    // The script is static, so each case overwrites the outcome before making its client.
    QQLoginClient::script().outcome = c.outcome;
    auto d = std::make_shared<QQAnswers>();
    auto client = QQLoginClient::make("100000001", d);
    client->authorize({"get_user_info", "get_simple_userinfo"}, false);
    EXPECT_TRUE(d->answers.empty());
    loop->runUntilIdle();
    EXPECT_THAT(d->answers, ElementsAre(c.answer));
    EXPECT_EQ(client->accessToken().has_value(), c.token);
  }
}

TEST_F(ServicesTest, QQLoginCanWaitForTheLinkAndThenGivesTheProfile) {
  // With answerThroughLink the login answer waits for a matching link, so running the loop on its
  // own delivers nothing.
  QQLoginClient::script().answerThroughLink = true;
  QQLoginClient::script().userInfo.profile["nickname"] = "玩家";
  auto d = std::make_shared<QQAnswers>();
  auto client = QQLoginClient::make("100000001", d);
  client->authorize({"get_user_info"}, false);
  loop->runUntilIdle();
  EXPECT_TRUE(d->answers.empty());
  // A "tencent" link with another app id is refused; only the client's own app id completes the
  // login.
  EXPECT_FALSE(QQLoginClient::handleOpenURL("tencent2://x"));
  EXPECT_TRUE(QQLoginClient::handleOpenURL("tencent100000001://qzapp/mqzone/0"));
  loop->runUntilIdle();
  // getUserInfo returns true once logged in, and its answer arrives on a later turn of the loop,
  // after the login answer.
  EXPECT_TRUE(client->getUserInfo());
  loop->runUntilIdle();
  EXPECT_THAT(d->answers, ElementsAre("login", "info 0 玩家"));
  EXPECT_EQ(client->openId(), std::optional<std::string>("qq-open-id"));
}

// startMonitoring queues one report of the current status, and that report still arrives when
// monitoring stops before the loop runs; changes made while stopped are not reported on their own.
TEST_F(ServicesTest, ReachabilityReportsOnceWhenStartedAndStoppedAtOnce) {
  auto& r = ReachabilityMonitor::shared();
  std::vector<ReachabilityStatus> seen;
  r.setStatus(ReachabilityStatus::NotReachable);
  r.setStatusHandler([&](ReachabilityStatus s) { seen.push_back(s); });
  r.startMonitoring();
  r.stopMonitoring();
  loop->runUntilIdle();
  r.setStatus(ReachabilityStatus::ViaWWAN);  // not monitoring: not reported
  loop->runUntilIdle();
  EXPECT_THAT(seen, ElementsAre(ReachabilityStatus::NotReachable));
  // The restart reports the status set while stopped (ViaWWAN), and the WiFi change follows,
  // giving three reports in all.
  r.startMonitoring();
  r.setStatus(ReachabilityStatus::ViaWiFi);
  loop->runUntilIdle();
  EXPECT_THAT(seen, ElementsAre(ReachabilityStatus::NotReachable, ReachabilityStatus::ViaWWAN,
                                ReachabilityStatus::ViaWiFi));
}

// addAlias answers its callback on the main loop, not inline, so answered stays false until the
// loop runs.
TEST_F(ServicesTest, PushClientAndFeedbackKitKeepWhatTheyAreGiven) {
  auto& push = PushClient::shared();
  push.startWithAppKey("key", Payload{{"aps", "x"}});
  // The value 7 is read back unchanged from registeredTypes, and usedSettings shows this settings
  // form of registration was the one called.
  push.registerForRemoteNotificationsWithSettings(7);
  push.setChannel("App Store");
  bool answered = false;
  // The alias is kept as nullopt, not as an empty string, as checked below.
  push.addAlias(std::nullopt, std::string("type"), [&](bool ok) { answered = ok; });
  EXPECT_FALSE(answered);
  loop->runUntilIdle();
  EXPECT_TRUE(answered);
  EXPECT_EQ(push.registeredTypes(), 7u);
  EXPECT_TRUE(push.usedSettings());
  EXPECT_EQ(push.aliases().at(0).alias, std::nullopt);

  // The kit's own screen, pushed: typing and sending records the feedback.
  auto& kit = FeedbackKit::shared();
  auto screen = kit.feedbackViewController();
  // The second argument is what shouldPush returns at the end of the test.
  kit.setFeedbackViewController(screen, true);
  auto nav = NavigationController::make(std::make_shared<ViewController>());
  auto w = showWindow(nav);
  nav->pushViewController(screen, false);
  // static_pointer_cast does no runtime check, so this relies on feedbackViewController returning
  // a FeedbackViewController.
  auto fb = std::static_pointer_cast<FeedbackViewController>(screen);
  // The text view is tapped first so that typeText goes into it; tapping 发送 then records the typed
  // text.
  ASSERT_TRUE(Driver::tap(fb->textView()));
  Driver::typeText("很好玩");
  ASSERT_TRUE(Driver::tapText("发送"));
  EXPECT_THAT(kit.sentFeedback(), ElementsAre("很好玩"));
  EXPECT_TRUE(kit.shouldPush());
}

// Stops updating on the first report and reverse-geocodes the newest location; each geocoder
// answer adds one entry to cities: "error" on an error, "none" when no placemarks come back, else
// the last placemark's locality.
class Finder : public LocationManagerDelegate {
 public:
  void locationManagerDidUpdateLocations(LocationManager& m, const std::vector<Location>& l) override {
    m.stopUpdatingLocation();
    Geocoder().reverseGeocodeLocation(l.back(), [this](const std::vector<Placemark>& p, const auto& error) {
      cities.push_back(error ? "error" : p.empty() ? "none" : p.back().locality);
    });
  }
  void locationManagerDidFail(LocationManager&, const std::string& e) override { failures.push_back(e); }
  std::vector<std::string> cities, failures;
};

TEST_F(ServicesTest, LocationIsAskedForThenReverseGeocodedOnTheMainLoop) {
  auto& world = LocationWorld::shared();
  world.position = Location{{31.23, 121.47}};
  // The table entry is about 0.001 degrees off the position asked about, yet the test expects its
  // placemark, so the lookup matches a nearby entry rather than needing equal coordinates.
  world.geocoding.push_back({{31.231, 121.469}, {Placemark{"", "上海市", "", "", "中国"}}});
  auto finder = std::make_shared<Finder>();
  auto manager = LocationManager::make();
  manager->setDelegate(finder);
  // world.answer is not set here, and the request ends as AuthorizedWhenInUse, as checked below.
  manager->requestWhenInUseAuthorization();
  manager->startUpdatingLocation();
  EXPECT_TRUE(finder->cities.empty());
  loop->runUntilIdle();
  EXPECT_THAT(finder->cities, ElementsAre("上海市"));
  EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::AuthorizedWhenInUse);
  // Stopped: moving reports nothing more.
  world.moveTo(Location{{39.9, 116.4}});
  loop->runUntilIdle();
  EXPECT_EQ(finder->cities.size(), 1u);
  // Somewhere the geocoder knows nothing of.
  manager->startUpdatingLocation();
  loop->runUntilIdle();
  EXPECT_THAT(finder->cities, ElementsAre("上海市", "none"));

  // A user who refuses access.
  world.reset();
  world.answer = AuthorizationStatus::Denied;
  world.position = Location{{31.23, 121.47}};
  auto refused = std::make_shared<Finder>();
  auto other = LocationManager::make();
  other->setDelegate(refused);
  other->requestWhenInUseAuthorization();
  other->startUpdatingLocation();
  loop->runUntilIdle();
  EXPECT_THAT(refused->failures, ElementsAre("denied"));
  EXPECT_TRUE(refused->cities.empty());
}

// Records only the latitude of each report's newest location, which is enough to tell apart moves
// along one meridian.
class Follower : public LocationManagerDelegate {
 public:
  void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
    heard.push_back(l.back().coordinate.latitude);
  }
  std::vector<double> heard;
};

// Reports go out for moves of at least the distance filter from the last
// report, once per manager however often it was restarted.
TEST_F(ServicesTest, LocationUpdatesHonourTheDistanceFilterAndReachARestartedManagerOnce) {
  auto& world = LocationWorld::shared();
  world.status = AuthorizationStatus::AuthorizedWhenInUse;
  world.position = Location{{39.9, 116.4}};
  auto follower = std::make_shared<Follower>();
  auto manager = LocationManager::make();
  manager->setDelegate(follower);
  manager->distanceFilter = 200;
  // Started, stopped and started again before the loop runs, the manager still reports the start
  // position once, not twice.
  manager->startUpdatingLocation();
  manager->stopUpdatingLocation();
  manager->startUpdatingLocation();
  loop->runUntilIdle();
  ASSERT_THAT(follower->heard, ElementsAre(39.9));

  // 0.001 degrees of latitude is about 111 m.
  world.moveTo(Location{{39.901, 116.4}});  // 111 m from the last report
  world.moveTo(Location{{39.902, 116.4}});  // 222 m
  world.moveTo(Location{{39.903, 116.4}});  // 111 m from 39.902
  world.moveTo(Location{{39.905, 116.4}});  // 333 m
  // With a 200 m filter measured from the last report, not the last move: 39.901 (111 m) is
  // skipped, 39.902 (222 m) is reported, 39.903 (111 m from 39.902) is skipped and 39.905 (333 m)
  // is reported.
  loop->runUntilIdle();
  EXPECT_THAT(follower->heard, ElementsAre(39.9, 39.902, 39.905));
}

}  // namespace
}  // namespace platform::testing

/*
 * Runs the app's launch and the platform's later hooks. Launch shows the window, lays a launch
 * overlay that a timer fades away, and queues initThirdPartyLibraries on the main loop. That
 * set-up starts the chat kit with this delegate as its user-info, friends and receive delegate,
 * connects with the saved token, and registers notification observers whose tokens stay in the
 * three observer fields. It then configures the feedback, push, share and analytics services. The
 * push, background and link hooks hand their input on to those same services, and the providers
 * answer from the session's signed-in user or the friend list.
 */
#include "shell/launch/AppDelegate.h"

#include <chrono>

#include "imkit/facade/LMIM.h"
#include "platform/core/Bundle.h"
#include "platform/core/Console.h"
#include "platform/core/Device.h"
#include "platform/core/Digest.h"
#include "platform/core/MainLoop.h"
#include "platform/services/Analytics.h"
#include "platform/services/QQLoginClient.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/launch/ChatBadge.h"
#include "shell/launch/SignedInUser.h"
#include "shell/launch/IncomingCall.h"
#include "shell/friends/FriendList.h"

namespace shell {

namespace {

constexpr const char* kStartUpLine = "多线程调用三方库.";
constexpr const char* kConnectFailedLine = "Lumora Login Faild. ";
constexpr const char* kPushChannel = "App Store";
// One mask with the badge, sound and alert kinds, used by both registration branches of
// initNotificationPush.
constexpr unsigned kBadgeSoundAlert =
    platform::kNotificationBadge | platform::kNotificationSound | platform::kNotificationAlert;
// The overlay stays fully shown for 3 s and then fades over kLaunchFade (1 s), so it leaves the
// window about 4 s after loadLaunchView.
constexpr auto kLaunchOverlayShown = std::chrono::seconds(3);
constexpr double kLaunchFade = 1.0;

}  // namespace

bool AppDelegate::didFinishLaunchingWithOptions(const LaunchOptions& launchOptions) {
  // Showing the window loads the root: the side menu restores the saved
  // login before any tab's page loads.
  if (window) window->makeKeyAndVisible();
  loadLaunchView();
  // A weak pointer keeps the queued task from holding the delegate alive; if the delegate is gone,
  // the task does nothing. weak_from_this is only non-empty when the delegate is owned by a
  // shared_ptr, as applicationMain makes it.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  platform::runOnMain([weak, launchOptions] {
    if (auto self = weak.lock()) self->initThirdPartyLibraries(launchOptions);
  });
  ZVUtils::setupNavigationBarAppearance();
  return true;
}

void AppDelegate::loadLaunchView() {
  auto views = platform::Nib::load("LaunchScreen");
  // An empty nib result falls back to a bare view, so the code below never works on a null
  // overlay.
  launchView = views.empty() ? std::make_shared<platform::View>() : views.front();
  platform::Rect screen = platform::Screen::bounds();
  launchView->setFrame(platform::Rect(0, 0, screen.width(), screen.height()));
  if (window) window->addSubview(launchView);

  auto picture = std::make_shared<platform::ImageView>(launchView->frame());
  launchView->addSubview(picture);
  // Only a model string equal to "iPhone" picks the phone image; every other model value gets the
  // pad image.
  const std::string url =
      platform::Device::current().model == "iPhone" ? startImageUrlPhone() : startImageUrlPad();
  // The bundled "appLaunchImg" shows until the image at `url` has loaded.
  platform::setImageWithUrl(picture, url, platform::Image::named("appLaunchImg"));
  if (window) window->bringSubviewToFront(launchView);

  std::weak_ptr<AppDelegate> weak = weak_from_this();
  platform::runOnMainAfter(kLaunchOverlayShown, [weak] {
    if (auto self = weak.lock()) self->removeLaunchView();
  });
}

void AppDelegate::removeLaunchView() {
  // A local copy lets the completion keep the overlay alive until it is removed. launchView itself
  // is left set, and without any overlay the method returns at once.
  auto overlay = launchView;
  if (!overlay) return;
  platform::View::animate(kLaunchFade, [&] { overlay->setAlpha(0); },
                          [overlay](bool) { overlay->removeFromSuperview(); });
}

void AppDelegate::initThirdPartyLibraries(const LaunchOptions& launchOptions) {
  platform::consoleLog(kStartUpLine);
  initLumora();
  tellChatKitTheSignedInUser();
  // His store is open now: the chat tab counts what it holds unread, also
  // when no connection comes (a phone without a network).
  if (appUserId != 0) showUnreadBadgeForShownTab();
  // His own messages show him as the settings pages saved him.
  sessionUserObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kSessionUserChangedNotification, [](const platform::Notification& change) {
        const auto* avatarUrl = change.info<std::string>("avatar");
        tellChatKitTheSignedInUser(avatarUrl ? *avatarUrl : std::string());
      });
  // Without a saved token no connect is tried, and the badge stays at the store's count set above.
  // On failure the status is appended to the log line; for example, status 5 logs
  // kConnectFailedLine followed by "5".
  if (!appUserToken.empty()) {
    imkit::LMIM::connectWithToken(
        appUserToken,
        [](const std::string&) { showUnreadBadgeForShownTab(); },
        [](int status) { platform::consoleLog(kConnectFailedLine + std::to_string(status)); });
  }
  // The returned token is held in a member, so the friend list keeps reloading on follow changes
  // for as long as the delegate lives.
  friendListFollowsChanges_ = FriendList::reloadOnFollowChanges();
  // A followed user renamed himself: the chats' rows, cells and tiles of
  // him ask this provider again.
  friendDirectoryChanges_ = platform::NotificationCenter::defaultCenter().addObserver(
      kFriendDirectoryChangedNotification, [](const platform::Notification& n) {
        // Only a notification whose object holds a vector of strings reaches the chat kit; with
        // any other object, any_cast yields null and nothing is told.
        if (const auto* ids = std::any_cast<std::vector<std::string>>(&n.object))
          imkit::LMIM::userInfoProviderChanged(*ids);
      });
  ZVUtils::loadFriendList();

  // The feedback, push, share and analytics services are all given the same analyticsAppKey().
  platform::FeedbackKit::setAppKey(analyticsAppKey());
  platform::FeedbackKit::setLogEnabled(false);
  platform::FeedbackKit::shared().setFeedbackViewController(std::make_shared<platform::FeedbackViewController>(),
                                                            true);

  // The push client gets the launch options as they were passed in, which may be empty.
  platform::PushClient::shared().startWithAppKey(analyticsAppKey(), launchOptions);
  initNotificationPush();

  auto& share = platform::ShareKit::shared();
  share.setAppKey(analyticsAppKey());
  share.setQQ(qqAppId(), qqAppKey(), webSiteUrl());
  share.setWeChat(weChatAppId(), weChatAppSecret(), webSiteUrl());

  auto& analytics = platform::Analytics::shared();
  analytics.startWithAppKey(analyticsAppKey(), 1, "");
  // The reported version is the bundle's CFBundleShortVersionString.
  analytics.setAppVersion(platform::Bundle::main().infoValue("CFBundleShortVersionString"));
}

void AppDelegate::initLumora() {
  imkit::LMIM::initWithAppKey(imAppKey(), std::nullopt);
  // shared_from_this throws std::bad_weak_ptr unless the delegate is owned by a shared_ptr. The
  // same object is registered three times, once through each delegate base.
  auto self = shared_from_this();
  imkit::LMIM::setUserInfoFetcherWithDelegate(std::static_pointer_cast<imkit::LMIMUserInfoFetcherDelegagte>(self),
                                              true);
  imkit::LMIM::setFriendsFetcherWithDelegate(std::static_pointer_cast<imkit::LMIMFriendsFetcherDelegate>(self));
  imkit::LMIM::sharedLMIM()->setReceiveMessageDelegate(std::static_pointer_cast<imkit::LMIMReceiveMessageDelegate>(self));
}

void AppDelegate::didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) {
  // Every message is checked for a call invitation, including those in the middle of a batch.
  showIncomingCall(message);
  // Until the chat tab first loads, its count follows the batches here.
  if (left != 0) return;
  // The kit calls this on its own thread, so the badge update is posted to the main loop, and only
  // once per batch, when `left` reaches 0.
  platform::MainLoop::shared()->post([] { showUnreadBadgeForShownTab(); });
}

void AppDelegate::initNotificationPush() {
  auto& push = platform::PushClient::shared();
  // Newer systems register with settings and older ones with types, both with the same badge,
  // sound and alert mask.
  if (isIOS8OrLater())
    push.registerForRemoteNotificationsWithSettings(kBadgeSoundAlert);
  else
    push.registerForRemoteNotificationTypes(kBadgeSoundAlert);
  push.setLogEnabled(false);
  push.setChannel(kPushChannel);
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& deviceToken) {
  imkit::LMIM::sharedLMIM()->setDeviceToken(deviceToken);
  auto& push = platform::PushClient::shared();
  // The chat kit gets the raw bytes; the push client gets them as lowercase hex, so bytes {0xAB,
  // 0x01} become "ab01".
  push.registerDeviceToken(platform::hexLower(deviceToken));
  auto& feedback = platform::FeedbackKit::shared();
  // The alias pairs the feedback kit's device id and message type; its result is ignored.
  push.addAlias(feedback.deviceId(), feedback.messageType(), [](bool) {});
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string&) {}

void AppDelegate::didReceiveRemoteNotification(const platform::Payload& payload) {
  // The same payload goes to both the push client and the feedback kit.
  platform::PushClient::shared().didReceiveRemoteNotification(payload);
  platform::FeedbackKit::shared().didReceiveRemoteNotification(payload);
}

void AppDelegate::handleActionWithIdentifier(const std::optional<std::string>& identifier,
                                             const platform::Payload&, const std::function<void()>&) {
  // Registration declares no action categories, so no action ever arrives;
  // the two known identifiers need nothing.
  if (!isIOS8OrLater() || !identifier) return;
  if (*identifier == "declineAction" || *identifier == "answerAction") return;
}

void AppDelegate::applicationDidEnterBackground() {
  // On entering the background, the app icon's badge is set to the chat kit's total unread count.
  platform::Application::shared().setIconBadgeNumber(imkit::LMIM::sharedLMIM()->getTotalUnreadCount());
}

bool AppDelegate::openURL(const std::string& url, const std::optional<std::string>&) { return handleOpenURL(url); }

bool AppDelegate::handleOpenURL(const std::string& url) {
  // The share kit is asked first; the login client sees the link only when the share kit declines
  // it. The result is false when neither takes it.
  if (platform::ShareKit::shared().handleOpenURL(url)) return true;
  return platform::QQLoginClient::handleOpenURL(url);
}

std::vector<imlib::LMUserInfo> AppDelegate::getFriends() { return FriendList::imUserInfoList(); }

void AppDelegate::getUserInfoWithUserId(const std::string& userId, Completion completion) {
  // The signed-in user as he saved himself, before any record of him that
  // the friend list (he may follow himself) or the messaging service holds.
  if (auto me = signedInChatUser(); me && me->userId() == userId) {
    completion(std::move(me));
    return;
  }
  // Every other id, and the signed-in user when no session user is told, is answered with whatever
  // the friend list returns.
  completion(FriendList::userInfo(userId));
}

}  // namespace shell

// AppDelegate: the application delegate: the launch sequence, the start-up
// task that sets up the chat kit and the hosted services, the platform's
// notification, background and link hooks, and the chat kit's two
// providers, which answer from the friend list (the user-info provider
// answers the signed-in user himself as the session holds him,
// SignedInUser.h).
//
// Launch (didFinishLaunchingWithOptions): shows the window (the side menu
// restores the saved login as the root's view loads), lays the launch
// overlay over the screen (placeholder picture at once, the launch image for
// the device model when it arrives; fades out after 3 s, gone at 4 s),
// queues the start-up task on the main loop and sets the navigation-bar
// appearance. The start-up task runs after launch has returned: chat kit
// set-up, providers and receive delegate, the connect with the saved messaging token (the chat
// badge then shows the kit's unread count while another tab shows), the friend list (loaded, and
// loaded again for the rest of the run whenever a follow or an unfollow is
// accepted), then the feedback kit, the push client, the share kit and
// analytics.
//
// Thread safety: main thread only; the providers may be asked from any
// thread (they answer copies of the friend list).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMProviders.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/PushClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace shell {

using LaunchOptions = std::optional<platform::Payload>;

class AppDelegate : public platform::ApplicationDelegateHooks,
                    public imkit::LMIMReceiveMessageDelegate,
                    public imkit::LMIMFriendsFetcherDelegate,
                    public imkit::LMIMUserInfoFetcherDelegagte,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  std::shared_ptr<platform::Window> window;
  // The launch overlay; kept after it left the screen.
  std::shared_ptr<platform::View> launchView;

  // --- launch ---
  bool didFinishLaunchingWithOptions(const LaunchOptions& launchOptions);
  void loadLaunchView();
  void removeLaunchView();
  void initThirdPartyLibraries(const LaunchOptions& launchOptions);
  void initLumora();
  void initNotificationPush();

  // --- hooks ---
  void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& deviceToken);
  void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
  void didReceiveRemoteNotification(const platform::Payload& payload);
  void handleActionWithIdentifier(const std::optional<std::string>& identifier, const platform::Payload& payload,
                                  const std::function<void()>& completionHandler);
  void applicationDidEnterBackground() override;
  // A link handed back by another app; true when it was taken.
  bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication = std::nullopt);
  bool handleOpenURL(const std::string& url);

  // --- chat kit receiving (until the chat tab takes the slot over) ---
  // Any thread. A call invitation opens the incoming-call screen
  // (IncomingCall.h); the last message of a batch (left 0) sets the chat
  // tab's badge as the tab shown calls for it (ChatBadge.h), on the main
  // loop.
  void didReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message, int left) override;

  // --- chat kit providers ---
  std::vector<imlib::LMUserInfo> getFriends() override;
  void getUserInfoWithUserId(const std::string& userId, Completion completion) override;

 private:
  // Keeps the friend list following accepted follows and unfollows.
  platform::ObserverToken friendListFollowsChanges_;
  // Tells the chat kit whom the friend list now answers otherwise.
  platform::ObserverToken friendDirectoryChanges_;
  // Tells the chat kit the user's new nickname or avatar (from the start-up
  // task on).
  platform::ObserverToken sessionUserObserver_;
};

}  // namespace shell

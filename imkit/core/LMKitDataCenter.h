// LMKitDataCenter: the kit-wide store every kit screen and row reaches: the
// connected user's id, the signed-in user as the app describes him, the app's providers (friends, user information, group
// information), the cache of open chat screens, the portrait-tap callback
// and the one player of voice messages, with the proximity sensor moving
// playback to the earpiece while the phone is held to the ear.
//
// LMKitUserInfo is the person row of the member picker.
//
// The providers are the app's objects, kept until the next set replaces
// them; a provider is asked on the caller's thread and may answer
// on any thread. Without a user-info provider a request is dropped and its
// completion never runs: askers must not wait on it.
//
// Voice playback: playAudio switches proximity monitoring on and listens to
// its changes (one more registration per play, all dropped by
// removeRegisteredNotification); a change starts a one-second check on the
// main loop that puts the audio session in PlayAndRecord while the phone is
// near and in Playback otherwise; changes during a pending check are
// absorbed by it.
//
// Thread safety: the providers, the client's names, currentUserId, mainUser and the portrait callback may
// be set and read from any thread (the receive fan-out asks the providers on
// the messaging network thread while screens set them up): each is one slot
// replaced whole under the data centre's lock. The chat-screen cache and the
// voice player are main-thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imkit/facade/LMIMProviders.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/image/Image.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/ViewController.h"

namespace imkit {

// The chat screen (imkit/screen/), whose open instances the centre keeps.
class LMChatViewController;

// A person of the member picker.
struct LMKitUserInfo {
  std::optional<std::string> userId;
  std::optional<std::string> name;
  std::optional<std::string> portraitUri;
  // The full pinyin reading of the name: the sort and section key.
  std::optional<std::string> quanPin;
  std::shared_ptr<platform::Image> portaitImage;

  // "{\n<userId>\n<name>\n<quanPin>\n<portraitUri>\n}"; a missing value is an
  // empty line.
  std::string description() const;
};

class LMKitDataCenter {
 public:
  using PortraitClick =
      std::function<void(const std::shared_ptr<platform::ViewController>& presenter, const imlib::LMUserInfo& user)>;

  static LMKitDataCenter& shareData();
  LMKitDataCenter(const LMKitDataCenter&) = delete;
  LMKitDataCenter& operator=(const LMKitDataCenter&) = delete;

  // --- providers (process-wide slots) ---
  static void setFriendsProvider(std::shared_ptr<LMIMFriendsFetcherDelegate> provider);
  static void setUserInfoProvider(std::shared_ptr<LMIMUserInfoFetcherDelegagte> provider);
  static void setGroupInfoProvider(std::shared_ptr<LMIMGroupInfoFetcherDelegate> provider);
  // Hands the request to the user-info provider; nothing without one.
  static void getUserInfoFromProviderWithUserId(const std::string& userId,
                                                LMIMUserInfoFetcherDelegagte::Completion completion);
  // Hands the request to the group-info provider; nothing without one.
  static void getGroupInfoWithGroupId(const std::string& groupId, LMIMGroupInfoFetcherDelegate::Completion completion);

  // --- names the messaging client holds (the providers' fallback) ---
  // The client's user lookup, set by the kit at set-up: answers, on any
  // thread, with the user the client holds, or none.
  using ClientUserLookup = std::function<void(const std::string& userId,
                                              std::function<void(std::optional<imlib::LMUserInfo>)> answer)>;
  static void setClientUserLookup(ClientUserLookup lookup);
  // The name the client gave for `userId` in an earlier lookup. None yet: a
  // lookup starts (one open per user at a time; none for an empty id or
  // without a lookup), and once it brings a name LMUserNameKnownNotification
  // is posted on the main loop, so that text made without it is made again.
  // A lookup that brought no name, or none within 15 s (shared clock), is
  // asked again at the next call.
  static std::optional<std::string> clientUserName(const std::string& userId);
  // A user's record changed: the messaging client was told another name or
  // portrait (`user`: his new record, whose name replaces the one kept for
  // clientUserName), or the app's provider answers him anew (no record).
  // LMUserNameKnownNotification is posted on the main loop, so that the
  // rows, cells and tiles showing him ask for him again.
  static void userInfoChanged(const std::string& userId, const std::optional<imlib::LMUserInfo>& user);

  // Proximity monitoring off, then removeRegisteredNotification().
  static void disableProximityMonitoring();
  // Stops listening to proximity changes (every registration).
  static void removeRegisteredNotification();

  // --- instance ---
  // The signed-in user as the app describes him (LMIM::setSignedInUser):
  // shown on his own messages, also before the messaging service names him.
  // A change posts LMSignedInUserChangedNotification on the main loop.
  std::optional<imlib::LMUserInfo> mainUser() const;
  void setMainUser(std::optional<imlib::LMUserInfo> user);
  // The connected user's messaging id (none before the first connect).
  std::optional<std::string> currentUserId() const;
  void setCurrentUserId(std::string userId);
  // The friends provider's answer, asked on every call; none without one.
  std::optional<std::vector<imlib::LMUserInfo>> friendList() const;

  // The portrait-tap callback (empty: none).
  PortraitClick userPortraitclickBlock() const;
  void setUserPortraitclickBlock(PortraitClick block);

  // Open chat screens, in the order added (no duplicate check).
  const std::vector<std::shared_ptr<LMChatViewController>>& conversationControllerList() const {
    return conversationControllers_;
  }
  void addConversationController(std::shared_ptr<LMChatViewController> controller);
  // The first cached screen of that target and type, or none.
  std::shared_ptr<LMChatViewController> getConversationController(const std::string& targetId,
                                                                  unsigned conversationType) const;
  // Drops every cached screen of another target that is not sending.
  void removeOtherController(const std::string& targetId);
  // Drops every cached screen that is not sending.
  void removeInactiveController();
  // Drops every cached screen (the kit's disconnect).
  void clearConversationControllers() { conversationControllers_.clear(); }

  // Plays voice data (a WAVE file) on the loudspeaker. The new player
  // becomes audioPlayer() even when it cannot play; false then.
  bool playAudio(const std::vector<uint8_t>& data, std::weak_ptr<platform::AudioPlayerDelegate> delegate);
  // Stops and drops the player when it is playing; a player that is not
  // playing stays.
  void stopPlayAudio();
  const std::shared_ptr<platform::AudioPlayer>& audioPlayer() const { return audioPlayer_; }

  // The proximity change handler (see the header).
  void sensorStateChange();

  // Back to a fresh data centre (tests): no providers, user, callback,
  // screens, player or proximity registrations.
  void reset();

 private:
  LMKitDataCenter() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<LMIMFriendsFetcherDelegate> friendsProvider_;
  std::shared_ptr<LMIMUserInfoFetcherDelegagte> userInfoProvider_;
  std::shared_ptr<LMIMGroupInfoFetcherDelegate> groupInfoProvider_;
  ClientUserLookup clientUserLookup_;
  std::map<std::string, std::string> clientUserNames_;
  struct OpenUserLookup {
    uint64_t number;
    platform::Clock::TimePoint since;
  };
  // Past the client's 11 s answer limit, an open lookup counts as dropped.
  static constexpr std::chrono::seconds kUserLookupLimit{15};
  std::map<std::string, OpenUserLookup> openUserLookups_;
  uint64_t userLookupsStarted_ = 0;
  std::optional<std::string> currentUserId_;
  std::optional<imlib::LMUserInfo> mainUser_;
  PortraitClick portraitClick_;
  std::vector<platform::ObserverToken> proximityTokens_;

  std::vector<std::shared_ptr<LMChatViewController>> conversationControllers_;
  std::shared_ptr<platform::AudioPlayer> audioPlayer_;
  std::atomic<bool> proximityCheckPending_{false};
};

}  // namespace imkit

/*
 * Keeps the kit's process-wide state in one instance reached through shareData(). The provider
 * slots, client names, users and portrait callback sit under mutex_. Each provider or lookup is
 * copied out under the lock and called after it is released, so a provider that answers at once
 * can call back into the centre. clientUserName caches names from the client's lookup, tracks each
 * open lookup by a sequence number and start time, and posts LMUserNameKnownNotification from the
 * main loop when a name arrives. Voice playback switches proximity monitoring on and adds one
 * proximity observer per play; a one-second main-loop check then picks the audio category.
 */
#include "imkit/core/LMKitDataCenter.h"

#include <chrono>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/screen/LMChatViewController.h"
#include "platform/core/MainLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/system/ProximitySensor.h"

namespace imkit {

// Each optional becomes its text, or nothing, followed by a newline: userId "u1" with the rest
// missing gives "{\nu1\n\n\n\n}".
std::string LMKitUserInfo::description() const {
  auto line = [](const std::optional<std::string>& value) { return value.value_or("") + "\n"; };
  return "{\n" + line(userId) + line(name) + line(quanPin) + line(portraitUri) + "}";
}

// A function-local static is built once, on the first call, and its construction is thread-safe;
// the private constructor and the deleted copy operations make it the only instance.
LMKitDataCenter& LMKitDataCenter::shareData() {
  static LMKitDataCenter center;
  return center;
}

void LMKitDataCenter::setFriendsProvider(std::shared_ptr<LMIMFriendsFetcherDelegate> provider) {
  auto& c = shareData();
  std::lock_guard lock(c.mutex_);
  c.friendsProvider_.swap(provider);  // the one replaced goes after the lock
}

void LMKitDataCenter::setUserInfoProvider(std::shared_ptr<LMIMUserInfoFetcherDelegagte> provider) {
  auto& c = shareData();
  std::lock_guard lock(c.mutex_);
  c.userInfoProvider_.swap(provider);  // the one replaced goes after the lock
}

void LMKitDataCenter::setGroupInfoProvider(std::shared_ptr<LMIMGroupInfoFetcherDelegate> provider) {
  auto& c = shareData();
  std::lock_guard lock(c.mutex_);
  c.groupInfoProvider_.swap(provider);  // the one replaced goes after the lock
}

// The group provider is copied under the lock and asked after it is released; with no provider
// set, the completion is dropped and never runs.
void LMKitDataCenter::getGroupInfoWithGroupId(const std::string& groupId,
                                              LMIMGroupInfoFetcherDelegate::Completion completion) {
  std::shared_ptr<LMIMGroupInfoFetcherDelegate> provider;
  {
    auto& c = shareData();
    std::lock_guard lock(c.mutex_);
    provider = c.groupInfoProvider_;
  }
  if (provider) provider->getGroupInfoWithGroupId(groupId, std::move(completion));
}

void LMKitDataCenter::getUserInfoFromProviderWithUserId(const std::string& userId,
                                                        LMIMUserInfoFetcherDelegagte::Completion completion) {
  std::shared_ptr<LMIMUserInfoFetcherDelegagte> provider;
  {
    auto& c = shareData();
    std::lock_guard lock(c.mutex_);
    provider = c.userInfoProvider_;
  }
  // Asked outside the lock: the provider may answer at once and the answer
  // may ask the data centre again.
  if (provider) provider->getUserInfoWithUserId(userId, std::move(completion));
}

void LMKitDataCenter::setClientUserLookup(ClientUserLookup lookup) {
  auto& c = shareData();
  std::lock_guard lock(c.mutex_);
  c.clientUserLookup_.swap(lookup);  // the one replaced goes after the lock
}

// Returns a cached name at once. Otherwise it starts at most one lookup per user within each
// kUserLookupLimit window, then returns whatever name that lookup has left in the cache by the
// time the call returns.
std::optional<std::string> LMKitDataCenter::clientUserName(const std::string& userId) {
  if (userId.empty()) return std::nullopt;
  ClientUserLookup lookup;
  uint64_t number = 0;
  {
    auto& c = shareData();
    std::lock_guard lock(c.mutex_);
    if (auto it = c.clientUserNames_.find(userId); it != c.clientUserNames_.end()) return it->second;
    if (!c.clientUserLookup_) return std::nullopt;
    // A lookup the client dropped unanswered (no client yet) would keep
    // its user open for good: past the client's answer limit it is asked
    // again.
    const auto now = platform::Clock::shared()->now();
    // An open lookup younger than the limit blocks a new one: a lookup started at t=0 makes a call
    // at t=10 return none, while a call at t=16 starts a fresh lookup.
    if (auto it = c.openUserLookups_.find(userId);
        it != c.openUserLookups_.end() && now - it->second.since < kUserLookupLimit)
      return std::nullopt;
    // The pre-increment numbers lookups from 1, so each open entry carries a number no earlier
    // lookup used, even across reset().
    number = ++c.userLookupsStarted_;
    // insert_or_assign overwrites an expired entry for the same user, which gives the newer lookup
    // ownership of the mark.
    c.openUserLookups_.insert_or_assign(userId, OpenUserLookup{number, now});
    lookup = c.clientUserLookup_;
  }
  // Asked outside the lock: the client may answer at once.
  lookup(userId, [userId, number](std::optional<imlib::LMUserInfo> user) {
    // A name counts only when it is present and non-empty. An unnamed answer still clears its own
    // open mark, so the next call asks the client again.
    const bool named = user && user->hasName() && !user->name().empty();
    {
      auto& c = shareData();
      std::lock_guard lock(c.mutex_);
      // Only its own mark: a later lookup of the user may be open.
      if (auto it = c.openUserLookups_.find(userId); it != c.openUserLookups_.end() && it->second.number == number)
        c.openUserLookups_.erase(it);
      // Without a name nothing is cached and nothing is posted.
      if (!named) return;
      // A later answer replaces a name cached earlier.
      c.clientUserNames_.insert_or_assign(userId, user->name());
    }
    // The post is queued on the main loop even when the answer arrives synchronously or on another
    // thread, so observers always run on the main thread.
    platform::MainLoop::shared()->post([userId] {
      platform::NotificationCenter::defaultCenter().post(LMUserNameKnownNotification, {}, userId);
    });
  });
  // An answer given at once is used at once.
  auto& c = shareData();
  std::lock_guard lock(c.mutex_);
  // Checked again under a new lock: when the lookup answered inside the call above, its name is
  // already cached and is returned now; otherwise the caller gets none and later learns of the
  // name through the notification.
  if (auto it = c.clientUserNames_.find(userId); it != c.clientUserNames_.end()) return it->second;
  return std::nullopt;
}

void LMKitDataCenter::userInfoChanged(const std::string& userId, const std::optional<imlib::LMUserInfo>& user) {
  // An empty id posts nothing.
  if (userId.empty()) return;
  if (user && user->hasName() && !user->name().empty()) {
    auto& c = shareData();
    std::lock_guard lock(c.mutex_);
    // Only a name already cached is replaced; a user never looked up is not added to the cache.
    if (auto it = c.clientUserNames_.find(userId); it != c.clientUserNames_.end()) it->second = user->name();
  }
  // Posted even when `user` is none or unnamed, so rows showing the user ask again after a
  // provider's fresh answer.
  platform::MainLoop::shared()->post([userId] {
    platform::NotificationCenter::defaultCenter().post(LMUserNameKnownNotification, {}, userId);
  });
}

void LMKitDataCenter::disableProximityMonitoring() {
  platform::ProximitySensor::shared().setMonitoringEnabled(false);
  removeRegisteredNotification();
}

void LMKitDataCenter::removeRegisteredNotification() {
  std::vector<platform::ObserverToken> gone;
  {
    auto& c = shareData();
    std::lock_guard lock(c.mutex_);
    // Swapping moves every token out and leaves proximityTokens_ empty, so the next play starts a
    // new list.
    gone.swap(c.proximityTokens_);
  }
  // The tokens unregister here, outside the lock, in case a handler runs.
}

std::optional<imlib::LMUserInfo> LMKitDataCenter::mainUser() const {
  std::lock_guard lock(mutex_);
  // The optional is returned by value, so the caller's copy does not change with a later
  // setMainUser.
  return mainUser_;
}

void LMKitDataCenter::setMainUser(std::optional<imlib::LMUserInfo> user) {
  {
    std::lock_guard lock(mutex_);
    // An equal value, including none over none, changes nothing and posts nothing.
    if (mainUser_ == user) return;
    mainUser_ = std::move(user);
  }
  // Observers read mainUser() when it runs: a later change is never
  // undone by an earlier post.
  platform::MainLoop::shared()->post(
      [] { platform::NotificationCenter::defaultCenter().post(LMSignedInUserChangedNotification); });
}

std::optional<std::string> LMKitDataCenter::currentUserId() const {
  std::lock_guard lock(mutex_);
  return currentUserId_;
}

// No setter puts the id back to none; only reset() clears it.
void LMKitDataCenter::setCurrentUserId(std::string userId) {
  std::lock_guard lock(mutex_);
  currentUserId_ = std::move(userId);
}

std::optional<std::vector<imlib::LMUserInfo>> LMKitDataCenter::friendList() const {
  std::shared_ptr<LMIMFriendsFetcherDelegate> provider;
  {
    std::lock_guard lock(mutex_);
    provider = friendsProvider_;
  }
  if (!provider) return std::nullopt;
  // getFriends runs synchronously on the caller's thread, outside the lock.
  return provider->getFriends();
}

LMKitDataCenter::PortraitClick LMKitDataCenter::userPortraitclickBlock() const {
  std::lock_guard lock(mutex_);
  return portraitClick_;
}

void LMKitDataCenter::setUserPortraitclickBlock(PortraitClick block) {
  std::lock_guard lock(mutex_);
  portraitClick_ = std::move(block);
}

void LMKitDataCenter::addConversationController(std::shared_ptr<LMChatViewController> controller) {
  // Takes no lock because the cache is main-thread only; adding the same controller twice stores
  // it twice.
  conversationControllers_.push_back(std::move(controller));
}

std::shared_ptr<LMChatViewController> LMKitDataCenter::getConversationController(const std::string& targetId,
                                                                                 unsigned conversationType) const {
  // Linear search in insertion order; the first screen matching both target and type wins.
  for (auto& c : conversationControllers_)
    if (c->currentTarget == targetId && c->conversationType == conversationType) return c;
  return nullptr;
}

void LMKitDataCenter::removeOtherController(const std::string& targetId) {
  // Every screen of targetId is kept, and so is any screen whose SendingCount() is true, whatever
  // its target.
  std::erase_if(conversationControllers_,
                [&](const auto& c) { return c->currentTarget != targetId && !c->SendingCount(); });
}

void LMKitDataCenter::removeInactiveController() {
  std::erase_if(conversationControllers_, [](const auto& c) { return !c->SendingCount(); });
}

bool LMKitDataCenter::playAudio(const std::vector<uint8_t>& data,
                                std::weak_ptr<platform::AudioPlayerDelegate> delegate) {
  platform::ProximitySensor::shared().setMonitoringEnabled(true);
  // Each play adds another observer, even while an earlier play's observers are still registered;
  // each one forwards to sensorStateChange on the single instance.
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      platform::kDeviceProximityStateDidChangeNotification,
      [](const platform::Notification&) { shareData().sensorStateChange(); });
  {
    std::lock_guard lock(mutex_);
    proximityTokens_.push_back(std::move(token));
  }
  auto& session = platform::AudioSession::shared();
  session.setCategory(platform::AudioCategory::Playback);
  session.overrideOutputToSpeaker(true);
  session.setCategory(platform::AudioCategory::Playback);
  session.setActive(true);

  // Assignment replaces any player held from an earlier play.
  audioPlayer_ = platform::AudioPlayer::make(data);
  // A non-empty error text means the data could not be loaded. False is returned before the
  // delegate is set, with monitoring and the session already switched on.
  if (!audioPlayer_->error().empty()) return false;
  audioPlayer_->setDelegate(std::move(delegate));
  audioPlayer_->volume = 1.0;
  audioPlayer_->prepareToPlay();
  // The result is play()'s own answer.
  return audioPlayer_->play();
}

void LMKitDataCenter::stopPlayAudio() {
  if (audioPlayer_ && audioPlayer_->isPlaying()) {
    audioPlayer_->stop();
    audioPlayer_.reset();
  }
}

void LMKitDataCenter::sensorStateChange() {
  // Any thread: the sensor reports on its own; the check runs on the main
  // loop one second after the first change.
  if (proximityCheckPending_.exchange(true)) return;
  platform::runOnMainAfter(std::chrono::seconds(1), [] {
    auto& session = platform::AudioSession::shared();
    session.setCategory(platform::ProximitySensor::shared().proximityState() ? platform::AudioCategory::PlayAndRecord
                                                                            : platform::AudioCategory::Playback);
    // The flag is cleared only after the category is set, so any change arriving before this point
    // is covered by the check that is running.
    shareData().proximityCheckPending_.store(false);
  });
}

void LMKitDataCenter::reset() {
  // Proximity registrations are dropped first, then the locked slots are emptied together, then
  // the main-thread state.
  removeRegisteredNotification();
  // The app's providers are let go after the lock.
  std::shared_ptr<LMIMFriendsFetcherDelegate> friends;
  std::shared_ptr<LMIMUserInfoFetcherDelegagte> users;
  std::shared_ptr<LMIMGroupInfoFetcherDelegate> groups;
  {
    std::lock_guard lock(mutex_);
    friends.swap(friendsProvider_);
    users.swap(userInfoProvider_);
    groups.swap(groupInfoProvider_);
    clientUserLookup_ = nullptr;
    clientUserNames_.clear();
    openUserLookups_.clear();
    currentUserId_.reset();
    mainUser_.reset();
    portraitClick_ = nullptr;
  }
  conversationControllers_.clear();
  audioPlayer_.reset();
  // A check already scheduled still runs afterwards and clears the flag again.
  proximityCheckPending_.store(false);
}

}  // namespace imkit

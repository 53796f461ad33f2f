// The receive fan-out and the kit's local notifications.
#include <cstdlib>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/core/LMMessageUtility.h"
#include "imkit/core/LMSoundPlayer.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/list/LMIncomingCall.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"

namespace imkit {

namespace {

// Title used for customer-service notifications, as "客服:<digest>".
constexpr const char* kCustomerServiceTitle = "客服";
// Looked up in the main bundle's localized strings, giving the notification's alert action.
constexpr const char* kAlertAction = "显示";
// Any other notification status, or an error answer, suppresses both the sound and the local
// notification.
constexpr int kNotificationsOn = 1;

// Exact type checks: a subclass of one of these four contents plays no sound.
bool soundsFor(const imlib::LMMessageContent& c) {
  return c.isExactly(imlib::LMImageMessage::type()) || c.isExactly(imlib::LMTextMessage::type()) ||
         c.isExactly(imlib::LMVoiceMessage::type()) || c.isExactly(imlib::LMLocationMessage::type());
}

// For example, group "Team" with digest "hi" gives "Team:hi".
std::string titled(const std::string& title, const std::string& phrase) { return title + ":" + phrase; }

// The leading decimal number of `text`, as a lenient integer read does.
bool isKitMarker(const std::map<std::string, std::string>& userInfo) {
  auto it = userInfo.find(kLMLocalNotificationMarkerKey);
  // strtol reads only the leading digits, so both "9999" and "9999x" count as the kit's marker. A
  // missing key does not count.
  return it != userInfo.end() && std::strtol(it->second.c_str(), nullptr, 10) == kLMLocalNotificationMarker;
}

void cancelKitNotifications() {
  auto& app = platform::Application::shared();
  auto scheduled = app.scheduledLocalNotifications();  // a copy: cancelling changes the list
  // Notifications scheduled by the app itself, which lack the marker, are left in place.
  for (const auto& n : scheduled)
    if (isKitMarker(n.userInfo)) app.cancelLocalNotification(n);
}

}  // namespace

void LMIMKit::cancelLocalNotification() { platform::runOnMainNow(cancelKitNotifications); }

void LMIMKit::postLocalNotification(const std::string& text) {
  platform::runOnMainNow([text] {
    // Cancelling before scheduling keeps at most one kit notification pending: of two quick posts,
    // only the second fires.
    cancelKitNotifications();
    // The kit's one notification, made once and reused for every post.
    static platform::LocalNotification notification = [] {
      platform::LocalNotification n;
      n.repeatInterval = platform::kCalendarUnitEra;
      n.alertAction = platform::Bundle::main().localizedString(kAlertAction);
      n.soundName = platform::kLocalNotificationDefaultSoundName;
      n.userInfo = {{kLMLocalNotificationMarkerKey, std::to_string(kLMLocalNotificationMarker)}};
      return n;
    }();
    // Time zone, body and fire date are refreshed on each post. The fire date is one second after
    // the current wall-clock time.
    notification.timeZone = platform::Device::current().timeZone;
    notification.alertBody = text;
    notification.fireDate = platform::Clock::shared()->wallNow() + std::chrono::seconds(1);
    platform::Application::shared().scheduleLocalNotification(notification);
  });
}

void LMIMKit::responseOnReceived(const std::shared_ptr<imlib::LMMessage>& message, int left) {
  // A null message reaches no listener at all.
  if (!message) return;
  // Before any listener can open it: an invitation of an account that logs
  // out meanwhile rings for nobody.
  if (LMIncomingCall::isInvitation(*message)) LMIncomingCall::heard(message);
  // The delegate is copied under the lock and called outside it. The delegate can therefore call
  // the kit's setters, which take the same non-recursive mutex_, without deadlocking.
  std::shared_ptr<LMIMReceiveMessageDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = receiveDelegate_;
  }
  if (delegate) delegate->didReceivedMessage(message, left);

  // Worked out once: it gates both the notification post here and the local notification below.
  const bool announced = LMMessageUtility::isImpTheMessage(message->content);
  if (announced)
    platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, left}},
                                                       message);

  // The status is asked of the client asynchronously, and the sound plays only if it answers 1.
  // The captured message pointer keeps the message alive until then.
  if (left == 0 && message->content && soundsFor(*message->content) && messageBeep.load()) {
    client_->getConversationNotificationStatus(
        message->conversationType, message->targetId,
        [message](int status) {
          if (status == kNotificationsOn) LMSoundPlayer::defaultPlayer().playMessage(*message);
        },
        [](int) {});
  }

  // Example: in the background with left 0 and do-not-disturb off, a chat-room or unannounced
  // message returns without cancelling. Any other case, such as the foreground or left 3, cancels
  // the kit's scheduled notifications.
  if (kitForegroundFlag() == 0 && left == 0 && !messageNotDisturb.load()) {
    if (message->conversationType == imlib::ConversationType_CHATROOM || !announced) return;
    // If the kit is destroyed before the client answers, the weak pointer fails to lock and
    // nothing is announced.
    std::weak_ptr<LMIMKit> weak = weak_from_this();
    client_->getConversationNotificationStatus(
        message->conversationType, message->targetId,
        [weak, message](int status) {
          if (status != kNotificationsOn) return;
          if (auto self = weak.lock()) self->announceLocally(message);
        },
        [](int) {});
  } else {
    cancelLocalNotification();
  }
}

// Runs from the status callback, on whatever thread the client answers.
void LMIMKit::announceLocally(const std::shared_ptr<imlib::LMMessage>& message) {
  // A content without a digest (a call acceptance) is not announced.
  auto digest = formatPhraseByRules(*message);
  if (!digest) return;
  std::string phrase = *digest;
  switch (message->conversationType) {
    case imlib::ConversationType_GROUP:
      // With no group found, no notification is posted.
      LMKitDataCenter::getGroupInfoWithGroupId(message->targetId, [phrase](std::optional<imlib::LMGroup> group) {
        if (group) postLocalNotification(titled(group->groupName, phrase));
      });
      return;
    case imlib::ConversationType_DISCUSSION: {
      // The notice check is made before the lookup. A notice posts nothing when the lookup
      // answers, but the error callback posts the digest whatever the content.
      const bool notice = std::dynamic_pointer_cast<imlib::LMDiscussionNotification>(message->content) != nullptr;
      client_->getDiscussion(
          message->targetId,
          [phrase, notice](const std::optional<imlib::LMDiscussion>& discussion) {
            if (notice) return;
            postLocalNotification(discussion ? titled(discussion->discussionName, phrase) : phrase);
          },
          [phrase](int) { postLocalNotification(phrase); });
      return;
    }
    case imlib::ConversationType_CUSTOMERSERVICE:
      postLocalNotification(titled(kCustomerServiceTitle, phrase));
      return;
    default: {
      // The client and sender are copied into the callbacks, so the fallback lookup does not
      // depend on the kit still existing. The provider is asked first; when it knows no user, the
      // client's getUserInfo is tried, and if that fails the digest is posted alone.
      auto client = client_;
      std::string sender = message->senderUserId;
      LMKitDataCenter::getUserInfoFromProviderWithUserId(
          sender, [client, sender, phrase](std::optional<imlib::LMUserInfo> user) {
            if (user) {
              postLocalNotification(titled(user->name(), phrase));
              return;
            }
            client->getUserInfo(
                sender, [phrase](const imlib::LMUserInfo& found) { postLocalNotification(titled(found.name(), phrase)); },
                [phrase](int) { postLocalNotification(phrase); });
          });
      return;
    }
  }
}

}  // namespace imkit

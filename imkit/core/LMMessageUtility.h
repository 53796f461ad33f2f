// LMMessageUtility: the one line that stands for a message content outside
// the chat screen (a conversation row, a local notification, a discussion
// notice), and which received contents are announced to the screens.
//
// Digests, by the content's exact class (a subclass has none):
//   LMImageMessage "［图片］"   LMVoiceMessage "［语音］"   LMLocationMessage " [位置] "
//   LMRichContentMessage " [图文] "   LMTextMessage its text   LMInformation-
//   NotificationMessage its message   LMDiscussionNotification a sentence
//   naming who did what (below)   anything else: none.
// Fixed texts go through the main bundle's localized-string lookup with the
// text as key.
//
// Announced contents (isImpTheMessage): exactly the image, text, voice,
// rich-content, location, discussion-notification and information-
// notification classes, plus the types added with addAnnouncedType (the voice
// calls' three contents join there, each with its digest or none).
//
// Discussion notices name the operator and, for invitations and removals,
// the member (one id); each is "您" for the current user, else the
// user-info provider's name; several members are "N位成员". A name the
// provider does not give is the one the messaging client holds
// (LMKitDataCenter::clientUserName); until its lookup answers, the empty
// text, and LMUserNameKnownNotification then tells the rows and cells to
// word the sentence again. The provider is expected to answer before it
// returns; a later answer does not change the sentence.
//
// Thread safety: every operation may be called from any thread (rows on the
// main thread, local notifications on the messaging network thread); the
// provider is asked on the caller's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imlib/model/LMMessageContent.h"

namespace imkit {

class LMMessageUtility {
 public:
  LMMessageUtility() = delete;

  // The digest of `content`; none for a content without one (or none).
  static std::optional<std::string> localizedDescription(const std::shared_ptr<imlib::LMMessageContent>& content);
  // True when a received message with this content is announced.
  static bool isImpTheMessage(const std::shared_ptr<imlib::LMMessageContent>& content);

  // Makes contents of exactly `type` announced, with `digest` as their digest
  // (none: no digest). Call at set-up; registering a type again replaces its
  // digest.
  static void addAnnouncedType(const imlib::LMContentType& type, std::optional<std::string> digest);
};

}  // namespace imkit

// The six notification contents (stored, never counted as unread: flag 1).
// Their JSON forms hold one key per property (the same name unless noted);
// bytes that are no JSON object are kept as rawJSONData and leave the
// properties as they were.
//
//   LMDiscussionNotification "LM:DizNtf": "type" (always written), "operator"
//     (operatorId), "extension". Types: 1 members invited (extension: their ids
//     joined by ","), 2 the operator left, 3 renamed (extension: the name),
//     4 members removed (ids joined by ","), 5 invitation switched (extension
//     "1": closed; anything else: opened). Receiving one makes the client fetch
//     the discussion again.
//   LMContactNotificationMessage "LM:ContactNtf": operation, sourceUserId,
//     targetUserId, message, extra.
//   LMInformationNotificationMessage "LM:InfoNtf": message (a tip shown in the
//     conversation), extra.
//   LMGroupNotificationMessage "LM:GrpNtf": operation, operatorUserId, data,
//     message, extra.
//   LMCommandNotificationMessage "LM:CmdNtf": name, data.
//   LMProfileNotificationMessage "LM:ProfileNtf": operation, data, extra.
//
// Thread safety: as every content (LMMessageContent.h).
#pragma once

#include "imlib/model/LMMessageContent.h"

namespace imlib {

using OptText = std::optional<std::string>;

class LMDiscussionNotification : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMDiscussionNotification> notificationWithType(int64_t type,
                                                                        OptText operatorId,
                                                                        OptText extension);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  // Values of notificationType.
  static constexpr int64_t kInvited = 1;
  static constexpr int64_t kLeft = 2;
  static constexpr int64_t kRenamed = 3;
  static constexpr int64_t kRemoved = 4;
  static constexpr int64_t kInvitationSwitched = 5;

  int64_t notificationType = 0;  // the JSON "type"
  OptText operatorId;
  OptText extension;
};

class LMContactNotificationMessage : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMContactNotificationMessage> notificationWithOperation(
      OptText operation, OptText sourceUserId, OptText targetUserId, OptText message,
      OptText extra);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  OptText operation, sourceUserId, targetUserId, message, extra;
};

class LMInformationNotificationMessage : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMInformationNotificationMessage> notificationWithMessage(OptText message,
                                                                                  OptText extra);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  OptText message, extra;
};

class LMGroupNotificationMessage : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMGroupNotificationMessage> notificationWithOperation(
      OptText operation, OptText operatorUserId, OptText data, OptText message, OptText extra);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  OptText operation, operatorUserId, data, message, extra;
};

class LMCommandNotificationMessage : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMCommandNotificationMessage> notificationWithName(OptText name,
                                                                           OptText data);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  OptText name, data;
};

class LMProfileNotificationMessage : public LMNotificationMessage {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  static std::shared_ptr<LMProfileNotificationMessage> notificationWithOperation(OptText operation,
                                                                               OptText data,
                                                                               OptText extra);
  std::optional<Bytes> encode() const override;
  void decodeWithData(const std::optional<Bytes>& data) override;

  OptText operation, data, extra;
};

}  // namespace imlib

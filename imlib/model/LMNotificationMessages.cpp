/*
 * Implements the six notification content types. Each has a static type(), a factory that moves
 * its arguments into fields, and an encode/decodeWithData pair. Five of them hold only optional
 * texts and share encodeTexts and decodeTexts, which pair each JSON key with a pointer to its
 * field. The discussion notification holds an integer, so it spells out the same decoding rule
 * itself.
 */
#include "imlib/model/LMNotificationMessages.h"

#include <initializer_list>
#include <utility>

#include "imlib/model/ContentJson.h"

namespace imlib {

namespace {

using Field = std::pair<const char*, OptText*>;
using ConstField = std::pair<const char*, const OptText*>;

// The pointers are const so that a const encode() can use this helper. Keys are written in list
// order, and ObjectWriter::text decides how an absent text is written.
Bytes encodeTexts(std::initializer_list<ConstField> fields) {
  content_json::ObjectWriter w;
  for (const auto& [key, value] : fields) w.text(key, *value);
  return w.finish();
}

// Fills every field from its key when the bytes are a JSON object; otherwise
// keeps the bytes as the content's raw data. Absent bytes change nothing.
void decodeTexts(LMMessageContent& self, const std::optional<Bytes>& data,
                 std::initializer_list<Field> fields) {
  // Returning early keeps rawJSONData as it is, whereas the base class's decodeWithData clears it
  // when the bytes are absent.
  if (!data) return;
  const auto json = content_json::parseObject(data);
  // In that case the fields keep their earlier values.
  if (!json) {
    self.rawJSONData = data;
    return;
  }
  // Every listed field is overwritten, so a key missing from the object resets its field instead
  // of keeping an earlier value.
  for (const auto& [key, value] : fields) *value = content_json::text(*json, key);
}

}  // namespace

// --- LMDiscussionNotification ---

const LMContentType& LMDiscussionNotification::type() {
  // Flag 1: stored, but a received one does not count as unread; the other five types below use
  // the same flag.
  static const LMContentType t =
      LMContentType::of<LMDiscussionNotification>("LMDiscussionNotification", "LM:DizNtf", 1);
  return t;
}

// Here `type` is the int64 argument and hides the static type().
std::shared_ptr<LMDiscussionNotification> LMDiscussionNotification::notificationWithType(
    int64_t type, OptText operatorId, OptText extension) {
  auto n = std::make_shared<LMDiscussionNotification>();
  n->notificationType = type;
  n->operatorId = std::move(operatorId);
  n->extension = std::move(extension);
  return n;
}

std::optional<Bytes> LMDiscussionNotification::encode() const {
  content_json::ObjectWriter w;
  // Written under "type" and "operator", not under the field names; decodeWithData reads back the
  // same three keys.
  w.integer("type", notificationType);
  w.text("operator", operatorId);
  w.text("extension", extension);
  return w.finish();
}

// Same rule as decodeTexts, written out because notificationType is an integer and not a text.
void LMDiscussionNotification::decodeWithData(const std::optional<Bytes>& data) {
  if (!data) return;
  const auto json = content_json::parseObject(data);
  if (!json) {
    rawJSONData = data;
    return;
  }
  // All three fields are overwritten, so keys missing from the object reset them.
  notificationType = content_json::integer(*json, "type");
  operatorId = content_json::text(*json, "operator");
  extension = content_json::text(*json, "extension");
}

// --- LMContactNotificationMessage ---

const LMContentType& LMContactNotificationMessage::type() {
  static const LMContentType t = LMContentType::of<LMContactNotificationMessage>(
      "LMContactNotificationMessage", "LM:ContactNtf", 1);
  return t;
}

std::shared_ptr<LMContactNotificationMessage>
LMContactNotificationMessage::notificationWithOperation(OptText operation, OptText sourceUserId,
                                                        OptText targetUserId, OptText message,
                                                        OptText extra) {
  auto n = std::make_shared<LMContactNotificationMessage>();
  n->operation = std::move(operation);
  n->sourceUserId = std::move(sourceUserId);
  n->targetUserId = std::move(targetUserId);
  n->message = std::move(message);
  n->extra = std::move(extra);
  return n;
}

// Keys are written in this order; decodeWithData must list the same keys, or a field will not
// survive a round trip.
std::optional<Bytes> LMContactNotificationMessage::encode() const {
  return encodeTexts({{"operation", &operation},
                      {"sourceUserId", &sourceUserId},
                      {"targetUserId", &targetUserId},
                      {"message", &message},
                      {"extra", &extra}});
}

// Same key list as encode(); a key added to one list must be added to the other.
void LMContactNotificationMessage::decodeWithData(const std::optional<Bytes>& data) {
  decodeTexts(*this, data,
              {{"operation", &operation},
               {"sourceUserId", &sourceUserId},
               {"targetUserId", &targetUserId},
               {"message", &message},
               {"extra", &extra}});
}

// --- LMInformationNotificationMessage ---

const LMContentType& LMInformationNotificationMessage::type() {
  static const LMContentType t = LMContentType::of<LMInformationNotificationMessage>(
      "LMInformationNotificationMessage", "LM:InfoNtf", 1);
  return t;
}

// Both texts are moved in unchanged; none is checked.
std::shared_ptr<LMInformationNotificationMessage>
LMInformationNotificationMessage::notificationWithMessage(OptText message, OptText extra) {
  auto n = std::make_shared<LMInformationNotificationMessage>();
  n->message = std::move(message);
  n->extra = std::move(extra);
  return n;
}

// Only "message" and "extra", in that order.
std::optional<Bytes> LMInformationNotificationMessage::encode() const {
  return encodeTexts({{"message", &message}, {"extra", &extra}});
}

void LMInformationNotificationMessage::decodeWithData(const std::optional<Bytes>& data) {
  decodeTexts(*this, data, {{"message", &message}, {"extra", &extra}});
}

// --- LMGroupNotificationMessage ---

const LMContentType& LMGroupNotificationMessage::type() {
  static const LMContentType t = LMContentType::of<LMGroupNotificationMessage>(
      "LMGroupNotificationMessage", "LM:GrpNtf", 1);
  return t;
}

// The parameter `data` hides the member, which is why n->data is written out in full.
std::shared_ptr<LMGroupNotificationMessage> LMGroupNotificationMessage::notificationWithOperation(
    OptText operation, OptText operatorUserId, OptText data, OptText message, OptText extra) {
  auto n = std::make_shared<LMGroupNotificationMessage>();
  n->operation = std::move(operation);
  n->operatorUserId = std::move(operatorUserId);
  n->data = std::move(data);
  n->message = std::move(message);
  n->extra = std::move(extra);
  return n;
}

std::optional<Bytes> LMGroupNotificationMessage::encode() const {
  return encodeTexts({{"operation", &operation},
                      {"operatorUserId", &operatorUserId},
                      {"data", &data},
                      {"message", &message},
                      {"extra", &extra}});
}

// The parameter is named `bytes` because this class has a member `data`; if it were named `data`,
// &data in the list would point at the const parameter and the code would not compile.
void LMGroupNotificationMessage::decodeWithData(const std::optional<Bytes>& bytes) {
  decodeTexts(*this, bytes,
              {{"operation", &operation},
               {"operatorUserId", &operatorUserId},
               {"data", &data},
               {"message", &message},
               {"extra", &extra}});
}

// --- LMCommandNotificationMessage ---

const LMContentType& LMCommandNotificationMessage::type() {
  static const LMContentType t = LMContentType::of<LMCommandNotificationMessage>(
      "LMCommandNotificationMessage", "LM:CmdNtf", 1);
  return t;
}

// The factory's `data` is a text, not encoded bytes; it is stored as it is given.
std::shared_ptr<LMCommandNotificationMessage> LMCommandNotificationMessage::notificationWithName(
    OptText name, OptText data) {
  auto n = std::make_shared<LMCommandNotificationMessage>();
  n->name = std::move(name);
  n->data = std::move(data);
  return n;
}

std::optional<Bytes> LMCommandNotificationMessage::encode() const {
  return encodeTexts({{"name", &name}, {"data", &data}});
}

// Named `bytes` for the same reason as the group notification: the member `data` must stay
// reachable as &data.
void LMCommandNotificationMessage::decodeWithData(const std::optional<Bytes>& bytes) {
  decodeTexts(*this, bytes, {{"name", &name}, {"data", &data}});
}

// --- LMProfileNotificationMessage ---

const LMContentType& LMProfileNotificationMessage::type() {
  static const LMContentType t = LMContentType::of<LMProfileNotificationMessage>(
      "LMProfileNotificationMessage", "LM:ProfileNtf", 1);
  return t;
}

// The three texts are moved into their fields; nothing is encoded until encode() is called.
std::shared_ptr<LMProfileNotificationMessage>
LMProfileNotificationMessage::notificationWithOperation(OptText operation, OptText data,
                                                        OptText extra) {
  auto n = std::make_shared<LMProfileNotificationMessage>();
  n->operation = std::move(operation);
  n->data = std::move(data);
  n->extra = std::move(extra);
  return n;
}

std::optional<Bytes> LMProfileNotificationMessage::encode() const {
  return encodeTexts({{"operation", &operation}, {"data", &data}, {"extra", &extra}});
}

// Named `bytes` so that &data refers to the member; as in decodeTexts, bytes that are not an
// object go to rawJSONData.
void LMProfileNotificationMessage::decodeWithData(const std::optional<Bytes>& bytes) {
  decodeTexts(*this, bytes, {{"operation", &operation}, {"data", &data}, {"extra", &extra}});
}

}  // namespace imlib

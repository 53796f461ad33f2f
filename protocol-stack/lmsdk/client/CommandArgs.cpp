/*
 * Computes the values that argument holders derive: a message's publish topic and qos, a sorted
 * copy of group entries, ids read from fixed-size slots, and the notification-blocking operation
 * with its topic. Null text pointers from the caller are stored as empty strings.
 */
#include "protocol-stack/lmsdk/client/CommandArgs.h"

#include <algorithm>
#include <cstring>

#include "protocol-stack/lmsdk/Topics.h"

namespace lmsdk {

MessageTopic MessageTopicFor(int32_t conversationType, int32_t transferType) {
  std::string base;
  switch (conversationType) {
    case 2: base = topics::kPdMsg; break;
    case 3: base = topics::kPgMsg; break;
    case 4: return {topics::kChatMsg, 1};
    case 5: base = topics::kPcMsg; break;
    default: base = topics::kPpMsg; break;
  }
  // For example, conversation type 3 with transfer type 2 gives "pgMsg" + "N" at qos 1. Type 4 has
  // already returned above, so the transfer type does not affect chat-room messages.
  switch (transferType) {
    case 1: return {base + "S", 0};
    case 2: return {base + "N", 1};
    default: return {base + "P", 1};
  }
}

CMessageArgs::CMessageArgs(std::string targetId_, int32_t conversationType_,
                           int32_t transferType, std::string objectName_, std::string content_,
                           const char* pushContent_, int64_t messageId_, int32_t persistentFlag_,
                           PublishAckListener* listener_)
    : targetId(std::move(targetId_)),
      conversationType(conversationType_),
      objectName(std::move(objectName_)),
      content(std::move(content_)),
      pushContent(pushContent_ ? pushContent_ : ""),
      messageId(messageId_),
      persistentFlag(persistentFlag_),
      listener(listener_) {
  // The topic and qos come from the conversation type and the transfer type. The transfer type is
  // not kept as a member.
  MessageTopic t = MessageTopicFor(conversationType, transferType);
  topic = std::move(t.topic);
  qos = t.qos;
}

CGroupArgs::CGroupArgs(const TargetEntry* entries_, int count, PublishAckListener* listener_)
    : listener(listener_) {
  // A null array or a count below 1 leaves the list empty; the listener is still kept.
  if (entries_ == nullptr || count < 1) return;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Zero-initialised, so copying one byte fewer than each field's size leaves its last byte a
    // NUL even when the source fills the whole field.
    TargetEntry e{};
    // Only what lies before each NUL counts; the copy keeps both NULs.
    std::memcpy(e.id, entries_[i].id, sizeof e.id - 1);
    std::memcpy(e.name, entries_[i].name, sizeof e.name - 1);
    entries.push_back(e);
  }
  // Sorted with TargetEntry's operator<. Entries that compare equal keep their input order, and
  // duplicates are kept.
  std::stable_sort(entries.begin(), entries.end());
}

std::vector<std::string> IdsOfSlots(const TargetEntry* slots, int count) {
  std::vector<std::string> ids;
  if (slots == nullptr || count < 1) return ids;
  for (int i = 0; i < count; ++i) {
    // Each slot is read as raw bytes from its start. strnlen stops at kTargetSlotSize, so a slot
    // without a NUL gives all of its bytes and the read never goes past the slot.
    const char* slot = reinterpret_cast<const char*>(&slots[i]);
    ids.emplace_back(slot, strnlen(slot, kTargetSlotSize));
  }
  return ids;
}

int32_t BlockPushOperation(int32_t conversationType, bool set, int32_t block) {
  int32_t base;
  switch (conversationType) {
    case 1: case 5: case 6: base = 0; break;
    case 2: case 3: case 4: base = 2; break;
    default: return -1;
  }
  // A query ignores block: it is 4 for types 1, 5 and 6 and 5 for types 2, 3 and 4.
  if (!set) return base == 0 ? 4 : 5;
  // For example, type 3 with block 0 gives 2 + 1 = 3, the unblock of the second family.
  return base + (block ? 0 : 1);
}

const char* BlockPushTopic(int32_t operation) {
  switch (operation) {
    case 0: return topics::kBlkPPush;
    case 1: return topics::kUnblkPPush;
    case 2: return topics::kBlkDPush;
    case 3: return topics::kUnblkDPush;
    case 5: return topics::kQryDPush;
    // Operation 4, -1 and any other unlisted value all fall back to the first family's query
    // topic.
    default: return topics::kQryPPush;
  }
}

// askServer is true for any non-zero value, and a null target id becomes an empty string.
CBlockPushArgs::CBlockPushArgs(const char* targetId_, int32_t conversationType_, int32_t block,
                               int32_t askServer_, BizAckListener* listener_, bool set)
    : operation(BlockPushOperation(conversationType_, set, block)),
      targetId(targetId_ ? targetId_ : ""),
      conversationType(conversationType_),
      askServer(askServer_ != 0),
      listener(listener_) {}

}  // namespace lmsdk

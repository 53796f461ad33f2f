// Records that cross the listener interfaces and the flat entry points:
// a received message (CMessageInfo), a stored user and group, and the fixed
// 320-byte slots in which lists of ids and groups travel (TargetEntry).
//
// Thread safety: plain values; one owner at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "protocol-stack/lmsdk/DataBuffer.h"

namespace lmsdk {

// One received message as the core hands it to the message listener. The maker
// owns it for the duration of the listener call; listeners copy what they keep.
struct CMessageInfo {
  CDataBuffer targetId;      // channel id for types 2, 3, 4; else the sender id
  CDataBuffer senderUserId;
  CDataBuffer objectName;    // content type, e.g. "LM:TxtMsg"
  CDataBuffer content;       // encoded content (JSON text)
  CDataBuffer extra;
  int32_t conversationType = 0;
  int64_t messageId = 0;     // store id; 0 not stored; -1 refused as a duplicate
  bool received = true;      // false for the user's own message in a chat room
  int32_t receivedStatus = 1;
  int32_t sentStatus = 30;
  int64_t sentTime = 0;      // server milliseconds
  int64_t receivedTime = 0;  // local wall clock, milliseconds
  CDataBuffer spare;
};

// A user as the store keeps it.
struct StoredUserInfo {
  CDataBuffer userId;
  CDataBuffer name;
  CDataBuffer portraitUrl;
  int32_t blockPush = 0;
};

// A group or discussion as the store keeps it. memberIds: user ids joined by
// "\n"; category: the conversation type; blockPush: the notification status.
struct StoredGroupInfo {
  CDataBuffer groupId;
  CDataBuffer name;
  CDataBuffer adminId;
  CDataBuffer memberIds;
  int32_t category = 0;
  int32_t inviteStatus = 0;
  int32_t blockPush = 0;
};

// One 320-byte slot: a NUL-terminated id of at most 63 characters, then a
// NUL-terminated name of at most 255. A user-id slot uses only the id.
struct TargetEntry {
  char id[64];
  char name[256];

  // Zeroed slot, with `id` and `name` cut to fit (each keeps its NUL).
  static TargetEntry Make(const std::string& id, const std::string& name = {}) {
    TargetEntry e{};
    std::strncpy(e.id, id.c_str(), sizeof e.id - 1);
    std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
    return e;
  }
  // Entries order by strcmp of their ids.
  bool operator<(const TargetEntry& o) const { return std::strcmp(id, o.id) < 0; }
};
static_assert(sizeof(TargetEntry) == 320, "slots are 320 bytes");

// Size of one slot in the id and group arrays of the flat interface.
inline constexpr int kTargetSlotSize = 320;

}  // namespace lmsdk

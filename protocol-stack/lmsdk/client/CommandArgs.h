// Argument holders: the values the core hands a command with its SetArgs.
// Each holder copies what it is given (texts, slot arrays), so the caller's
// buffers may go away once the request method returns. Some compute values of
// their own: the message's topic and qos, the sorted group list, the
// notification-blocking operation.
//
// Thread safety: plain values; one owner at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/Listeners.h"
#include "protocol-stack/lmsdk/Records.h"

namespace lmsdk {

// Publish topic and qos of a message by conversation and transfer type:
// "ppMsg" 1 (and anything unknown), "pdMsg" 2, "pgMsg" 3, "pcMsg" 5, then "S"
// (transfer 1, qos 0), "N" (2) or "P" (any other); "chatMsg" (4) alone, qos 1.
struct MessageTopic {
  std::string topic;
  int qos = 1;
};
MessageTopic MessageTopicFor(int32_t conversationType, int32_t transferType);

struct CMessageArgs {
  CMessageArgs(std::string targetId, int32_t conversationType, int32_t transferType,
               std::string objectName, std::string content, const char* pushContent,
               int64_t messageId, int32_t persistentFlag, PublishAckListener* listener);
  std::string targetId;
  int32_t conversationType;
  std::string topic;
  int qos;
  std::string objectName;
  std::string content;
  std::string pushContent;
  int64_t messageId;
  int32_t persistentFlag;
  PublishAckListener* listener;
  // The store file `messageId` was committed to (CMessageStore::Generation):
  // the message goes out only while that file is open, and its answer lands
  // there or nowhere. None: the file open at the send.
  std::optional<uint64_t> storeGeneration;
  // The message's send identity (NewMessage::sendKey). None: the one its
  // stored row holds, read at the send (a message of id 0 has none).
  std::optional<std::string> sendKey;
};

// Entries sorted by id (strcmp order); a count below 1 gives none.
struct CGroupArgs {
  CGroupArgs() = default;
  CGroupArgs(const TargetEntry* entries, int count, PublishAckListener* listener);
  std::vector<TargetEntry> entries;
  PublishAckListener* listener = nullptr;
};

// The ids of user-id slots (NUL-terminated within each 320-byte slot).
std::vector<std::string> IdsOfSlots(const TargetEntry* slots, int count);

struct CUserInfoArgs {
  std::string userId;
  bool fetchRemote = false;
  UserInfoListener* listener = nullptr;
};

struct CDiscussionInfoArgs {
  std::string discussionId;
  int32_t conversationType = 2;
  bool fetchRemote = false;
  DiscussionInfoListener* listener = nullptr;
};

// Notification-blocking operations: 0 block / 1 unblock / 4 query for
// conversation types 1, 5, 6; 2 / 3 / 5 for 2, 3, 4; -1 for any other type
// (the command then answers 10002 and sends nothing).
int32_t BlockPushOperation(int32_t conversationType, bool set, int32_t block);
const char* BlockPushTopic(int32_t operation);

struct CBlockPushArgs {
  CBlockPushArgs() = default;
  CBlockPushArgs(const char* targetId, int32_t conversationType, int32_t block, int32_t askServer,
                 BizAckListener* listener, bool set);
  int32_t operation = -1;
  std::string targetId;
  int32_t conversationType = 0;
  bool askServer = false;
  BizAckListener* listener = nullptr;
};

struct CCreateInviteDiscussionArgs {
  std::string name;
  std::vector<std::string> userIds;
  CreateDiscussionListener* listener = nullptr;
};

struct CBlacklistArgsEx {
  std::string userId;
  BizAckListener* listener = nullptr;
};

struct CBlacklistInfoArgs {
  BlacklistInfoListener* listener = nullptr;
};

struct CChatMessageArgs {
  std::string chatRoomId;
  int64_t time = 0;
  int32_t count = 0;
};

struct CQueryPushSettingArgs {
  PushSettingListener* listener = nullptr;
};

}  // namespace lmsdk

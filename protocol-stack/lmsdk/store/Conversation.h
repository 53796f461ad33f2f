// Conversation: one conversation as the conversation queries of the store
// build it: the conversation row, its latest message, its unread count, the
// latest sender's cached name and portrait and the push blocking.
//
// Order (operator<): pinned conversations first, then the one with the newer
// sort time (the latest message's send time, or the row's last time when the
// conversation has no message). Conversations equal in both compare false
// both ways.
//
// Thread safety: a plain value.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace lmsdk {

struct Conversation {
  std::string targetId;
  int32_t category = 0;
  std::string conversationTitle;
  int32_t isTop = 0;
  std::string draftMessage;
  std::string content;
  std::string push;
  int64_t lastMessageId = -1;
  int32_t unreadCount = 0;
  int32_t messageDirection = 0;
  int32_t readStatus = 0;
  int64_t receiveTime = 0;
  int64_t sendTime = 0;
  std::string objectName;
  int32_t sendStatus = 0;
  std::string senderUserId;
  std::string senderUserName;
  std::string senderUserPortrait;
  int64_t lastTime = 0;
  int32_t blockPush = 0;
  int32_t groupStatus = 0;

  int64_t sortTime() const { return lastMessageId != -1 ? sendTime : lastTime; }

  // "Comes before" in the conversation list.
  bool operator<(const Conversation& other) const {
    if (isTop != other.isTop) return isTop > other.isTop;
    return sortTime() > other.sortTime();
  }
};

// Rows of the conversation queries, in list order. A deque, so that a reader
// can take them from the front one by one and hand back their memory as it
// goes (a list may hold a hundred thousand conversations).
using ConversationRows = std::deque<Conversation>;

}  // namespace lmsdk

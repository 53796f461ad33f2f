// HandedMessages: which server messages the receive path has handed on
// lately, so that none is handed on twice. A message reaches the client more
// than once in ordinary operation: a push that did not move the sync time
// comes again with the next pull, two pulls asked from one sync time (two
// connects with one token) bring the same batch, a chat-room pull repeats
// what an earlier one brought. The store's content check keeps stored kinds
// out of the file; kinds that are not stored (typing, call signals) have
// only this record.
//
// A message is known by a digest of everything the server sent for it
// (sender, conversation type, target, object name, send time, content):
// the server sends no id of its own. The record holds the newest
// kHandedRemembered digests; the oldest go first.
//
// Thread safety: none; the client keeps it under its receive lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>

namespace lmsdk {

// Digests kept: well above what one pull brings after a drop, so that a
// second pull from the same sync time finds all of the first's.
inline constexpr size_t kHandedRemembered = 16384;

using MessageKey = std::array<unsigned char, 16>;

MessageKey KeyOfMessage(const std::string& senderId, int32_t type, const std::string& channelId,
                        const std::string& objectName, int64_t sendTime,
                        const std::string& content);

class HandedMessages {
 public:
  explicit HandedMessages(size_t capacity = kHandedRemembered) : capacity_(capacity) {}
  bool Contains(const MessageKey& key) const { return keys_.count(key) != 0; }
  // Records the key; the oldest goes when the record is full.
  void Add(const MessageKey& key);
  void Clear();
  size_t Size() const { return order_.size(); }

 private:
  size_t capacity_;
  std::set<MessageKey> keys_;
  std::deque<MessageKey> order_;
};

}  // namespace lmsdk

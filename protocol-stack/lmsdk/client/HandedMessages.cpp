/*
 * Digests a received message into a 16-byte MD5 key and keeps a bounded record of such keys, with
 * a set for lookups and a deque for arrival order so that the oldest key leaves first once
 * capacity is passed.
 */
#include "protocol-stack/lmsdk/client/HandedMessages.h"

#include "protocol-stack/lmsdk/Md5.h"

namespace lmsdk {

MessageKey KeyOfMessage(const std::string& senderId, int32_t type, const std::string& channelId,
                        const std::string& objectName, int64_t sendTime,
                        const std::string& content) {
  // Each field with its length first: no two different messages give the
  // same bytes.
  std::string bytes;
  bytes.reserve(senderId.size() + channelId.size() + objectName.size() + content.size() + 48);
  auto field = [&](const std::string& text) {
    // Example: ("a", "bc") gives "1:a2:bc" and ("ab", "c") gives "2:ab1:c".
    bytes += std::to_string(text.size());
    bytes += ':';
    bytes += text;
  };
  field(senderId);
  field(std::to_string(type));
  field(channelId);
  field(objectName);
  field(std::to_string(sendTime));
  field(content);
  return Md5Bytes(bytes.data(), bytes.size());
}

void HandedMessages::Add(const MessageKey& key) {
  // A zero capacity records nothing, and a duplicate neither grows the record nor becomes newer.
  if (capacity_ == 0 || !keys_.insert(key).second) return;
  order_.push_back(key);
  // Each Add grows the record by at most one, so dropping the front once brings it back to
  // capacity.
  if (order_.size() > capacity_) {
    keys_.erase(order_.front());
    order_.pop_front();
  }
}

void HandedMessages::Clear() {
  keys_.clear();
  order_.clear();
}

}  // namespace lmsdk

/*
 * A single table guarded by a shared_mutex: registration takes the lock alone and lookups share
 * it. Decoding creates and fills the instance after the lookup has released the lock, so a
 * decodeWithData that uses the mapper again does not block on it.
 */
#include "imlib/model/LMMessageMapper.h"

#include <mutex>

namespace imlib {

LMMessageMapper& LMMessageMapper::sharedMapper() {
  // Allocated on the heap and never deleted, so the mapper stays usable while other statics are
  // destroyed at exit.
  static LMMessageMapper* mapper = new LMMessageMapper();  // lives until the process ends
  return *mapper;
}

bool LMMessageMapper::registerMessageType(const LMContentType& type,
                                          const std::optional<std::string>& identifier) {
  if (!identifier || identifier->empty()) return false;
  std::unique_lock lock(mutex_);
  // emplace never overwrites: a second registration of "LM:TxtMsg" returns false and keeps the
  // first pointer. Only the address of `type` is stored.
  return table_.emplace(*identifier, &type).second;
}

const LMContentType* LMMessageMapper::messageClassWithTypeIdenfifier(
    const std::string& identifier) const {
  std::shared_lock lock(mutex_);
  const auto it = table_.find(identifier);
  return it == table_.end() ? nullptr : it->second;
}

std::optional<std::string> LMMessageMapper::messageTypeIdentifierForClass(
    const LMContentType& type) const {
  std::shared_lock lock(mutex_);
  // A linear scan in identifier order, so when two identifiers hold types of the same class name,
  // the one that sorts first is returned.
  for (const auto& [identifier, entry] : table_) {
    if (entry->className == type.className) return identifier;
  }
  return std::nullopt;
}

std::shared_ptr<LMMessageContent> LMMessageMapper::messageContentWithTypeIdentifier(
    const std::string& identifier, const std::optional<Bytes>& data) const {
  return messageContentWithClass(messageClassWithTypeIdenfifier(identifier), data);
}

std::shared_ptr<LMMessageContent> LMMessageMapper::messageContentWithClass(
    const LMContentType* type, const std::optional<Bytes>& data) {
  // A type without a factory gives no content, the same as an unknown one.
  if (!type || !type->make) return nullptr;
  auto content = type->make();
  if (content) content->decodeWithData(data);
  return content;
}

std::map<std::string, const LMContentType*> LMMessageMapper::messageTypeIdentifierMapping() const {
  std::shared_lock lock(mutex_);
  // Copied while the shared lock is held, so later registrations do not change the returned map.
  return table_;
}

}  // namespace imlib

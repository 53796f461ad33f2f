// LMMessageMapper: the one registry of content types by object name. Received
// messages and rows read from the store find their content type here and are
// decoded into a new instance of it.
//
// Entries are only ever added: the first registration of an object name wins,
// later ones under the same name are refused (false) and change nothing. A
// registration without an identifier (absent or empty) is refused and enters
// nothing. Type identity for messageTypeIdentifierForClass() is the class name,
// so a subclass never takes its parent's identifier.
//
// Thread safety: every operation may be called from any thread; registration
// on the main thread may run while the network thread looks types up (readers
// share a lock, writers take it alone). Decoding runs outside the lock.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "imlib/model/LMMessageContent.h"

namespace imlib {

class LMMessageMapper {
 public:
  // Made on first use.
  static LMMessageMapper& sharedMapper();

  LMMessageMapper(const LMMessageMapper&) = delete;
  LMMessageMapper& operator=(const LMMessageMapper&) = delete;

  // True when `identifier` was entered with `type`; false when the identifier
  // is absent, empty or taken.
  bool registerMessageType(const LMContentType& type, const std::optional<std::string>& identifier);
  // The type registered under `identifier`, or none.
  const LMContentType* messageClassWithTypeIdenfifier(const std::string& identifier) const;
  // An identifier under which a type of `type`'s class name is registered.
  std::optional<std::string> messageTypeIdentifierForClass(const LMContentType& type) const;
  // A new instance of the type registered under `identifier`, decoded from
  // `data` (absent data included); none when no type is registered there.
  std::shared_ptr<LMMessageContent> messageContentWithTypeIdentifier(
      const std::string& identifier, const std::optional<Bytes>& data) const;
  // A new instance of `type` decoded from `data`; none for no type.
  static std::shared_ptr<LMMessageContent> messageContentWithClass(
      const LMContentType* type, const std::optional<Bytes>& data);

  // A snapshot of the table: identifier -> type.
  std::map<std::string, const LMContentType*> messageTypeIdentifierMapping() const;

 private:
  LMMessageMapper() = default;

  mutable std::shared_mutex mutex_;
  std::map<std::string, const LMContentType*> table_;
};

}  // namespace imlib

// LMMessageContent: the body of a message, and LMContentType, what a content
// type answers without an instance (its object name, persistent flag, factory
// and exact identity).
//
// Every content type is a class derived from LMMessageContent with a static
// type() giving its LMContentType (made with LMContentType::of<T>()) and a
// contentType() override returning it. The object name ("LM:TxtMsg" ...) names
// the kind of content on the wire, in the store and in the registry
// (LMMessageMapper). Persistent flag bits: kLMPersistentStored (messages of the
// kind are stored) and kLMPersistentCounted (a received one counts as unread).
//
// encode() gives the content's compact JSON bytes (none when it has no JSON
// form); decodeWithData() fills it from such bytes and never reports a failure.
// A plain LMMessageContent stands for a content whose kind the reader does not
// know: stored and counted, its bytes kept untouched in rawJSONData.
//
// "Exactly of type T" (a subclass does not count) is isExactly(T::type()) or
// exactContent<T>(content); dynamic_pointer_cast still answers "T or a subclass".
//
// Thread safety: content types (LMContentType) are immutable and live for the
// whole process. A content instance carries no lock: it is filled on one thread
// and then handed on; one instance is not written from two threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace imlib {

using Bytes = std::vector<uint8_t>;

class LMMessageContent;

// Persistent flag bits.
inline constexpr uint32_t kLMPersistentStored = 1;   // stored, sent and received alike
inline constexpr uint32_t kLMPersistentCounted = 2;  // a received one is stored unread

// The class-level answers of one content type. Made once per type (a
// function-local static of T::type()) and compared by address or by className.
struct LMContentType {
  std::string className;                  // e.g. "LMTextMessage"; unique per type
  std::optional<std::string> objectName;  // none for a type that names no wire kind
  uint32_t persistentFlag = 3;
  std::type_index exactType;              // typeid of the class itself
  std::shared_ptr<LMMessageContent> (*make)() = nullptr;  // a new, empty instance

  template <class T>
  static LMContentType of(std::string className, std::optional<std::string> objectName,
                          uint32_t persistentFlag) {
    return LMContentType{std::move(className), std::move(objectName), persistentFlag,
                         std::type_index(typeid(T)),
                         []() -> std::shared_ptr<LMMessageContent> { return std::make_shared<T>(); }};
  }
};

class LMMessageContent {
 public:
  LMMessageContent() = default;
  virtual ~LMMessageContent() = default;
  LMMessageContent(const LMMessageContent&) = default;
  LMMessageContent& operator=(const LMMessageContent&) = default;

  // No object name, flag 3.
  static const LMContentType& type();
  // The type of this instance's own class.
  virtual const LMContentType& contentType() const { return type(); }
  // True when this instance's class is exactly `t`'s class.
  bool isExactly(const LMContentType& t) const {
    return std::type_index(typeid(*this)) == t.exactType;
  }

  // The JSON form; none for a type without one (the plain content included).
  virtual std::optional<Bytes> encode() const { return std::nullopt; }
  // Keeps the bytes as rawJSONData (absent bytes clear it).
  virtual void decodeWithData(const std::optional<Bytes>& data) { rawJSONData = data; }

  // Travels with a sent message for push delivery to an offline recipient.
  std::optional<std::string> pushContent;
  // The bytes as received, for a type that does not read them.
  std::optional<Bytes> rawJSONData;
};

// `content` as T when its class is exactly T (not a subclass), else none.
template <class T>
std::shared_ptr<T> exactContent(const std::shared_ptr<LMMessageContent>& content) {
  if (!content || !content->isExactly(T::type())) return nullptr;
  return std::static_pointer_cast<T>(content);
}

// Base of the six notification types; adds nothing of its own.
class LMNotificationMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
};

// "LM:StatusMessage", flag 0: a signal without a body; keeps whatever bytes it
// is given as rawJSONData.
class LMStatusMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
};

// "LM:HsMsg", flag 0: sent when a customer-service conversation opens. Ignores
// bytes.
class LMHandShakeMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  void decodeWithData(const std::optional<Bytes>&) override {}
};

// "LM:SpMsg", flag 0. Ignores bytes.
class LMSuspendMessage : public LMMessageContent {
 public:
  static const LMContentType& type();
  const LMContentType& contentType() const override { return type(); }
  void decodeWithData(const std::optional<Bytes>&) override {}
};

}  // namespace imlib

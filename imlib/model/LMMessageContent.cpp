/*
 * Defines type() for the base content and for four built-in types. Each one returns a
 * function-local static that is made once, even under concurrent first calls. Its address
 * therefore stays fixed for the whole process, which lets the registry store plain pointers to it.
 */
#include "imlib/model/LMMessageContent.h"

namespace imlib {

const LMContentType& LMMessageContent::type() {
  // With no object name, registerMessageType refuses this type. Flag 3 is stored plus counted.
  static const LMContentType t =
      LMContentType::of<LMMessageContent>("LMMessageContent", std::nullopt, 3);
  return t;
}

const LMContentType& LMNotificationMessage::type() {
  static const LMContentType t =
      LMContentType::of<LMNotificationMessage>("LMNotificationMessage", std::nullopt, 3);
  return t;
}

const LMContentType& LMStatusMessage::type() {
  // Flag 0: messages of this kind are neither stored nor counted unread.
  static const LMContentType t =
      LMContentType::of<LMStatusMessage>("LMStatusMessage", "LM:StatusMessage", 0);
  return t;
}

const LMContentType& LMHandShakeMessage::type() {
  static const LMContentType t =
      LMContentType::of<LMHandShakeMessage>("LMHandShakeMessage", "LM:HsMsg", 0);
  return t;
}

const LMContentType& LMSuspendMessage::type() {
  static const LMContentType t =
      LMContentType::of<LMSuspendMessage>("LMSuspendMessage", "LM:SpMsg", 0);
  return t;
}

}  // namespace imlib

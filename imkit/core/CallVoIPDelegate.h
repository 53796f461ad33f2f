// CallVoIPDelegate: what the outgoing-call screen tells the screen that
// opened it (the chat screen) when the call is cut off because the callee
// refuses the caller's messages: code 405 and the information message it has
// just added to the conversation.
//
// Thread safety: called on the main loop.
#pragma once

#include <cstdint>
#include <memory>

#include "imlib/model/LMMessage.h"

namespace imkit {

class CallVoIPDelegate {
 public:
  virtual ~CallVoIPDelegate() = default;
  virtual void callVoIPInterrupt(int64_t code, const std::shared_ptr<imlib::LMMessage>& message) = 0;
};

}  // namespace imkit

// LMVoipClient: the messaging client as the call screens use it beside the
// chat screen's sends (LMChatClient): registering a content type and looking
// up the other party. shared() forwards to the process's
// client facade (imlib/client) when the build has it; tests put a scripted
// one in its place.
//
// Thread safety: every operation may be called from any thread; answers
// arrive on the client's threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imlib/model/LMMessageContent.h"
#include "imlib/model/LMUserInfo.h"

namespace imkit {

class LMVoipClient {
 public:
  virtual ~LMVoipClient() = default;
  virtual void registerMessageType(const imlib::LMContentType& type) = 0;
  // Exactly one of the two is called, once (neither for an empty id).
  virtual void getUserInfo(const std::string& userId, std::function<void(const imlib::LMUserInfo&)> completion,
                           std::function<void(int)> error) = 0;

  static std::shared_ptr<LMVoipClient> shared();
  // None restores the client facade.
  static void setShared(std::shared_ptr<LMVoipClient> client);
};

}  // namespace imkit

// LMMessageCellClient: the two operations of the messaging client that
// message rows use: looking a sender up (when the app's provider does not
// know them) and marking a voice message listened. shared() forwards to the
// process's client facade (imlib/client) when the build has it; tests put a
// scripted one in its place.
//
// Thread safety: shared()/setShared() from any thread; the operations as
// the client facade's (the lookup answers on the client's threads).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <functional>

#include "imlib/model/LMUserInfo.h"

namespace imkit {

class LMMessageCellClient {
 public:
  using UserCompletion = std::function<void(const imlib::LMUserInfo&)>;
  using ErrorCallback = std::function<void(int code)>;
  virtual ~LMMessageCellClient() = default;
  // Exactly one callback runs once, on any thread; none for an empty id.
  virtual void getUserInfo(const std::string& userId, UserCompletion completion, ErrorCallback error) = 0;
  // False when the store could not be written.
  virtual bool setMessageReceivedStatus(int64_t messageId, uint64_t receivedStatus) = 0;

  static std::shared_ptr<LMMessageCellClient> shared();
  // None restores the client facade.
  static void setShared(std::shared_ptr<LMMessageCellClient> client);
};

}  // namespace imkit

/*
 * Holds the process-wide LMMessageCellClient behind a mutex and supplies the default,
 * FacadeClient, which forwards both operations to the LMIMClient singleton. shared() builds the
 * facade lazily whenever the slot is empty, so after setShared(nullptr) the next shared() builds a
 * fresh one.
 */
#include "imkit/cells/LMMessageCellClient.h"

#include <mutex>

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

class FacadeClient : public LMMessageCellClient {
 public:
  void getUserInfo(const std::string& userId, UserCompletion completion, ErrorCallback error) override {
    imlib::LMIMClient::sharedLMIMClient().getUserInfo(userId, std::move(completion), std::move(error));
  }
  bool setMessageReceivedStatus(int64_t messageId, uint64_t receivedStatus) override {
    return imlib::LMIMClient::sharedLMIMClient().setMessageReceivedStatus(messageId, receivedStatus);
  }
};

// Function-local statics, initialised on first use; C++ makes that initialisation thread-safe.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LMMessageCellClient>& slot() {
  static std::shared_ptr<LMMessageCellClient> s;
  return s;
}

}  // namespace

std::shared_ptr<LMMessageCellClient> LMMessageCellClient::shared() {
  std::lock_guard<std::mutex> lock(slotMutex());
  // Checked and filled under the lock, so concurrent first calls share one facade.
  if (!slot()) slot() = std::make_shared<FacadeClient>();
  return slot();
}

void LMMessageCellClient::setShared(std::shared_ptr<LMMessageCellClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  slot() = std::move(client);
}

}  // namespace imkit

#include "imkit/cells/LMMessageCellClient.h"

#include <mutex>

#ifdef LM_HAVE_IMLIB_CLIENT
#include "imlib/client/LMIMClient.h"
#endif

namespace imkit {

namespace {

#ifdef LM_HAVE_IMLIB_CLIENT
class FacadeClient : public LMMessageCellClient {
 public:
  void getUserInfo(const std::string& userId, UserCompletion completion, ErrorCallback error) override {
    imlib::LMIMClient::sharedLMIMClient().getUserInfo(userId, std::move(completion), std::move(error));
  }
  bool setMessageReceivedStatus(int64_t messageId, uint64_t receivedStatus) override {
    return imlib::LMIMClient::sharedLMIMClient().setMessageReceivedStatus(messageId, receivedStatus);
  }
};
#else
// A build without the client facade: nobody is found, nothing is stored.
class FacadeClient : public LMMessageCellClient {
 public:
  void getUserInfo(const std::string&, UserCompletion, ErrorCallback error) override {
    if (error) error(-1);
  }
  bool setMessageReceivedStatus(int64_t, uint64_t) override { return false; }
};
#endif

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
  if (!slot()) slot() = std::make_shared<FacadeClient>();
  return slot();
}

void LMMessageCellClient::setShared(std::shared_ptr<LMMessageCellClient> client) {
  std::lock_guard<std::mutex> lock(slotMutex());
  slot() = std::move(client);
}

}  // namespace imkit

/*
 * Holds the process's replaceable LMVoipClient behind a mutex. On first demand it creates a facade
 * that forwards each call to the messaging library's client.
 */
#include "imkit/voip/LMVoipClient.h"

#include <mutex>

#include "imlib/client/LMIMClient.h"

namespace imkit {

namespace {

class FacadeClient : public LMVoipClient {
 public:
  void registerMessageType(const imlib::LMContentType& type) override {
    imlib::LMIMClient::registerMessageType(type);
  }
  void getUserInfo(const std::string& userId, std::function<void(const imlib::LMUserInfo&)> completion,
                   std::function<void(int)> error) override {
    // Empty completion or error functions are checked inside the wrapping lambdas, so the library
    // never invokes an empty std::function.
    imlib::LMIMClient::sharedLMIMClient().getUserInfo(
        userId, [completion](const imlib::LMUserInfo& user) { if (completion) completion(user); },
        [error](int code) { if (error) error(code); });
  }
};

struct Slot {
  std::mutex mutex;
  std::shared_ptr<LMVoipClient> client;
};

Slot& slot() {
  static Slot s;
  return s;
}

}  // namespace

std::shared_ptr<LMVoipClient> LMVoipClient::shared() {
  std::lock_guard lock(slot().mutex);
  // The facade is created lazily, so after setShared(nullptr) the next call builds a fresh facade.
  if (!slot().client) slot().client = std::make_shared<FacadeClient>();
  return slot().client;
}

void LMVoipClient::setShared(std::shared_ptr<LMVoipClient> client) {
  std::lock_guard lock(slot().mutex);
  slot().client = std::move(client);
}

}  // namespace imkit

#include "imkit/voip/LMVoipClient.h"

#include <mutex>

#ifdef LM_HAVE_IMLIB_CLIENT
#include "imlib/client/LMIMClient.h"
#endif
#include "imlib/model/LMMessageMapper.h"

namespace imkit {

namespace {

class FacadeClient : public LMVoipClient {
 public:
  void registerMessageType(const imlib::LMContentType& type) override {
#ifdef LM_HAVE_IMLIB_CLIENT
    imlib::LMIMClient::registerMessageType(type);
#else
    imlib::LMMessageMapper::sharedMapper().registerMessageType(type, type.objectName);
#endif
  }
  void getUserInfo(const std::string& userId, std::function<void(const imlib::LMUserInfo&)> completion,
                   std::function<void(int)> error) override {
#ifdef LM_HAVE_IMLIB_CLIENT
    imlib::LMIMClient::sharedLMIMClient().getUserInfo(
        userId, [completion](const imlib::LMUserInfo& user) { if (completion) completion(user); },
        [error](int code) { if (error) error(code); });
#else
    if (!userId.empty() && error) error(-1);
#endif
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
  if (!slot().client) slot().client = std::make_shared<FacadeClient>();
  return slot().client;
}

void LMVoipClient::setShared(std::shared_ptr<LMVoipClient> client) {
  std::lock_guard lock(slot().mutex);
  slot().client = std::move(client);
}

}  // namespace imkit

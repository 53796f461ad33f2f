// The process's call signalling behind the call manager.
#include "imkit/voip/LMVoipManager.h"

#include "protocol-stack/Voip/Voip.h"

namespace imkit {

namespace {

// The signalling's result interface over a manager's listener.
class ListenerCallback : public lmvoip::IVoipCallback {
 public:
  // Holds the listener with shared ownership, so the listener lives as long as the signalling
  // keeps this callback, even after the manager has dropped its own reference.
  explicit ListenerCallback(std::shared_ptr<LMVoipListener> l) : listener_(std::move(l)) {}
  // Results are forwarded unchanged; the listener itself keeps only the first of the two.
  void OnData(const char* data, int length) override { listener_->OnData(data, length); }
  void OnError(int code, const char* text) override { listener_->OnError(code, text); }

 private:
  std::shared_ptr<LMVoipListener> listener_;
};

// Each operation gets a new adapter around its own listener.
std::shared_ptr<lmvoip::IVoipCallback> callback(std::shared_ptr<LMVoipListener> l) {
  return std::make_shared<ListenerCallback>(std::move(l));
}

}  // namespace

// The c_str() pointers point into the caller's strings and are valid only until each lmvoip call
// returns.
LMVoipSignalling LMVoipSignalling::process() {
  LMVoipSignalling s;
  s.startVoip = [](const std::string& appKey, const std::string& token, const std::string& userId,
                   const std::string& targetId, int32_t localPort, std::shared_ptr<LMVoipListener> l) {
    lmvoip::StartVoip(appKey.c_str(), token.c_str(), userId.c_str(), targetId.c_str(), localPort,
                      callback(std::move(l)));
  };
  s.acceptVoip = [](const std::string& appKey, const std::string& sessionId, const std::string& withId,
                    const std::string& remoteIp, int32_t remotePort, int32_t localPort, int32_t controlPort,
                    std::shared_ptr<LMVoipListener> l) {
    lmvoip::AcceptVoip(appKey.c_str(), sessionId.c_str(), withId.c_str(), remoteIp.c_str(), remotePort, localPort,
                       controlPort, callback(std::move(l)));
  };
  s.endVoip = [](const std::string& appKey, const std::string& sessionId, const std::string& withId,
                 std::shared_ptr<LMVoipListener> l) {
    lmvoip::EndVoip(appKey.c_str(), sessionId.c_str(), withId.c_str(), callback(std::move(l)));
  };
  return s;
}

}  // namespace imkit

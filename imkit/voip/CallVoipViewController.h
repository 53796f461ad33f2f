// CallVoipViewController: the caller's screen. Opened by the chat screen's
// call item (in a navigation controller of its own) with the callee as
// targetId. It first sends an empty status message so that a callee who
// refuses the caller's messages shows up at once (405: the call is cut off,
// an information message joins the conversation and the opener hears of
// it); once shown it asks the call manager for a call, starts the media
// towards the relay the server names, sends the invitation and plays the
// ringback tone until the callee accepts (the call time runs) or ends.
//
// Failures of the call request show one alert whose button closes the
// screen: "对方不在线!" (401), "对方正在通话!" (404), "网络繁忙，稍后再试！"
// (503), "当前网络不可用" for anything else (local failures and a start
// that could not be made). Any send error closes the screen.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imkit/core/CallVoIPDelegate.h"
#include "imkit/voip/VoipBaseViewController.h"

namespace imkit {

class CallVoipViewController : public VoipBaseViewController {
 public:
  std::string className() const override { return "CallVoipViewController"; }

  std::weak_ptr<CallVoIPDelegate> callVoIPDelegate;
  bool inBlackList = false;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void startVoipCall();

  void responseSendMessageStatus(int64_t status, int64_t messageId) override;
  void responseError(int code, int64_t messageId) override;

 protected:
  void onReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) override;

 private:
  void callStarted(const std::vector<uint8_t>& data);
  void callFailed(int32_t code);
  void refused();
};

}  // namespace imkit

// AcceptVoipViewController: the callee's screen, opened for a fresh call
// invitation (voipMsg; targetId the caller) in a navigation controller of
// its own. It rings and offers "应答" beside "结束"; answering joins the
// relay named in the invitation through the call manager, runs the call
// time and, once the relay accepted (200), starts the media and sends the
// acceptance to the caller. The caller's end message closes it.
//
// An invitation without a session id, with a relay address that is not
// dotted IPv4 or with a port outside 1..65535 is not answered: the alert says
// "SessionId验证不对!" (no session id) or "当前网络不可用", and no request,
// timer or media starts. A failed accept shows "SessionId验证不对!" (403) or
// "当前网络不可用"; the alert's button closes the screen.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "imkit/voip/VoipBaseViewController.h"

namespace imkit {

class LMVoipCallMessage;

class AcceptVoipViewController : public VoipBaseViewController {
 public:
  std::string className() const override { return "AcceptVoipViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void layoutAcceptVoipView();
  void accpetButtonEvent();
  void acceptVoipCall();

  // The invitation this screen answers: voipMsg itself, or rebuilt from its
  // raw JSON when it arrived as a content of another class.
  std::shared_ptr<LMVoipCallMessage> invitation() const;
  const std::shared_ptr<platform::Button>& accpetButton() const { return accpetButton_; }

 protected:
  void onReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) override;

 private:
  void acceptAnswered(int32_t code);
  std::shared_ptr<platform::Button> accpetButton_;
};

}  // namespace imkit

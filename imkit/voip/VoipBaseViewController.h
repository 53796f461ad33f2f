// VoipBaseViewController: the common base of the two call screens (the
// outgoing CallVoipViewController and the incoming AcceptVoipViewController).
// It draws the black call view over the whole screen (the other party's
// portrait and name, the status or call-time line, the end, mute and speaker
// buttons), chooses the call's local media port, rings with a looping tone,
// runs the 61 s no-answer countdown and then the call time, switches the
// loudspeaker and the microphone, and ends a call: the finish message to the
// other party, the media stopped, the end request, the screen dismissed.
//
// A call screen is presented modally in a navigation controller of its own,
// modal in presentation: nothing but its own controls closes it.
// While it exists the kit's VoIP-running flag is set, so a second invitation
// opens no second incoming screen. endVoipAndExit closes it once; after that
// the screen ignores late results (a call result then only ends its session
// at the server) and no timer of it fires. endEveryCall ends every call
// screen still open as its end button would (the account's calls end with
// its logout; a put-off ends them without the finish message).
//
// Thread safety: main thread only. Signalling results, send outcomes and
// received messages reach it on the main loop; whatever is handed to the
// main loop holds the screen weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imkit/core/LMBasicViewController.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMMessageContent.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace imkit {

// Tags of the mute and speaker labels.
inline constexpr int kVoipMuteLabelTag = 1003;
inline constexpr int kVoipSpeakerLabelTag = 1004;
// Seconds an unanswered call screen stays.
inline constexpr int kVoipNoAnswerSeconds = 61;

class VoipBaseViewController : public LMBasicViewController,
                               public platform::AudioPlayerDelegate,
                               public platform::LegacyAlertViewDelegate {
 public:
  VoipBaseViewController();
  ~VoipBaseViewController() override;
  std::string className() const override { return "VoipBaseViewController"; }

  std::string targetId;        // the other party
  std::string remoteIP;        // the relay
  std::string sessionId;
  int32_t remotePort = 0;      // the relay's transfer port
  int32_t remoteControlPort = 0;  // the call server's port (end request)
  std::shared_ptr<imlib::LMMessageContent> voipMsg;  // the invitation of an incoming screen
  uint64_t finishState = 0;    // sent as "finish_state" when this side ends
  std::shared_ptr<platform::LegacyAlertView> errAlert;
  std::string ringSoundURL;    // file path of the ring tone

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // The end button: the finish message, then endVoipAndExit.
  void endVoip();
  // endVoip on every call screen that has loaded and not closed: the other
  // party is told, the media and the call's session end, each screen closes.
  // `tellOtherParty` false (the user was put off: nothing he sends goes out
  // any more, and the service tells the other party) ends them with
  // endVoipAndExit alone.
  static void endEveryCall(bool tellOtherParty = true);
  // The one way a call screen closes; runs once.
  void endVoipAndExit();
  // The end request through the call manager (nothing without a session).
  void endVoipCall();

  void startCalculateTime();
  void stopCalculateTime();
  void updateCallingTime();
  void calculateTimeReducing();
  void updateReducingTime();
  void stopReducingTime();
  void startRinging();
  void stopRinging();

  void speakerStatusWillChange(platform::Button& button);
  void speakerStatusDidChange(bool on);
  void muteStatusWillChange(platform::Button& button);
  // The other side accepted: loudspeaker off.
  virtual void didAcceptVoIPCall();
  // After the screen closed because the other side ended.
  virtual void didFinishVoIPCall() {}
  // Outcomes of this screen's sends (the base ignores them), on the main loop.
  virtual void responseSendMessageStatus(int64_t status, int64_t messageId) {
    (void)status;
    (void)messageId;
  }
  virtual void responseError(int code, int64_t messageId) {
    (void)code;
    (void)messageId;
  }

  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;
  // Button 0 of the error alert closes the screen.
  void alertViewClickedButtonAtIndex(platform::LegacyAlertView& alert, int index) override;
  void layoutUserInfoUI(const imlib::LMUserInfo& user);

  // "mm:ss" below an hour, else "hh:mm:ss", hours held at 99 from 360000 s.
  static std::string callTimeText(int64_t seconds);

  // --- what the screen shows (tests and subclasses) ---
  const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
  const std::shared_ptr<platform::Label>& timeConsumingLabel() const { return timeConsumingLabel_; }
  const std::shared_ptr<platform::Button>& endButton() const { return endButton_; }
  const std::shared_ptr<platform::Button>& muteButton() const { return muteButton_; }
  const std::shared_ptr<platform::Button>& speakerButton() const { return speakerButton_; }
  const std::shared_ptr<platform::AudioPlayer>& ringingPlayer() const { return ringingPlayer_; }
  bool isTimerRunning() const { return calllingTimer_.active(); }
  bool isClosing() const { return exited_; }

 protected:
  std::shared_ptr<VoipBaseViewController> self() {
    return std::static_pointer_cast<VoipBaseViewController>(shared_from_this());
  }
  // Sends `content` to targetId as a private message; with `listen` its
  // outcome reaches responseSendMessageStatus / responseError. The message
  // made, or none.
  std::shared_ptr<imlib::LMMessage> sendToTarget(std::shared_ptr<imlib::LMMessageContent> content, bool listen);
  // Shows the one error alert ("提示", `message`, "确定").
  void showErrorAlert(const std::string& message);
  // Received messages of targetId reach onReceivedMessage on the main loop
  // from now until the view disappears.
  void observeReceivedMessages();
  void stopObservingReceivedMessages() { receiveObserver_ = {}; }
  virtual void onReceivedMessage(const std::shared_ptr<imlib::LMMessage>& message) { (void)message; }
  static std::string ringTonePath(const std::string& file);
  // The status line ("正在呼叫中…", "来电话了", the call time). The screen
  // keeps it itself: the label exists only once the other party's user info
  // arrived, which may be after the status changed, and shows it then.
  void setStatusText(const std::string& text);

 private:
  void layoutVoipView();
  void askUserInfo();
  double nowSeconds() const;

  std::shared_ptr<platform::View> contentView_;
  std::shared_ptr<platform::Label> timeConsumingLabel_;
  std::shared_ptr<platform::Button> endButton_;
  std::shared_ptr<platform::Button> muteButton_;
  std::shared_ptr<platform::Button> speakerButton_;
  std::shared_ptr<platform::AudioPlayer> ringingPlayer_;
  platform::ScopedTimer calllingTimer_;
  double startTime_ = 0;
  double delayTime_ = 0;
  std::string statusText_;
  bool exited_ = false;
  bool holdsRunningFlag_ = false;
  platform::ObserverToken receiveObserver_;
};

}  // namespace imkit

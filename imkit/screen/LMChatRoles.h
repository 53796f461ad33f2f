// The chat screen's roles toward the objects around it (rows, input bar,
// emoji keyboard, recording overlay, client, gestures, pickers, sheets):
// one object that answers all of them for the screen and holds the screen
// weakly, so none of them keeps a closed screen alive and late calls find
// nobody. Calls from the client's threads move to the main loop.
//
// Sends answer through a listener of their own (LMChatSending.cpp), which
// outlives the screen: the answer of a screen gone is the conversation's.
//
// Thread safety: the reconnection listener may be called on any thread;
// everything else on the main thread.
#pragma once

#include <memory>

#include "imkit/cells/MessageCellDelegate.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/location/LMLocationPickerViewController.h"
#include "imkit/screen/LMChatClient.h"
#include "imkit/screen/LMChatSessionInputBarView.h"
#include "imkit/screen/LMEmojiView.h"
#include "imkit/screen/LMVoiceCaptureControl.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PhotoPicker.h"

namespace imkit {

struct LMChatViewController::Roles : public MessageCellDelegate,
                                     public LMMessageCellHost,
                                     public LMInputBarParent,
                                     public LMEmojiViewDelegate,
                                     public VoiceCaptureControlDelegate,
                                     public LMChatReconnectListener,
                                     public platform::GestureRecognizerDelegate,
                                     public platform::ImagePickerDelegate,
                                     public platform::ActionSheetDelegate,
                                     public LMLocationPickerViewControllerDelegate {
  explicit Roles(std::weak_ptr<LMChatViewController> s) : screen(std::move(s)) {}
  std::weak_ptr<LMChatViewController> screen;

  // Runs `work` with the screen on the main loop, if it is still there.
  void onMain(std::function<void(LMChatViewController&)> work);

  void didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message) override;
  void messageCellOnGestureEvent(LMMessageCell& cell, platform::GestureRecognizer& gesture, int64_t clickedType,
                                 const std::shared_ptr<platform::View>& view, const std::any& extraInfo) override;
  void resendMessage(const platform::Notification& notification) override;
  void setMsgContent(const std::string& text) override;
  void sendTextMessage() override;
  void didTouchEmojiView(LMEmojiView& view, const std::optional<std::string>& emoji) override;
  void didSendButtonEvent(LMEmojiView& view, platform::Button& sendBtn) override;
  void autoStopRecord(const std::vector<uint8_t>& data, int duration) override;
  void reconnectStatus(int status) override;
  void imagePickerDidFinish(platform::ImagePickerController& picker,
                            const std::shared_ptr<platform::Image>& image) override;
  void imagePickerDidCancel(platform::ImagePickerController& picker) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  void locationPickerDidSelectLocation(LMLocationPickerViewController& picker, platform::Coordinate location,
                                       const std::optional<std::string>& locationName,
                                       const std::shared_ptr<platform::Image>& mapScreenShot) override;
};

}  // namespace imkit

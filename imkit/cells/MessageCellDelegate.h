// How message rows reach their chat screen: MessageCellDelegate receives
// taps on a row's content, LMMessageCellHost takes a row's resend request.
// The chat screen implements both; rows hold it weakly.
//
// Clicked types of messageCellOnGestureEvent: 2 a tap on detected text of
// a text or rich row (the view is the LMAttributedLabel, the extra an
// LMAttributedLabelClickedTextInfo), 3 a tap on a location's picture (the
// view is the picture, no extra).
//
// Thread safety: main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <memory>

#include "imlib/model/LMMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace imkit {

class LMMessageCell;

inline constexpr int64_t kLMClickedTypeText = 2;
inline constexpr int64_t kLMClickedTypeLocation = 3;

class MessageCellDelegate {
 public:
  virtual ~MessageCellDelegate() = default;
  // A tap on a rich card; the row's message.
  virtual void didTapMessageCell(const std::shared_ptr<imlib::LMMessage>& message) = 0;
  virtual void messageCellOnGestureEvent(LMMessageCell& cell, platform::GestureRecognizer& gesture,
                                         int64_t clickedType, const std::shared_ptr<platform::View>& view,
                                         const std::any& extraInfo) = 0;
};

class LMMessageCellHost {
 public:
  virtual ~LMMessageCellHost() = default;
  // A row's failed mark was tapped: a KNotificaitonReSendMessage
  // notification (not posted) with {"message": the row's LMMessage}.
  virtual void resendMessage(const platform::Notification& notification) = 0;
};

}  // namespace imkit

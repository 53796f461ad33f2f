// LMImageMessageCell and LMLocationMessageCell: a message shown as a picture
// instead of a text bubble, the bubble lying under the picture with its
// frame (a tap reaches the bubble through the picture).
//
// Picture rows show the content's thumbnail, halved when wider than 121
// points (none: 0 x 0), named by pictureNameOf; a tap asks the chat screen
// for the preview (KNotificaitonDidPreviewPiecture). Location rows show the
// map snapshot at 180 x 103.5 (the stretched placeholder without one), named
// by the place, with the place's name across its foot; a tap that ends on it
// reports clicked type 3 to the action delegate. Names show in discussions,
// groups and chat rooms for pictures, in discussions and groups only for
// locations.
//
// Sending (own messages only, for this message's id): BEGIN lays the
// progress veil over the picture, hides and disables the failed mark and
// makes the bubble inert (no tap, no long press); PROGRESS shows the
// percentage; FINISH removes the veil, marks the message sent (30) and
// makes the bubble live again; FAIL removes the veil and shows the mark.
// The veil keeps its last percentage for a later send.
//
// Thread safety: main thread only.
#pragma once

#include "imkit/cells/LMImageMsgProgressView.h"
#include "imkit/cells/LMMessageCell.h"

namespace imkit {

// What picture and location rows share: the picture over the bubble and
// the sending veil.
class LMPictureMessageCell : public LMMessageCell {
 public:
  using LMMessageCell::LMMessageCell;
  void setUp(bool isOwner) override;
  void cellReceiveNotification(const platform::Notification& notification) override;

  const std::shared_ptr<platform::ImageView>& pictureView() const { return pictureView_; }
  const std::shared_ptr<LMImageMsgProgressView>& progressView() const { return progressView_; }

 protected:
  // Places the picture (and the bubble under it) for a picture of `size`
  // and finishes the row; `nameTypes` says whether others' rows show a name.
  void layOutPicture(platform::Size size, bool showsName, double ownContentHeight, double nameContentHeight);

  std::shared_ptr<platform::ImageView> pictureView_;
  std::shared_ptr<LMImageMsgProgressView> progressView_;
};

// The name a picture message's picture is known by: its thumbnail's (the
// name it was picked under, in the run that sent it), else an own message's
// local extra (that name, kept for later runs), else the file name of where
// it is stored; empty when it has none. Rows and the preview both use it.
std::string pictureNameOf(const imlib::LMMessage& message);

class LMImageMessageCell : public LMPictureMessageCell {
 public:
  using LMPictureMessageCell::LMPictureMessageCell;
  std::string className() const override { return "LMImageMessageCell"; }
  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  // Asks for the preview as a bubble tap does.
  void didClickPictureView();
};

class LMLocationMessageCell : public LMPictureMessageCell {
 public:
  using LMPictureMessageCell::LMPictureMessageCell;
  std::string className() const override { return "LMLocationMessageCell"; }
  void setUp(bool isOwner) override;
  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  void onTapGestureEvent(platform::GestureRecognizer& gesture) override;

  const std::shared_ptr<platform::Label>& locationNameLabel() const { return locationNameLabel_; }

 private:
  std::shared_ptr<platform::Label> locationNameLabel_;
};

}  // namespace imkit

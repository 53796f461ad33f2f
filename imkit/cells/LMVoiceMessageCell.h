// LMVoiceMessageCell: a voice message as a bubble that grows with its
// length, a speaker icon that animates while it plays, the length ("N''")
// beside the bubble and, on others' messages not yet listened to, the
// unread dot "voice_unread".
//
// Sizes (points): the bubble is 36 high and 60 + 2 x the length in seconds
// wide, the length taken within 0..60 (it comes from the peer; the label
// still shows it as sent). Own rows: bubble left of the portrait, the
// length label (36 x 36) left of the bubble, the failed mark and sending
// indicator left of the label; content height 45. Others' rows: bubble at
// x 65 (y 33 under a name in discussions, groups and chat rooms, where the
// content height is 59), the label right of the bubble, the dot after it.
//
// Playback, one voice at a time in the whole process, shared by every voice
// row: a tap on a row of the side (own or others') that played last stops
// the playback; any other tap stops what plays and plays this row's voice
// through the data centre's player, animates its icon every 0.5 s on the
// main loop and marks the message listened (status 2, also when playback
// could not start), removing the dot. The end of playback, a failed start,
// KNotificationConcersationCellReceiveStopPalyNotification and the app
// going to the background all stop it and forget the side, so the next tap
// on either side plays.
//
// Send status as the text row (indicator and failed mark).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "imkit/cells/LMMessageCell.h"
#include "platform/media/AudioPlayer.h"

namespace imkit {

class LMVoiceMessageCell : public LMMessageCell, public platform::AudioPlayerDelegate {
 public:
  using LMMessageCell::LMMessageCell;
  std::string className() const override { return "LMVoiceMessageCell"; }

  void setUp(bool isOwner) override;
  void configWithMessage(const std::shared_ptr<imlib::LMMessage>& message) override;
  void handleTapMessage(platform::GestureRecognizer& gesture) override;
  void cellReceiveNotification(const platform::Notification& notification) override;

  // One animation tick.
  void scheduleOperarion();
  // Stops whatever voice plays.
  void stopPlayAudio();
  void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;

  const std::shared_ptr<platform::ImageView>& playVoiceView() const { return playVoiceView_; }
  const std::shared_ptr<platform::Label>& voiceDuraionLabel() const { return voiceDuraionLabel_; }
  const std::shared_ptr<platform::ImageView>& voiceUnreadTagView() const { return voiceUnreadTagView_; }
  int32_t duration() const { return duration_; }

  // The process-wide playback state (for tests): whether a row's voice
  // plays, and the side (1 own, 0 others') that played last (-1: none).
  static bool isPlaying();
  static int lastSide();
  // Back to nothing playing and no side (tests).
  static void resetPlayback();

 private:
  void endPlayback();
  std::shared_ptr<platform::ImageView> playVoiceView_;
  std::shared_ptr<platform::Label> voiceDuraionLabel_;
  std::shared_ptr<platform::ImageView> voiceUnreadTagView_;
  std::vector<uint8_t> wavData_;
  int32_t duration_ = 0;
  std::vector<platform::ObserverToken> stopTokens_;
};

}  // namespace imkit

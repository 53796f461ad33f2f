// LMEmojiView: the emoji keyboard that takes the system keyboard's place
// under the input bar: 128 emoji on horizontally paged sheets of three
// rows, a delete key on every sheet, a page indicator and a send button. It
// only reports taps to its delegate (the chat screen), which edits and
// sends the text.
//
// Grid, fixed when built from the width W (truncated): columns = W / 44,
// one fewer when W mod 44 is below 12 (the remainder then gains 44), at
// least one; a sheet holds 3 x columns - 1 emoji (the last cell is the
// delete key); the left margin is half the remainder. So 320 gives 7
// columns, 20 a sheet, 7 sheets; 375 gives 8, 23, 6; 414 gives 9, 26, 5;
// 360 gives 7 columns and a margin of 26.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SimpleControls.h"

namespace imkit {

class LMEmojiView;

class LMEmojiViewDelegate {
 public:
  virtual ~LMEmojiViewDelegate() = default;
  // An emoji key passes its emoji; the delete key passes none.
  virtual void didTouchEmojiView(LMEmojiView& view, const std::optional<std::string>& emoji) = 0;
  virtual void didSendButtonEvent(LMEmojiView& view, platform::Button& sendBtn) = 0;
};

// The page indicator with image dots.
class LMEmojiPageControl : public platform::PageControl {
 public:
  explicit LMEmojiPageControl(const platform::Rect& frame);
  std::string className() const override { return "LMEmojiPageControl"; }
  // Sets the page (as the base control) and redraws the dots.
  void setCurrentPage(int page) override;
  void updateDots();

 private:
  std::shared_ptr<platform::Image> activeImage_;
  std::shared_ptr<platform::Image> inactiveImage_;
};

class LMEmojiView : public platform::View, public platform::ScrollViewDelegate {
 public:
  static constexpr int kEmojiCount = 128;
  // The keyboard's 128 emoji, in key order.
  static const std::vector<std::string>& emojiTable();

  static std::shared_ptr<LMEmojiView> make(const platform::Rect& frame);
  explicit LMEmojiView(const platform::Rect& frame) : platform::View(frame) {}
  std::string className() const override { return "LMEmojiView"; }

  std::weak_ptr<LMEmojiViewDelegate> delegate;
  std::shared_ptr<platform::ScrollView> emojiBgView;
  std::shared_ptr<LMEmojiPageControl> pageControl;
  std::shared_ptr<platform::Button> sendButton;
  int emojiTotal = kEmojiCount;
  int emojiRow = 3;
  int emojiColumn = 0;
  int emojiMaxCountPerPage = 0;
  int emojiTotalPage = 0;
  double emojiMariginHorizontalMin = 6;
  double emojiSpanVertial = 44;
  double emojiSpanHorizontal = 44;

  void emojiBtnHandle(platform::Button& button);
  void sendBtnHandle(platform::Button& button);
  void pageTurn();
  void scrollViewDidEndDecelerating(platform::ScrollView& scroll) override;

 private:
  void build();
};

}  // namespace imkit

// LMChatSessionInputBarView: the strip at the bottom of the chat screen in
// which the user writes: a voice/keyboard toggle, the message text (or, in
// voice mode, the hold-to-talk button in its place), the emoji button and
// the add button. The bar lays itself out, grows its text upward with the
// content and keeps the text within 5000 UTF-16 units; the chat screen
// attaches the buttons' actions, places the bar and sends.
//
// Layout (w the bar's width when built, 48 high): audioBtn (5, 9, 30, 30),
// emojiBtn (w - 64, 10, 28, 28), additionalBtn (w - 30, 10, 28, 28), the
// text and the hold-to-talk button (41, 8, w - 111, 32). The text grows
// from 32 to 70 high; the bar's top then sits at currentPosY - (h - 32) and
// its height is h + 16 (48 to 86). The height follows the text one edit
// behind: it is the content height measured before the edit applies.
//
// The return key sends: a text with more than spaces and tabs goes to the
// parent (setMsgContent, then sendTextMessage) untrimmed and the bar shrinks
// back to one line; otherwise the text is emptied. A line break never
// enters the text. A longer text than 5000 units is cut to its first 5000,
// ending on a whole character.
//
// LMTextView: the message text, whose edit commands can be blocked while
// the chat screen shows its own message menu; the next touch on it lifts
// the block.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextInput.h"

namespace imkit {

// What the bar calls on the chat screen (held weakly).
class LMInputBarParent {
 public:
  virtual ~LMInputBarParent() = default;
  virtual void setMsgContent(const std::string& text) = 0;
  virtual void sendTextMessage() = 0;
};

class LMTextView : public platform::TextView {
 public:
  using platform::TextView::TextView;
  std::string className() const override { return "LMTextView"; }
  bool blockActionMenu = false;
  // Refuses every command while blocked; otherwise empties the shared
  // menu's custom items and answers as a text view does.
  bool canPerformAction(const std::string& action) const override;
  // A touch on the text lifts the block.
  bool becomeFirstResponder() override;
};

class LMChatSessionInputBarView : public platform::View, public platform::TextViewDelegate {
 public:
  static constexpr size_t kMaxTextUnits = 5000;
  static constexpr double kLineHeight = 32;
  static constexpr double kMaxTextHeight = 70;
  static constexpr double kBarHeight = 48;

  // The bar with all five controls shown (the chat screen hides the
  // hold-to-talk button at once).
  static std::shared_ptr<LMChatSessionInputBarView> make(const platform::Rect& frame,
                                                         std::weak_ptr<LMInputBarParent> parent);
  explicit LMChatSessionInputBarView(const platform::Rect& frame) : platform::View(frame) {}
  std::string className() const override { return "LMChatSessionInputBarView"; }

  // YES: voice mode (hold-to-talk shown, text hidden, toggle shows the
  // keyboard image); NO: text mode.
  void showOrHidePressTalk(bool show);

  // The text height rule: 32 up to a content of 32, then the content, at
  // most 70. Places the text and grows the bar upward from currentPosY.
  void resizeForTextHeight(double contentHeight);
  // Back to one line at currentPosY.
  void resetToOneLine();

  bool textViewShouldChangeText(platform::TextView& view, platform::TextRange range,
                                const std::string& replacement) override;

  std::shared_ptr<platform::Button> audioBtn;
  std::shared_ptr<platform::Button> emojiBtn;
  std::shared_ptr<platform::Button> additionalBtn;
  std::shared_ptr<platform::Button> pressTalkButton;
  std::shared_ptr<LMTextView> msgColumnTextView;
  std::weak_ptr<LMInputBarParent> parent;
  float currentPosY = 0;

 private:
  void build();
  double textHeight_ = kLineHeight;
};

}  // namespace imkit

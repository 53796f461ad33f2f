/*
 * Builds and runs the chat input bar: make stores the parent and the resting top, then build
 * creates the five controls once at positions taken from the bar's width. The bar is the text
 * view's own delegate, and textViewShouldChangeText decides before each edit whether to send,
 * drop, cut or resize. Both resize methods place the bar's top relative to currentPosY, so whoever
 * moves the bar must keep currentPosY in step. LMTextView's menu block is lifted whenever the text
 * view takes focus.
 */
#include "imkit/screen/LMChatSessionInputBarView.h"

#include "imkit/core/LMKitUtility.h"
#include "platform/core/TextMetrics.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/TextMetrics.h"

namespace imkit {

namespace {

// An empty string also counts as blank, so pressing return on an empty text only sets it empty
// again.
bool isBlankOrTabs(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

bool LMTextView::canPerformAction(const std::string& action) const {
  // Refuses before touching the shared menu, so any items the chat screen put there stay while the
  // block holds.
  if (blockActionMenu) return false;
  // Each query wipes the shared menu controller's custom items, whoever set them, and then the
  // base class answers.
  platform::MenuController::shared()->setMenuItems({});
  return platform::TextView::canPerformAction(action);
}

bool LMTextView::becomeFirstResponder() {
  // Cleared before the base call, so the block is gone even if the base refuses focus.
  blockActionMenu = false;
  return platform::TextView::becomeFirstResponder();
}

std::shared_ptr<LMChatSessionInputBarView> LMChatSessionInputBarView::make(const platform::Rect& frame,
                                                                           std::weak_ptr<LMInputBarParent> parent) {
  auto bar = std::make_shared<LMChatSessionInputBarView>(frame);
  bar->parent = std::move(parent);
  // currentPosY is the top of the one-line bar; every later resize grows the bar upward from it.
  bar->currentPosY = static_cast<float>(frame.y());
  // build reads frame().width() once, so a later change of width does not move the controls.
  bar->build();
  return bar;
}

void LMChatSessionInputBarView::build() {
  using platform::Rect;
  const double w = frame().width();
  setBackgroundColor(rgb(246, 246, 246));
  setUserInteractionEnabled(true);

  audioBtn = platform::Button::make(platform::ButtonType::Custom, Rect(5, 9, 30, 30));
  audioBtn->setImage(kitImage("chat_setmode_voice_btn_normal"));
  audioBtn->setAccessibilityLabel("chat_setmode_voice_btn_normal");
  // Right-side controls are measured from the width: with w = 320 the emoji button sits at x 256,
  // the add button at 290, and the text is 209 wide.
  emojiBtn = platform::Button::make(platform::ButtonType::Custom, Rect(w - 64, 10, 28, 28));
  emojiBtn->setImage(kitImage("chatting_biaoqing_btn_normal"));
  emojiBtn->setImage(kitImage("chatting_biaoqing_btn_selected"), platform::kStateSelected);
  additionalBtn = platform::Button::make(platform::ButtonType::Custom, Rect(w - 30, 10, 28, 28));
  additionalBtn->setImage(kitImage("chat_setmode_add_btn_normal"));
  pressTalkButton = platform::Button::make(platform::ButtonType::Custom, Rect(41, 8, w - 111, 32));
  pressTalkButton->setBackgroundImage(kitImage("press_for_audio"));
  pressTalkButton->setBackgroundImage(kitImage("press_for_audio_down"), platform::kStateHighlighted);
  pressTalkButton->setTitle("按住通话");
  pressTalkButton->setTitle("松开结束", platform::kStateHighlighted);
  pressTalkButton->setTitleColor(platform::Color::black());

  // Same frame as the hold-to-talk button, one line high, because only one of the two is visible
  // at a time.
  msgColumnTextView = std::make_shared<LMTextView>(Rect(41, 8, w - 111, kLineHeight));
  msgColumnTextView->textColor = platform::Color::black();
  msgColumnTextView->font = platform::Font::system(16);
  msgColumnTextView->returnKeyType = platform::ReturnKeyType::Send;
  msgColumnTextView->layer().cornerRadius = 4;
  msgColumnTextView->layer().masksToBounds = true;
  msgColumnTextView->layer().borderWidth = 0.8;
  msgColumnTextView->layer().borderColor = rgb(164, 164, 164);
  msgColumnTextView->setAccessibilityLabel("chat_input_textView");
  // The bar itself receives the text view's callbacks, so textViewShouldChangeText runs before
  // every edit.
  msgColumnTextView->setTextViewDelegate(selfAs<platform::TextViewDelegate>());

  // One finger at a time reaches them (the platform's touches are single).
  for (auto& v : std::initializer_list<std::shared_ptr<platform::View>>{audioBtn, emojiBtn, additionalBtn,
                                                                       pressTalkButton, msgColumnTextView}) {
    // Added in list order, so the text view lies above pressTalkButton where their frames overlap.
    addSubview(v);
  }
}

void LMChatSessionInputBarView::showOrHidePressTalk(bool show) {
  pressTalkButton->setHidden(!show);
  msgColumnTextView->setHidden(show);
  // The accessibility label follows the image name, so it also tells which mode the toggle
  // currently offers.
  const char* image = show ? "chat_setmode_key_btn_normal" : "chat_setmode_voice_btn_normal";
  audioBtn->setImage(kitImage(image));
  audioBtn->setAccessibilityLabel(image);
}

void LMChatSessionInputBarView::resizeForTextHeight(double contentHeight) {
  double h = kLineHeight;
  // Worked: content 50 gives h 50, the top moves up to currentPosY - 18 and the bar is 66 high;
  // content 20 gives 32; content 90 gives 70.
  if (contentHeight > kLineHeight && contentHeight < kMaxTextHeight) h = contentHeight;
  if (contentHeight >= kMaxTextHeight) h = kMaxTextHeight;
  textHeight_ = h;
  const double w = frame().width();
  msgColumnTextView->setFrame({41, 8, w - 111, h});
  // The height h + 16 leaves 8 above and 8 below the text.
  setFrame({frame().x(), currentPosY - (h - kLineHeight), w, h + 16});
}

void LMChatSessionInputBarView::resetToOneLine() {
  textHeight_ = kLineHeight;
  const double w = frame().width();
  msgColumnTextView->setFrame({41, 8, w - 111, kLineHeight});
  // kBarHeight 48 equals kLineHeight + 16, the same frame resizeForTextHeight gives for h = 32.
  setFrame({frame().x(), currentPosY, w, kBarHeight});
}

bool LMChatSessionInputBarView::textViewShouldChangeText(platform::TextView& view, platform::TextRange range,
                                                         const std::string& replacement) {
  // Only a replacement that is exactly "\n" counts as the return key; pasted text that contains
  // line breaks takes the normal path below.
  if (replacement == "\n") {
    const std::string text = view.text();
    if (!isBlankOrTabs(text)) {
      if (auto p = parent.lock()) {
        p->setMsgContent(text);
        p->sendTextMessage();
      }
      // The bar does not empty the text here; it only goes back to one line after the parent has
      // been called.
      resetToOneLine();
    } else {
      view.setText("");
    }
    // Both branches refuse the edit, so the typed newline itself is discarded.
    return false;
  }
  // The range counts UTF-16 units, so the new text is built in those same units.
  const std::string next = platform::replacingUtf16Range(view.text(), range.location, range.length, replacement);
  if (platform::utf16Length(next) <= kMaxTextUnits) {
    // The height follows the text as it is before each edit; one that
    // empties it (all of it deleted at once) leaves one line.
    if (next.empty())
      resetToOneLine();
    else
      resizeForTextHeight(view.contentHeight());
    return true;
  }
  // Over the limit, the combined text is cut and set directly, and the original edit is refused.
  // For example, 4990 units plus a 20-unit paste keeps the first 5000. The height is not
  // recomputed on this path.
  view.setText(platform::utf16Prefix(next, kMaxTextUnits));
  return false;
}

}  // namespace imkit

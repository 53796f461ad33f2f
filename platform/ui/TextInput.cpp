/*
 * Implements editing for the two text inputs. Focus changes ask the delegate first, and only then
 * does the view take or give up first-responder status. Typing always goes at the end of the text,
 * and deletes remove trailing code points, worked out in one pass by deletionOfLast. Each edit
 * goes through a private replace, which asks the delegate once and then stores the result and
 * notifies. TextField keeps its own editing_ flag, while TextView treats first-responder status as
 * editing. The local `keep` pointer holds the view alive while delegate callbacks run.
 */
#include "platform/ui/TextInput.h"

#include "platform/ui/EditMenu.h"

#include <algorithm>

#include "platform/core/NotificationCenter.h"
#include "platform/core/TextMetrics.h"

namespace platform {

namespace {
// The UTF-16 offset of code point index `n` of `cps`.
size_t utf16Offset(const std::u32string& cps, size_t n) {
  // Code points at or above 0x10000 take a surrogate pair. For {'a', U+1F600, 'b'} with n=2 the
  // result is 1+2=3, and an n past the end is clamped to the whole string.
  size_t off = 0;
  for (size_t i = 0; i < n && i < cps.size(); ++i) off += cps[i] >= 0x10000 ? 2 : 1;
  return off;
}

// A delete of the last `characters` code points of a text (all of them
// when it has fewer): their UTF-16 range and the text it leaves. One pass
// over the text, whatever the count.
struct Deletion {
  TextRange range;
  std::string left;
};
Deletion deletionOfLast(const std::string& text, size_t characters) {
  const std::u32string cps = decodeUtf8(text);
  // The min keeps the subtraction from wrapping. With 3 code points, characters=5 gives cut=0
  // (everything deleted), and characters=1 gives cut=2.
  const size_t cut = cps.size() - std::min(characters, cps.size());
  const size_t from = utf16Offset(cps, cut);
  // For "a😀b" with a delete of 2: cut=1, from=1, and the total is 4 units, so the range is {1,3}
  // and the text left is "a".
  return {{from, utf16Offset(cps, cps.size()) - from}, encodeUtf8(std::u32string_view(cps).substr(0, cut))};
}
}  // namespace

// --- TextField ---

bool TextField::isClearButtonShown() const {
  // An empty text never shows the clear button, whatever the mode.
  if (text_.empty()) return false;
  switch (clearButtonMode) {
    case ViewMode::Always: return true;
    case ViewMode::WhileEditing: return editing_;
    case ViewMode::UnlessEditing: return !editing_;
    case ViewMode::Never: return false;
  }
  return false;
}

bool TextField::becomeFirstResponder() {
  // Already focused: returns true without asking the delegate again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  // editing_ is set only once View has accepted focus. clearsOnBeginEditing then empties the text
  // directly, so no change delegate call or notification follows.
  editing_ = true;
  if (clearsOnBeginEditing) text_.clear();
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  sendActions(kEditingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  // When not focused, no delegate is asked and no did-end is sent.
  if (!isFirstResponder()) return View::resignFirstResponder();  // drops a pending focus
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
  View::resignFirstResponder();
  // editing_ is cleared before the delegate hears did-end, so the delegate sees the field as no
  // longer editing.
  editing_ = false;
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  sendActions(kEditingDidEnd);
  return true;
}

// The range and replacement are only shown to the delegate, and `result` is what gets stored. On a
// refusal the text, the actions and the notification are all left untouched.
bool TextField::replace(TextRange range, const std::string& replacement, std::string result) {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
  text_ = std::move(result);
  sendActions(kEditingChanged);
  NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, {}, std::static_pointer_cast<View>(keep));
  return true;
}

bool TextField::insertText(const std::string& text) {
  if (!editing_) return false;
  std::u32string cps = decodeUtf8(text_);
  // The caret is at the end, with zero length, in UTF-16 units: for "a😀" the range is {3,0}.
  TextRange range{utf16Offset(cps, cps.size()), 0};
  return replace(range, text, encodeUtf8(cps + decodeUtf8(text)));
}

bool TextField::deleteBackward(size_t characters) {
  // A zero count or an empty text returns false without asking the delegate.
  if (!editing_ || text_.empty() || characters == 0) return false;
  auto deletion = deletionOfLast(text_, characters);
  return replace(deletion.range, "", std::move(deletion.left));
}

bool TextField::tapClearButton() {
  if (!isClearButtonShown()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return false;
  // The clear goes around replace: textFieldShouldChangeCharacters is not asked and no
  // text-did-change notification is posted, only editing-changed.
  text_.clear();
  sendActions(kEditingChanged);
  return true;
}

void TextField::tapReturnKey() {
  auto keep = shared_from_this();
  // On refusal nothing is sent. Focus is not resigned here either way.
  if (auto d = delegate_.lock(); d && !d->textFieldShouldReturn(*this)) return;
  sendActions(kEditingDidEndOnExit);
}

void TextField::simulateTap(Point location) {
  // A disabled field ignores the tap entirely. Otherwise the control handles the tap before the
  // field takes focus.
  if (!isEnabled()) return;
  Control::simulateTap(location);
  becomeFirstResponder();
}

void TextField::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  if (!text_.empty()) {
    if (secureTextEntry) {
      std::string dots;
      // Secure entry shows one bullet per code point, so it reveals the length but not the
      // characters.
      for (size_t n = codePointCount(text_); n > 0; --n) dots += "\u2022";
      out += " text=" + quoted(dots);
    } else {
      out += " text=" + quoted(text_);
    }
  } else if (!placeholder_.empty()) {
    out += " placeholder=" + quoted(placeholder_);
  }
  if (editing_) out += " editing";
}

// --- TextView ---

bool TextView::becomeFirstResponder() {
  // Unlike TextField there is no editing flag: being first responder is what editing means here.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = textDelegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!View::becomeFirstResponder()) return false;
  if (auto d = textDelegate_.lock()) d->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return View::resignFirstResponder();  // drops a pending focus
  auto keep = shared_from_this();
  if (auto d = textDelegate_.lock(); d && !d->textViewShouldEndEditing(*this)) return false;
  View::resignFirstResponder();
  if (auto d = textDelegate_.lock()) d->textViewDidEndEditing(*this);
  return true;
}

bool TextView::replace(TextRange range, const std::string& replacement, std::string result) {
  auto keep = shared_from_this();
  if (auto d = textDelegate_.lock(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
  text_ = std::move(result);
  if (auto d = textDelegate_.lock()) d->textViewDidChange(*this);
  NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, {}, std::static_pointer_cast<View>(keep));
  return true;
}

bool TextView::insertText(const std::string& text) {
  if (!editable || !isFirstResponder()) return false;
  // selectedRange is always the end of the text, so appending the bytes yields the result.
  return replace(selectedRange(), text, text_ + text);
}

bool TextView::deleteBackward(size_t characters) {
  if (!editable || !isFirstResponder() || text_.empty() || characters == 0) return false;
  auto deletion = deletionOfLast(text_, characters);
  return replace(deletion.range, "", std::move(deletion.left));
}

// The caret's UTF-16 offset, with zero length.
TextRange TextView::selectedRange() const { return {utf16Length(text_), 0}; }

double TextView::contentHeight() const {
  // The width clamps at 0 when the side insets are wider than the frame.
  const double width = std::max(0.0, frame().width() - textContainerInset.left - textContainerInset.right);
  return TextMetrics::measure(text_, font, width).height + textContainerInset.top + textContainerInset.bottom;
}

bool TextView::canPerformAction(const std::string& action) const {
  // Paste needs an editable view with text on the general pasteboard. Cut needs editable,
  // non-empty text.
  if (action == "paste") return editable && Pasteboard::general().string().has_value();
  if (action == "cut") return editable && !text_.empty();
  if (action == "copy" || action == "select" || action == "selectAll") return selectable && !text_.empty();
  return false;
}

void TextView::scrollRangeToVisible(TextRange range) {
  const double width = std::max(0.0, frame().width() - textContainerInset.left - textContainerInset.right);
  const double whole = TextMetrics::measure(text_, font, width).height;
  // The text up to the range's end, wrapped at the text container's width:
  // the whole text for a range at its end (the caret as one types), which
  // is measured once then.
  const double upToEnd = range.end() >= utf16Length(text_)
                             ? whole
                             : TextMetrics::measure(utf16Substring(text_, {0, range.end()}), font, width).height;
  const double insets = textContainerInset.top + textContainerInset.bottom;
  // The content size is reset on every call, even when no scroll follows.
  setContentSize({frame().width(), whole + insets});
  const double bottom = upToEnd + insets;
  // Scrolls only downward, when the range's end lies below the visible bottom. Frame height 100,
  // insets 16 and upToEnd 150 give bottom 166, so from offset 0 the offset becomes y=66.
  if (bottom > contentOffset().y + frame().height())
    setContentOffset({0, bottom - frame().height()});
}

void TextView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (!text_.empty())
    out += " text=" + quoted(text_);
  else if (!placeholder.empty())
    out += " placeholder=" + quoted(placeholder);
  // "editing" here reflects first-responder status.
  if (isFirstResponder()) out += " editing";
}

}  // namespace platform

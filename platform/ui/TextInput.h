// TextField and TextView: the editable texts. Each becomes first responder
// when tapped (which brings up the simulated keyboard, see Keyboard.h) and
// takes typed text through insertText()/deleteBackward(), the way the test
// driver types. Ranges given to delegates are in UTF-16 units.
//
// Every change is one edit: the delegate is asked once, with the whole range
// and its replacement, and the text is decoded and measured once, however
// long the range. A delete of many characters (a held delete key, or a
// select-all and delete) is one edit too, never one per character.
//
// Delegates are held weakly; every delegate method has a default.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace platform {

class TextField;
class TextView;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string&) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType { Default, AsciiCapable, NumbersAndPunctuation, Url, NumberPad, PhonePad, EmailAddress };
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };

// Name of the notification posted after a text field's text changed by typing.
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

class TextField : public Control {
 public:
  using Control::Control;
  std::string className() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  std::optional<Color> placeholderColor;
  Font font = Font::system(17);
  Color textColor = Color::black();
  TextAlignment textAlignment = TextAlignment::Left;
  TextBorderStyle borderStyle = TextBorderStyle::None;
  ViewMode clearButtonMode = ViewMode::Never;
  bool clearsOnBeginEditing = false;
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  std::shared_ptr<View> leftView;
  ViewMode leftViewMode = ViewMode::Never;
  std::shared_ptr<View> rightView;
  ViewMode rightViewMode = ViewMode::Never;

  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  bool isEditing() const { return editing_; }
  bool isClearButtonShown() const;

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool isTextInput() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing (the keyboard): replaces the selection (the end of the text) with
  // `text` when the delegate agrees, then sends editing-changed.
  bool insertText(const std::string& text);
  // The delete key: deletes the last `characters` code points (all there
  // are when fewer) in one edit. False when nothing was deleted (not
  // editing, empty text, or the delegate refused: the text stays whole).
  bool deleteBackward(size_t characters = 1);
  // The clear button: empties the text when shown and the delegate agrees.
  bool tapClearButton();
  // The return key: asks the delegate, then sends editing-did-end-on-exit.
  void tapReturnKey();

  void simulateTap(Point location) override;
  void describeSelf(std::string& out) const override;

 private:
  bool replace(TextRange range, const std::string& replacement, std::string result);
  std::weak_ptr<TextFieldDelegate> delegate_;
  std::string text_;
  std::string placeholder_;
  bool editing_ = false;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textViewShouldChangeText(TextView&, TextRange, const std::string&) { return true; }
  virtual void textViewDidChange(TextView&) {}
};

// A multi-line text; it shows its placeholder while its text is empty.
class TextView : public ScrollView {
 public:
  using ScrollView::ScrollView;
  std::string className() const override { return "TextView"; }

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  std::string placeholder;
  Color placeholderColor = Color::lightGray();
  Font font = Font::system(12);
  Color textColor = Color::black();
  TextAlignment textAlignment = TextAlignment::Left;
  bool editable = true;
  bool selectable = true;
  KeyboardType keyboardType = KeyboardType::Default;
  ReturnKeyType returnKeyType = ReturnKeyType::Default;
  EdgeInsets textContainerInset{8, 0, 8, 0};

  void setTextViewDelegate(std::weak_ptr<TextViewDelegate> d) { textDelegate_ = std::move(d); }
  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return textDelegate_.lock(); }
  bool isPlaceholderShown() const { return text_.empty() && !placeholder.empty(); }

  bool canBecomeFirstResponder() const override { return editable || selectable; }
  bool isTextInput() const override { return editable; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool insertText(const std::string& text);
  // As TextField::deleteBackward: the last `characters` code points in one
  // edit, the delegate asked once with their whole range.
  bool deleteBackward(size_t characters = 1);
  // Typing always happens at the end: the caret, in UTF-16 units.
  TextRange selectedRange() const;
  // Scrolls so that the end of `range` is in view (content as tall as the
  // wrapped text with its insets).
  void scrollRangeToVisible(TextRange range);
  // The height the whole text takes at the view's width, wrapped, plus the
  // container's top and bottom insets (what the content size's height is
  // once the text is laid out).
  double contentHeight() const;
  // Whether the view offers the edit command `action` ("copy", "cut",
  // "paste", "select", "selectAll") in the shared edit menu: paste while
  // editable and the pasteboard holds text, the others while there is text
  // to act on. Subclasses may refuse more.
  virtual bool canPerformAction(const std::string& action) const;

  void describeSelf(std::string& out) const override;

 private:
  // One edit: `range` (UTF-16) of the text replaced by `replacement`, which
  // leaves `result`, when the delegate agrees; then the delegate and the
  // text-did-change notification hear of it. False when refused.
  bool replace(TextRange range, const std::string& replacement, std::string result);
  std::weak_ptr<TextViewDelegate> textDelegate_;
  std::string text_;
};

}  // namespace platform

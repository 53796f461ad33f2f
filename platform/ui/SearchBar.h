// SearchBar: a one-line search field with a placeholder, as a page puts it
// on its navigation bar or above a list. The field inside is a TextField
// (a finger taps it, found by its placeholder while it is empty, and types
// into it; its return key is the keyboard's search key).
//
// The delegate hears the start and end of editing, every change of the
// text by typing (with the new text) and the search key. Setting the text
// by code tells it nothing. The bar takes and gives up the keyboard for its
// field (becomeFirstResponder / resignFirstResponder).
//
// Delegates are held weakly; every delegate method has a default.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextInput.h"

namespace platform {

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  virtual void searchBarTextDidBeginEditing(SearchBar&) {}
  virtual void searchBarTextDidEndEditing(SearchBar&) {}
  virtual void searchBarTextDidChange(SearchBar&, const std::string& text) { (void)text; }
  virtual void searchBarSearchButtonClicked(SearchBar&) {}
};

class SearchBar : public View {
 public:
  // The only way to make a bar: its field laid over its whole bounds (less
  // a small inset).
  static std::shared_ptr<SearchBar> make(Rect frame);
  std::string className() const override { return "SearchBar"; }

  const std::string& text() const { return field_->text(); }
  void setText(std::string text) { field_->setText(std::move(text)); }
  const std::string& placeholder() const { return field_->placeholder(); }
  void setPlaceholder(std::string p) { field_->setPlaceholder(std::move(p)); }
  void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
  // The field inside the bar.
  const std::shared_ptr<TextField>& searchField() const { return field_; }
  bool isEditing() const { return field_->isEditing(); }

  bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
  bool resignFirstResponder() override { return field_->resignFirstResponder(); }

  void layoutSubviews() override;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  SearchBar(Key, Rect frame);

 private:
  std::shared_ptr<TextField> field_;
  std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace platform

/*
 * Builds a search bar around a TextField, insets the field within the bar's bounds, and turns the
 * field's editing events into calls on the bar's delegate. Each handler finds its bar through the
 * field's superview, so events reach the delegate only after make() has added the field to the
 * bar.
 */
#include "platform/ui/SearchBar.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kFieldInset = 4;

// The bar whose field sent an event, with its delegate.
template <class F>
void tellDelegate(Control& field, F f) {
  // The cast fails when the field has no superview or sits in something other than a SearchBar;
  // the event is then dropped, as it also is when the delegate has expired.
  auto bar = std::dynamic_pointer_cast<SearchBar>(field.superview());
  if (!bar) return;
  if (auto d = bar->delegate()) f(*d, *bar);
}
}  // namespace

SearchBar::SearchBar(Key, Rect frame) : View(frame), field_(std::make_shared<TextField>()) {
  field_->returnKeyType = ReturnKeyType::Search;
  field_->borderStyle = TextBorderStyle::RoundedRect;
  field_->addTarget(kEditingDidBegin, [](Control& f) {
    tellDelegate(f, [](SearchBarDelegate& d, SearchBar& bar) { d.searchBarTextDidBeginEditing(bar); });
  });
  field_->addTarget(kEditingDidEnd, [](Control& f) {
    tellDelegate(f, [](SearchBarDelegate& d, SearchBar& bar) { d.searchBarTextDidEndEditing(bar); });
  });
  field_->addTarget(kEditingChanged, [](Control& f) {
    tellDelegate(f, [](SearchBarDelegate& d, SearchBar& bar) { d.searchBarTextDidChange(bar, bar.text()); });
  });
  field_->addTarget(kEditingDidEndOnExit, [](Control& f) {
    tellDelegate(f, [](SearchBarDelegate& d, SearchBar& bar) { d.searchBarSearchButtonClicked(bar); });
  });
}

std::shared_ptr<SearchBar> SearchBar::make(Rect frame) {
  // The Key type keeps the constructor out of outside reach, and the field is added only here,
  // after the bar is owned by a shared_ptr.
  auto bar = std::make_shared<SearchBar>(Key{}, frame);
  bar->addSubview(bar->field_);
  // Laid out at once so the field has its frame before any caller sees the bar.
  bar->layoutSubviews();
  return bar;
}

void SearchBar::layoutSubviews() {
  View::layoutSubviews();
  Rect b = bounds();
  // For a 320 by 44 bar the field sits at (4, 4) with size 312 by 36; bars smaller than 8 points
  // across give the field a zero width or height.
  field_->setFrame(Rect(kFieldInset, kFieldInset, std::max(0.0, b.width() - 2 * kFieldInset),
                        std::max(0.0, b.height() - 2 * kFieldInset)));
}

}  // namespace platform

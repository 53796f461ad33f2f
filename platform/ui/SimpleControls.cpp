/*
 * Implements the value rules of the small controls and their response to simulated user taps.
 * Setters clamp or ignore out-of-range values and send no actions. The tap paths send
 * value-changed: segment and page controls only when the value really changed, the switch on every
 * tap because each tap flips it.
 */
#include "platform/ui/SimpleControls.h"

#include <algorithm>

namespace platform {

std::string SegmentedControl::titleForSegment(int i) const {
  // An index out of range gives an empty title.
  if (i < 0 || i >= numberOfSegments()) return {};
  return items_[static_cast<size_t>(i)];
}

void SegmentedControl::setTitle(const std::string& title, int segment) {
  if (segment >= 0 && segment < numberOfSegments()) items_[static_cast<size_t>(segment)] = title;
}

void SegmentedControl::insertSegment(const std::string& title, int at) {
  // An index past the end appends and a negative one prepends.
  at = std::clamp(at, 0, numberOfSegments());
  items_.insert(items_.begin() + at, title);
}

void SegmentedControl::removeAllSegments() {
  items_.clear();
  selected_ = kNoSegment;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  // kNoSegment is accepted, to clear the selection; other out-of-range values are ignored.
  if (index < kNoSegment || index >= numberOfSegments()) return;
  selected_ = index;
}

void SegmentedControl::userSelectSegment(int index) {
  if (!isEnabled() || index < 0 || index >= numberOfSegments()) return;
  // Keeps the control alive if an action handler removes it.
  auto keep = shared_from_this();
  sendActions(kTouchDown);
  bool changed = selected_ != index;
  selected_ = index;
  sendActions(kTouchUpInside);
  if (changed) sendActions(kValueChanged);
}

void SegmentedControl::simulateTap(Point location) {
  if (numberOfSegments() == 0 || frame().width() <= 0) return;
  // With width 300 and three segments each is 100 wide: x = 250 picks segment 2, x = -50 truncates
  // to 0, and x = 400 gives 4, clamped to 2.
  int index = static_cast<int>(location.x / (frame().width() / numberOfSegments()));
  userSelectSegment(std::clamp(index, 0, numberOfSegments() - 1));
}

void SegmentedControl::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  out += " segments=[";
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ", ";
    out += quoted(items_[i]);
    // The selected segment is marked with an asterisk.
    if (static_cast<int>(i) == selected_) out += "*";
  }
  out += "]";
}

void Switch::simulateTap(Point location) {
  if (!isEnabled()) return;
  Control::simulateTap(location);
  on_ = !on_;
  sendActions(kValueChanged);
}

void Switch::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  out += on_ ? " on" : " off";
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  if (hides == hidesWhenStopped_) return;
  hidesWhenStopped_ = hides;
  // Only a stopped indicator changes visibility here; a running one stays shown.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += animating_ ? " animating" : " stopped";
}

void PageControl::setNumberOfPages(int n) {
  pages_ = std::max(0, n);
  // The current page is pulled into the new range; zero pages leaves it at 0.
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

double PageControl::indicatorX(int page) const {
  // With five pages and midX 100 the indicators lie at 68, 84, 100, 116 and 132.
  return bounds().midX() + (page - (pages_ - 1) / 2.0) * kIndicatorSpacing;
}

void PageControl::simulateTap(Point location) {
  if (!isEnabled()) return;
  Control::simulateTap(location);
  const int before = current_;
  // A tap exactly on the current indicator goes back a page; at either end the clamp keeps the
  // page, so no action is sent.
  setCurrentPage(location.x > indicatorX(current_) ? current_ + 1 : current_ - 1);
  if (current_ != before) sendActions(kValueChanged);
}

void PageControl::describeSelf(std::string& out) const {
  Control::describeSelf(out);
  out += " page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

}  // namespace platform

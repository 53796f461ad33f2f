// The small controls: segmented control, switch, activity indicator and
// page control.
//
// Value changes made by code send no actions; a user tap (simulateTap, the
// test driver) changes the value and sends value-changed.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"

namespace platform {

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;
  explicit SegmentedControl(std::vector<std::string> items = {}) : items_(std::move(items)) {
    if (!items_.empty()) selected_ = 0;
  }
  std::string className() const override { return "SegmentedControl"; }

  int numberOfSegments() const { return static_cast<int>(items_.size()); }
  std::string titleForSegment(int i) const;
  void setTitle(const std::string& title, int segment);
  void insertSegment(const std::string& title, int at);
  void removeAllSegments();
  int selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(int index);

  std::map<unsigned, TextAttributes> titleTextAttributes;  // by control state
  EdgeInsets segmentEdgeInset;
  // The stripe under the selected segment.
  double selectionIndicatorHeight = 0;
  std::optional<Color> selectionIndicatorColor;
  bool selectionIndicatorFullWidth = false;

  // A user tap on segment `index`.
  void userSelectSegment(int index);
  void simulateTap(Point location) override;
  void describeSelf(std::string& out) const override;

 private:
  std::vector<std::string> items_;
  int selected_ = kNoSegment;
};

class Switch : public Control {
 public:
  using Control::Control;
  std::string className() const override { return "Switch"; }
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false) {
    (void)animated;
    on_ = on;
  }
  std::optional<Color> onTintColor;
  void simulateTap(Point location) override;
  void describeSelf(std::string& out) const override;

 private:
  bool on_ = false;
};

// Made stopped; while stopped it is hidden unless hidesWhenStopped is off.
class ActivityIndicatorView : public View {
 public:
  ActivityIndicatorView() { View::setHidden(true); }
  explicit ActivityIndicatorView(Rect frame) : View(frame) { View::setHidden(true); }
  std::string className() const override { return "ActivityIndicator"; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  std::optional<Color> color;
  void describeSelf(std::string& out) const override;

 private:
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

// A row of page indicators, kIndicatorSpacing apart and centred in the
// control. A tap to the right of the current page's indicator turns to the
// next page, one to its left (or on it) to the previous one; a turn sends
// value-changed, a tap at either end changes nothing.
class PageControl : public Control {
 public:
  static constexpr double kIndicatorSpacing = 16;
  using Control::Control;
  std::string className() const override { return "PageControl"; }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  // Subclasses that draw their own indicators follow the page here.
  virtual void setCurrentPage(int p);
  // The x (in the control's coordinates) of page `page`'s indicator.
  double indicatorX(int page) const;
  void simulateTap(Point location) override;
  bool hidesForSinglePage = false;
  std::optional<Color> pageIndicatorTintColor;
  std::optional<Color> currentPageIndicatorTintColor;
  void describeSelf(std::string& out) const override;

 private:
  int pages_ = 0;
  int current_ = 0;
};

}  // namespace platform

// PagedTabContainer: a strip of round tabs over horizontally paged child
// pages, one page per tab, changed by swiping the pages or tapping a tab.
//
// Construction attaches it to its parent page: the parent's view no longer
// extends under the bars (edgesForExtendedLayout none), the container
// becomes the parent's child and its view a subview of the parent's view.
// Loading its view loads every child page's view at once.
//
// Look: the strip is kStripHeight high and screen wide; tab i is a circle of
// 50 x 50 points at x = 5 + 75 i, y = 5, titled with its page's title in the
// 12-point system font over several lines; the selected tab is filled and
// its title white. The pages sit side by side below the strip, each a screen
// wide, screen height minus kPagesHeightInset high, paged, without bounce or
// scroll indicator. The first tab starts selected.
//
// Behaviour: while the pages scroll, the selected tab follows the page at
// the left edge. When a swipe comes to rest, onSwipeSettled(index) runs, then
// the page shown is told (PagedTabPage::pageDidBecomeCurrent). A tab tap or
// showPage(index) runs onTabSelected(index), tells the page, then moves the
// pages to that page without animation.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A child page that wants to know when it becomes the page shown.
class PagedTabPage {
 public:
  virtual ~PagedTabPage() = default;
  virtual void pageDidBecomeCurrent() = 0;
};

class PagedTabContainer : public ViewController, public ScrollViewDelegate {
 public:
  static constexpr double kStripHeight = 60;
  static constexpr double kPagesHeightInset = 140;

  // Attaches the container to `parent` (see above).
  static std::shared_ptr<PagedTabContainer> make(std::vector<std::shared_ptr<ViewController>> pages,
                                                 const std::shared_ptr<ViewController>& parent, bool arrowButton);
  std::string className() const override { return "PagedTabContainer"; }

  const std::vector<std::shared_ptr<ViewController>>& pages() const { return pages_; }
  size_t selectedIndex() const { return selected_; }
  // As a tab tap does (for pages that ask for a page by its index).
  void showPage(size_t index);
  // A user's tap on tab `index`.
  void userTapTab(size_t index);

  std::function<void(size_t)> onTabSelected;
  std::function<void(size_t)> onSwipeSettled;

  std::shared_ptr<ScrollView> tabStrip() const { return strip_; }
  std::shared_ptr<ScrollView> pageArea() const { return area_; }
  std::vector<std::shared_ptr<Button>> tabButtons() const { return tabs_; }

  Color stripColor = Color::rgba(0.263, 0.820, 0.322);
  Color titleColor = Color::rgba(0.169, 0.565, 0.208);
  Color selectedFill = Color::rgba(0.184, 0.627, 0.267);

  void loadView() override;
  void scrollViewDidScroll(ScrollView& scroll) override;
  void scrollViewDidEndDecelerating(ScrollView& scroll) override;

 private:
  void select(size_t index);
  void tellPage(size_t index);
  std::vector<std::shared_ptr<ViewController>> pages_;
  std::shared_ptr<ScrollView> strip_;
  std::shared_ptr<ScrollView> area_;
  std::vector<std::shared_ptr<Button>> tabs_;
  size_t selected_ = 0;
  bool arrow_ = false;
};

}  // namespace platform

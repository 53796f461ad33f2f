/*
 * Builds the tab strip and the paged page area and keeps them in step. make wires the pages in as
 * children, and loadView creates one tab button per page and lays the pages side by side. Taps and
 * showPage go through select, which marks a tab and scrolls the strip to it, and through tellPage,
 * which notifies the page. Scroll callbacks from the page area move the selection and, once a
 * swipe rests, notify the page.
 */
#include "platform/ui/PagedTabContainer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"

namespace platform {

std::shared_ptr<PagedTabContainer> PagedTabContainer::make(std::vector<std::shared_ptr<ViewController>> pages,
                                                           const std::shared_ptr<ViewController>& parent,
                                                           bool arrowButton) {
  auto c = std::make_shared<PagedTabContainer>();
  c->pages_ = std::move(pages);
  c->arrow_ = arrowButton;
  for (auto& p : c->pages_) {
    c->addChildViewController(p);
    p->didMoveToParentViewController(c.get());
  }
  if (parent) {
    parent->edgesForExtendedLayout = kRectEdgeNone;
    parent->addChildViewController(c);
    // Asking for the container's view here runs loadView, so every page's view is loaded during
    // make whenever a parent is given.
    parent->view()->addSubview(c->view());
    c->didMoveToParentViewController(parent.get());
  }
  return c;
}

void PagedTabContainer::loadView() {
  Rect s = Screen::bounds();
  double pagesHeight = s.height() - kPagesHeightInset;
  auto v = std::make_shared<View>(Rect(0, 0, s.width(), kStripHeight + pagesHeight));
  v->setBackgroundColor(std::nullopt);
  setView(v);

  strip_ = std::make_shared<ScrollView>(Rect(0, 0, s.width(), kStripHeight));
  strip_->setBackgroundColor(stripColor);
  strip_->showsHorizontalScrollIndicator = false;
  // Each tab takes 75 points after a 5-point margin, so four pages give a strip 305 points wide;
  // the strip scrolls when that is wider than the screen.
  strip_->setContentSize({5 + 75.0 * static_cast<double>(pages_.size()), kStripHeight});
  v->addSubview(strip_);
  // The tab actions hold a weak reference, because a strong one would let buttons the container
  // owns keep it alive.
  std::weak_ptr<PagedTabContainer> weak = std::static_pointer_cast<PagedTabContainer>(shared_from_this());
  for (size_t i = 0; i < pages_.size(); ++i) {
    auto b = Button::make(ButtonType::Custom, Rect(5 + 75.0 * static_cast<double>(i), 5, 50, 50));
    b->layer().cornerRadius = 25;
    b->setClipsToBounds(true);
    b->setTitle(pages_[i]->title());
    b->titleLabel()->setFont(Font::system(12));
    b->titleLabel()->setNumberOfLines(0);
    b->titleLabel()->setLineBreakMode(LineBreakMode::WordWrap);
    b->setTitleColor(titleColor, kStateNormal);
    b->setTitleColor(Color::white(), kStateSelected);
    b->addAction(kTouchUpInside, [weak, i] {
      if (auto c = weak.lock()) c->userTapTab(i);
    });
    strip_->addSubview(b);
    tabs_.push_back(b);
  }

  area_ = std::make_shared<ScrollView>(Rect(0, kStripHeight, s.width(), pagesHeight));
  area_->pagingEnabled = true;
  area_->bounces = false;
  area_->showsHorizontalScrollIndicator = false;
  area_->showsVerticalScrollIndicator = false;
  area_->setContentSize({s.width() * static_cast<double>(pages_.size()), pagesHeight});
  area_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(
      std::static_pointer_cast<PagedTabContainer>(shared_from_this())));
  v->addSubview(area_);
  // Every page's view loads now.
  for (size_t i = 0; i < pages_.size(); ++i)
    placeChildView(pages_[i], area_, Rect(s.width() * static_cast<double>(i), 0, s.width(), pagesHeight));
  select(0);
}

void PagedTabContainer::select(size_t index) {
  // An index past the last tab is ignored, so a container without pages selects nothing.
  if (index >= tabs_.size()) return;
  selected_ = index;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    tabs_[i]->setSelected(i == index);
    tabs_[i]->setBackgroundColor(i == index ? std::optional<Color>(selectedFill) : std::nullopt);
  }
  // Keep the selected tab in view.
  Rect tab = tabs_[index]->frame();
  double left = strip_->contentOffset().x, width = strip_->frame().width();
  double maxX = std::max(0.0, strip_->contentSize().width - width);
  // The strip scrolls only as far as needed, to 5 points past the tab, kept within 0 to maxX. With
  // six tabs on a 320-point strip maxX is 135, and selecting tab 5 (x 380 to 430) sets the offset
  // to 115.
  if (tab.x() < left) strip_->setContentOffset({std::clamp(tab.x() - 5, 0.0, maxX), 0});
  if (tab.maxX() > left + width) strip_->setContentOffset({std::clamp(tab.maxX() + 5 - width, 0.0, maxX), 0});
}

void PagedTabContainer::tellPage(size_t index) {
  if (index >= pages_.size()) return;
  if (auto p = std::dynamic_pointer_cast<PagedTabPage>(pages_[index])) p->pageDidBecomeCurrent();
}

void PagedTabContainer::showPage(size_t index) {
  // Loads the view first, since the tabs and the page area exist only after loadView.
  view();
  if (index >= pages_.size()) return;
  // Keeps the container alive while onTabSelected runs, in case the callback drops the last other
  // reference.
  auto keep = shared_from_this();
  if (onTabSelected) onTabSelected(index);
  select(index);
  tellPage(index);
  area_->setContentOffset({area_->frame().width() * static_cast<double>(index), 0});
}

void PagedTabContainer::userTapTab(size_t index) { showPage(index); }

void PagedTabContainer::scrollViewDidScroll(ScrollView& scroll) {
  if (&scroll != area_.get() || scroll.frame().width() <= 0) return;
  // Takes the floor of offset over page width, so a 320-point page scrolled to 480 still selects
  // tab 1 and the tab follows the page at the left edge. The width check above keeps this from
  // dividing by zero.
  auto index = static_cast<size_t>(std::max(0.0, std::floor(scroll.contentOffset().x / scroll.frame().width())));
  if (index < tabs_.size() && index != selected_) select(index);
}

void PagedTabContainer::scrollViewDidEndDecelerating(ScrollView& scroll) {
  if (&scroll != area_.get()) return;
  auto keep = shared_from_this();
  // selected_ is the tab scrollViewDidScroll last chose, so the callback and the page notice both
  // use the page the swipe came to rest on.
  if (onSwipeSettled) onSwipeSettled(selected_);
  tellPage(selected_);
}

}  // namespace platform

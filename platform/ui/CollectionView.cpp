/*
 * Lays out collection items in a vertical flow, keeps cells only for items in view, and hands
 * cells that leave view back to a reuse pool. reloadData() returns all cells to the pool, computes
 * every item's frame from data source counts and delegate sizes into frames_, then fills the view
 * through refreshVisible(), which scrolling calls again. Counts and frames come from frames_, so
 * they reflect the last layout rather than the data source's present counts. Setting a data source
 * clears loaded_, and the next layoutSubviews() reloads.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/ui/Storyboard.h"

namespace platform {

std::shared_ptr<View> CollectionViewCell::contentView() {
  // Made on first request, as large as the cell's bounds, with no background and resizing with the
  // cell.
  if (!contentView_) {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
  }
  return contentView_;
}

void CollectionViewCell::layoutSubviews() {
  // Keeps the content view at the cell's bounds, only once it exists.
  if (contentView_) contentView_->setFrame(bounds());
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> ds) {
  dataSource_ = std::move(ds);
  loaded_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
  delegate_ = d;
  // Passes the same object to the scroll view, so scroll callbacks reach it too.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
}

void CollectionView::registerClass(const std::string& reuseIdentifier, CellFactory factory) {
  reuse_.registerClass(reuseIdentifier, std::move(factory));
}

void CollectionView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  reuse_.registerNib(nibName, reuseIdentifier);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier) {
  return reuse_.dequeue(reuseIdentifier);
}

int CollectionView::numberOfItems(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  // Counts from the last computed layout; an out-of-range section gives 0.
  return static_cast<int>(frames_[static_cast<size_t>(section)].size());
}

Rect CollectionView::frameForItem(IndexPath p) const {
  // Any index outside the laid-out items gives an empty rect.
  if (p.section < 0 || p.section >= numberOfSections() || p.row < 0 || p.row >= numberOfItems(p.section)) return {};
  return frames_[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
}

void CollectionView::computeLayout() {
  frames_.clear();
  identities_.forget();
  auto ds = dataSource_.lock();
  auto d = delegate_.lock();
  // Lines wrap against the view's frame width, which also becomes the content width.
  double width = frame().width();
  double y = 0;
  if (ds) {
    int sections = std::max(0, ds->numberOfSections(*this));
    for (int s = 0; s < sections; ++s) {
      std::vector<Rect> items;
      const auto& in = layout_.sectionInset;
      y += in.top;
      double x = in.left, lineHeight = 0;
      int count = std::max(0, ds->numberOfItems(*this, s));
      for (int i = 0; i < count; ++i) {
        // With no delegate, or a negative width from it, the layout's item size is used.
        Size size = d ? d->sizeForItem(*this, {s, i}) : Size{-1, -1};
        if (size.width < 0) size = layout_.itemSize;
        // Wraps only when the line already holds an item, so an item wider than the line still
        // gets a line of its own. Example: width 320, no insets, 50-point items and 10-point
        // spacing put items at x 0, 60, 120, 180 and 240; the sixth, at 300, would end at 350 and
        // so wraps.
        if (x > in.left && x + size.width > width - in.right) {
          y += lineHeight + layout_.minimumLineSpacing;
          x = in.left;
          lineHeight = 0;
        }
        items.push_back(Rect(x, y, size.width, size.height));
        x += size.width + layout_.minimumInteritemSpacing;
        lineHeight = std::max(lineHeight, size.height);
      }
      // Each section adds its top and bottom insets and its last line's height; an empty section
      // adds just the insets.
      y += lineHeight + in.bottom;
      frames_.push_back(std::move(items));
    }
  }
  ScrollView::setContentSize({width, y});
}

std::string CollectionView::identityOfItem(IndexPath p) const { return identities_.of(p); }

std::set<std::string> CollectionView::listedIdentities(std::set<std::string> identities) {
  return identities_.listedAmong(std::move(identities), *this, dataSource_.lock(), &CollectionView::numberOfItems,
                                 &CollectionViewDataSource::identityForItem);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  // Only vertical overlap counts: an item starting exactly at the bottom edge or ending exactly at
  // the top is out of view.
  double top = contentOffset().y, bottom = top + frame().height();
  for (size_t s = 0; s < frames_.size(); ++s)
    for (size_t i = 0; i < frames_[s].size(); ++i) {
      const Rect& r = frames_[s][i];
      if (r.y() < bottom && r.maxY() > top) out.push_back({static_cast<int>(s), static_cast<int>(i)});
    }
  return out;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<std::shared_ptr<CollectionViewCell>> out;
  for (auto& [p, c] : visible_) out.push_back(c);
  return out;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath p) const {
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (auto& [p, c] : visible_)
    if (c.get() == &cell) return p;
  return std::nullopt;
}

void CollectionView::refreshVisible() {
  // Keeps the view alive while data source code runs.
  auto keep = shared_from_this();
  auto paths = indexPathsForVisibleItems();
  // Cells leaving view go back to the pool before new ones are asked for, so cellForItem() can
  // dequeue them; cells that stay get their frame from the new layout.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (std::find(paths.begin(), paths.end(), it->first) == paths.end()) {
      it->second->removeFromSuperview();
      reuse_.enqueue(it->second);
      it = visible_.erase(it);
    } else {
      it->second->setFrame(frameForItem(it->first));
      ++it;
    }
  }
  auto ds = dataSource_.lock();
  identities_.follow(paths, *this, ds, &CollectionViewDataSource::identityForItem);
  for (auto& p : paths) {
    // Items already showing keep their cell, and without a data source no new cells are made.
    if (visible_.count(p) || !ds) continue;
    auto cell = ds->cellForItem(*this, p);
    if (!cell) continue;
    cell->setFrame(frameForItem(p));
    // A cell the data source returns already attached is not added twice.
    if (cell->superview().get() != this) addSubview(cell);
    cell->layoutIfNeeded();
    visible_[p] = cell;
  }
}

void CollectionView::reloadData() {
  auto keep = shared_from_this();
  loaded_ = true;
  for (auto& [p, c] : visible_) {
    // Every visible cell goes back to the pool before the layout is recomputed, so
    // refreshVisible() asks for all of them afresh.
    c->removeFromSuperview();
    reuse_.enqueue(c);
  }
  visible_.clear();
  computeLayout();
  refreshVisible();
}

void CollectionView::userTapItem(IndexPath p) {
  // Taps past the laid-out counts are ignored, and selection also needs the delegate's agreement.
  if (p.section >= numberOfSections() || p.row >= numberOfItems(p.section)) return;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && d->shouldSelectItem(*this, p)) d->didSelectItem(*this, p);
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first layout after a data source is set triggers the load.
  if (!loaded_ && dataSource_.lock()) reloadData();
}

void CollectionView::describeSelf(std::string& out) const {
  ScrollView::describeSelf(out);
  int items = 0;
  // Totals the laid-out items across all sections.
  for (int s = 0; s < numberOfSections(); ++s) items += numberOfItems(s);
  out += " items=" + std::to_string(items);
}

}  // namespace platform

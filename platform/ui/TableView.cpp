/*
 * Implements table cells and the table view. The table computes a layout from its data source and
 * delegate, holding per section the header top and height, each row's top and height, the footer
 * height and the section bottom, and sets the scroll content size from it. Only rows in view get
 * cells: refreshVisible returns cells that left the view to the reuse pool, asks the data source
 * for cells for rows coming in, then places section headers and footers. Data first loads on
 * layout once a data source is set; edits, reloads, size changes and header or footer changes
 * recompute the layout, while scrolling only refreshes the visible cells. Selection is a list of
 * index paths applied to each cell as it is placed.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Storyboard.h"

namespace platform {

// --- cell ---

std::shared_ptr<View> TableViewCell::contentView() {
  // Created lazily at the cell's bounds, transparent, and resizing with the cell; the labels and
  // image view all live inside it.
  if (!contentView_) {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
  }
  return contentView_;
}

std::shared_ptr<Label> TableViewCell::textLabel() {
  // Each of the label and image view accessors creates its view on first use inside the content
  // view and requests layout so layoutSubviews positions it.
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    contentView()->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::system(12));
    contentView()->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView()->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  // A replaced background view is detached; the new one goes in at index 0, behind the content
  // view.
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

// The animated flag is ignored; only labels that already exist are highlighted.
void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  if (textLabel_) textLabel_->setHighlighted(selected);
  if (detailTextLabel_) detailTextLabel_->setHighlighted(selected);
}

void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

// True only while the delete button is still a subview of this cell; the weak reference lets a
// removed button go away.
bool TableViewCell::showingDeleteConfirmation() const {
  auto button = deleteButton_.lock();
  return button && button->superview().get() == this;
}

// Worked example: a 320 by 44 cell with a 30 by 30 image puts the image at x 15, y 7 and starts
// the text at x 60; the text ends at 305, or at 275 with a 20-wide accessory placed at x 285.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  if (contentView_) contentView_->setFrame(Rect(0, 0, b.width(), b.height()));
  if (backgroundView_) backgroundView_->setFrame(b);
  double x = 15;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    imageView_->setFrame(Rect(x, (b.height() - s.height) / 2, s.width, s.height));
    x += s.width + 15;
  }
  double right = b.width() - 15;
  if (accessoryView) {
    // The accessory view sits at the row's right end (its size kept,
    // centred in the row's height); the text labels end before it.
    if (accessoryView->superview().get() != this) addSubview(accessoryView);
    Size s = accessoryView->frame().size;
    accessoryView->setFrame(Rect(right - s.width, (b.height() - s.height) / 2, s.width, s.height));
    right -= s.width + 10;
  }
  if (textLabel_) {
    // Text widths are clamped to zero when the image and accessory leave no room.
    Size s = textLabel_->sizeThatFits({right - x, b.height()});
    double y = (b.height() - s.height) / 2;
    // In Subtitle style with a detail label the title sits just above the vertical middle and the
    // detail starts at it; e.g. height 44 and title height 20 give y 2 and 22.
    if (style_ == Style::Subtitle && detailTextLabel_) y = b.height() / 2 - s.height;
    textLabel_->setFrame(Rect(x, y, std::max(0.0, right - x), s.height));
  }
  if (detailTextLabel_) {
    Size s = detailTextLabel_->sizeThatFits({right - x, b.height()});
    if (style_ == Style::Subtitle)
      detailTextLabel_->setFrame(Rect(x, b.height() / 2, std::max(0.0, right - x), s.height));
    else
      detailTextLabel_->setFrame(Rect(right - s.width, (b.height() - s.height) / 2, s.width, s.height));
  }
}

void TableViewCell::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (selected_) out += " selected";
  if (accessoryType == AccessoryType::DisclosureIndicator) out += " accessory=disclosure";
  if (accessoryType == AccessoryType::Checkmark) out += " accessory=checkmark";
}

// --- table ---

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  // Grouped tables default to 10-point section headers and footers; plain ones keep the declared
  // defaults.
  if (style == TableViewStyle::Grouped) {
    sectionHeaderHeight = 10;
    sectionFooterHeight = 10;
  }
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
  dataSource_ = std::move(ds);
  // Clearing loaded_ makes the next layoutSubviews run reloadData against the new source.
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  delegate_ = d;
  // The same object also serves as the scroll view's delegate.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d));
  setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(v);
  if (headerView_) addSubview(headerView_);
  // Before the first load nothing is recomputed, since reloadData will compute the layout anyway.
  if (loaded_) {
    computeLayout();
    refreshVisible();
  }
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(v);
  if (footerView_) addSubview(footerView_);
  if (loaded_) {
    computeLayout();
    refreshVisible();
  }
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    insertSubview(backgroundView_, 0);
    // placeFixedViews frames it to the current bounds and keeps it behind every other subview.
    placeFixedViews();
  }
}

void TableView::registerNib(const std::string& nibName, const std::string& reuseIdentifier) {
  reuse_.registerNib(nibName, reuseIdentifier);
}

void TableView::registerClass(const std::string& reuseIdentifier, CellFactory factory) {
  reuse_.registerClass(reuseIdentifier, std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
  return reuse_.dequeue(reuseIdentifier);
}

size_t TableView::pooledCellCount(const std::string& reuseIdentifier) const {
  return reuse_.pooledCount(reuseIdentifier);
}

// Counts come from the last computeLayout, not from the data source; a section out of range has 0
// rows.
int TableView::numberOfRows(int section) const {
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].rowTops.size());
}

void TableView::computeLayout() {
  auto ds = dataSource_.lock();
  auto d = delegate_.lock();
  sections_.clear();
  indexTitles_.clear();
  identities_.forget();
  // Rows start below the table header view, which always sits at y 0.
  double y = headerView_ ? headerView_->frame().height() : 0;
  if (ds) {
    // A negative section or row count from the data source is treated as 0.
    int count = std::max(0, ds->numberOfSections(*this));
    for (int s = 0; s < count; ++s) {
      SectionLayout sl;
      sl.headerTop = y;
      double hh = d ? d->heightForHeader(*this, s) : -1;
      // A negative height from the delegate, or no delegate, means no preference: the header then
      // gets sectionHeaderHeight if it has a view or a title, or in grouped style, else 0; e.g. a
      // plain section with no title gets a zero-height header.
      if (hh < 0) {
        bool hasHeader = (d && d->viewForHeader(*this, s)) || !ds->titleForHeader(*this, s).empty();
        hh = hasHeader || style_ == TableViewStyle::Grouped ? sectionHeaderHeight : 0;
      }
      sl.headerHeight = hh;
      y += hh;
      int rows = std::max(0, ds->numberOfRows(*this, s));
      for (int r = 0; r < rows; ++r) {
        double h = d ? d->heightForRow(*this, {s, r}) : -1;
        // Any negative row height falls back to the table's rowHeight.
        if (h < 0) h = rowHeight;
        sl.rowTops.push_back(y);
        sl.rowHeights.push_back(h);
        y += h;
      }
      double fh = d ? d->heightForFooter(*this, s) : -1;
      if (fh < 0) {
        bool hasFooter = (d && d->viewForFooter(*this, s)) || !ds->titleForFooter(*this, s).empty();
        fh = hasFooter || style_ == TableViewStyle::Grouped ? sectionFooterHeight : 0;
      }
      sl.footerHeight = fh;
      y += fh;
      sl.bottom = y;
      sections_.push_back(std::move(sl));
    }
    indexTitles_ = ds->sectionIndexTitles(*this);
  }
  // The table footer view goes right after the last section, keeping its own height and taking the
  // table's width.
  if (footerView_) {
    Rect f = footerView_->frame();
    footerView_->setFrame(Rect(0, y, frame().width(), f.height()));
    y += f.height();
  }
  if (headerView_) {
    Rect f = headerView_->frame();
    headerView_->setFrame(Rect(0, 0, frame().width(), f.height()));
  }
  // Content width always equals the frame width; height is the running total down to the footer
  // view.
  ScrollView::setContentSize({frame().width(), y});
}

// An invalid section or row gives an empty rect.
Rect TableView::rectForRow(IndexPath p) const {
  if (p.section < 0 || p.section >= static_cast<int>(sections_.size())) return {};
  auto& s = sections_[static_cast<size_t>(p.section)];
  if (p.row < 0 || p.row >= static_cast<int>(s.rowTops.size())) return {};
  return Rect(0, s.rowTops[static_cast<size_t>(p.row)], frame().width(), s.rowHeights[static_cast<size_t>(p.row)]);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  // Visible means overlapping the range from the content offset down one frame height; partly
  // visible rows count and zero-height rows never do.
  double top = contentOffset().y, bottom = top + frame().height();
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sl = sections_[s];
    for (size_t r = 0; r < sl.rowTops.size(); ++r) {
      double t = sl.rowTops[r], h = sl.rowHeights[r];
      if (h > 0 && t < bottom && t + h > top) out.push_back({static_cast<int>(s), static_cast<int>(r)});
    }
  }
  return out;
}

// Cells come out in visible_ order, which is the map's index path order.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [p, c] : visible_) out.push_back(c);
  return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath p) const {
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

// Only cells currently on screen are searched; a pooled or foreign cell gives none.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (auto& [p, c] : visible_)
    if (c.get() == &cell) return p;
  return std::nullopt;
}

std::string TableView::identityOfRow(IndexPath p) const { return identities_.of(p); }

std::set<std::string> TableView::listedIdentities(std::set<std::string> identities) {
  return identities_.listedAmong(std::move(identities), *this, dataSource_.lock(), &TableView::numberOfRows,
                                 &TableViewDataSource::identityForRow);
}

// The point is in content coordinates; points on section headers, footers or table header and
// footer views give none.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point pt) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sl = sections_[s];
    for (size_t r = 0; r < sl.rowTops.size(); ++r)
      if (pt.y >= sl.rowTops[r] && pt.y < sl.rowTops[r] + sl.rowHeights[r])
        return IndexPath{static_cast<int>(s), static_cast<int>(r)};
  }
  return std::nullopt;
}

// A cell going to the pool loses the delete button and its selection, so a reused cell starts
// unselected.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  if (!cell) return;
  if (deleteButton_ && deleteButton_->superview() == cell) hideDeleteButton();
  cell->removeFromSuperview();
  if (cell->isSelected()) cell->setSelected(false, false);
  reuse_.enqueue(cell);
}

void TableView::placeCell(const std::shared_ptr<TableViewCell>& cell, IndexPath p) {
  cell->setFrame(rectForRow(p));
  // New cells are inserted below the table header view when it is a subview, so they never cover
  // the header or footer views.
  if (cell->superview().get() != this) {
    // Rows lie above the background view and below the table's header and
    // footer views.
    if (headerView_ && headerView_->superview().get() == this)
      insertSubviewBelow(cell, headerView_);
    else
      addSubview(cell);
  }
  // A cell's selected state is always taken from selected_, not from the cell itself.
  bool sel = std::find(selected_.begin(), selected_.end(), p) != selected_.end();
  if (cell->isSelected() != sel) cell->setSelected(sel, false);
  cell->layoutIfNeeded();
}

void TableView::placeFixedViews() {
  Rect b = bounds();
  if (backgroundView_) {
    backgroundView_->setFrame(Rect(b.origin, b.size));
    sendSubviewToBack(backgroundView_);
  }
}

void TableView::refreshVisible() {
  // A call made while a refresh is running returns at once, so visible_ is not changed under the
  // loops below.
  if (refreshing_) return;
  refreshing_ = true;
  // Keeps the table alive while data source and delegate calls run.
  auto keep = shared_from_this();
  auto paths = indexPathsForVisibleRows();
  // Cells that left the view go back to their pools first, so that the
  // rows coming in can reuse them.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (std::find(paths.begin(), paths.end(), it->first) == paths.end()) {
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      placeCell(it->second, it->first);
      ++it;
    }
  }
  auto ds = dataSource_.lock();
  identities_.follow(paths, *this, ds, &TableViewDataSource::identityForRow);
  for (auto& p : paths) {
    // Rows that already have a cell keep it; without a data source no new cells appear.
    if (visible_.count(p) || !ds) continue;
    auto cell = ds->cellForRow(*this, p);
    // A row for which the data source returns no cell stays empty and is asked again on the next
    // refresh.
    if (!cell) continue;
    visible_[p] = cell;
    placeCell(cell, p);
    // willDisplayCell is called only for cells newly placed, not for ones merely re-positioned.
    if (auto d = delegate_.lock()) d->willDisplayCell(*this, *cell, p);
  }
  placeSectionViews();
  placeFixedViews();
  refreshing_ = false;
}

// The header and footer of each section in view: the delegate's view, else
// a label with the data source's title, else nothing.
void TableView::placeSectionViews() {
  // Section views are rebuilt from scratch on every refresh, asking the delegate again each time.
  for (auto& [key, v] : sectionViews_) v->removeFromSuperview();
  sectionViews_.clear();
  auto ds = dataSource_.lock();
  auto d = delegate_.lock();
  if (!ds) return;
  double top = contentOffset().y, bottom = top + frame().height();
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto& sl = sections_[s];
    int section = static_cast<int>(s);
    double footerTop = sl.bottom - sl.footerHeight;
    struct Part {
      bool footer;
      double top, height;
    } parts[] = {{false, sl.headerTop, sl.headerHeight}, {true, footerTop, sl.footerHeight}};
    for (auto& part : parts) {
      // Zero-height parts and parts wholly outside the visible range are skipped.
      if (part.height <= 0 || part.top >= bottom || part.top + part.height <= top) continue;
      std::shared_ptr<View> v;
      if (d) v = part.footer ? d->viewForFooter(*this, section) : d->viewForHeader(*this, section);
      if (!v) {
        std::string title = part.footer ? ds->titleForFooter(*this, section) : ds->titleForHeader(*this, section);
        // With neither a delegate view nor a title, nothing is shown in that space.
        if (title.empty()) continue;
        auto label = std::make_shared<Label>();
        label->setText(title);
        v = label;
      }
      v->setFrame(Rect(0, part.top, frame().width(), part.height));
      addSubview(v);
      sectionViews_[{section, part.footer}] = v;
    }
  }
}

void TableView::reloadData() {
  auto keep = shared_from_this();
  loaded_ = true;
  // Every visible cell returns to the pool before the layout is rebuilt, so refreshVisible asks
  // for all cells again.
  for (auto& [p, c] : visible_) enqueue(c);
  visible_.clear();
  computeLayout();
  int sections = numberOfSections();
  // Selections past the new data are dropped; e.g. a selected row 5 in a section now holding 3
  // rows goes away.
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                 [&](const IndexPath& p) {
                                   return p.section >= sections || p.row >= numberOfRows(p.section);
                                 }),
                  selected_.end());
  refreshVisible();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, RowAnimation) {
  // Only rows with a visible cell need work; refreshVisible then asks the data source for fresh
  // cells for them.
  for (auto& p : paths) {
    auto it = visible_.find(p);
    if (it == visible_.end()) continue;
    enqueue(it->second);
    visible_.erase(it);
  }
  computeLayout();
  refreshVisible();
}

void TableView::reloadSections(const std::vector<int>& sections, RowAnimation) {
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (std::find(sections.begin(), sections.end(), it->first.section) != sections.end()) {
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  computeLayout();
  refreshVisible();
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, RowAnimation) {
  auto oldCounts = std::vector<int>();
  // Row counts from before the deletion, kept to check the data source afterwards.
  for (int s = 0; s < numberOfSections(); ++s) oldCounts.push_back(numberOfRows(s));
  std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
  for (auto& [p, c] : visible_) {
    if (std::find(paths.begin(), paths.end(), p) != paths.end()) {
      enqueue(c);
      continue;
    }
    int shift = 0;
    for (auto& d : paths)
      if (d.section == p.section && d.row < p.row) ++shift;
    // A kept cell moves up by the number of deleted rows above it in its section; e.g. deleting
    // rows 1 and 3 moves the cell at row 4 to row 2.
    kept[{p.section, p.row - shift}] = c;
  }
  std::vector<IndexPath> sel;
  for (auto& p : selected_) {
    if (std::find(paths.begin(), paths.end(), p) != paths.end()) continue;
    int shift = 0;
    for (auto& d : paths)
      if (d.section == p.section && d.row < p.row) ++shift;
    // Selections are shifted the same way, and deleted ones are dropped.
    sel.push_back({p.section, p.row - shift});
  }
  selected_ = sel;
  visible_ = std::move(kept);
  computeLayout();
  // A data source that disagrees with the deletion: start over.
  bool consistent = static_cast<int>(oldCounts.size()) == numberOfSections();
  for (int s = 0; consistent && s < numberOfSections(); ++s) {
    int removed = static_cast<int>(std::count_if(paths.begin(), paths.end(), [s](auto& p) { return p.section == s; }));
    // Each section must now report exactly its old count minus its deletions; e.g. 10 rows with 2
    // deleted must report 8, and the section count must not change.
    consistent = numberOfRows(s) == oldCounts[static_cast<size_t>(s)] - removed;
  }
  // On mismatch the remapping is thrown away and everything is reloaded.
  if (!consistent) return reloadData();
  refreshVisible();
}

void TableView::insertRows(const std::vector<IndexPath>& paths, RowAnimation) {
  std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
  auto sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  for (auto& [p, c] : visible_) {
    int shift = 0;
    for (auto& d : sorted)
      if (d.section == p.section && d.row <= p.row + shift) ++shift;
    kept[{p.section, p.row + shift}] = c;
  }
  visible_ = std::move(kept);
  computeLayout();
  refreshVisible();
}

void TableView::scrollToRow(IndexPath p, ScrollPosition position, bool animated) {
  Rect r = rectForRow(p);
  // The default position puts the row's top at the top of the view.
  double y = r.y();
  if (position == ScrollPosition::Bottom) y = r.maxY() - frame().height();
  if (position == ScrollPosition::Middle) y = r.midY() - frame().height() / 2;
  if (position == ScrollPosition::None) {
    double top = contentOffset().y;
    // With no position, a fully visible row causes no scroll; otherwise the scroll is the smallest
    // one bringing the row's nearer edge into view.
    if (r.y() >= top && r.maxY() <= top + frame().height()) return;
    y = r.y() < top ? r.y() : r.maxY() - frame().height();
  }
  // The offset is kept between the top inset and the largest offset, never above the top inset
  // even when content is short.
  y = std::clamp(y, -contentInset().top, std::max(-contentInset().top, maxContentOffset().y));
  setContentOffset({contentOffset().x, y}, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // Returns the lowest selected path, not the first one selected.
  return *std::min_element(selected_.begin(), selected_.end());
}

void TableView::selectRow(std::optional<IndexPath> p, bool animated, ScrollPosition position) {
  // Single-selection mode, or a null path, clears every selection first; no delegate calls are
  // made here.
  if (!allowsMultipleSelection || !p) {
    for (auto& s : selected_)
      if (auto c = cellForRow(s)) c->setSelected(false, animated);
    selected_.clear();
  }
  if (!p) return;
  if (std::find(selected_.begin(), selected_.end(), *p) == selected_.end()) selected_.push_back(*p);
  if (auto c = cellForRow(*p)) c->setSelected(true, animated);
  // The table scrolls only when a position is asked for.
  if (position != ScrollPosition::None) scrollToRow(*p, position, animated);
}

void TableView::deselectRow(IndexPath p, bool animated) {
  auto it = std::find(selected_.begin(), selected_.end(), p);
  if (it == selected_.end()) return;
  selected_.erase(it);
  if (auto c = cellForRow(p)) c->setSelected(false, animated);
}

// Only the flag is stored; the animated argument is ignored.
void TableView::setEditing(bool editing, bool) { editing_ = editing; }

void TableView::userTapRow(IndexPath p) {
  hideDeleteButton();
  // Any tap first hides an open delete button, even when selection is then refused.
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
  if (p.section >= numberOfSections() || p.row >= numberOfRows(p.section)) return;
  auto keep = shared_from_this();
  auto d = delegate_.lock();
  if (d && !d->shouldHighlightRow(*this, p)) return;
  // willSelectRow may redirect the tap to another row or cancel it by returning none.
  std::optional<IndexPath> target = d ? d->willSelectRow(*this, p) : std::optional<IndexPath>(p);
  if (!target) return;
  // In multiple-selection mode, tapping an already selected row deselects it and reports
  // didDeselectRow instead.
  if (allowsMultipleSelection &&
      std::find(selected_.begin(), selected_.end(), *target) != selected_.end()) {
    deselectRow(*target, false);
    if (auto d2 = delegate_.lock()) d2->didDeselectRow(*this, *target);
    return;
  }
  if (!allowsMultipleSelection) {
    auto old = selected_;
    // A copy is walked because deselectRow erases from selected_.
    for (auto& s : old)
      if (s != *target) {
        deselectRow(s, false);
        if (auto d2 = delegate_.lock()) d2->didDeselectRow(*this, s);
      }
  }
  selectRow(*target, false);
  if (auto d2 = delegate_.lock()) d2->didSelectRow(*this, *target);
}

// Returns the delete button's title when the row can be deleted by swipe, else none; without a
// delegate every editable row uses Delete and the default title.
std::optional<std::string> TableView::userSwipeRow(IndexPath p) {
  auto ds = dataSource_.lock();
  if (!ds || p.section >= numberOfSections() || p.row >= numberOfRows(p.section)) return std::nullopt;
  if (!ds->canEditRow(*this, p)) return std::nullopt;
  auto d = delegate_.lock();
  EditingStyle style = d ? d->editingStyleForRow(*this, p) : EditingStyle::Delete;
  if (style != EditingStyle::Delete) return std::nullopt;
  return d ? d->titleForDeleteConfirmation(*this, p) : std::string(kDefaultDeleteTitle);
}

bool TableView::userDeleteRow(IndexPath p) {
  // The data source's commit call is left to do any deleting; this method only reports whether the
  // row was deletable.
  if (!userSwipeRow(p)) return false;
  auto keep = shared_from_this();
  if (auto ds = dataSource_.lock()) ds->commitEditingStyle(*this, EditingStyle::Delete, p);
  return true;
}

void TableView::hideDeleteButton() {
  if (deleteButton_) deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  deletePath_.reset();
}

bool TableView::userRevealDeleteButton(IndexPath p, bool shown) {
  if (!shown) {
    // Hiding applies only to the path whose button is showing.
    if (deletePath_ != p) return false;
    hideDeleteButton();
    return true;
  }
  auto title = userSwipeRow(p);
  // Only a row with a visible cell can show the button.
  auto cell = title ? cellForRow(p) : nullptr;
  if (!cell) return false;
  hideDeleteButton();
  constexpr double kWidth = 80;
  Rect b = cell->bounds();
  // An 80-point-wide button spanning the cell's height at its right edge.
  auto button = Button::make(ButtonType::Custom, Rect(b.width() - kWidth, 0, kWidth, b.height()));
  button->setTitle(*title);
  button->setTitleColor(Color::white());
  button->setBackgroundColor(Color::red_());
  // A weak pointer keeps the button's action from holding the table alive.
  std::weak_ptr<TableView> weak = std::static_pointer_cast<TableView>(shared_from_this());
  button->addAction(kTouchUpInside, [weak, p] {
    auto table = weak.lock();
    if (!table) return;
    // The button is hidden before the commit, so the data source sees no open confirmation.
    table->hideDeleteButton();
    if (auto ds = table->dataSource_.lock()) ds->commitEditingStyle(*table, EditingStyle::Delete, p);
  });
  cell->addSubview(button);
  // The cell's weak link lets showingDeleteConfirmation answer from the cell alone.
  cell->deleteButton_ = button;
  deleteButton_ = button;
  deletePath_ = p;
  return true;
}

void TableView::userTapSectionIndex(int index) {
  auto ds = dataSource_.lock();
  if (!ds || index < 0 || index >= static_cast<int>(indexTitles_.size())) return;
  int s = ds->sectionForSectionIndexTitle(*this, indexTitles_[static_cast<size_t>(index)], index);
  if (s < 0 || s >= numberOfSections()) return;
  // Scrolls so the section's header is at the top, clamped to the largest offset and never below
  // 0; e.g. a header at 500 with a maximum offset of 300 scrolls to 300.
  double y = std::min(sections_[static_cast<size_t>(s)].headerTop, std::max(0.0, maxContentOffset().y));
  setContentOffset({contentOffset().x, y});
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first layout after a data source is set loads the data instead of the usual placement.
  if (!loaded_ && dataSource_.lock()) {
    reloadData();
    return;
  }
  placeFixedViews();
}

void TableView::setFrame(const Rect& frame) {
  Size old = this->frame().size;
  ScrollView::setFrame(frame);
  // Only a change of size re-lays out rows; a move alone keeps the layout.
  if (loaded_ && !(old == frame.size)) {
    computeLayout();
    refreshVisible();
  }
}

void TableView::contentOffsetChanged(Point, Point) {
  // Scrolling only refreshes which cells are shown; the layout stays as it is.
  if (loaded_) refreshVisible();
}

void TableView::describeSelf(std::string& out) const {
  ScrollView::describeSelf(out);
  int rows = 0;
  // Counts come from the stored layout, not from the data source.
  for (int s = 0; s < numberOfSections(); ++s) rows += numberOfRows(s);
  out += " sections=" + std::to_string(numberOfSections()) + " rows=" + std::to_string(rows);
  if (!indexTitles_.empty()) out += " index=" + std::to_string(indexTitles_.size());
}

}  // namespace platform

/*
 * Simulates a scroll view for a driver: scrolling, zooming, a pull-to-refresh header and a
 * load-more footer. Each user gesture runs at once, calling the delegate's drag and decelerate
 * callbacks in order. Offsets move through applyOffset, which sets the bounds, calls the
 * contentOffsetChanged hook, tells the delegate it scrolled, then checkFooter, which may start the
 * footer loading. layoutSubviews places the header just above the content (negative y) and the
 * footer just below contentSize's height. A shown footer adds its height to the largest offset.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace platform {

// A second begin while refreshing does nothing. `keep` holds the header alive while action_ runs,
// even if the action drops its other owners.
void RefreshHeader::beginRefreshing() {
  if (state_ == State::Refreshing) return;
  auto keep = shared_from_this();
  state_ = State::Refreshing;
  ++actionCount_;
  if (action_) action_();
}

void RefreshHeader::endRefreshing() { state_ = State::Idle; }

void RefreshHeader::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += state_ == State::Refreshing ? " refreshing" : " idle";
}

// Starts only from Idle and only while shown, so a footer in NoMoreData stays there until
// resetNoMoreData.
void LoadMoreFooter::beginRefreshing() {
  if (state_ != State::Idle || isHidden()) return;
  auto keep = shared_from_this();
  state_ = State::Refreshing;
  ++actionCount_;
  if (action_) action_();
}

// A late end does not undo NoMoreData.
void LoadMoreFooter::endRefreshing() {
  if (state_ == State::Refreshing) state_ = State::Idle;
}

void LoadMoreFooter::endRefreshingWithNoMoreData() { state_ = State::NoMoreData; }

void LoadMoreFooter::resetNoMoreData() {
  if (state_ == State::NoMoreData) state_ = State::Idle;
}

void LoadMoreFooter::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += state_ == State::Refreshing ? " loading" : state_ == State::NoMoreData ? " no-more-data" : " idle";
}

void ScrollView::setContentSize(Size s) {
  contentSize_ = s;
  ScrollView::layoutSubviews();
}

// The second argument is ignored, and nothing changes without a zooming view from the delegate.
// The unzoomed size is recorded only when leaving scale 1, so each scale applies to that size:
// 100x50 at 2 gives 200x100, and then 3 gives 300x150, not 600x300.
void ScrollView::setZoomScale(double scale, bool) {
  auto d = delegate_.lock();
  auto zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!zoomed) return;
  scale = std::clamp(scale, minimumZoomScale, std::max(minimumZoomScale, maximumZoomScale));
  if (zoomScale_ == 1) unzoomedSize_ = zoomed->frame().size;
  zoomScale_ = scale;
  Rect f = zoomed->frame();
  f.size = {unzoomedSize_.width * scale, unzoomedSize_.height * scale};
  zoomed->setFrame(f);
  // The content is never smaller than the bounds.
  setContentSize({std::max(bounds().width(), f.size.width), std::max(bounds().height(), f.size.height)});
  d->scrollViewDidZoom(*this);
}

void ScrollView::userPinch(double factor) { setZoomScale(zoomScale_ * factor); }

// With content height 1000, no insets, a frame 600 high and the footer hidden, maxY is 400.
// Content shorter than the frame floors maxY at -top inset.
Point ScrollView::maxContentOffset() const {
  double footerH = footer_ && !footer_->isHidden() ? LoadMoreFooter::kHeight : 0;
  double maxX = std::max(-contentInset_.left, contentSize_.width + contentInset_.right - frame().width());
  double maxY = std::max(-contentInset_.top, contentSize_.height + footerH + contentInset_.bottom - frame().height());
  return {maxX, maxY};
}

// The move is immediate either way. `animated` only adds the end-of-animation callback, and an
// unchanged offset fires nothing.
void ScrollView::setContentOffset(Point offset, bool animated) {
  Point old = contentOffset();
  if (old == offset) return;
  applyOffset(old, offset, false);
  if (animated)
    if (auto d = delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::applyOffset(Point oldOffset, Point newOffset, bool userDrag) {
  auto keep = shared_from_this();
  View::setBounds(Rect(newOffset, frame().size));
  contentOffsetChanged(oldOffset, newOffset);
  if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
  checkFooter(oldOffset, newOffset, userDrag);
}

// Runs only for a shown, automatic, idle footer.
void ScrollView::checkFooter(Point oldOffset, Point newOffset, bool userDrag) {
  if (!footer_ || footer_->isHidden() || !footer_->automaticallyRefresh) return;
  if (footer_->state() != LoadMoreFooter::State::Idle) return;
  double viewH = frame().height();
  // When the content fills the view, the footer starts on a downward move reaching contentSize
  // height + bottom inset - view height (1000 + 0 - 600 = 400). Short content starts it only on a
  // user drag at or below the top.
  bool contentFills = contentInset_.top + contentSize_.height > viewH;
  if (contentFills) {
    // The footer's top has come into view while moving down.
    double footerTopVisibleAt = contentSize_.height + contentInset_.bottom - viewH;
    if (newOffset.y > oldOffset.y && newOffset.y >= footerTopVisibleAt) footer_->beginRefreshing();
  } else if (userDrag && newOffset.y >= -contentInset_.top) {
    footer_->beginRefreshing();
  }
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshHeader> header) {
  if (header_) header_->removeFromSuperview();
  header_ = std::move(header);
  if (header_) {
    addSubview(header_);
    // Calls this class's layout, not a subclass override.
    ScrollView::layoutSubviews();
  }
}

void ScrollView::setLoadMoreFooter(std::shared_ptr<LoadMoreFooter> footer) {
  if (footer_) footer_->removeFromSuperview();
  footer_ = std::move(footer);
  if (footer_) {
    addSubview(footer_);
    ScrollView::layoutSubviews();
  }
}

void ScrollView::layoutSubviews() {
  double w = frame().width();
  if (header_) header_->setFrame(Rect(0, -RefreshHeader::kHeight, w, RefreshHeader::kHeight));
  if (footer_) footer_->setFrame(Rect(0, contentSize_.height, w, LoadMoreFooter::kHeight));
}

// Clamps to [-inset, max]. Paging then rounds to whole pages and clamps to [0, max]: for a width
// of 320, x 500 rounds to 640.
void ScrollView::userScroll(Point target) {
  if (!scrollEnabled) return;
  auto keep = shared_from_this();
  Point max = maxContentOffset();
  target.x = std::clamp(target.x, -contentInset_.left, max.x);
  target.y = std::clamp(target.y, -contentInset_.top, max.y);
  if (pagingEnabled && frame().width() > 0 && frame().height() > 0) {
    target.x = std::round(target.x / frame().width()) * frame().width();
    target.y = std::round(target.y / frame().height()) * frame().height();
    target.x = std::clamp(target.x, 0.0, std::max(0.0, max.x));
    target.y = std::clamp(target.y, 0.0, std::max(0.0, max.y));
  }
  dragging_ = true;
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  Point old = contentOffset();
  // An unchanged offset still checks the footer, so dragging at the end can load more.
  if (!(old == target))
    applyOffset(old, target, true);
  else
    checkFooter(old, target, true);
  dragging_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, true);
  decelerating_ = true;
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
  decelerating_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

// Fires the drag callbacks without moving, reporting no deceleration.
void ScrollView::dragPastEdge() {
  dragging_ = true;
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  dragging_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, false);
}

// Starts the header only while it is shown.
void ScrollView::userPullDown() {
  if (!scrollEnabled) return;
  auto keep = shared_from_this();
  dragPastEdge();
  if (header_ && !header_->isHidden()) header_->beginRefreshing();
}

// Moves past the top as a user drag, then springs back without starting the header. With a top
// inset of 64 and a distance of 80, the offset goes to -144, then to -64.
void ScrollView::userPullDown(double distance) {
  if (!scrollEnabled) return;
  auto keep = shared_from_this();
  if (!bounces || distance <= 0) {
    dragPastEdge();
    return;
  }
  const Point top{contentOffset().x, -contentInset_.top};
  const Point pulled{top.x, top.y - distance};
  dragging_ = true;
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
  applyOffset(contentOffset(), pulled, true);
  dragging_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, true);
  decelerating_ = true;
  if (auto d = delegate_.lock()) d->scrollViewWillBeginDecelerating(*this);
  applyOffset(pulled, top, false);
  decelerating_ = false;
  if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

void ScrollView::userScrollToEnd() { userScroll(maxContentOffset()); }

// beginRefreshing still requires an idle, shown footer.
void ScrollView::userPullUp() {
  if (!scrollEnabled) return;
  auto keep = shared_from_this();
  dragPastEdge();
  if (footer_ && footer_->automaticallyRefresh) footer_->beginRefreshing();
}

// Prints the offset only when it is not zero.
void ScrollView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  Point o = contentOffset();
  if (o.x != 0 || o.y != 0) out += " offset=" + toString(o);
  out += " content=" + toString(contentSize_);
}

}  // namespace platform

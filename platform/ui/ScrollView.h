// ScrollView: a view whose bounds origin (the content offset) moves over a
// larger content, with paging, delegate events, and the pull-to-refresh
// header and load-more footer that list pages attach.
//
// User scrolling (the test driver's drags) reports will-begin-dragging,
// did-scroll, did-end-dragging, will-begin-decelerating and
// did-end-decelerating in that order; offsets set by code report only
// did-scroll. Paging snaps a drag to whole pages of the view's size.
//
// The refresh header runs its action when pulled (a user drag past the top)
// or told to begin refreshing, unless it is refreshing already. The
// load-more footer starts loading by itself when the end of the content
// comes into view while the offset moves down (or, for content shorter than
// the view, when the user drags up), unless it is hidden, loading already or
// in its no-more-data state; only resetNoMoreData() leaves that state.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace platform {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  // Zooming: the view that scales with the zoom (none: no zooming), and the
  // report after each change of the zoom scale.
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView&) {}
};

class RefreshHeader : public View {
 public:
  enum class State { Idle, Refreshing };
  static constexpr double kHeight = 54;
  explicit RefreshHeader(std::function<void()> action) : action_(std::move(action)) {}
  static std::shared_ptr<RefreshHeader> make(std::function<void()> action) {
    return std::make_shared<RefreshHeader>(std::move(action));
  }
  std::string className() const override { return "RefreshHeader"; }

  State state() const { return state_; }
  bool isRefreshing() const { return state_ == State::Refreshing; }
  // Enters refreshing and runs the action (nothing when refreshing already).
  void beginRefreshing();
  void endRefreshing();
  int actionCount() const { return actionCount_; }
  void describeSelf(std::string& out) const override;

 private:
  std::function<void()> action_;
  State state_ = State::Idle;
  int actionCount_ = 0;
};

class LoadMoreFooter : public View {
 public:
  enum class State { Idle, Refreshing, NoMoreData };
  static constexpr double kHeight = 44;
  explicit LoadMoreFooter(std::function<void()> action) : action_(std::move(action)) {}
  static std::shared_ptr<LoadMoreFooter> make(std::function<void()> action) {
    return std::make_shared<LoadMoreFooter>(std::move(action));
  }
  std::string className() const override { return "LoadMoreFooter"; }

  State state() const { return state_; }
  bool isRefreshing() const { return state_ == State::Refreshing; }
  // Starts loading (runs the action) when idle and not hidden.
  void beginRefreshing();
  // Back to idle after a load (the no-more-data state is kept).
  void endRefreshing();
  // Ends a load and enters the no-more-data state.
  void endRefreshingWithNoMoreData();
  void noticeNoMoreData() { endRefreshingWithNoMoreData(); }
  void resetNoMoreData();
  bool automaticallyRefresh = true;
  int actionCount() const { return actionCount_; }
  void describeSelf(std::string& out) const override;

 private:
  std::function<void()> action_;
  State state_ = State::Idle;
  int actionCount_ = 0;
};

class ScrollView : public View {
 public:
  ScrollView() { setClipsToBounds(true); }
  explicit ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }
  std::string className() const override { return "ScrollView"; }

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset, bool animated = false);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets i) { contentInset_ = i; }
  // The largest offset that still shows content (footer included).
  Point maxContentOffset() const;

  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool scrollEnabled = true;
  // Zoom: the scale lies in [minimumZoomScale, maximumZoomScale]; the
  // delegate's view for zooming gets its scale-1 size times the scale (its
  // scale-1 size is taken when the scale leaves 1) and the content size
  // follows it; every change reports did-zoom. Without a view for zooming
  // the scale stays as it is.
  double minimumZoomScale = 1;
  double maximumZoomScale = 1;
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  // A user's pinch that multiplies the current scale by `factor`.
  void userPinch(double factor);
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }

  void setRefreshHeader(std::shared_ptr<RefreshHeader> header);
  const std::shared_ptr<RefreshHeader>& refreshHeader() const { return header_; }
  void setLoadMoreFooter(std::shared_ptr<LoadMoreFooter> footer);
  const std::shared_ptr<LoadMoreFooter>& loadMoreFooter() const { return footer_; }

  // A user drag that ends at `target` (clamped to the content; snapped to a
  // page when paging), with the delegate events of a drag.
  void userScroll(Point target);
  // A user drag down past the top: the refresh header begins refreshing.
  void userPullDown();
  // A finger pulling the content `distance` points down past its top and
  // letting go: the offset goes to -distance while dragging (did-scroll),
  // the drag ends there, then the content bounces back to the top
  // (did-scroll again) and decelerates. Without bounces it stays at the top
  // (a drag that ends where it began).
  void userPullDown(double distance);
  // A user drag to the end of the content.
  void userScrollToEnd();
  // A user drag up past the end of the content: the load-more footer starts
  // loading unless hidden, loading already, out of data or not automatic.
  void userPullUp();

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 protected:
  // Called after every change of the content offset, before did-scroll.
  virtual void contentOffsetChanged(Point oldOffset, Point newOffset) { (void)oldOffset, (void)newOffset; }
  void applyOffset(Point oldOffset, Point newOffset, bool userDrag);
  void checkFooter(Point oldOffset, Point newOffset, bool userDrag);
  // A drag that ends where it began (the delegate's drag events only).
  void dragPastEdge();

 private:
  Size contentSize_;
  EdgeInsets contentInset_;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  std::shared_ptr<RefreshHeader> header_;
  std::shared_ptr<LoadMoreFooter> footer_;
  bool dragging_ = false;
  bool decelerating_ = false;
  double zoomScale_ = 1;
  Size unzoomedSize_;
};

}  // namespace platform

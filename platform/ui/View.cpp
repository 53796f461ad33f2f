/*
 * Implements View: setters that report changes to any animation being recorded, autoresizing of
 * subviews when a frame's size changes, and the subview hierarchy with its move notifications. It
 * also covers cached layout and drawing, hit testing, coordinate conversion, gestures,
 * first-responder bookkeeping and text descriptions of view trees. Views hold their subviews
 * through shared pointers and reach their superview through a weak one, so moves keep a strong
 * reference while a view is between parents. Leaving a window hides an edit menu pointing into the
 * view and cancels held touches before didMoveToWindow runs down the tree.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/core/Utf8.h"
#include "platform/image/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HeldTouches.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Shares `delta` between the flexible parts of one axis in proportion to
// their lengths (equally when all are 0). Returns the new (margin1, size).
void resizeAxis(double& pos, double& len, double oldParent, double newParent, bool flexLead, bool flexSize,
                bool flexTrail) {
  double delta = newParent - oldParent;
  if (delta == 0 || (!flexLead && !flexSize && !flexTrail)) return;
  // Example: parent 100 grows to 200, pos 10, len 30, flexible size and trailing margin: trail is
  // 60, total 90, the size grows by 100 × 30 / 90 to about 63.3, and pos stays 10; the trailing
  // margin takes the rest.
  double lead = pos, size = len, trail = oldParent - pos - len;
  double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
  int count = (flexLead ? 1 : 0) + (flexSize ? 1 : 0) + (flexTrail ? 1 : 0);
  auto share = [&](bool flex, double value) {
    if (!flex) return 0.0;
    return total > 0 ? delta * value / total : delta / count;
  };
  double dLead = share(flexLead, lead);
  double dSize = share(flexSize, size);
  pos = lead + dLead;
  // The size never goes below 0 when the parent shrinks.
  len = std::max(0.0, size + dSize);
}

}  // namespace

void View::setFrame(const Rect& frame) {
  Size old = frame_.size;
  frame_ = frame;
  // Every call is recorded, but layout, display and autoresizing follow only a size change.
  noteAnimatable("frame", toString(frame));
  if (!(old == frame.size)) {
    // Gets the old size because frame_ already holds the new one.
    if (autoresizesSubviews_) resizeSubviews(old);
    setNeedsLayout();
    setNeedsDisplay();
  }
}

void View::setBounds(const Rect& bounds) {
  // The bounds origin shifts where subviews sit, as used by hitTest and originInRoot.
  boundsOrigin_ = bounds.origin;
  if (!(bounds.size == frame_.size)) {
    Point c = center();
    // A new size keeps the center fixed. Example: center (50,50), bounds 40 by 20 gives frame
    // (30,40,40,20).
    setFrame(Rect(c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()));
  }
}

void View::setCenter(Point c) {
  // Moves the origin only: no layout, display or autoresizing.
  frame_.origin = {c.x - frame_.width() / 2, c.y - frame_.height() / 2};
  noteAnimatable("center", toString(c));
}

void View::setTransform(const AffineTransform& t) {
  layer_.transform = t;
  noteAnimatable("transform", toString(t));
}

void View::setAlpha(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  // The clamped value is what gets recorded.
  noteAnimatable("alpha", formatNumber(alpha_));
}

void View::setBackgroundColor(std::optional<Color> color) {
  backgroundColor_ = std::move(color);
  noteAnimatable("backgroundColor", backgroundColor_ ? backgroundColor_->toHex() : "none");
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  // Hiding resigns a first responder inside this view; showing again does nothing more.
  if (hidden) {
    if (auto w = window())
      if (auto fr = w->firstResponder(); fr && fr->isDescendantOf(*this)) fr->resignFirstResponder();
  }
}

void View::noteAnimatable(const char* property, const std::string& value) {
  // Outside a recording, setters just change state with no note.
  if (Animations::recording()) Animations::noteChange(this, property, value);
}

void View::resizeSubviews(Size oldSize) {
  for (auto& sub : subviews_) {
    // The mask bits pick which parts of each axis take the change; setFrame on the subview
    // cascades further down when its size changes.
    unsigned m = sub->autoresizingMask_;
    if (m == kAutoresizingNone) continue;
    Rect f = sub->frame_;
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    resizeAxis(x, w, oldSize.width, frame_.width(), m & kFlexibleLeftMargin, m & kFlexibleWidth,
               m & kFlexibleRightMargin);
    resizeAxis(y, h, oldSize.height, frame_.height(), m & kFlexibleTopMargin, m & kFlexibleHeight,
               m & kFlexibleBottomMargin);
    sub->setFrame(Rect(x, y, w, h));
  }
}

// --- hierarchy ---

void View::detachFromSuperview() {
  auto parent = superview_.lock();
  if (!parent) return;
  auto& list = parent->subviews_;
  // Removes by pointer identity; no notifications here, callers send them.
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }), list.end());
  superview_.reset();
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  // A null view, this view itself or one of its ancestors would not be a valid move: an ancestor
  // would make a cycle.
  if (!view || view.get() == this || isDescendantOf(*view)) return;
  auto self = shared_from_this();
  auto keep = view;  // may be owned only by its old superview
  bool hadWindow = view->window() != nullptr;
  // A move within this view only reorders the list: willMoveToSuperview, resigning and detaching
  // are skipped, but the calls after the insert still run.
  if (auto old = view->superview_.lock(); old.get() == this) {
    auto& list = subviews_;
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
  } else {
    view->willMoveToSuperview(this);
    if (hadWindow)
      if (auto w = view->window())
        if (auto fr = w->firstResponder(); fr && fr->isDescendantOf(*view)) fr->resignFirstResponder();
    view->detachFromSuperview();
  }
  // An index past the end appends.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superview_ = self;
  keep->didMoveToSuperview();
  didAddSubview(keep);
  // Runs when the view is in a window now or was before, so both arrivals and departures are told.
  if (window() || hadWindow) keep->notifyMovedToWindow();
  setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // A sibling not found here appends the view instead.
  if (it == subviews_.end()) return addSubview(view);
  size_t index = static_cast<size_t>(it - subviews_.begin());
  if (view->superview_.lock().get() == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), view);
    // Removing the view before the sibling shifts the sibling down one. Example: [A,V,B], V below
    // B gives index 1, then [A,V,B].
    if (cur != subviews_.end() && cur < it) --index;
  }
  insertSubview(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) return addSubview(view);
  size_t index = static_cast<size_t>(it - subviews_.begin()) + 1;
  if (view->superview_.lock().get() == this) {
    auto cur = std::find(subviews_.begin(), subviews_.end(), view);
    // Example: [V,A,B], V above A gives index 2, lowered to 1, then [A,V,B].
    if (cur != subviews_.end() && cur < it) --index;
  }
  insertSubview(view, index);
}

void View::removeFromSuperview() {
  auto parent = superview_.lock();
  if (!parent) return;
  // The parent's list may hold the only other strong reference, dropped by the detach.
  auto keep = shared_from_this();
  // Done before detaching, while window() can still reach the window through the superview chain.
  if (auto w = window())
    if (auto fr = w->firstResponder(); fr && fr->isDescendantOf(*this)) fr->resignFirstResponder();
  // Taken before the detach, after which window() gives null.
  bool hadWindow = window() != nullptr;
  willMoveToSuperview(nullptr);
  detachFromSuperview();
  didMoveToSuperview();
  if (hadWindow) notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  // The list's end is the front: hitTest tries subviews from the last one back.
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
}

bool View::isDescendantOf(const View& other) const {
  // A view counts as a descendant of itself.
  for (const View* v = this; v; ) {
    if (v == &other) return true;
    auto p = v->superview_.lock();
    v = p.get();
  }
  return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
  // Depth-first, this view first, then subviews in list order; the first match wins.
  if (tag_ == tag) return shared_from_this();
  for (auto& s : subviews_)
    if (auto v = s->viewWithTag(tag)) return v;
  return nullptr;
}

std::shared_ptr<Window> View::window() const {
  std::shared_ptr<const View> v;
  const View* cur = this;
  std::shared_ptr<View> holder;
  while (cur) {
    if (auto* w = dynamic_cast<const Window*>(cur))
      return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
    // holder keeps each superview alive while the walk is on it.
    holder = cur->superview_.lock();
    cur = holder.get();
  }
  return nullptr;
}

void View::notifyMovedToWindow() {
  // An edit menu pointing into a view that left the screen goes with it,
  // and a finger held on it is cancelled.
  if (!window()) {
    MenuController::shared()->hideIfTargetIn(*this);
    HeldTouches::cancelIn(*this);
  }
  didMoveToWindow();
  setNeedsLayout();
  // A copy, so callbacks that add or remove subviews do not break the loop.
  auto subs = subviews_;
  for (auto& s : subs) s->notifyMovedToWindow();
  if (auto c = controller_.lock()) c->rootViewMovedToWindow();
  // Applies a focus request that becomeFirstResponder deferred while the view had no window.
  if (focusWhenPlaced_ && window()) becomeFirstResponder();
}

bool insideClip(const View& parent, const View& child) {
  if (!parent.clipsToBounds()) return true;
  Rect b = parent.bounds();
  Rect f = child.frame();
  // A parent that clips shows a child only if their rectangles overlap; one that merely touches an
  // edge counts as outside.
  return f.minX() < b.maxX() && b.minX() < f.maxX() && f.minY() < b.maxY() && b.minY() < f.maxY();
}

bool View::isVisible() const {
  const View* cur = this;
  std::shared_ptr<View> holder;
  while (cur) {
    // Visible only if it and every ancestor up to a Window are shown, above alpha 0.01 and inside
    // any clipping parent; a tree with no Window is not visible.
    if (cur->hidden_ || cur->alpha_ <= 0.01) return false;
    if (dynamic_cast<const Window*>(cur)) return true;
    holder = cur->superview_.lock();
    if (holder && !insideClip(*holder, *cur)) return false;
    cur = holder.get();
  }
  return false;
}

// --- layout ---

void View::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    // The flag is cleared first, and the parent lays out before its subviews so frames it sets are
    // laid out in the same pass.
    layoutSubviews();
  }
  auto subs = subviews_;
  for (auto& s : subs) s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return frame_.size; }

const DrawingContext& View::drawing() {
  // The cached drawing is rebuilt only when there is none or display was requested; a rebuild
  // replaces the object a reference from an earlier call points to.
  if (!drawing_ || needsDisplay_) {
    needsDisplay_ = false;
    drawing_ = std::make_shared<DrawingContext>();
    drawRect(bounds(), *drawing_);
  }
  return *drawing_;
}

void View::sizeToFit() {
  // Asks with an effectively unlimited size; the origin stays.
  Size s = sizeThatFits({1e9, 1e9});
  setFrame(Rect(frame_.origin, s));
}

// --- touches ---

bool View::pointInside(Point p) const { return bounds().contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
  if (hidden_ || alpha_ <= 0.01 || !userInteractionEnabled_) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto& s = *it;
    // Converts into the child's bounds coordinates. Example: child frame at (10,20), bounds origin
    // (0,5), point (15,30) gives (5,15).
    Point local{p.x - s->frame_.x() + s->boundsOrigin_.x, p.y - s->frame_.y() + s->boundsOrigin_.y};
    if (auto hit = s->hitTest(local)) return hit;
  }
  // No subview claimed the point, so this view is hit.
  return shared_from_this();
}

namespace {
// Origin of `v`'s coordinate space in its window's (or root's) coordinates.
Point originInRoot(const View* v) {
  Point o{0, 0};
  const View* cur = v;
  std::shared_ptr<View> holder;
  while (cur) {
    holder = cur->superview();
    if (!holder) break;
    // A point in cur's coordinates is at p + frame origin − bounds origin in its superview's; the
    // root's own frame is not added.
    o.x += cur->frame().x() - cur->bounds().x();
    o.y += cur->frame().y() - cur->bounds().y();
    cur = holder.get();
  }
  return o;
}
}  // namespace

Point View::convertPointTo(Point p, const View* other) const {
  Point a = originInRoot(this);
  // A null other means the root's coordinates.
  Point b = other ? originInRoot(other) : Point{0, 0};
  return {p.x + a.x - b.x, p.y + a.y - b.y};
}

Point View::convertPointFrom(Point p, const View* other) const {
  Point a = originInRoot(this);
  Point b = other ? originInRoot(other) : Point{0, 0};
  return {p.x + b.x - a.x, p.y + b.y - a.y};
}

Rect View::convertRectTo(const Rect& r, const View* other) const {
  // Only the origin is converted; the size is kept as it is.
  return Rect(convertPointTo(r.origin, other), r.size);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // A recognizer is on one view at a time, so it leaves its old one first.
  if (auto old = g->view()) old->removeGestureRecognizer(g);
  gestures_.push_back(g);
  g->attach(weak_from_this());
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  auto it = std::find(gestures_.begin(), gestures_.end(), g);
  if (it == gestures_.end()) return;
  (*it)->attach({});
  gestures_.erase(it);
}

// --- first responder ---

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  auto w = window();
  if (!w) {
    // Without a window the request is kept and retried by notifyMovedToWindow; false is returned
    // meanwhile.
    focusWhenPlaced_ = true;
    return false;
  }
  focusWhenPlaced_ = false;
  return w->makeFirstResponder(shared_from_this());
}

bool View::resignFirstResponder() {
  focusWhenPlaced_ = false;
  auto w = window();
  // Always succeeds, whether or not this view held focus, and cancels any deferred request.
  if (!w || w->firstResponder().get() != this) return true;
  w->clearFirstResponder(this);
  return true;
}

bool View::isFirstResponder() const {
  auto w = window();
  return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool) {
  auto w = window();
  if (!w) return false;
  auto fr = w->firstResponder();
  // The flag is ignored; only a first responder inside this view, or the view itself, is resigned.
  if (!fr || !fr->isDescendantOf(*this)) return false;
  return fr->resignFirstResponder();
}

void View::setAssociated(const std::string& key, std::shared_ptr<void> value) {
  if (value)
    associated_[key] = std::move(value);
  else
    associated_.erase(key);
}

std::shared_ptr<void> View::associated(const std::string& key) const {
  auto it = associated_.find(key);
  return it == associated_.end() ? nullptr : it->second;
}

// --- description ---

std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Example: a"b becomes "a\"b", after line breaks are escaped by visibleText.
  for (char c : visibleText(text, LineBreaks::Escape)) {
    if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  return out + "\"";
}

void Layer::addSublayer(const std::shared_ptr<Sublayer>& l) {
  if (!l) return;
  // Erasing first moves an existing sublayer to the end instead of adding it twice.
  std::erase(sublayers, l);
  sublayers.push_back(l);
}

void View::describeSelf(std::string& out) const {
  // Only properties that differ from the defaults are appended.
  if (tag_ != 0) out += " tag=" + std::to_string(tag_);
  if (alpha_ < 1) out += " alpha=" + formatNumber(alpha_);
  if (backgroundColor_ && backgroundColor_->alpha > 0) out += " bg=" + backgroundColor_->toHex();
  if (!layer_.transform.isIdentity()) out += " transform=" + toString(layer_.transform);
  if (!accessibilityIdentifier_.empty()) out += " id=" + accessibilityIdentifier_;
}

namespace {
void describeInto(const View& v, int depth, std::string& out) {
  // Hidden or near-transparent views are skipped with their whole subtree.
  if (v.isHidden() || v.alpha() <= 0.01) return;
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += v.className() + " " + toString(v.frame());
  v.describeSelf(out);
  out += "\n";
  for (auto& s : v.subviews())
    if (v.describesSubview(*s) && insideClip(v, *s)) describeInto(*s, depth + 1, out);
  // Sublayers are listed after the subviews, one level deeper.
  for (auto& l : v.layer().sublayers) {
    out.append(static_cast<size_t>(depth + 1) * 2, ' ');
    out += "Sublayer " + toString(l->frame());
    if (l->contents) out += " image=" + l->contents->describe();
    out += "\n";
  }
}

void findInto(const std::shared_ptr<View>& v, const std::function<bool(const View&)>& pred, bool visibleOnly,
              std::vector<std::shared_ptr<View>>& out) {
  // With visibleOnly, hidden subtrees and children outside a clipping parent are pruned; without
  // it every view is tested, in pre-order.
  if (visibleOnly && (v->isHidden() || v->alpha() <= 0.01)) return;
  if (pred(*v)) out.push_back(v);
  for (auto& s : v->subviews())
    if (!visibleOnly || insideClip(*v, *s)) findInto(s, pred, visibleOnly, out);
}
}  // namespace

std::string describeTree(const View& root) {
  std::string out;
  describeInto(root, 0, out);
  return out;
}

std::vector<std::shared_ptr<View>> findViews(const std::shared_ptr<View>& root,
                                             const std::function<bool(const View&)>& pred, bool visibleOnly) {
  std::vector<std::shared_ptr<View>> out;
  // A null root gives an empty list.
  if (root) findInto(root, pred, visibleOnly, out);
  return out;
}

}  // namespace platform

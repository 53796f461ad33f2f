// View: a rectangle on the screen with subviews, the base of every screen
// element of the headless platform.
//
// Ownership: a superview owns its subviews (shared_ptr); a subview knows its
// superview weakly. A view controller owns its root view. Views are always
// made with std::make_shared (they hand out weak references to themselves).
//
// Geometry: `frame` is in the superview's coordinates; `bounds` has the size
// of the frame and an origin that scroll views move (the content offset).
// The transform is kept for animations and descriptions; hit testing and
// point conversion ignore it.
//
// Autoresizing: when a view's size changes, each subview with an
// autoresizing mask is adjusted along each axis: the change in size is shared
// between the flexible parts (left margin, width, right margin; top margin,
// height, bottom margin) in proportion to their current lengths, or equally
// when those lengths are all 0.
//
// Layout: setNeedsLayout() marks a view; layoutIfNeeded() runs
// layoutSubviews() on marked views, top-down. Windows lay out before they
// are described and before the test driver acts.
//
// Thread safety: main thread only, like everything on screen.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Color.h"
#include "platform/image/Geometry.h"

namespace platform {

class Image;
class Window;
class ViewController;
class GestureRecognizer;
class DrawingContext;

enum AutoresizingMask : unsigned {
  kAutoresizingNone = 0,
  kFlexibleLeftMargin = 1 << 0,
  kFlexibleWidth = 1 << 1,
  kFlexibleRightMargin = 1 << 2,
  kFlexibleTopMargin = 1 << 3,
  kFlexibleHeight = 1 << 4,
  kFlexibleBottomMargin = 1 << 5,
};

// How assistive readers treat a view (View::accessibilityTraits).
enum AccessibilityTrait : unsigned {
  kAccessibilityTraitNone = 0,
  // Its value changes by itself, often (a running time): a reader shows it
  // as it is when the screen is read, without announcing each change.
  kAccessibilityTraitUpdatesFrequently = 1 << 0,
  // It names the part of the screen it heads (a page's nickname header):
  // readers head a screen without a bar title with it.
  kAccessibilityTraitHeader = 1 << 1,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

// A layer of its own inside a view's layer: a picture drawn above the
// view's subviews. Its anchor point (in unit coordinates of its bounds:
// (0, 0) the top left, (1, 1) the bottom right) sits at its position (in the
// host view's coordinates).
struct Sublayer {
  Size size;
  Point anchorPoint{0.5, 0.5};
  Point position;
  std::shared_ptr<Image> contents;
  Rect frame() const {
    return Rect(position.x - anchorPoint.x * size.width, position.y - anchorPoint.y * size.height, size.width,
                size.height);
  }
};

// The drawing layer of a view: corners, border, clipping, shadow, transform,
// and the sublayers above its subviews (front-most last).
struct Layer {
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor = Color::black();
  bool masksToBounds = false;
  Color shadowColor = Color::black();
  Size shadowOffset{0, -3};
  double shadowOpacity = 0;
  double shadowRadius = 3;
  AffineTransform transform;
  std::vector<std::shared_ptr<Sublayer>> sublayers;
  // Adds `l` in front (a sublayer already there moves to the front).
  void addSublayer(const std::shared_ptr<Sublayer>& l);
};

class View : public std::enable_shared_from_this<View> {
 public:
  View() = default;
  explicit View(Rect frame) : frame_(frame) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  virtual ~View() = default;

  // The class name shown in descriptions and used by find helpers.
  virtual std::string className() const { return "View"; }

  // This view as one of its other bases (a text field's delegate, ...).
  template <class T>
  std::shared_ptr<T> selfAs() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
  }

  // --- geometry ---
  Rect frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point c);
  const AffineTransform& transform() const { return layer_.transform; }
  void setTransform(const AffineTransform& t);

  // --- hierarchy ---
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // Adding a view that has another superview moves it. Adding an ancestor
  // of this view is refused (it would make a cycle).
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  bool isDescendantOf(const View& other) const;  // true for itself
  // This view or the first descendant (depth first) with the tag.
  std::shared_ptr<View> viewWithTag(int tag);
  // The window this view is in, or none.
  std::shared_ptr<Window> window() const;
  // The controller whose root view this is, if any.
  std::shared_ptr<ViewController> owningController() const { return controller_.lock(); }

  // --- appearance ---
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool on) { layer_.masksToBounds = on; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool on) { opaque_ = on; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> c) { tintColor_ = std::move(c); }
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }
  unsigned accessibilityTraits() const { return accessibilityTraits_; }
  void setAccessibilityTraits(unsigned traits) { accessibilityTraits_ = traits; }
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::string s) { accessibilityIdentifier_ = std::move(s); }
  // What the view stands for among the views its page builds anew (a member
  // grid's tile: its user), as a list names its rows
  // (TableViewDataSource::identityForRow): one text per thing, never the same
  // for two views of a screen at once; "" (the default): the view names
  // nothing. The screen reader keeps the numbers of the controls in such a
  // view by it, wherever the view is rebuilt (ScreenNumbering.h).
  const std::string& itemIdentity() const { return itemIdentity_; }
  void setItemIdentity(std::string s) { itemIdentity_ = std::move(s); }

  // Shown on screen: in a window, neither it nor an ancestor is hidden or
  // has an alpha of 0.01 or less, and it is not entirely outside an
  // ancestor that clips to its bounds (scroll views do).
  bool isVisible() const;

  // --- layout ---
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size limit) const;
  void sizeToFit();

  // --- drawing (see Drawing.h) ---
  // A view that draws itself records its drawing into `context`; `rect` is
  // the part to draw (the bounds for a whole pass). Nothing by default.
  virtual void drawRect(const Rect& rect, DrawingContext& context) { (void)rect, (void)context; }
  // Marks the view's drawing as out of date (also done by a size change).
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  // The record of the view's last drawing pass over its bounds; runs a new
  // pass first when the drawing is out of date.
  const DrawingContext& drawing();

  // --- touches ---
  // The deepest visible, interactive view containing `p` (in this view's
  // coordinates), front-most first; none when `p` is outside.
  virtual std::shared_ptr<View> hitTest(Point p);
  virtual bool pointInside(Point p) const;
  // Converts between this view's coordinates and `other`'s (none = the
  // window's coordinates).
  Point convertPointTo(Point p, const View* other) const;
  Point convertPointFrom(Point p, const View* other) const;
  Rect convertRectTo(const Rect& r, const View* other) const;

  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

  // --- first responder (text input) ---
  virtual bool canBecomeFirstResponder() const { return false; }
  // True for views that bring up the keyboard while first responder.
  virtual bool isTextInput() const { return false; }
  // A view in no window cannot take the focus: it returns false and takes it
  // when it is next placed in a window (unless it resigns first), as a field
  // focused while its page loads does once the page is shown.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // Resigns the first responder if it is this view or inside it.
  bool endEditing(bool force);

  // --- nib loading ---
  // Called once on every view of a nib after the whole nib was built.
  virtual void awakeFromNib() {}

  // --- animations ---
  // Runs `animations` now (the final values are set at once), records the
  // animation with its duration, delay and curve, and calls `completion`
  // on the main loop after delay + duration with finished = true, or with
  // false when the animation is cut short (removeAllAnimations or
  // Animations::cancelAll). See Animation.h.
  enum class Curve { EaseInOut, EaseIn, EaseOut, Linear };
  static void animate(double duration, const std::function<void()>& animations,
                      std::function<void(bool)> completion = {});
  static void animate(double duration, double delay, Curve curve, const std::function<void()>& animations,
                      std::function<void(bool)> completion = {});
  // Cuts short every running animation that changed this view.
  void removeAllAnimations();

  // --- description ---
  // Appends " key=value" attributes of this view (texts, images, states).
  virtual void describeSelf(std::string& out) const;
  // Whether describeTree prints subview `sub` of this view (all of them
  // unless a view describes some in its own line).
  virtual bool describesSubview(const View& sub) const {
    (void)sub;
    return true;
  }

  // Free-form values other components attach to a view (an image load in
  // progress, for instance). Replacing or erasing a value releases it.
  void setAssociated(const std::string& key, std::shared_ptr<void> value);
  std::shared_ptr<void> associated(const std::string& key) const;

 protected:
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(const std::shared_ptr<View>& view) { (void)view; }
  // Notes a change of an animatable property for the animation log.
  void noteAnimatable(const char* property, const std::string& value);

 private:
  friend class ViewController;
  friend class Window;
  void resizeSubviews(Size oldSize);
  void notifyMovedToWindow();
  void detachFromSuperview();

  Rect frame_;
  Point boundsOrigin_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<ViewController> controller_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::map<std::string, std::shared_ptr<void>> associated_;
  std::shared_ptr<DrawingContext> drawing_;
  Layer layer_;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  std::string accessibilityLabel_;
  std::string accessibilityIdentifier_;
  std::string itemIdentity_;
  unsigned accessibilityTraits_ = kAccessibilityTraitNone;
  int tag_ = 0;
  double alpha_ = 1;
  unsigned autoresizingMask_ = kAutoresizingNone;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  bool hidden_ = false;
  bool focusWhenPlaced_ = false;  // asked for the focus while in no window
  bool userInteractionEnabled_ = true;
  bool opaque_ = true;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
};

// A plain view that lets its owner (a container controller) lay out its
// subviews in every layout pass (it stays marked as needing layout).
class ContainerView : public View {
 public:
  using View::View;
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) onLayout();
    setNeedsLayout();
  }
};

// Text of the visible tree under `root`: one line per view, two spaces of
// indent per level, "Class (x,y,w,h) attributes". Hidden views, views
// scrolled or placed outside a clipping parent, and their subviews are left
// out.
std::string describeTree(const View& root);

// Depth-first search of visible views under `root` (itself included) for
// which `pred` holds.
std::vector<std::shared_ptr<View>> findViews(const std::shared_ptr<View>& root,
                                             const std::function<bool(const View&)>& pred,
                                             bool visibleOnly = true);
// Whether `child` (a subview of `parent`) lies at least partly inside
// `parent` when the parent clips to its bounds (always, when it does not).
bool insideClip(const View& parent, const View& child);
// Quotes a text for descriptions: "..." on one line, as visibleText writes
// it (line breaks as \n, controls as visible escapes), quotes as \".
std::string quoted(const std::string& text);

}  // namespace platform

// ScreenReader: the key window as a person reads it, for the terminal's
// compact screen and for finding things by what they show.
//
// Reading walks the visible tree (the rules of describeTree: hidden, faded
// and clipped-away views are left out) and keeps one element per thing a
// person sees: texts (and the tappable stretches within them, such as a
// message's links), buttons, fields, switches, segments, tabs, pictures
// (by image name), busy indicators. Each element is hit-tested where a
// finger would touch it (its middle, or a visible part beside what covers
// its middle):
//   - when the touch lands on the element (or an ancestor), the element's
//     control is the view that would take the tap there (Driver::tap's
//     rules: an enabled control with a reaction, a tap recogniser, a text
//     input, a list cell); a control without actions swallows the tap and
//     leaves the element without control;
//   - when a control that shows nothing of its own lies over it and takes
//     the tap (a clear button over a header, a side menu's cover over the
//     page it hides), the element is "covered": its control is that view.
//     A covering control with an accessibility label reads as that label
//     alone: what it covers is not printed;
//   - when a control that shows something (a tab bar's button) or an opaque
//     view lies over it, it is not read.
// A text right under or over a button that shows only a picture (a
// caption) reaches that button. What lies under a navigation bar is out of
// sight. Controls are numbered from 1 in reading order (top to bottom, left
// to right; the rows of a list one line each, placed where what they show
// begins), then the buttons of the overlays (banners, alerts, sheets,
// popovers, panels); a number is printed once on a screen, before the
// first thing its control shows, and a checked row shows a mark. A list's
// cell reads as one line; a small control that is not a list's cell and
// shows several things (a member's tile: its portrait's badge and its name)
// reads as one piece of a line, the line of what lies within its height,
// so what follows a number belongs to it. While a modal alert, sheet or
// panel shows, nothing under it is numbered, an overlay under it included.
// Read with a ScreenNumbering, a control keeps its number for the life of
// its page (ScreenNumbering.h: the controller in front, or a modal overlay
// over it; the keyboard opening, a list growing, scrolling or reloading
// renumbers nothing: a list's row keeps its number whichever cell shows
// it and wherever it moves, by what it stands for when its list names it
// (TableViewDataSource::identityForRow), a text on a page whose whole view takes taps
// has a number of its own, a web page's links and texts go by what they
// show and lead to within the part of the page they are in (a post), and a
// control under a cover laid over all of it keeps its own number while a
// tap reaches the cover; what a labelled cover hides reads as the cover and
// takes no number of its own); a control new to the page takes the next
// free number.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"
#include "platform/ui/ScreenNumbering.h"

namespace platform {

class View;
class Overlay;

struct ScreenElement {
  // As the compact screen prints it.
  std::string text;
  // What a person may call it: the text shown, the accessibility label, the
  // picture's name (and a downloaded picture's file name).
  std::vector<std::string> names;
  // The view showing it (none for an overlay's button).
  std::shared_ptr<View> view;
  // For a segment of a segmented control: its index, else -1.
  int segment = -1;
  // For a tappable stretch of a label's text (Label::tappableParts): its
  // index, else -1. A finger touches the stretch itself.
  int part = -1;
  // For an overlay's button: the overlay and the button's title.
  std::shared_ptr<Overlay> overlay;
  std::string button;
  // Where it is on the screen, in window coordinates, and where a finger
  // touches it.
  Rect frame;
  Point touch;
  // The same touch in `view`'s own coordinates: a tap places the finger
  // from it on the layout of the moment, so the element is touched where
  // it is then, wherever a layout change since the reading moved it.
  Point touchInView;
  // The view a tap at its centre reaches (none when a tap does nothing).
  std::shared_ptr<View> control;
  // Its control's number on the compact screen, 0 when it has none.
  int number = 0;
  // Something over the element takes the tap (see above).
  bool covered = false;
  // Its number is that of a part of a list's row whose touches are off for
  // the moment (a picture's bubble while the picture is sent): a tap on it
  // reaches the row.
  bool resting = false;
  // False under a labelled cover: not printed, but a tap that names it
  // lands on the cover.
  bool printed = true;
  // Index of its line on the compact screen (printed elements only).
  size_t line = 0;
};

// The result of looking up what a person named ("text", "text#k", "#n").
struct ScreenChoice {
  enum class Outcome {
    Found,       // `element` is the one
    Ambiguous,   // several controls show the text: `choices`, in reading order
    NotShown,    // nothing on screen is called that
    NoControl,   // it is shown (`element`) but a tap there reaches nothing
  };
  Outcome outcome = Outcome::NotShown;
  const ScreenElement* element = nullptr;
  std::vector<const ScreenElement*> choices;
  // For "#n" not shown: n when it was given on the page (its control is
  // off the screen now; the number names no other), else 0.
  int goneNumber = 0;
};

class ScreenReading {
 public:
  // What names the screen: the navigation title of the bar a person sees
  // (the text of a title view standing in its place); without one, the
  // first text on screen marked kAccessibilityTraitHeader, else the name
  // of a picture filling much of the screen (a viewer), else the title of
  // the web page shown, else the title of the controller in front (a screen
  // presented over an open side menu heads the screen, the menu does not;
  // an open side menu's own, else "菜单"), or the app's display name when nothing is
  // titled or a view laid over the controllers covers the middle of the
  // window (a launch view).
  const std::string& title() const { return title_; }
  // In reading order; overlay buttons last.
  const std::vector<ScreenElement>& elements() const { return elements_; }
  // The compact screen: one line per line of the screen, controls numbered
  // ("[3] 登录更精彩"), overlays and the keyboard below the page.
  const std::vector<std::string>& lines() const { return lines_; }
  std::string compact() const;

  // What `named` calls for: "#n" is control n; "text#k" the k-th control
  // (counting from 1, in reading order) showing the text; "text" the one
  // control showing it, or else the one whose title is the text with a
  // count after it ("确定" for "确定[2]" or "确定(2)"). A text matches a name exactly, with line breaks
  // written as "\n"; a picture may be written "<name>". Overlay buttons come
  // before what they cover, controls a touch reaches directly before
  // covered ones, and a control showing the text itself before a list row
  // holding it (a header's name before a card's author); a field showing
  // what was typed into it ranks with the rows.
  ScreenChoice find(const std::string& named) const;
  // Elements showing `name` (any control or none), in reading order.
  std::vector<const ScreenElement*> showing(const std::string& name) const;
  // The first printed element of control `number`.
  const ScreenElement* numbered(int number) const;

 private:
  // Elements whose name is `word` with a count after it, in reading order.
  std::vector<const ScreenElement*> countedTitles(const std::string& word) const;
  friend class ScreenReader;
  std::string title_;
  std::vector<ScreenElement> elements_;
  std::vector<std::string> lines_;
  // The highest number given on the page so far.
  int highestNumber_ = 0;
};

class ScreenReader {
 public:
  // Reads the key window (laid out first) and the overlays over it. It runs
  // nothing on the main loop: call Driver::settle() first to read the
  // screen after pending work.
  static ScreenReading read();
  // The same, numbering the page in front as `numbering` did when it was
  // last in front (a new page from 1), and noting the numbers given.
  static ScreenReading read(ScreenNumbering& numbering);
  // The view a tap landing on `hit` goes to by Driver::tap's rules (none
  // when it reaches nothing that reacts, or a control without actions
  // swallows it).
  static std::shared_ptr<View> tapReceiver(const std::shared_ptr<View>& hit);

 private:
  // The first of `hit` and its ancestors that takes the tap for itself.
  static std::shared_ptr<View> tapTaker(const std::shared_ptr<View>& hit);
};

}  // namespace platform

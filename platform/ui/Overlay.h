// Overlay: something shown over the whole screen rather than inside a view
// (a drop-down banner, an alert, an action sheet, a popover, a toast). The
// overlay centre of the application keeps the ones on screen, in the order
// they appeared, so tests and the screen description can list them and the
// test driver can tap their buttons.
//
// Order with presented screens: a modal overlay (an alert, a sheet) belongs
// to the screen in front as it comes (the key window's root, or the
// front-most screen presented over it that is not being dismissed). A
// screen presented over that screen afterwards (a call that comes in) is in
// front of it: while that screen is presented the overlay is covered, out of
// sight and out of reach, and nothing of it blocks a touch; once that screen
// is dismissed the overlay is in front again as it was, its buttons in reach.
// An overlay that lets touches through (a banner, an edit menu) stays over
// every screen.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ViewController;

class Overlay : public std::enable_shared_from_this<Overlay> {
 public:
  virtual ~Overlay() = default;
  virtual std::string kind() const = 0;
  // One line: the kind, then its texts.
  virtual std::string describe() const = 0;
  virtual std::vector<std::string> buttonTitles() const { return {}; }
  // Whether it takes every touch while it shows (an alert, a sheet): nothing
  // under it is in reach until one of its buttons closes it, and as it comes
  // the fingers held on the screen are cancelled and the edit menu hides, as
  // when a screen comes over the page (HeldTouches.h, EditMenu.h). A banner
  // or an edit menu lets touches through.
  virtual bool isModal() const { return false; }
  // A user tap on the button with that title; false when there is none.
  virtual bool tapButton(const std::string& title) {
    (void)title;
    return false;
  }
  bool isShowing() const { return showing_; }
  // How often it came on screen: each showing shows its buttons anew (an
  // edit menu shown for one text, then for a picture).
  unsigned long showings() const { return showings_; }
  // The screen in front when a modal overlay came (none for one that lets
  // touches through, or when no window shows a controller).
  std::shared_ptr<ViewController> screen() const { return screen_.lock(); }

 protected:
  // Puts this overlay on screen / takes it off (the centre keeps it alive
  // while it shows).
  void showOverlay();
  void removeOverlay();

 private:
  bool showing_ = false;
  unsigned long showings_ = 0;
  std::weak_ptr<ViewController> screen_;
};

class OverlayCenter {
 public:
  const std::vector<std::shared_ptr<Overlay>>& shown() const { return shown_; }
  // The shown overlays of type T, oldest first.
  template <class T>
  std::vector<std::shared_ptr<T>> shownOf() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& o : shown_)
      if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(t);
    return out;
  }
  // The shown overlays a person sees, oldest first: all but those a screen
  // presented over their own covers.
  std::vector<std::shared_ptr<Overlay>> inFront() const;
  // Whether a screen presented after `o` came is in front of it.
  bool isCovered(const Overlay& o) const;
  // Whether a finger reaches `o`'s buttons: no screen in front of it and no
  // modal overlay shown after it covers it (one open overlay at a time, the
  // front-most).
  bool inReach(const Overlay& o) const;
  // Whether a modal overlay shows in front: nothing under it is in reach.
  bool modalShown() const;
  // The newest overlay in reach that has a button with this title.
  std::shared_ptr<Overlay> withButton(const std::string& title) const;
  void add(std::shared_ptr<Overlay> o);
  void remove(const Overlay* o);
  void clear() { shown_.clear(); }

 private:
  std::vector<std::shared_ptr<Overlay>> shown_;
};

}  // namespace platform

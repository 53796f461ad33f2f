// Overlay: something shown over the whole screen rather than inside a view
// (a drop-down banner, an alert, an action sheet, a popover, a toast). The
// overlay centre of the application keeps the ones on screen, in the order
// they appeared, so tests and the screen description can list them and the
// test driver can tap their buttons.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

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

 protected:
  // Puts this overlay on screen / takes it off (the centre keeps it alive
  // while it shows).
  void showOverlay();
  void removeOverlay();

 private:
  bool showing_ = false;
  unsigned long showings_ = 0;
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
  // Whether a finger reaches `o`'s buttons: no modal overlay shown after it
  // covers it (one open overlay at a time, the front-most).
  bool inReach(const Overlay& o) const;
  // Whether a modal overlay shows: nothing under it is in reach.
  bool modalShown() const;
  // The newest shown overlay in reach that has a button with this title.
  std::shared_ptr<Overlay> withButton(const std::string& title) const;
  void add(std::shared_ptr<Overlay> o);
  void remove(const Overlay* o);
  void clear() { shown_.clear(); }

 private:
  std::vector<std::shared_ptr<Overlay>> shown_;
};

}  // namespace platform

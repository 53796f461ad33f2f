// ScreenNumbering: the numbers the compact screen gives controls, kept from
// one reading to the next (ScreenReader::read(ScreenNumbering&)), so that a
// number a person read names the same control later.
//
// A number names one control for the life of the page it was given on: the
// controller in front (a screen presented over the root, such as a call,
// else an open side menu's, else the root's visible one) or,
// while one shows, the front-most modal overlay (an alert, a sheet, a
// panel) in front (one that a screen presented after it covers, an alert
// under a call, is out of sight: the call's page numbers from 1, and the
// alert is back with its numbers once the call has gone). A page new to the
// front numbers from 1; a page that comes back to
// the front (back from a page it opened, its tab chosen again, a menu or an
// alert over it closed) shows the numbers it had. A number is never given to
// another control of its page: a control that goes leaves its number unused,
// and one that comes takes the next free number.
//
// What counts as the same control (ScreenReader decides what it hands in):
//   - outside lists, the same view for as long as it lives, whatever it
//     shows; or, in a view that names what it stands for (View::itemIdentity:
//     a member grid's tile by its user), the same place in the view of that
//     identity, wherever the page rebuilt it, and by nothing else; or a view
//     that took the place of one in the view tree showing what it showed (a
//     page that rebuilt its views on a reload), once the one it replaced is
//     off the screen; or, showing what no other view of the screen shows, the
//     view that alone showed it, once that one is gone (a grid's add button
//     rebuilt elsewhere after a member went);
//   - in a list, the same row, whichever cell shows it and wherever it
//     moves in the list, and the same place in the row. A row whose list
//     names what it stands for (its identity: a message, a conversation, a
//     thread, a user) is the row of that identity for exactly as long as the
//     identity is in the list, whatever it shows; an identity gone from the
//     list leaves its row's numbers to nothing (should it come back, its row
//     is new). A part of a row (a time band) that moves to another row is new
//     to that row. A row whose list names nothing is known by what it shows,
//     and only where nothing could be mistaken: a row showing what no other
//     row shows is the row that showed it (when it was in sight at the list's
//     last reading, stayed at its index or moved with another such row); rows
//     showing the same as others moved as the known rows next to them did,
//     as long as as many rows show it as at the list's last reading. A row
//     that changed part of what it shows (no more than half of its texts and
//     pictures) is the same row when it was in sight just before, stands
//     where the rows near it say (or, in a list as long as before and not
//     scrolled, wherever it moved), and no other row could be taken for it
//     nor it for another. Anything else is another row: a cell reused for
//     another row does not carry the number.
//   - an overlay's button: the overlay and the button's place (for one
//     that is no page of its own, each time it shows anew).
//
// Readings that count: by default every reading keeps the numbers it gave.
// A numbering that counts only what is shown (countOnlyShown) starts each
// reading from the numbers of the last reading marked shown (keepShown), so
// that a reading a person never saw (a screen read while it settles, or
// while numbers are not printed) gives no control a number: a page's first
// screen shown numbers from [1], with no number given to what was never
// seen.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class ScreenNumbering {
 public:
  static constexpr char kPartEnd = '\x1f';
  ScreenNumbering() = default;
  // It points into its own state.
  ScreenNumbering(const ScreenNumbering&) = delete;
  ScreenNumbering& operator=(const ScreenNumbering&) = delete;
  // One row of a list as a reading sees it.
  struct RowSeen {
    long index = 0;    // counted over all sections, from 0
    // What the row shows: its texts and pictures, each ended by kPartEnd.
    std::string look;
    // What the row stands for, as its list names it; "" when it names none.
    std::string identity;
  };

  // Whether only readings marked shown keep their numbers (see above); off
  // by default.
  void countOnlyShown(bool on) { onlyShown_ = on; }
  // Marks the last reading shown: its numbers hold from now on.
  void keepShown() { kept_ = now_; }

  // What ScreenReader calls while it reads:

  // Makes `owner`'s page the one numbered by the next calls and starts a
  // reading; pages whose owner is gone are forgotten, and so are the
  // entries of controls that are gone (their numbers stay used).
  void enter(const std::shared_ptr<void>& owner);
  // The highest number given on the page in front (0: none yet).
  int highest() const { return page_ ? page_->last : 0; }
  // The number of the control that `anchor` and `place` name: the one it
  // was given, else (with a `where`: the view's place in the tree and what
  // it shows, or the identity of the view it is in and its place there) the
  // number of a view that stood at `where` (showing the same) and is off the
  // screen now, else (with `alone`: what it shows, when no
  // other view of the screen shows it) the number of the one view that
  // alone showed it and is off the screen now, else the next free one.
  int give(const std::shared_ptr<void>& anchor, const std::string& place, const std::string& where = {},
           const std::string& alone = {});
  // A token naming each of `seen` (rows of `list`, which holds `rowCount`
  // rows now) as the same row as before or a new one (see above); tokens
  // are never reused within the page.
  // `scrolledTo` is where the list is scrolled (its content offset);
  // `listed` answers which of the identities it is given some row of the
  // list stands for now, in sight or not; it is asked only about identities
  // known from earlier readings and not in sight now (none: no row out of
  // sight names anything).
  using Listed = std::function<std::set<std::string>(std::set<std::string>)>;
  std::vector<long long> rowTokens(const std::shared_ptr<void>& list, long rowCount,
                                   const std::vector<RowSeen>& seen, std::pair<double, double> scrolledTo,
                                   const Listed& listed = {});

 private:
  // A control within a page: an anchor object (the control, a list, an
  // overlay) and where within it.
  using Key = std::pair<const void*, std::string>;
  struct Numbered {
    std::weak_ptr<void> anchor;  // expired: the entry is void
    int number = 0;
  };
  struct KnownRow {
    long long token = 0;
    long index = 0;
    std::string look;
    long long seenAt = -1;  // the reading that saw it last
  };
  struct ListRows {
    std::weak_ptr<void> list;
    std::vector<KnownRow> rows;  // rows known by what they show
    std::map<std::string, long long> identified;  // identity -> token
    long long nextToken = 1;
    long long lastReading = -1;  // the last reading that saw the list
    long lastCount = 0;          // its row count then
    std::pair<double, double> lastOffset{};  // and where it was scrolled
  };
  struct Taken {
    Key key;
    int number = 0;
  };
  struct Page {
    std::weak_ptr<void> owner;
    std::map<Key, Numbered> numbers;
    // A view's place in the tree and what it showed, and its number.
    std::map<std::string, Taken> places;
    // What one view alone showed on its screen, and its number.
    std::map<std::string, Taken> alone;
    std::map<const void*, ListRows> lists;
    int last = 0;
  };

  // Everything the numbering knows after a reading.
  struct State {
    std::list<Page> pages;
    long long reading = 0;
  };

  int next(const Key& key, const std::shared_ptr<void>& anchor);
  // The tokens of rows known by what they show (see above).
  std::vector<long long> tokensByLook(ListRows& rows, long rowCount, const std::vector<RowSeen>& seen,
                                      std::pair<double, double> scrolledTo);

  State now_;
  // The state of the last reading marked shown (with onlyShown_).
  State kept_;
  bool onlyShown_ = false;
  // The page numbered now, in now_.
  Page* page_ = nullptr;
  // Numbers given in the current reading.
  std::set<int> givenNow_;
};

}  // namespace platform

#include "platform/ui/ScreenReader.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "platform/core/Bundle.h"
#include "platform/core/Url.h"
#include "platform/core/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// A text as the screen prints it: on one line (line breaks written as
// "\n"), controls written as visible escapes, ill-formed parts as U+FFFD.
std::string escaped(const std::string& text) { return visibleText(text, LineBreaks::Escape); }

// The name a picture is known by: its resource name or source URL; none for
// colour fills and unnamed images.
std::string pictureName(const std::shared_ptr<Image>& image) {
  if (!image) return {};
  const std::string& label = image->label();
  if (label.empty() || label.rfind("color ", 0) == 0) return {};
  return label;
}

// A downloaded picture by its file name (the last segment of its URL's
// path); a resource picture by its name.
std::string shortPictureName(const std::string& name) {
  const auto url = parseUrl(name);
  if (!url) return name;
  const auto slash = url->path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= url->path.size()) return name;
  return url->path.substr(slash + 1);
}

void addPictureNames(std::vector<std::string>& names, const std::string& picture) {
  if (picture.empty()) return;
  names.push_back(picture);
  std::string shortName = shortPictureName(picture);
  if (shortName != picture) names.push_back(shortName);
}

std::string pictureText(const std::string& picture) { return "<" + shortPictureName(picture) + ">"; }

void addName(std::vector<std::string>& names, const std::string& name) {
  if (!name.empty()) names.push_back(name);
}

std::string dots(const std::string& text) {
  std::string out;
  for (size_t n = codePointCount(text); n > 0; --n) out += "\u2022";
  return out;
}

// An element before the touch test: what a view shows.
struct Draft {
  std::shared_ptr<View> view;
  std::string text;
  std::vector<std::string> names;
  int segment = -1;
  Rect frame;
  int part = -1;
  // What of the window its ancestors let show (a list shows what lies
  // within its frame), in window coordinates.
  Rect clip;
};

Rect windowFrame(const View& v) { return v.convertRectTo(v.bounds(), nullptr); }

// The part of `r` inside `window` (empty when none).
Rect onScreen(const Rect& r, const Rect& window) {
  double x0 = std::max(r.minX(), window.minX()), y0 = std::max(r.minY(), window.minY());
  double x1 = std::min(r.maxX(), window.maxX()), y1 = std::min(r.maxY(), window.maxY());
  return Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}

// True for an image view that only backs what is drawn over it: a later
// sibling lies inside it.
bool isBackdrop(const View& v) {
  auto parent = v.superview();
  if (!parent) return false;
  const auto& siblings = parent->subviews();
  auto self = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == &v; });
  if (self == siblings.end()) return false;
  Rect f = v.frame();
  for (auto it = self + 1; it != siblings.end(); ++it) {
    const auto& s = *it;
    if (s->isHidden() || s->alpha() <= 0.01) continue;
    Rect g = s->frame();
    if (g.minX() >= f.minX() && g.maxX() <= f.maxX() && g.minY() >= f.minY() && g.maxY() <= f.maxY()) return true;
  }
  return false;
}

// Texts of labels laid on a button besides its title (a caption).
std::vector<std::string> captions(const Button& b) {
  std::vector<std::string> out;
  for (const auto& sub : b.subviews())
    if (auto label = std::dynamic_pointer_cast<Label>(sub);
        label && label != b.titleLabel() && !label->isHidden() && !label->text().empty())
      out.push_back(label->text());
  return out;
}

// A title ending in a count in brackets ("确定[1]": how many are picked)
// as the screen prints it: "确定 (1)", as a badge's count reads; "[1]" would
// read as control number 1. Other titles as they are.
std::string countAsShown(const std::string& title) {
  const auto open = title.rfind('[');
  if (open == std::string::npos || open == 0 || title.back() != ']' || open + 2 >= title.size()) return title;
  const std::string digits = title.substr(open + 1, title.size() - open - 2);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return title;
  return title.substr(0, open) + " (" + digits + ")";
}

std::string buttonText(const Button& b) {
  std::string text;
  std::string picture = pictureName(b.currentImage());
  std::string title = escaped(countAsShown(b.currentTitle()));
  if (!picture.empty()) text = pictureText(picture);
  if (!title.empty()) text += (text.empty() ? "" : " ") + title;
  for (const auto& caption : captions(b)) text += (text.empty() ? "" : " ") + escaped(caption);
  if (text.empty()) {
    std::string background = pictureName(b.currentBackgroundImage());
    if (!background.empty()) text = pictureText(background);
  }
  if (text.empty()) text = escaped(b.accessibilityLabel());
  // A mark laid on the button that says something (a count badge) reads
  // after it, as a tab's badge does.
  for (const auto& sub : b.subviews())
    if (!sub->isHidden() && sub->alpha() > 0.01 && !std::dynamic_pointer_cast<Label>(sub) &&
        sub != b.imageView() && !sub->accessibilityLabel().empty())
      text += (text.empty() ? "(" : " (") + escaped(sub->accessibilityLabel()) + ")";
  if (text.empty()) return text;
  if (b.isSelected()) text += "*";
  if (!b.isEnabled()) text += " (disabled)";
  return text;
}

std::vector<std::string> buttonNames(const Button& b) {
  std::vector<std::string> names;
  addName(names, b.currentTitle());
  if (countAsShown(b.currentTitle()) != b.currentTitle()) addName(names, countAsShown(b.currentTitle()));
  for (const auto& caption : captions(b)) addName(names, caption);
  addName(names, b.accessibilityLabel());
  addPictureNames(names, pictureName(b.currentImage()));
  addPictureNames(names, pictureName(b.currentBackgroundImage()));
  return names;
}

std::string fieldText(const std::string& text, const std::string& placeholder, bool secure) {
  if (text.empty()) return "{" + escaped(placeholder) + "}";
  return "{" + (secure ? dots(text) : escaped(text)) + "}";
}

const char* returnKeyName(ReturnKeyType type) {
  switch (type) {
    case ReturnKeyType::Go: return "go";
    case ReturnKeyType::Next: return "next";
    case ReturnKeyType::Search: return "search";
    case ReturnKeyType::Send: return "send";
    case ReturnKeyType::Done: return "done";
    case ReturnKeyType::Default: break;
  }
  return "return";
}

// The label of a bar's title view that names the screen: the title view
// itself when it is a label, else its first visible label with a text.
std::shared_ptr<Label> titleViewLabel(const NavigationBar& bar) {
  auto view = bar.shownTitleView();
  if (!view || view->isHidden() || view->alpha() <= 0.01) return nullptr;
  auto found = findViews(view, [](const View& v) {
    auto label = dynamic_cast<const Label*>(&v);
    return label && !label->text().empty();
  });
  return found.empty() ? nullptr : std::static_pointer_cast<Label>(found.front());
}

class Walker {
 public:
  explicit Walker(const Rect& screen) : clip_(screen) {}

  std::vector<Draft> drafts;
  std::vector<std::shared_ptr<NavigationBar>> bars;
  std::vector<std::shared_ptr<TabBar>> tabBars;

  void walk(const std::shared_ptr<View>& v) {
    if (v->isHidden() || v->alpha() <= 0.01) return;
    if (leaf(v)) return;
    if (auto bar = std::dynamic_pointer_cast<NavigationBar>(v)) bars.push_back(bar);
    if (auto bar = std::dynamic_pointer_cast<TabBar>(v)) tabBars.push_back(bar);
    // What a clipping view or a list (as a phone's lists do) holds shows
    // only within its frame.
    const Rect outer = clip_;
    if (v->clipsToBounds() || std::dynamic_pointer_cast<ScrollView>(v)) clip_ = onScreen(windowFrame(*v), clip_);
    for (auto& s : v->subviews())
      if (insideClip(*v, *s)) walk(s);
    // A row's check mark reads after what the row shows.
    if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
        cell && cell->accessoryType == TableViewCell::AccessoryType::Checkmark) {
      Rect f = windowFrame(*cell);
      constexpr double kMarkWidth = 30;
      drafts.push_back({v, "\u2713", {}, -1, Rect(f.maxX() - kMarkWidth, f.minY(), kMarkWidth, f.height()), -1, clip_});
    }
    clip_ = outer;
  }

 private:
  Rect clip_;

  void add(const std::shared_ptr<View>& v, std::string text, std::vector<std::string> names) {
    drafts.push_back({v, std::move(text), std::move(names), -1, windowFrame(*v), -1, clip_});
  }

  // Adds what `v` shows when it is read as one element; false when its
  // subviews are read instead.
  bool leaf(const std::shared_ptr<View>& v) {
    const std::string& label = v->accessibilityLabel();
    if (auto b = std::dynamic_pointer_cast<Button>(v)) {
      add(v, buttonText(*b), buttonNames(*b));
      return true;
    }
    if (auto l = std::dynamic_pointer_cast<Label>(v)) {
      auto bar = std::dynamic_pointer_cast<NavigationBar>(v->superview());
      // The bar's title (or its title view's label) heads the compact screen.
      bool heading = (bar && l->text() == bar->shownTitle()) || (!bars.empty() && titleViewLabel(*bars.back()) == l);
      if (!heading && !l->text().empty()) {
        std::vector<std::string> names{l->text()};
        addName(names, label);
        add(v, escaped(l->text()), names);
        // Each tappable stretch (a link in a message) stands beside it.
        auto parts = l->tappableParts();
        for (size_t k = 0; k < parts.size(); ++k)
          drafts.push_back({v, escaped(parts[k].text), {parts[k].text}, -1,
                            v->convertRectTo(parts[k].frame, nullptr), static_cast<int>(k), clip_});
      }
      return true;
    }
    if (auto i = std::dynamic_pointer_cast<ImageView>(v)) {
      std::string picture = pictureName(i->shownImage());
      if (!picture.empty() && !isBackdrop(*i)) {
        std::vector<std::string> names;
        addPictureNames(names, picture);
        addName(names, label);
        // A placeholder that stays (no picture to come) reads as one, not
        // as a picture on its way: "<placeholder loading>".
        const bool placeholder = i->showsPlaceholder() && i->shownImage() == i->image();
        add(v, placeholder ? "<placeholder " + shortPictureName(picture) + ">" : pictureText(picture), names);
      }
      return i->subviews().empty();
    }
    if (auto f = std::dynamic_pointer_cast<TextField>(v)) {
      std::vector<std::string> names;
      addName(names, f->placeholder());
      if (!f->secureTextEntry) addName(names, f->text());
      addName(names, label);
      add(v, fieldText(f->text(), f->placeholder(), f->secureTextEntry), names);
      return true;
    }
    if (auto t = std::dynamic_pointer_cast<TextView>(v)) {
      std::vector<std::string> names;
      addName(names, t->text());
      addName(names, t->placeholder);
      addName(names, label);
      add(v, fieldText(t->text(), t->placeholder, false), names);
      return true;
    }
    if (auto s = std::dynamic_pointer_cast<Switch>(v)) {
      std::string text = label.empty() ? "" : escaped(label) + " ";
      text += s->isOn() ? "switch on" : "switch off";
      if (!s->isEnabled()) text += " (disabled)";
      add(v, text, label.empty() ? std::vector<std::string>{} : std::vector<std::string>{label});
      return true;
    }
    if (auto seg = std::dynamic_pointer_cast<SegmentedControl>(v)) {
      Rect f = windowFrame(*v);
      int n = seg->numberOfSegments();
      for (int i = 0; i < n; ++i) {
        std::string title = seg->titleForSegment(i);
        double w = f.width() / n;
        drafts.push_back({v, escaped(title) + (i == seg->selectedSegmentIndex() ? "*" : ""), {title}, i,
                          Rect(f.x() + w * i, f.y(), w, f.height()), -1, clip_});
      }
      return true;
    }
    if (auto tab = std::dynamic_pointer_cast<TabBarButton>(v)) {
      std::string title = tab->item() ? tab->item()->title : "";
      std::string text = escaped(title) + (tab->isSelected() ? "*" : "");
      if (tab->item() && tab->item()->badgeValue) text += " (" + *tab->item()->badgeValue + ")";
      std::vector<std::string> names;
      addName(names, title);
      addName(names, label);
      add(v, text, names);
      return true;
    }
    if (auto pages = std::dynamic_pointer_cast<PageControl>(v)) {
      std::string text = "page " + std::to_string(pages->currentPage() + 1) + "/" + std::to_string(pages->numberOfPages());
      add(v, text, {text});
      return true;
    }
    if (std::dynamic_pointer_cast<ActivityIndicatorView>(v)) {
      add(v, "(loading)", {});
      return true;
    }
    if (auto hud = std::dynamic_pointer_cast<ProgressHud>(v)) {
      add(v, "(" + (hud->labelText.empty() ? std::string("busy") : escaped(hud->labelText)) + ")", {});
      return true;
    }
    if (auto header = std::dynamic_pointer_cast<RefreshHeader>(v)) {
      if (header->isRefreshing()) add(v, "(refreshing)", {});
      return true;
    }
    if (auto footer = std::dynamic_pointer_cast<LoadMoreFooter>(v)) {
      if (footer->state() == LoadMoreFooter::State::Refreshing) add(v, "(loading more)", {});
      if (footer->state() == LoadMoreFooter::State::NoMoreData) add(v, "(no more)", {});
      return true;
    }
    if (!label.empty()) {
      add(v, escaped(label), {label});
      return true;
    }
    return false;
  }
};

// The lines of `label` a person sees through `area` (window coordinates):
// those whose middle lies within it, the lines centred in the label as a
// phone draws them; none when no line shows.
struct SeenLines {
  std::string text;  // the text of those lines, as the label holds it
  Rect frame;        // where they are, in window coordinates
};
std::optional<SeenLines> seenLines(const Label& label, const Rect& area) {
  const Rect frame = windowFrame(label);
  const Rect bounds = label.bounds();
  const TextLayout layout = TextMetrics::layout(label.text(), label.font(),
                                                label.numberOfLines() == 1 ? 0 : bounds.width(), label.wrapMode(),
                                                label.numberOfLines());
  const double height = std::min<double>(layout.size().height, frame.height());
  const double top = frame.minY() + (frame.height() - height) / 2;
  const auto& lines = layout.lines();
  std::optional<size_t> first;
  size_t last = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const double middle = top + (lines[k].top() + lines[k].bottom()) / 2;
    if (middle >= top + height) break;  // cut off by the label itself
    if (middle < area.minY() || middle >= area.maxY()) continue;
    if (!first) first = k;
    last = k;
  }
  if (!first) return std::nullopt;
  const size_t begin = lines[*first].range.location;
  std::string text = utf16Substring(label.text(), {begin, lines[last].range.end() - begin});
  // A wrapped line ends with its blanks or line break, shown as nothing.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return SeenLines{std::move(text), Rect(frame.minX(), top + lines[*first].top(), frame.width(),
                                         lines[last].bottom() - lines[*first].top())};
}

bool reacts(const Control& c) {
  if (dynamic_cast<const TextField*>(&c) || dynamic_cast<const Switch*>(&c) ||
      dynamic_cast<const SegmentedControl*>(&c))
    return true;
  return c.actionCount(kAllEvents) > 0;
}

// `inner` lies within `outer`, both cut to the window.
bool within(const Rect& outer, const Rect& inner, const Rect& window) {
  Rect o = onScreen(outer, window), i = onScreen(inner, window);
  constexpr double kSlack = 0.5;
  return i.minX() >= o.minX() - kSlack && i.maxX() <= o.maxX() + kSlack && i.minY() >= o.minY() - kSlack &&
         i.maxY() <= o.maxY() + kSlack;
}

// A control that shows nothing of its own: a clear button laid over what
// it makes tappable, or a view with a tap recogniser.
bool isBareTapArea(const View& v) {
  if (auto b = dynamic_cast<const Button*>(&v))
    return b->currentTitle().empty() && !b->currentImage() && !b->currentBackgroundImage();
  return !dynamic_cast<const Control*>(&v);
}

// Whether an opaque view lies between `hit` and the nearest ancestor it
// shares with `v`.
bool opaqueOver(const std::shared_ptr<View>& hit, const View& v) {
  for (auto u = hit; u && !v.isDescendantOf(*u); u = u->superview())
    if (u->backgroundColor() && u->backgroundColor()->alpha >= 1 && u->alpha() >= 1) return true;
  return false;
}

// Whether a text at `caption` is the caption of `button` (at `frame`): the
// button shows a picture and no title, and the text lies right under or
// over it, centred within its width.
bool captioned(const Button& button, const Rect& caption, const Rect& frame) {
  if (!button.currentTitle().empty() || (!button.currentImage() && !button.currentBackgroundImage())) return false;
  constexpr double kGap = 12;  // points between a picture and its caption
  if (caption.midX() < frame.minX() || caption.midX() > frame.maxX()) return false;
  double below = caption.minY() - frame.maxY(), above = frame.minY() - caption.maxY();
  return (below >= -1 && below <= kGap) || (above >= -1 && above <= kGap);
}

// The list and index path of `v` when it is a list's cell.
std::optional<std::pair<std::shared_ptr<View>, IndexPath>> rowOf(const std::shared_ptr<View>& v) {
  if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
    for (auto p = cell->superview(); p; p = p->superview())
      if (auto table = std::dynamic_pointer_cast<TableView>(p)) {
        if (auto path = table->indexPathForCell(*cell)) return std::make_pair(p, *path);
        return std::nullopt;
      }
  }
  if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v)) {
    for (auto p = cell->superview(); p; p = p->superview())
      if (auto list = std::dynamic_pointer_cast<CollectionView>(p)) {
        if (auto path = list->indexPathForCell(*cell)) return std::make_pair(p, *path);
        return std::nullopt;
      }
  }
  return std::nullopt;
}

// Whether `hit` lies in a navigation bar that `v` is not part of: what
// scrolled under the bar is out of sight.
bool behindBar(const std::shared_ptr<View>& hit, const View& v) {
  for (auto u = hit; u; u = u->superview())
    if (std::dynamic_pointer_cast<NavigationBar>(u)) return !v.isDescendantOf(*u);
  return false;
}

std::shared_ptr<View> enclosingCell(const std::shared_ptr<View>& v) {
  for (auto p = v; p; p = p->superview())
    if (std::dynamic_pointer_cast<TableViewCell>(p) || std::dynamic_pointer_cast<CollectionViewCell>(p)) return p;
  return nullptr;
}

// The part of `cell` at `p` (in the cell's coordinates) that takes taps by
// a recogniser of its own but takes no touches for the moment (its touches,
// or those of a view it lies in, are off: a picture's bubble while the
// picture is sent): the front-most such part, else none.
std::shared_ptr<View> restingPartAt(const std::shared_ptr<View>& cell, Point p) {
  auto takesTaps = [](const View& v) {
    return std::any_of(v.gestureRecognizers().begin(), v.gestureRecognizers().end(),
                       [](const auto& g) {
                         auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g);
                         return t && t->enabled;
                       });
  };
  std::function<std::shared_ptr<View>(const std::shared_ptr<View>&, Point, bool)> walk =
      [&](const std::shared_ptr<View>& v, Point at, bool off) -> std::shared_ptr<View> {
    if (v->isHidden() || v->alpha() <= 0.01 || !v->pointInside(at)) return nullptr;
    off = off || !v->isUserInteractionEnabled();
    const auto& subviews = v->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
      const auto& s = *it;
      const Point local{at.x - s->frame().x() + s->bounds().x(),
                        at.y - s->frame().y() + s->bounds().y()};
      if (auto found = walk(s, local, off)) return found;
    }
    return v != cell && off && takesTaps(*v) ? v : nullptr;
  };
  return walk(cell, p, false);
}

// The cell of a list that `v` lies in (or is), with the list and its
// index path; none outside lists (or in a cell the list has let go).
struct ListCell {
  std::shared_ptr<View> cell;
  std::shared_ptr<View> list;
  IndexPath path;
};
std::optional<ListCell> listCellOf(const std::shared_ptr<View>& v) {
  auto cell = v ? enclosingCell(v) : nullptr;
  if (!cell) return std::nullopt;
  auto row = rowOf(cell);
  if (!row) return std::nullopt;
  return ListCell{cell, row->first, row->second};
}

// How many rows `list` holds (a table's rows, a grid's items), and where
// `path` is counted over all of them (-1: no such row); a step per section,
// none per row.
std::pair<long, long> rowCountAndIndex(const View& list, IndexPath path) {
  long count = 0, index = -1;
  auto walk = [&](int sections, auto rowsIn) {
    for (int s = 0; s < sections; ++s) {
      const int rows = rowsIn(s);
      if (s == path.section && path.row >= 0 && path.row < rows) index = count + path.row;
      count += rows;
    }
  };
  if (auto table = dynamic_cast<const TableView*>(&list))
    walk(table->numberOfSections(), [&](int s) { return table->numberOfRows(s); });
  else if (auto grid = dynamic_cast<const CollectionView*>(&list))
    walk(grid->numberOfSections(), [&](int s) { return grid->numberOfItems(s); });
  return {count, index};
}

// What the row at `path` of `list` stands for, as its list names it ("":
// nothing).
std::string identityOf(const View& list, IndexPath path) {
  if (auto table = dynamic_cast<const TableView*>(&list)) return table->identityOfRow(path);
  if (auto grid = dynamic_cast<const CollectionView*>(&list)) return grid->identityOfItem(path);
  return {};
}

// Which of `identities` some row of `list` stands for, in sight or not.
std::set<std::string> listedIn(View& list, std::set<std::string> identities) {
  if (auto table = dynamic_cast<TableView*>(&list)) return table->listedIdentities(std::move(identities));
  if (auto grid = dynamic_cast<CollectionView*>(&list)) return grid->listedIdentities(std::move(identities));
  return {};
}

// What a row shows, for knowing it again (ScreenNumbering::RowSeen): its
// texts and pictures, leaving out what changes with its state rather than
// with what it is (a switch, a field, a busy indicator, a button's picture)
// and what changes by itself (a playing voice's icon).
void addLook(const View& v, std::string& look) {
  if (v.isHidden() || v.alpha() <= 0.01 || (v.accessibilityTraits() & kAccessibilityTraitUpdatesFrequently)) return;
  auto part = [&look](const std::string& text) {
    if (!text.empty()) look += text + ScreenNumbering::kPartEnd;
  };
  if (auto l = dynamic_cast<const Label*>(&v)) return part(l->text());
  if (auto b = dynamic_cast<const Button*>(&v)) return part(b->currentTitle());
  if (dynamic_cast<const Control*>(&v) || dynamic_cast<const TextView*>(&v) ||
      dynamic_cast<const ActivityIndicatorView*>(&v) || dynamic_cast<const ProgressHud*>(&v))
    return;
  if (auto i = dynamic_cast<const ImageView*>(&v)) part(pictureName(i->shownImage()));
  for (const auto& sub : v.subviews()) addLook(*sub, look);
}

// Where `v` is in the view tree below `top` (the window when none): the
// index and kind of each view on the way down.
std::string treePlace(const View& v, const View* top = nullptr) {
  std::string place;
  for (const View* u = &v; u != top;) {
    auto parent = u->superview();
    if (!parent) break;
    const auto& siblings = parent->subviews();
    auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == u; });
    place = "/" + std::to_string(at - siblings.begin()) + u->className() + place;
    u = parent.get();
  }
  return place;
}

// The nearest view from `v` up that names what it stands for
// (View::itemIdentity), stopping at a view a controller owns (a page's own
// view); none when no such view holds `v`.
std::shared_ptr<View> identifiedViewOf(const std::shared_ptr<View>& v) {
  for (auto u = v; u; u = u->superview()) {
    if (!u->itemIdentity().empty()) return u;
    if (u->owningController()) break;
  }
  return nullptr;
}

// Whether `e` lies in a small control that is not a list's cell (a
// member's tile: portrait, badge, name); with more than one thing shown
// such a control is a tile, read together as a cell is.
bool inSmallControl(const ScreenElement& e, const Rect& screen) {
  const auto& c = e.control;
  if (!c || e.covered || !e.view || !e.view->isDescendantOf(*c)) return false;
  if (dynamic_cast<const Control*>(c.get()) || dynamic_cast<const ScrollView*>(c.get()) || c->owningController() ||
      c->canBecomeFirstResponder() || enclosingCell(c) == c)
    return false;
  return windowFrame(*c).width() <= screen.width() / 2;
}

Rect unite(const Rect& a, const Rect& b) {
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The token of each list row that shows a control on the screen
// (ScreenNumbering::rowTokens), by its cell.
std::map<const View*, long long> tokensOfRows(const std::vector<std::shared_ptr<View>>& controls,
                                              ScreenNumbering& numbering) {
  struct Rows {
    std::shared_ptr<View> list;
    long count = 0;
    std::vector<const View*> cells;
    std::vector<ScreenNumbering::RowSeen> seen;
  };
  std::map<const View*, Rows> lists;
  std::map<const View*, long long> tokens;
  for (const auto& control : controls) {
    auto row = control ? listCellOf(control) : std::nullopt;
    if (!row || !tokens.emplace(row->cell.get(), 0).second) continue;
    auto& rows = lists[row->list.get()];
    auto [count, index] = rowCountAndIndex(*row->list, row->path);
    rows.list = row->list;
    rows.count = count;
    rows.cells.push_back(row->cell.get());
    rows.seen.push_back({index, {}, identityOf(*row->list, row->path)});
    addLook(*row->cell, rows.seen.back().look);
  }
  for (auto& [address, rows] : lists) {
    Point offset;
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(rows.list)) offset = scroll->contentOffset();
    auto given = numbering.rowTokens(rows.list, rows.count, rows.seen, {offset.x, offset.y},
                                     [list = rows.list](std::set<std::string> identities) {
                                       return listedIn(*list, std::move(identities));
                                     });
    for (size_t k = 0; k < rows.cells.size(); ++k) tokens[rows.cells[k]] = given[k];
  }
  return tokens;
}

bool centreWithin(const Rect& a, const Rect& b) { return a.midY() >= b.minY() && a.midY() < b.maxY(); }

// Splits the elements into the lines of the screen: each list cell is a
// line; a tile's elements stay together; other elements (and tiles) share a
// line when each one's vertical centre lies within the other (items of one
// bar, a segmented control's segments), or within a tile's height (the
// tiles and buttons of a grid's row).
std::vector<std::vector<size_t>> arrangeLines(const std::vector<ScreenElement>& elements, const Rect& screen) {
  struct Unit {
    std::shared_ptr<View> cell;
    std::shared_ptr<View> tile;
    Rect frame;
    std::vector<size_t> members;
  };
  std::vector<Unit> units;
  std::map<View*, size_t> unitOf;
  std::map<View*, int> shownBy;
  for (const auto& e : elements)
    if (inSmallControl(e, screen)) ++shownBy[e.control.get()];
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    auto cell = e.view ? enclosingCell(e.view) : nullptr;
    auto tile = !cell && inSmallControl(e, screen) && shownBy[e.control.get()] > 1 ? e.control : nullptr;
    if (cell || tile) {
      auto [it, fresh] = unitOf.emplace((cell ? cell : tile).get(), units.size());
      // A cell sits where what it shows on the screen begins (a row half
      // under the navigation bar reads below the bar); a tile where it is.
      if (fresh) units.push_back({cell, tile, tile ? onScreen(windowFrame(*tile), screen) : e.frame, {}});
      auto& unit = units[it->second];
      if (cell) unit.frame = unite(unit.frame, e.frame);
      unit.members.push_back(i);
    } else {
      units.push_back({nullptr, nullptr, e.frame, {i}});
    }
  }
  auto readingOrder = [](const Rect& a, const Rect& b) {
    bool sameRow = centreWithin(a, b) || centreWithin(b, a);
    if (!sameRow) return a.minY() < b.minY();
    return a.minX() < b.minX();
  };
  for (auto& u : units)
    std::stable_sort(u.members.begin(), u.members.end(),
                     [&](size_t a, size_t b) { return readingOrder(elements[a].frame, elements[b].frame); });
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
    if (a.frame.minY() != b.frame.minY()) return a.frame.minY() < b.frame.minY();
    return a.frame.minX() < b.frame.minX();
  });
  std::vector<std::vector<const Unit*>> unitLines;
  const Unit* anchor = nullptr;
  for (const auto& u : units) {
    // A tile spans its row of a grid: what lies within its height is on
    // its line.
    bool joins = anchor && !anchor->cell && !u.cell && centreWithin(u.frame, anchor->frame) &&
                 (anchor->tile || centreWithin(anchor->frame, u.frame));
    if (!joins) {
      unitLines.emplace_back();
      anchor = &u;
    }
    unitLines.back().push_back(&u);
  }
  std::vector<std::vector<size_t>> lines;
  for (auto& line : unitLines) {
    std::stable_sort(line.begin(), line.end(), [&](const Unit* a, const Unit* b) { return readingOrder(a->frame, b->frame); });
    lines.emplace_back();
    for (const Unit* u : line) lines.back().insert(lines.back().end(), u->members.begin(), u->members.end());
  }
  return lines;
}

// `shown`: the numbers printed on the lines above; a control's number is
// printed once on a screen, before the first thing it shows.
std::string renderLine(const std::vector<ScreenElement>& elements, const std::vector<size_t>& members,
                       std::vector<int>& shown) {
  std::string line;
  int previous = -1;
  for (size_t i : members) {
    const auto& e = elements[i];
    if (!e.printed || (e.text.empty() && e.number == 0)) continue;
    std::string piece = e.text.empty() ? "(button)" : e.text;
    if (!line.empty()) line += e.number != 0 && e.number == previous ? " · " : "  ";
    if (e.number != 0 && std::find(shown.begin(), shown.end(), e.number) == shown.end()) {
      line += "[" + std::to_string(e.number) + "] ";
      shown.push_back(e.number);
    }
    line += piece;
    previous = e.number;
  }
  return line;
}

// The number `s` spells in decimal digits, or none.
std::optional<size_t> count(const std::string& s) {
  size_t n = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// The open side menu a person sees, when nothing presented lies over it.
std::shared_ptr<SideMenuController> openSideMenu(const std::shared_ptr<ViewController>& root) {
  auto side = std::dynamic_pointer_cast<SideMenuController>(root);
  if (!side || root->presentedViewController()) return nullptr;
  return side->isLeftMenuVisible() || side->isRightMenuVisible() ? side : nullptr;
}

// The controller a person sees in front: a screen presented over the root
// (a call that came while the side menu was open), else an open side menu,
// else the visible controller of the root.
std::shared_ptr<ViewController> frontController(const std::shared_ptr<ViewController>& root) {
  if (!root) return nullptr;
  if (auto side = openSideMenu(root)) {
    if (side->isLeftMenuVisible() && side->leftMenuViewController()) return side->leftMenuViewController();
    if (side->isRightMenuVisible() && side->rightMenuViewController()) return side->rightMenuViewController();
  }
  return root->visibleController();
}

// Whether a view laid over the controllers covers the window's middle (a
// launch view).
bool overControllers(Window& window) {
  auto root = window.rootViewController();
  if (!root) return true;
  auto hit = window.hitTest({window.bounds().midX(), window.bounds().midY()});
  bool ownedByControllers = !hit;
  for (auto c = root; c && !ownedByControllers; c = c->presentedViewController())
    ownedByControllers = c->isViewLoaded() && hit->isDescendantOf(*c->view());
  return !ownedByControllers;
}

// Whether `bar` shows through `hit`, a clear view laid over the
// controllers (a recording's hint over a chat).
bool seenThrough(Window& window, const std::shared_ptr<View>& hit, const View& bar) {
  for (auto c = window.rootViewController(); c; c = c->presentedViewController())
    if (c->isViewLoaded() && hit->isDescendantOf(*c->view())) return false;
  auto clear = [](const View& v) { return !v.backgroundColor() || v.backgroundColor()->alpha <= 0.01; };
  return clear(*hit) && !opaqueOver(hit, bar);
}

// What names a screen whose bar shows no title (or that has no bar): the
// app's name while a view laid over the controllers covers the window's
// middle (a launch view); else the title of the controller in front (a page
// that keeps its bar clear, an open side menu); else "菜单" for an open side
// menu; else the app's name.
std::string untitledScreenName(Window& window) {
  const std::string appName = Bundle::main().infoValue("CFBundleDisplayName");
  auto root = window.rootViewController();
  if (overControllers(window)) return appName;
  auto front = frontController(root);
  if (front && !front->title().empty()) return front->title();
  if (openSideMenu(root)) return SideMenuController::kMenuTitle;
  return appName;
}

// `title` is `word` with a count after it: "确定[2]", "确定(2)".
bool isCounted(const std::string& title, const std::string& word) {
  if (title.size() < word.size() + 3 || title.compare(0, word.size(), word) != 0) return false;
  const char open = title[word.size()], close = title.back();
  if (!((open == '[' && close == ']') || (open == '(' && close == ')'))) return false;
  return count(title.substr(word.size() + 1, title.size() - word.size() - 2)).has_value();
}

}  // namespace

std::shared_ptr<View> ScreenReader::tapReceiver(const std::shared_ptr<View>& hit) {
  if (auto taker = tapTaker(hit)) return taker;
  // Nothing takes it: a recogniser that lets touches through still sees it,
  // unless a control swallows it first.
  for (auto u = hit; u; u = u->superview()) {
    if (std::dynamic_pointer_cast<Control>(u)) return nullptr;
    for (auto& g : u->gestureRecognizers())
      if (auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g); t && t->enabled) return u;
  }
  return nullptr;
}

std::shared_ptr<View> ScreenReader::tapTaker(const std::shared_ptr<View>& hit) {
  for (auto u = hit; u; u = u->superview()) {
    if (auto c = std::dynamic_pointer_cast<Control>(u)) return c->isEnabled() && reacts(*c) ? u : nullptr;
    for (auto& g : u->gestureRecognizers())
      if (auto t = std::dynamic_pointer_cast<TapGestureRecognizer>(g); t && t->enabled && t->cancelsTouchesInView)
        return u;
    if (u->canBecomeFirstResponder()) return u;
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(u)) {
      for (auto p = cell->superview(); p; p = p->superview())
        if (auto cv = std::dynamic_pointer_cast<CollectionView>(p)) {
          if (cv->indexPathForCell(*cell)) return u;
          break;
        }
    }
    if (auto cell = std::dynamic_pointer_cast<TableViewCell>(u)) {
      for (auto p = cell->superview(); p; p = p->superview())
        if (auto table = std::dynamic_pointer_cast<TableView>(p)) {
          if (table->indexPathForCell(*cell)) return u;
          break;
        }
    }
  }
  return nullptr;
}

ScreenReading ScreenReader::read() {
  ScreenNumbering fresh;
  return read(fresh);
}

ScreenReading ScreenReader::read(ScreenNumbering& numbering) {
  ScreenReading reading;
  auto window = Application::shared().keyWindow();
  if (!window) return reading;
  // The page whose numbers these are: the front-most modal overlay in front
  // (none that a screen presented after it covers), else the controller in
  // front.
  std::shared_ptr<void> front = frontController(window->rootViewController());
  const auto overlays = Application::shared().overlays().inFront();
  bool modal = false;  // an overlay takes every touch
  for (auto it = overlays.rbegin(); it != overlays.rend() && !modal; ++it)
    if ((*it)->isModal()) {
      front = *it;
      modal = true;
    }
  numbering.enter(front);
  Application::shared().layoutIfNeeded();
  const Rect screen = window->bounds();
  Walker walker(screen);
  walker.walk(window);

  // Where the top navigation bar a person sees ends: what scrolled above
  // that line (under the bar or the status bar over it) is out of sight.
  double topBarEnd = 0;
  std::shared_ptr<NavigationBar> topBar;
  for (const auto& bar : walker.bars) {
    Rect f = onScreen(windowFrame(*bar), screen);
    if (f.size.empty() || f.minY() > NavigationBar::kStatusBarHeight) continue;
    auto hit = window->hitTest({f.midX(), f.midY()});
    if (hit && hit->isDescendantOf(*bar) && f.maxY() > topBarEnd) {
      topBarEnd = f.maxY();
      topBar = bar;
    }
  }

  // Where the tab bar a person sees begins: what lies under it is out of
  // sight too.
  double bottomBarTop = screen.maxY();
  std::shared_ptr<TabBar> bottomBar;
  for (const auto& bar : walker.tabBars) {
    Rect f = onScreen(windowFrame(*bar), screen);
    if (f.size.empty() || f.maxY() < screen.maxY() - 1) continue;
    auto hit = window->hitTest({f.midX(), f.midY()});
    if (hit && hit->isDescendantOf(*bar) && f.minY() < bottomBarTop) {
      bottomBarTop = f.minY();
      bottomBar = bar;
    }
  }

  // The touch test of every element.
  std::vector<ScreenElement> page;
  for (auto& d : walker.drafts) {
    // What a person sees of it: within its lists, between the bars (a bar's
    // own elements: anywhere on the screen). A text shows the lines whose
    // middle lies there (the rest of a long message is scrolled out of
    // sight); anything else shows when its middle does (what a finger would
    // touch).
    Rect band = screen;
    if (topBar && !d.view->isDescendantOf(*topBar))
      band = onScreen(band, Rect(0, topBarEnd, screen.width(), screen.height()));
    if (bottomBar && !d.view->isDescendantOf(*bottomBar))
      band = onScreen(band, Rect(0, screen.minY(), screen.width(), bottomBarTop - screen.minY()));
    const Rect area = onScreen(d.clip, band);
    Rect shown = onScreen(onScreen(d.frame, screen), d.clip);
    if (shown.size.empty()) continue;
    auto label = d.part < 0 ? std::dynamic_pointer_cast<Label>(d.view) : nullptr;
    constexpr double kSlack = 0.5;
    if (label && (d.frame.minY() < area.minY() - kSlack || d.frame.maxY() > area.maxY() + kSlack)) {
      auto seen = seenLines(*label, area);
      if (!seen) continue;
      if (seen->text != label->text()) {
        d.text = escaped(seen->text);
        d.names.push_back(seen->text);
      }
      shown = onScreen(shown, seen->frame);
    } else if (shown.midY() < area.minY() || shown.midY() >= area.maxY()) {
      continue;
    } else {
      shown = onScreen(shown, area);
    }
    if (shown.size.empty()) continue;
    ScreenElement e;
    e.text = std::move(d.text);
    e.names = std::move(d.names);
    e.view = d.view;
    e.part = d.part;
    e.frame = shown;
    // A finger touches the middle of what is on the screen, or where it
    // shows past what lies over its middle (a menu's header beside the page
    // moved aside).
    std::shared_ptr<View> hit;
    for (double fx : {0.5, 0.25, 0.75, 0.1, 0.9}) {
      Point at{shown.minX() + shown.width() * fx, shown.midY()};
      auto h = window->hitTest(at);
      if (fx == 0.5 || (h && e.view->isDescendantOf(*h))) {
        hit = h;
        e.touch = at;
      }
      if (hit && e.view->isDescendantOf(*hit)) break;
    }
    if (hit && e.view->isDescendantOf(*hit)) {
      e.control = tapReceiver(hit);
      if (e.control == e.view) e.segment = d.segment;
    } else if (hit && behindBar(hit, *e.view)) {
      continue;
    } else if (hit) {
      auto over = tapReceiver(hit);
      if (over && within(windowFrame(*over), e.frame, screen)) {
        bool labelled = !over->accessibilityLabel().empty();
        // Behind a control that shows something of its own (a tab bar's
        // button over a list's last row), or with an opaque view between
        // (a bar's text view over a row of the list under the bar), it is
        // out of sight.
        if (!labelled && (!isBareTapArea(*over) || opaqueOver(hit, *e.view))) continue;
        e.control = over;
        e.covered = true;
        // A labelled cover reads as its label alone.
        e.printed = !labelled;
      } else if (opaqueOver(hit, *e.view)) {
        continue;
      }
    }
    if (modal) {
      e.control.reset();
      e.covered = false;
    }
    page.push_back(std::move(e));
  }

  // A caption under or over a button that shows only a picture ("免提"
  // under the speaker button) names that button: a tap on it reaches the
  // button.
  if (!modal)
    for (auto& e : page) {
      if (e.control || !std::dynamic_pointer_cast<Label>(e.view)) continue;
      for (const auto& other : page) {
        auto button = std::dynamic_pointer_cast<Button>(other.view);
        if (!button || !other.control || !captioned(*button, e.frame, other.frame)) continue;
        e.control = other.control;
        e.touch = other.touch;
        break;
      }
    }

  for (auto& e : page)
    if (e.view) e.touchInView = e.view->convertPointFrom(e.touch, nullptr);

  // The title of the front-most bar that a touch reaches.
  for (auto it = walker.bars.rbegin(); it != walker.bars.rend(); ++it) {
    Rect f = onScreen(windowFrame(**it), screen);
    if (f.size.empty()) continue;
    auto hit = window->hitTest({f.midX(), f.midY()});
    if (hit && (hit->isDescendantOf(**it) || seenThrough(*window, hit, **it))) {
      // A title view stands where the title would: its text names the screen.
      auto label = titleViewLabel(**it);
      reading.title_ = escaped(label ? label->text() : (*it)->shownTitle());
      break;
    }
  }

  // Reading order and numbers.
  auto lines = arrangeLines(page, screen);
  // The control whose number each element shows: the one a tap reaches;
  // under a cover laid over the whole of another control (a row menu's
  // shade over a list, a progress overlay over a page) the control under
  // it, which keeps its number while the cover passes (a tap reaches the
  // cover, as a finger would). In a list's row, what a tap reaches only as
  // the whole row goes by the part of the row under it whose touches are
  // off for the moment (a picture's bubble while the picture is sent, under
  // its progress overlay): the part keeps the number it has once they are
  // back, while a tap there reaches the row, as a finger's would.
  std::vector<std::shared_ptr<View>> named(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    const auto& e = page[i];
    named[i] = e.control;
    if (!e.printed || !e.view || !e.control) continue;
    if (!e.covered) {
      if (e.view != e.control && enclosingCell(e.control) == e.control)
        if (auto resting = restingPartAt(e.control, e.control->convertPointFrom(e.touch, nullptr))) {
          named[i] = resting;
          page[i].resting = true;
        }
      continue;
    }
    if (auto own = tapReceiver(e.view); own && own != e.control && !own->isDescendantOf(*e.control) &&
                                        within(windowFrame(*e.control), windowFrame(*own), screen))
      named[i] = own;
  }
  const auto rowTokens = tokensOfRows(named, numbering);
  // What each number goes with outside lists: the control, or a text on a
  // page whose whole view takes taps (to close the keyboard), so that
  // another text of the page coming first into sight never takes it over.
  std::vector<std::shared_ptr<View>> holders(page.size());
  for (size_t i = 0; i < page.size(); ++i) {
    const auto& e = page[i];
    if (!e.control) continue;
    const auto& control = named[i];
    const bool byText = e.view != control && control->owningController() && e.view->isDescendantOf(*control);
    holders[i] = byText ? e.view : control;
  }
  // A web page's links and texts, by the page's view: each by the part of
  // the page it is in (an element with an id: a post), its address (a link)
  // and its text, and how many such come before it in that part, wherever
  // the page puts it (a thread showing only its author's floors). A text in
  // a part goes by the part and how many texts come before it there,
  // whatever it reads: the part names what it stands for (a thread's reply
  // count keeps its number as the count changes).
  std::map<const View*, std::pair<std::shared_ptr<View>, std::string>> webKeys;
  for (const auto& holder : holders) {
    auto content = holder ? holder->superview() : nullptr;
    auto web = content && content->superview() ? std::dynamic_pointer_cast<WebView>(content->superview()->superview())
                                                : nullptr;
    if (!web || webKeys.count(holder.get())) continue;
    std::map<std::string, int> before;
    for (const auto& shown : content->subviews()) {
      const WebRun* run = web->runShownBy(*shown);
      std::string key = run && !run->part.empty() ? "in " + run->part + ScreenNumbering::kPartEnd : "";
      if (auto link = std::dynamic_pointer_cast<WebLink>(shown))
        key += "link " + link->href() + ScreenNumbering::kPartEnd + link->currentTitle();
      else if (auto text = std::dynamic_pointer_cast<Label>(shown))
        key += key.empty() ? "text " + text->text() : "text";
      else
        continue;
      webKeys[shown.get()] = {web, key + ScreenNumbering::kPartEnd + std::to_string(before[key]++)};
    }
  }
  // What each view outside lists and web pages shows, and how many views
  // of the screen show it.
  auto shows = [&](size_t i) {
    return holders[i]->className() + " s" + std::to_string(page[i].segment) + "p" + std::to_string(page[i].part) +
           " " + page[i].text;
  };
  std::map<std::string, std::set<const View*>> showing;
  for (size_t i = 0; i < page.size(); ++i)
    if (holders[i] && page[i].printed && !listCellOf(named[i]) && !webKeys.count(holders[i].get()))
      showing[shows(i)].insert(holders[i].get());
  // A segment or a text's stretch is a control of its own.
  for (auto& line : lines)
    for (size_t i : line) {
      auto& e = page[i];
      if (!e.control) continue;
      const auto& control = named[i];
      // What a labelled cover hides reads as the cover alone: one number.
      const std::string within =
          e.printed ? "s" + std::to_string(e.segment) + "p" + std::to_string(e.part) : std::string("s-1p-1");
      if (auto row = listCellOf(control)) {
        // In a list: the row, whichever cell shows it (cells are reused in
        // another order when the list reloads), and the place in the row.
        e.number = numbering.give(row->list, "row " + std::to_string(rowTokens.at(row->cell.get())) +
                                                  treePlace(*control, row->cell.get()) + " " + within);
      } else if (auto web = webKeys.find(holders[i].get()); web != webKeys.end()) {
        e.number = numbering.give(web->second.first, web->second.second + " " + within);
      } else if (auto item = identifiedViewOf(holders[i])) {
        // In a view that names what it stands for: by that and the place in
        // it, never by what it shows.
        e.number = numbering.give(holders[i], within,
                                  "item " + item->itemIdentity() + ScreenNumbering::kPartEnd +
                                      treePlace(*holders[i], item.get()) + " " + within);
      } else {
        const auto& holder = holders[i];
        const std::string alone = shows(i);
        e.number = !e.printed ? numbering.give(holder, within)
                              : numbering.give(holder, within, treePlace(*holder) + " " + within + " " + e.text,
                                               showing[alone].size() == 1 ? alone : "");
      }
    }
  std::vector<int> shownNumbers;
  for (auto& line : lines) {
    std::string text = renderLine(page, line, shownNumbers);
    for (size_t i : line) {
      page[i].line = reading.lines_.size();
      if (text.empty()) page[i].printed = false;
      reading.elements_.push_back(page[i]);
    }
    if (!text.empty()) reading.lines_.push_back(text);
  }

  // Without a bar title: the first text marked as a header, else what
  // names the screen around it.
  for (const auto& e : reading.elements_) {
    if (!reading.title_.empty()) break;
    if (e.printed && e.view && (e.view->accessibilityTraits() & kAccessibilityTraitHeader) && !e.text.empty())
      reading.title_ = e.text;
  }
  // Else the name of a picture that fills much of the screen (a picture
  // viewer), not one that only backs what is drawn over it.
  const bool launching = overControllers(*window);
  if (reading.title_.empty() && !launching) {
    double largest = screen.width() * screen.height() / 4;
    for (const auto& e : reading.elements_) {
      auto picture = std::dynamic_pointer_cast<ImageView>(e.view);
      std::string name = picture ? pictureName(picture->image()) : "";
      double area = e.frame.width() * e.frame.height();
      if (name.empty() || area < largest || isBackdrop(*picture)) continue;
      largest = area;
      reading.title_ = escaped(shortPictureName(name));
    }
  }
  // Else the title of the web page a person sees (a thread's page), also
  // with a bar laid over its middle (the quick reply) while its text shows.
  if (reading.title_.empty() && !launching)
    for (const auto& view : findViews(window, [](const View& v) { return dynamic_cast<const WebView*>(&v); })) {
      const auto& title = std::static_pointer_cast<WebView>(view)->page().title;
      Rect f = onScreen(windowFrame(*view), screen);
      auto hit = f.size.empty() ? nullptr : window->hitTest({f.midX(), f.midY()});
      const bool seen = std::any_of(reading.elements_.begin(), reading.elements_.end(), [&](const ScreenElement& e) {
        return e.printed && !e.covered && e.view && e.view->isDescendantOf(*view);
      });
      if (!title.empty() && ((hit && hit->isDescendantOf(*view)) || seen)) {
        reading.title_ = escaped(title);
        break;
      }
    }
  if (reading.title_.empty()) reading.title_ = escaped(untitledScreenName(*window));

  // Over the page: the overlays in front with their buttons, then the
  // keyboard.
  for (auto& o : Application::shared().overlays().inFront()) {
    reading.lines_.push_back(o->describe());
    // Under a modal overlay: read, out of reach.
    if (!Application::shared().overlays().inReach(*o)) continue;
    std::string buttons;
    int index = 0;
    for (const auto& title : o->buttonTitles()) {
      ScreenElement e;
      e.text = escaped(title);
      e.names = {title};
      e.overlay = o;
      e.button = title;
      // A modal overlay is a page of its own; the buttons of one that lets
      // touches through (an edit menu) are new ones each time it shows.
      e.number = numbering.give(o, (o->isModal() ? "" : "showing " + std::to_string(o->showings()) + " ") +
                                       "button " + std::to_string(index++));
      e.line = reading.lines_.size();
      buttons += (buttons.empty() ? "" : "  ") + ("[" + std::to_string(e.number) + "] ") + e.text;
      reading.elements_.push_back(std::move(e));
    }
    if (!buttons.empty()) reading.lines_.push_back(buttons);
  }
  reading.highestNumber_ = numbering.highest();
  if (Keyboard::isVisible()) {
    auto focus = window->firstResponder();
    ReturnKeyType key = ReturnKeyType::Default;
    if (auto f = std::dynamic_pointer_cast<TextField>(focus)) key = f->returnKeyType;
    if (auto t = std::dynamic_pointer_cast<TextView>(focus)) key = t->returnKeyType;
    reading.lines_.push_back(std::string("keyboard: enter = ") + returnKeyName(key));
  }
  return reading;
}

std::string ScreenReading::compact() const {
  std::string out = "==== " + (title_.empty() ? std::string("screen") : title_) + " ====\n";
  for (const auto& line : lines_) out += line + "\n";
  return out;
}

std::vector<const ScreenElement*> ScreenReading::showing(const std::string& name) const {
  std::string wanted = name;
  if (wanted.size() > 2 && wanted.front() == '<' && wanted.back() == '>') wanted = wanted.substr(1, wanted.size() - 2);
  std::vector<const ScreenElement*> out;
  for (const auto& e : elements_)
    if (std::any_of(e.names.begin(), e.names.end(),
                    [&](const std::string& n) { return n == wanted || escaped(n) == wanted; }))
      out.push_back(&e);
  return out;
}

std::vector<const ScreenElement*> ScreenReading::countedTitles(const std::string& word) const {
  std::vector<const ScreenElement*> out;
  if (word.empty()) return out;
  for (const auto& e : elements_)
    if (std::any_of(e.names.begin(), e.names.end(), [&](const std::string& n) { return isCounted(n, word); }))
      out.push_back(&e);
  return out;
}

const ScreenElement* ScreenReading::numbered(int number) const {
  if (number <= 0) return nullptr;
  for (const auto& e : elements_)
    if (e.number == number && e.printed) return &e;
  return nullptr;
}

ScreenChoice ScreenReading::find(const std::string& named) const {
  ScreenChoice choice;
  if (auto n = named.size() > 1 && named[0] == '#' ? count(named.substr(1)) : std::nullopt) {
    // A number may be higher than the count of what shows: it stays with
    // its control while others come and go.
    const bool given = *n >= 1 && *n <= static_cast<size_t>(highestNumber_);
    choice.element = given ? numbered(static_cast<int>(*n)) : nullptr;
    if (choice.element) choice.outcome = ScreenChoice::Outcome::Found;
    if (given && !choice.element) choice.goneNumber = static_cast<int>(*n);
    return choice;
  }
  std::string name = named;
  size_t which = 0;
  auto hash = named.rfind('#');
  if (hash != std::string::npos && hash > 0 && showing(named).empty()) {
    if (auto k = count(named.substr(hash + 1)); k && *k >= 1) {
      name = named.substr(0, hash);
      which = *k;
    }
  }
  auto candidates = showing(name);
  if (candidates.empty()) candidates = countedTitles(name);
  if (candidates.empty()) return choice;
  // Overlays are on top; then what a touch reaches directly; then what
  // lies under a cover.
  // Among those, a control showing the text itself (a button) before a
  // list row that holds it among other things. A field's text is what was
  // typed into it, no name it gives itself: it stands beside the rows (a
  // search field holding what its results show), and the choices are listed.
  auto inRow = [](const ScreenElement* e) {
    return (e->view && e->view->isTextInput()) || (e->control != e->view && rowOf(e->control).has_value());
  };
  std::vector<const ScreenElement*> pool;
  for (auto pass : {0, 1, 2, 3}) {
    for (auto* e : candidates) {
      if (e->number == 0) continue;
      bool take = pass == 0   ? e->overlay != nullptr
                  : pass == 1 ? !e->overlay && !e->covered && !inRow(e)
                  : pass == 2 ? !e->overlay && !e->covered
                              : e->covered;
      bool seen = std::any_of(pool.begin(), pool.end(), [&](auto* p) { return p->number == e->number; });
      if (take && !seen) pool.push_back(e);
    }
    if (!pool.empty()) break;
  }
  if (pool.empty()) {
    choice.outcome = ScreenChoice::Outcome::NoControl;
    choice.element = candidates.front();
    return choice;
  }
  if ((which == 0 && pool.size() == 1) || (which >= 1 && which <= pool.size())) {
    choice.outcome = ScreenChoice::Outcome::Found;
    choice.element = pool[which == 0 ? 0 : which - 1];
    return choice;
  }
  choice.outcome = ScreenChoice::Outcome::Ambiguous;
  choice.choices = pool;
  return choice;
}

}  // namespace platform

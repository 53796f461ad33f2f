// TableView and TableViewCell: a scrolling list of rows in sections, with a
// data source and a delegate (both held weakly).
//
// The table asks its data source for cells only for the rows in view
// (between the content offset and the offset plus the table's height), the
// first time it is laid out with a data source, on reloadData(), and when
// scrolling brings new rows into view. A row that leaves the view gives its
// cell back to the reuse pool of its identifier; dequeueReusableCell()
// hands out pooled cells first (after prepareForReuse()), else makes one
// from the nib or factory registered for the identifier, else none.
//
// Row heights come from the delegate (a negative answer means rowHeight);
// section headers and footers from the delegate, or sectionHeaderHeight /
// sectionFooterHeight when the section has a title or view (always in the
// grouped style). The header and footer of a section in view show the
// delegate's view, else a label with the section's title.
//
// Selection, deletion and swipe-to-delete follow the platform: a user tap
// (userTapRow) asks shouldHighlightRow, then willSelectRow, selects and calls didSelectRow;
// selectRow()/deselectRow() by code call no delegate. deleteRows() expects
// the data source to be updated already; cells of other rows are kept.
//
// Thread safety: main thread only.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CellReuse.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RowIdentities.h"
#include "platform/ui/ScrollView.h"

namespace platform {

struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const IndexPath&) const = default;
  std::string describe() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

class TableView;

class TableViewCell : public View {
 public:
  enum class Style { Default, Value1, Value2, Subtitle };
  enum class SelectionStyle { None, Blue, Gray, Default };
  enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };

  explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {})
      : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}
  std::string className() const override { return "TableViewCell"; }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  Style style() const { return style_; }

  // Made on first use, inside the content view.
  std::shared_ptr<View> contentView();
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();

  AccessoryType accessoryType = AccessoryType::None;
  std::shared_ptr<View> accessoryView;
  SelectionStyle selectionStyle = SelectionStyle::Default;
  void setBackgroundView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v) { selectedBackgroundView_ = std::move(v); }
  const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  // Called before a pooled cell is handed out again.
  virtual void prepareForReuse() {}
  // Whether the row shows its swipe menu: the list's delete button that a
  // swipe to the left uncovered (a cell with a menu of its own answers for
  // that menu).
  virtual bool showingDeleteConfirmation() const;

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 private:
  friend class TableView;
  Style style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
  // The list's delete button last put on this row (it shows while it is
  // in the row).
  std::weak_ptr<View> deleteButton_;
};

enum class TableViewStyle { Plain, Grouped };
enum class SeparatorStyle { None, SingleLine, SingleLineEtched };
enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class EditingStyle { None, Delete, Insert };
enum class ScrollPosition { None, Top, Middle, Bottom };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
  virtual std::string titleForHeader(TableView&, int) { return {}; }
  virtual std::string titleForFooter(TableView&, int) { return {}; }
  virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
  virtual int sectionForSectionIndexTitle(TableView&, const std::string&, int index) { return index; }
  virtual bool canEditRow(TableView&, IndexPath) { return false; }
  virtual void commitEditingStyle(TableView&, EditingStyle, IndexPath) {}
  // What the row at `p` stands for (a message, a conversation, a thread, a
  // user), so that the row is known again wherever it moves and whatever it
  // shows: a text naming it, the same for as long as that thing is in the
  // list, and never the same for two rows of the list at once. "" (the
  // default): the row names nothing and is known by what it shows. Asked
  // for the rows in view only, as cells are: when the table counts its rows
  // (a reload, rows inserted, deleted or reloaded) and as rows come into
  // view; and by listedIdentities() below, for rows out of view. The screen
  // reader keeps a row's numbers by it (ScreenNumbering.h).
  virtual std::string identityForRow(TableView&, IndexPath) { return {}; }
};

// The title of a row's delete button when the delegate names none: the
// system's own on a phone set to Chinese.
inline constexpr const char* kDefaultDeleteTitle = "删除";

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Negative answers mean "use the table's default".
  virtual double heightForRow(TableView&, IndexPath) { return -1; }
  virtual double heightForHeader(TableView&, int) { return -1; }
  virtual double heightForFooter(TableView&, int) { return -1; }
  virtual std::shared_ptr<View> viewForHeader(TableView&, int) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooter(TableView&, int) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
  // False: a touch on the row neither highlights nor selects it.
  virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
  virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath p) { return p; }
  virtual void didSelectRow(TableView&, IndexPath) {}
  virtual void didDeselectRow(TableView&, IndexPath) {}
  virtual EditingStyle editingStyleForRow(TableView&, IndexPath) { return EditingStyle::Delete; }
  virtual std::string titleForDeleteConfirmation(TableView&, IndexPath) { return kDefaultDeleteTitle; }
};

class TableView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
  std::string className() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  void setDataSource(std::weak_ptr<TableViewDataSource> ds);
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(std::weak_ptr<TableViewDelegate> d);
  std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

  double rowHeight = 44;
  double sectionHeaderHeight = 22;
  double sectionFooterHeight = 22;
  SeparatorStyle separatorStyle = SeparatorStyle::SingleLine;
  std::optional<Color> separatorColor;
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  bool allowsSelectionDuringEditing = false;
  std::optional<Color> sectionIndexColor;
  std::optional<Color> sectionIndexBackgroundColor;

  void setTableHeaderView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
  void setTableFooterView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
  // Behind the rows; it does not scroll. None removes it.
  void setBackgroundView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }

  // --- cells ---
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  void registerClass(const std::string& reuseIdentifier, CellFactory factory);
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
  size_t pooledCellCount(const std::string& reuseIdentifier) const;

  // --- data ---
  void reloadData();
  bool hasLoaded() const { return loaded_; }
  void reloadRows(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::Automatic);
  void reloadSections(const std::vector<int>& sections, RowAnimation animation = RowAnimation::Automatic);
  void deleteRows(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::Automatic);
  void insertRows(const std::vector<IndexPath>& paths, RowAnimation animation = RowAnimation::Automatic);
  void beginUpdates() {}
  void endUpdates() {}
  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRows(int section) const;
  const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }

  // --- what is shown ---
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::shared_ptr<TableViewCell> cellForRow(IndexPath p) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  // What the row at `p` stands for, as the data source named it
  // (TableViewDataSource::identityForRow) when the row came into view or
  // the table last counted its rows with it in view; "" when it names
  // nothing or is out of view. The table keeps no name for a row off screen.
  std::string identityOfRow(IndexPath p) const;
  // Which of `identities` some row of the table stands for now, in view or
  // not: rows in view as identityOfRow names them, the others asked of the
  // data source row by row until all are found. For a reader that follows
  // rows it saw go out of view; it costs a call per row off screen, so
  // nothing that builds or shows the table uses it.
  std::set<std::string> listedIdentities(std::set<std::string> identities);
  Rect rectForRow(IndexPath p) const;
  void scrollToRow(IndexPath p, ScrollPosition position, bool animated);

  // --- selection and editing ---
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
  void selectRow(std::optional<IndexPath> p, bool animated, ScrollPosition position = ScrollPosition::None);
  void deselectRow(IndexPath p, bool animated);
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  // --- the user ---
  void userTapRow(IndexPath p);
  // A swipe across a row: the delete button's title when the row can be
  // deleted, none otherwise.
  std::optional<std::string> userSwipeRow(IndexPath p);
  // A swipe and a tap on the delete button.
  bool userDeleteRow(IndexPath p);
  // A finger's swipe across a row on screen: shown, the row's delete button
  // (titled as userSwipeRow says) appears at its right end, and a tap on it
  // commits the delete; hidden, it goes. One row shows it at a time; it
  // also goes when its cell leaves the screen, on a row tap and on reload.
  // False when the row cannot be deleted or is not on screen (or, hiding,
  // showed no button).
  bool userRevealDeleteButton(IndexPath p, bool shown);
  // Taps a section index entry: scrolls to its section.
  void userTapSectionIndex(int index);

  void layoutSubviews() override;
  void setFrame(const Rect& frame) override;
  void describeSelf(std::string& out) const override;

 protected:
  void contentOffsetChanged(Point oldOffset, Point newOffset) override;

 private:
  struct SectionLayout {
    double headerTop = 0;
    double headerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    double footerHeight = 0;
    double bottom = 0;
  };
  void computeLayout();
  void refreshVisible();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  void hideDeleteButton();
  void placeCell(const std::shared_ptr<TableViewCell>& cell, IndexPath p);
  void placeFixedViews();
  void placeSectionViews();

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  std::shared_ptr<View> backgroundView_;
  CellReuse<TableViewCell> reuse_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  RowIdentities<IndexPath> identities_;  // of the rows in view
  std::map<std::pair<int, bool>, std::shared_ptr<View>> sectionViews_;  // (section, footer)
  std::vector<SectionLayout> sections_;
  std::vector<std::string> indexTitles_;
  std::vector<IndexPath> selected_;
  std::shared_ptr<View> deleteButton_;
  std::optional<IndexPath> deletePath_;
  bool loaded_ = false;
  bool editing_ = false;
  bool refreshing_ = false;
};

}  // namespace platform

// CollectionView: items in sections laid out in lines (a vertical flow
// layout: items left to right, wrapping to the next line), with a data
// source and a delegate held weakly. Cells are asked for only for items in
// view and reused by identifier, as TableView does; a user tap on an item
// calls didSelectItem.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CellReuse.h"
#include "platform/ui/RowIdentities.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace platform {

class CollectionView;

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(Rect frame = {}) : View(frame) {}
  std::string className() const override { return "CollectionViewCell"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  std::shared_ptr<View> contentView();
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool on) { selected_ = on; }
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfSections(CollectionView&) { return 1; }
  virtual int numberOfItems(CollectionView&, int section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
  // What the item at `p` stands for, as TableViewDataSource::identityForRow
  // says of a row: "" (the default) when it names nothing. Asked, as that
  // is, for the items in view, and by listedIdentities() for the others.
  virtual std::string identityForItem(CollectionView&, IndexPath) { return {}; }
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // A size with a negative width means "the layout's item size".
  virtual Size sizeForItem(CollectionView&, IndexPath) { return {-1, -1}; }
  // A tapped item is selected (and didSelectItem called) only when this
  // agrees.
  virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
  virtual void didSelectItem(CollectionView&, IndexPath) {}
};

struct FlowLayout {
  Size itemSize{50, 50};
  double minimumInteritemSpacing = 10;
  double minimumLineSpacing = 10;
  EdgeInsets sectionInset;
};

class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  explicit CollectionView(Rect frame = {}, FlowLayout layout = {}) : ScrollView(frame), layout_(layout) {}
  std::string className() const override { return "CollectionView"; }

  void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
  void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
  FlowLayout& layout() { return layout_; }

  void registerClass(const std::string& reuseIdentifier, CellFactory factory);
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier);

  void reloadData();
  int numberOfSections() const { return static_cast<int>(frames_.size()); }
  int numberOfItems(int section) const;
  Rect frameForItem(IndexPath p) const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::shared_ptr<CollectionViewCell> cellForItem(IndexPath p) const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // What the item at `p` stands for, as the data source named it when the
  // item came into view or the view last counted its items with it in view;
  // "" when it names nothing or is out of view.
  std::string identityOfItem(IndexPath p) const;
  // Which of `identities` some item stands for now, in view or not, as
  // TableView::listedIdentities says of rows.
  std::set<std::string> listedIdentities(std::set<std::string> identities);
  void userTapItem(IndexPath p);

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 protected:
  void contentOffsetChanged(Point, Point) override {
    if (loaded_) refreshVisible();
  }

 private:
  void computeLayout();
  void refreshVisible();
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  std::weak_ptr<CollectionViewDelegate> delegate_;
  FlowLayout layout_;
  CellReuse<CollectionViewCell> reuse_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
  std::vector<std::vector<Rect>> frames_;
  RowIdentities<IndexPath> identities_;  // of the items in view
  bool loaded_ = false;
};

}  // namespace platform

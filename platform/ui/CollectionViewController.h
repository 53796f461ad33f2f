// CollectionViewController: a controller whose view is a collection view
// laid out by the flow layout it was made with; it is that view's data
// source and delegate (a subclass gives the items and reacts to taps).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class CollectionViewController : public ViewController,
                                 public CollectionViewDataSource,
                                 public CollectionViewDelegate {
 public:
  explicit CollectionViewController(FlowLayout layout = {}) : layout_(layout) {}
  std::string className() const override { return "CollectionViewController"; }

  // The view, loaded on first use.
  std::shared_ptr<CollectionView> collectionView();

  void loadView() override;

  int numberOfItems(CollectionView&, int) override { return 0; }
  std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) override { return nullptr; }

 private:
  FlowLayout layout_;
};

}  // namespace platform

/*
 * Builds the full-screen collection view when the controller loads its view, and returns it later
 * through a typed cast of the loaded view.
 */
#include "platform/ui/CollectionViewController.h"

#include "platform/ui/Screen.h"

namespace platform {

std::shared_ptr<CollectionView> CollectionViewController::collectionView() {
  // The result is null if the view that was set is not a collection view.
  return std::dynamic_pointer_cast<CollectionView>(view());
}

void CollectionViewController::loadView() {
  auto grid = std::make_shared<CollectionView>(Screen::bounds(), layout_);
  grid->setBackgroundColor(Color::white());
  grid->setDataSource(selfAs<CollectionViewDataSource>());
  grid->setDelegate(selfAs<CollectionViewDelegate>());
  setView(grid);
}

}  // namespace platform

/*
 * Registers, at start-up, the user-centre area's header scene, its two row nibs, the search scene
 * and the user-centre maker with the platform registries. Each call stores a factory that builds a
 * fresh page or cell when asked for one, so nothing is created here.
 */
#include "mine/MineScenes.h"

#include "mine/SearchUserCell.h"
#include "mine/SearchViewController.h"
#include "mine/messageCell.h"
#include "mine/mineHeadViewController.h"
#include "mine/mineTableViewController.h"
#include "platform/ui/Storyboard.h"

namespace mine {

void registerMineScenes() {
  platform::Storyboard::registerScene(mineHeadViewController::kStoryboard, mineHeadViewController::kScene,
                                      [] { return std::make_shared<mineHeadViewController>(); });
  // Without SearchUserCell's nib registered, SearchUserCell::dequeue falls back to a bare cell
  // with none of its subviews, so update on it fills nothing.
  messageCell::registerNib();
  SearchUserCell::registerNib();
  platform::Storyboard::registerScene(SearchViewController::kStoryboard, SearchViewController::kScene,
                                      [] {
                                        auto page = std::make_shared<SearchViewController>();
                                        // The scene's title: what names the page (its bar shows the
                                        // search field in its place).
                                        page->setTitle("搜索");
                                        return page;
                                      });
  // After this call, pages made through shell::mineTableViewController come from this area's
  // class.
  shell::mineTableViewController::setMaker([] { return std::make_shared<mineTableViewController>(); });
}

}  // namespace mine

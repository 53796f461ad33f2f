#include "mine/MineScenes.h"

#include "mine/SearchUserCell.h"
#include "mine/messageCell.h"
#include "mine/mineHeadViewController.h"
#include "mine/mineTableViewController.h"
#include "platform/ui/Storyboard.h"

namespace mine {

void registerMineScenes() {
  platform::Storyboard::registerScene(mineHeadViewController::kStoryboard, mineHeadViewController::kScene,
                                      [] { return std::make_shared<mineHeadViewController>(); });
  messageCell::registerNib();
  SearchUserCell::registerNib();
  shell::mineTableViewController::setMaker([] { return std::make_shared<mineTableViewController>(); });
}

}  // namespace mine

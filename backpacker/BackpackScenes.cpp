/*
 * Registers the backpack with the app at start-up: a factory for the followed users' scene, and
 * the maker that builds a backpack page for a user id.
 */
#include "backpacker/BackpackScenes.h"

#include "backpacker/backpackerViewController.h"
#include "backpacker/friendsViewController.h"
#include "platform/ui/Storyboard.h"
#include "shell/helpers/PageOpeners.h"

namespace backpacker {

void registerBackpackScenes() {
  platform::Storyboard::registerScene(friendsViewController::kStoryboard, friendsViewController::kScene,
                                      [] { return std::make_shared<friendsViewController>(); });
  // Each call makes a new page for the given id; no page is cached or reused.
  shell::PageOpeners::setBackpackPageMaker(
      [](int64_t userId) { return backpackerViewController::initWithUId(userId); });
}

}  // namespace backpacker

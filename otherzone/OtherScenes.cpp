/*
 * Registers the other user's header under its storyboard and scene names, and installs the maker
 * that builds another user's page from a user id and the showPop flag.
 */
#include "otherzone/OtherScenes.h"

#include "otherzone/otherHeadViewController.h"
#include "otherzone/otherViewController.h"
#include "platform/ui/Storyboard.h"
#include "shell/helpers/PageOpeners.h"

namespace otherzone {

void registerOtherScenes() {
  platform::Storyboard::registerScene(otherHeadViewController::kStoryboard, otherHeadViewController::kScene,
                                      [] { return std::make_shared<otherHeadViewController>(); });
  shell::PageOpeners::setOtherUserPageMaker(
      [](int64_t userId, bool showPop) { return otherViewController::initWithUId(userId, showPop); });
}

}  // namespace otherzone

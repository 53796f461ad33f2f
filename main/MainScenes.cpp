/*
 * Registers storyboard factories for the list area's scenes, plus the two row nibs. Each time the
 * storyboard asks for a scene, it gets a freshly made controller.
 */
#include "main/MainScenes.h"

#include "main/TalkList.h"
#include "main/communityViewController.h"
#include "main/liveViewController.h"
#include "main/mainHeaderViewController.h"
#include "main/mainSubCell.h"
#include "main/mainTableViewCell.h"
#include "main/mainViewController.h"
#include "platform/ui/Storyboard.h"

namespace lists {

void registerMainScenes() {
  using platform::Storyboard;
  // Each factory returns a new shared controller per call. The storyboard and scene keys come from
  // each class's own constants, so each key is defined only in its class.
  Storyboard::registerScene(mainViewController::kStoryboard, mainViewController::kScene,
                            [] { return std::make_shared<mainViewController>(); });
  Storyboard::registerScene(mainHeaderViewController::kStoryboard, mainHeaderViewController::kScene,
                            [] { return std::make_shared<mainHeaderViewController>(); });
  Storyboard::registerScene(liveViewController::kStoryboard, liveViewController::kScene,
                            [] { return std::make_shared<liveViewController>(); });
  Storyboard::registerScene(communityViewController::kStoryboard, communityViewController::kScene,
                            [] { return std::make_shared<communityViewController>(); });
  Storyboard::registerScene(TalkList::kStoryboard, TalkList::kScene, [] { return std::make_shared<TalkList>(); });
  // Nib registration is separate from the scenes. TalkList's cellForRow also registers mainSubCell
  // on its own table before dequeuing it by that nib name.
  mainTableViewCell::registerNib();
  mainSubCell::registerNib();
}

}  // namespace lists

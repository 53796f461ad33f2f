/*
 * Registers three scene factories with the platform storyboard, each keyed by its class's own
 * storyboard and scene names.
 */
#include "talk/TalkScenes.h"

#include "platform/ui/Storyboard.h"
#include "talk/FollowTalk.h"
#include "talk/SendTalk.h"
#include "talk/TalkDetail.h"

namespace talk {

void registerTalkScenes() {
  // Each factory lambda builds a new shared instance on every call, so no two presentations of a
  // scene share one object.
  platform::Storyboard::registerScene(TalkDetail::kStoryboard, TalkDetail::kScene,
                                      [] { return std::make_shared<TalkDetail>(); });
  platform::Storyboard::registerScene(FollowTalk::kStoryboard, FollowTalk::kScene,
                                      [] { return std::make_shared<FollowTalk>(); });
  platform::Storyboard::registerScene(SendTalk::kStoryboard, SendTalk::kScene,
                                      [] { return std::make_shared<SendTalk>(); });
}

}  // namespace talk

#include "chat/ChatScenes.h"

#include "chat/customChatViewController.h"
#include "imkit/facade/LMIM.h"

namespace chat {

void registerChatScenes() {
  imkit::LMIM::setChatScreenMaker([](const imkit::LMChatScreenOptions& options) {
    auto screen = std::make_shared<customChatViewController>();
    screen->portraitStyle = options.portraitStyle;
    screen->currentTarget = options.currentTarget;
    screen->currentTargetName = options.currentTargetName;
    screen->conversationType = options.conversationType;
    return screen;
  });
}

}  // namespace chat

#include "chat/ChatScenes.h"

#include "chat/chatViewController.h"
#include "chat/customChatViewController.h"
#include "imkit/facade/LMIM.h"
#include "platform/ui/Storyboard.h"

namespace chat {

void registerChatScenes() {
  platform::Storyboard::registerScene("chat", "chatViewController",
                                      [] { return std::make_shared<chatViewController>(); });
  imkit::LMIM::setChatScreenMaker([](const imkit::LMChatScreenOptions& options) {
    auto screen = std::make_shared<customChatViewController>();
    screen->portraitStyle = options.portraitStyle;
    screen->currentTarget = options.currentTarget;
    screen->currentTargetName = options.currentTargetName;
    screen->conversationType = options.conversationType;
    return screen;
  });
  // A portrait tapped in any chat, also one opened from a user's page
  // before the chat tab ever showed.
  chatViewController::setUserPortraitClick();
}

}  // namespace chat

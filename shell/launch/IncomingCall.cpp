#include "shell/launch/IncomingCall.h"

#include "imkit/facade/LMIM.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace shell {

void showIncomingCall(const std::shared_ptr<imlib::LMMessage>& message) {
  if (!message || message->objectName != kCallInvitationObjectName) return;
  platform::runOnMain([message] {
    auto window = platform::Application::shared().keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root) return;
    // The screen at the top of what is presented: the call covers it.
    auto top = root;
    while (auto presented = top->presentedViewController()) top = presented;
    imkit::LMIM::sharedLMIM()->invokeVoIPCall(top, message);
  });
}

}  // namespace shell

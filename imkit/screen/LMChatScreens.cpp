/*
 * Builds one shared table of screen makers, filled by reset: the chat-settings maker gives a
 * settings screen carrying the target and conversation type, and the outgoing-call maker gives a
 * placeholder page named after the call screen.
 */
#include "imkit/screen/LMChatScreens.h"

#include "imkit/settings/LMChatSettingViewController.h"

namespace imkit {

namespace {

std::shared_ptr<platform::ViewController> placeholder(const std::string& name) {
  return std::make_shared<LMPlaceholderScreen>(name);
}

}  // namespace

LMChatScreens& LMChatScreens::shared() {
  // Made and reset once, on the first call.
  static LMChatScreens screens = [] {
    LMChatScreens s;
    s.reset();
    return s;
  }();
  return screens;
}

void LMChatScreens::reset() {
  chatSetting = [](const std::string& targetId, unsigned conversationType) -> Screen {
    auto settings = std::make_shared<LMChatSettingViewController>();
    settings->targetId = targetId;
    settings->conversationType = conversationType;
    return settings;
  };
  // Ignores the target and the opener.
  outgoingCall = [](const std::string&, std::weak_ptr<CallVoIPDelegate>) {
    return placeholder("CallVoipViewController");
  };
}

void LMPlaceholderScreen::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  setTitle(name_);
  // A line as wide as the view, 100 down.
  auto label = std::make_shared<platform::Label>(platform::Rect(0, 100, view()->bounds().width(), 30));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setText(name_);
  view()->addSubview(label);
}

}  // namespace imkit

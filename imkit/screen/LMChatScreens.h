// The screens the chat screen opens that other parts of the kit provide:
// chat settings (imkit/settings) and the outgoing and incoming call screens.
// Each slot has a maker; until its part installs one, a placeholder page
// titled after the screen stands in (a call that never rings).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imkit/core/CallVoIPDelegate.h"
#include "imlib/model/LMMessageContent.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace imkit {

struct LMChatScreens {
  using Screen = std::shared_ptr<platform::ViewController>;
  std::function<Screen(const std::string& targetId, unsigned conversationType)> chatSetting;
  // The call screen reports a refusal to `opener`.
  std::function<Screen(const std::string& targetId, std::weak_ptr<CallVoIPDelegate> opener)> outgoingCall;

  static LMChatScreens& shared();
  // Every slot back to its placeholder.
  void reset();
};

// A page that stands in for a screen not built yet: its title and one line.
class LMPlaceholderScreen : public platform::ViewController {
 public:
  explicit LMPlaceholderScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  void viewDidLoad() override;

 private:
  std::string name_;
};


}  // namespace imkit

// LMChatPlaceholderViewController: the chat screen that stands in while the
// kit behind the facade has no chat screens: a page titled with the
// conversation's target name, one centred line, and the options it was made
// with (so a caller's choices can be checked).
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "imkit/facade/LMIM.h"
#include "platform/ui/ViewController.h"

namespace imkit {

class LMChatPlaceholderViewController : public platform::ViewController {
 public:
  explicit LMChatPlaceholderViewController(LMChatScreenOptions options) : options_(std::move(options)) {}
  std::string className() const override { return "LMChatPlaceholderViewController"; }

  const LMChatScreenOptions& options() const { return options_; }
  void viewDidLoad() override;

 private:
  LMChatScreenOptions options_;
};

}  // namespace imkit

// applicationMain: what the platform does between the start of the process
// and the end of launching: registers the shell's scenes (and placeholders
// for the pages no area has registered), makes the window with the initial
// controller of the storyboard "Main" as its root (the root builds its tabs
// and side menu as the storyboard makes it), makes the app delegate, hands it
// the window and tells it that launching has finished.
//
// The caller keeps the returned delegate and then runs the main loop.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "shell/launch/AppDelegate.h"

namespace shell {

std::shared_ptr<AppDelegate> applicationMain(const LaunchOptions& launchOptions = std::nullopt);

}  // namespace shell

/*
 * Builds the running app in a fixed order: scenes are registered before the storyboard makes the
 * root, the window is handed to the delegate before it becomes the application's delegate, and
 * launching is reported last.
 */
#include "shell/launch/ApplicationMain.h"

#include "platform/ui/Storyboard.h"
#include "shell/launch/ShellScenes.h"

namespace shell {

std::shared_ptr<AppDelegate> applicationMain(const LaunchOptions& launchOptions) {
  registerShellScenes();
  registerPlaceholderPages();
  auto window = platform::Window::make();
  // With no storyboard named "Main", the window gets no root controller.
  if (auto main = platform::Storyboard::named("Main")) window->setRootViewController(main->instantiateInitialViewController());
  auto delegate = std::make_shared<AppDelegate>();
  delegate->window = window;
  platform::Application::shared().setDelegate(delegate);
  delegate->didFinishLaunchingWithOptions(launchOptions);
  return delegate;
}

}  // namespace shell

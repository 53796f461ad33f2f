// PageOpeners: how the app shell makes the pages of other areas that it
// opens (another user's page, the backpack) before and after those areas
// exist. Each area registers its maker when it is linked in; the app's
// launch stands placeholder pages in for the makers nobody registered
// (shell/launch/ShellScenes.h). Without any maker the opener that needs it
// shows nothing.
//
// The search page and the login page come from their storyboard scenes
// (platform/ui/Storyboard.h), which their areas register the same way.
//
// Thread safety: set the makers at start-up; main thread only afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace shell {

class PageOpeners {
 public:
  // otherViewController initWithUId:bShowPop:
  using OtherUserPageMaker = std::function<std::shared_ptr<platform::ViewController>(int64_t userId, bool showPop)>;
  // backpackerViewController initWithUId:
  using BackpackPageMaker = std::function<std::shared_ptr<platform::ViewController>(int64_t userId)>;

  static void setOtherUserPageMaker(OtherUserPageMaker maker);
  static void setBackpackPageMaker(BackpackPageMaker maker);
  static bool hasOtherUserPageMaker();
  static bool hasBackpackPageMaker();

  // None while no maker is registered.
  static std::shared_ptr<platform::ViewController> makeOtherUserPage(int64_t userId, bool showPop);
  static std::shared_ptr<platform::ViewController> makeBackpackPage(int64_t userId);
};

}  // namespace shell

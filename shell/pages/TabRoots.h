// TabRoots: the four tab roots of the app (home, live, chat, community).
//
// Each tab's page comes from its storyboard scene and is wrapped in its own
// navigation controller, the page carrying the tab's bar item (title, image,
// selected image). The page areas register their scenes; until they do, the
// placeholder scenes (Placeholders.h) stand in. An area whose tab needs more
// than a scene and an item replaces the tab's maker.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"

namespace shell {

struct TabScene {
  std::string storyboard;
  std::string identifier;
  std::string title;
  std::string image;
  std::string selectedImage;
};

inline const TabScene kHomeTab{"home", "mainViewController", "首页", "first_normal", "first_selected"};
inline const TabScene kLiveTab{"live", "liveViewController", "直播", "second_normal", "second_selected"};
inline const TabScene kChatTab{"chat", "chatViewController", "聊天", "third_normal", "third_selected"};
inline const TabScene kCommunityTab{"community", "communityViewController", "社区", "fourth_normal",
                                    "fourth_selected"};

// Instantiates the scene, gives the page its tab bar item and returns a new
// navigation controller with the page as root. A missing scene gives a
// navigation controller with an empty page, so the tab still exists.
std::shared_ptr<platform::NavigationController> makeTabRoot(const TabScene& scene);

using TabRootMaker = std::function<std::shared_ptr<platform::NavigationController>()>;

class TabRoots {
 public:
  // mainViewController.initializationMain, liveViewController.initializationLive,
  // chatViewController.mainRoot and communityViewController.mainRoot.
  static std::shared_ptr<platform::NavigationController> home();
  static std::shared_ptr<platform::NavigationController> live();
  static std::shared_ptr<platform::NavigationController> chat();
  static std::shared_ptr<platform::NavigationController> community();

  // Replaces how a tab is made; an empty maker restores makeTabRoot.
  static void setHomeMaker(TabRootMaker maker);
  static void setLiveMaker(TabRootMaker maker);
  static void setChatMaker(TabRootMaker maker);
  static void setCommunityMaker(TabRootMaker maker);
};

}  // namespace shell

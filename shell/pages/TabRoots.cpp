/*
 * Builds the four tab roots. Each TabRoots accessor calls its registered maker when one is set,
 * else makeTabRoot with its fixed TabScene. The makers live in a function-local static that the
 * setters overwrite. Each call returns a new navigation controller.
 */
#include "shell/pages/TabRoots.h"

#include "platform/ui/Storyboard.h"

namespace shell {

namespace {

struct Makers {
  // Each starts empty, and an empty std::function tests false, which selects makeTabRoot.
  TabRootMaker home, live, chat, community;
};

Makers& makers() {
  static Makers m;
  return m;
}

std::shared_ptr<platform::NavigationController> make(const TabRootMaker& maker, const TabScene& scene) {
  // Passing an empty maker to a setter therefore restores the default path.
  return maker ? maker() : makeTabRoot(scene);
}

}  // namespace

std::shared_ptr<platform::NavigationController> makeTabRoot(const TabScene& scene) {
  auto page = platform::Storyboard::instantiate(scene.storyboard, scene.identifier);
  // A missing scene still yields a tab holding a plain, empty page.
  if (!page) page = std::make_shared<platform::ViewController>();
  auto item = platform::TabBarItem::make(scene.title, platform::Image::named(scene.image),
                                         platform::Image::named(scene.selectedImage));
  page->setTabBarItem(item);
  // The tab bar shows the item of the controller in the tab: the navigation
  // controller shares its root page's item, so a badge set on either shows.
  auto nav = platform::NavigationController::make(page);
  nav->setTabBarItem(item);
  return nav;
}

std::shared_ptr<platform::NavigationController> TabRoots::home() { return make(makers().home, kHomeTab); }
std::shared_ptr<platform::NavigationController> TabRoots::live() { return make(makers().live, kLiveTab); }
std::shared_ptr<platform::NavigationController> TabRoots::chat() { return make(makers().chat, kChatTab); }
std::shared_ptr<platform::NavigationController> TabRoots::community() {
  return make(makers().community, kCommunityTab);
}

void TabRoots::setHomeMaker(TabRootMaker maker) { makers().home = std::move(maker); }
void TabRoots::setLiveMaker(TabRootMaker maker) { makers().live = std::move(maker); }
void TabRoots::setChatMaker(TabRootMaker maker) { makers().chat = std::move(maker); }
void TabRoots::setCommunityMaker(TabRootMaker maker) { makers().community = std::move(maker); }

}  // namespace shell

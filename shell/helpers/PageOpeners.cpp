/*
 * Holds the two page makers in function-local statics and builds pages through them. ZVUtils'
 * openers take those pages and push them on the given controller, or on pushNavigationController
 * when none is given. A missing maker yields a null page, and a null page is never pushed.
 */
#include "shell/helpers/PageOpeners.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace shell {

namespace {
// A function-local static is created on first use, so a call to set or make finds a valid object
// whenever it comes.
PageOpeners::OtherUserPageMaker& otherMaker() {
  static PageOpeners::OtherUserPageMaker m;
  return m;
}
PageOpeners::BackpackPageMaker& backpackMaker() {
  static PageOpeners::BackpackPageMaker m;
  return m;
}
}  // namespace

// Setting a maker again replaces the earlier one. Setting an empty function unregisters it, after
// which the has check gives false.
void PageOpeners::setOtherUserPageMaker(OtherUserPageMaker maker) { otherMaker() = std::move(maker); }
void PageOpeners::setBackpackPageMaker(BackpackPageMaker maker) { backpackMaker() = std::move(maker); }
bool PageOpeners::hasOtherUserPageMaker() { return static_cast<bool>(otherMaker()); }
bool PageOpeners::hasBackpackPageMaker() { return static_cast<bool>(backpackMaker()); }

std::shared_ptr<platform::ViewController> PageOpeners::makeOtherUserPage(int64_t userId, bool showPop) {
  // The maker is called only when it is set, because invoking an empty std::function throws
  // bad_function_call.
  return otherMaker() ? otherMaker()(userId, showPop) : nullptr;
}

std::shared_ptr<platform::ViewController> PageOpeners::makeBackpackPage(int64_t userId) {
  return backpackMaker() ? backpackMaker()(userId) : nullptr;
}

}  // namespace shell

// --- the openers of ZVUtils ---

namespace shell {

namespace {
void pushOn(const std::shared_ptr<platform::NavigationController>& nav,
            const std::shared_ptr<platform::ViewController>& page) {
  if (!page) return;
  // An explicit nav wins over the shared pushNavigationController. When both are null, nothing is
  // pushed.
  auto target = nav ? nav : pushNavigationController;
  if (target) target->pushViewController(page, true);
}
}  // namespace

void ZVUtils::pushOtherUserPage(const std::shared_ptr<platform::NavigationController>& nav,
                                int64_t userId, bool showPop, const std::string& nickname) {
  auto page = PageOpeners::makeOtherUserPage(userId, showPop);
  // Only a non-empty nickname replaces the title the maker gave.
  if (page && !nickname.empty()) page->setTitle(nickname);
  pushOn(nav, page);
}

void ZVUtils::pushBackpackPage(const std::shared_ptr<platform::NavigationController>& nav, int64_t userId) {
  auto page = PageOpeners::makeBackpackPage(userId);
  if (page) page->hidesBottomBarWhenPushed = true;
  pushOn(nav, page);
}

void ZVUtils::presentSearchPage(const std::shared_ptr<platform::NavigationController>&) {
  auto search = platform::Storyboard::instantiate("search", "SearchViewController");
  // The scene is instantiated before leftMenuController is checked, so without a menu the built
  // page is dropped. The page is wrapped in a navigation controller of its own for presenting.
  if (!search || !leftMenuController) return;
  leftMenuController->presentViewController(platform::NavigationController::make(search), true);
}

}  // namespace shell

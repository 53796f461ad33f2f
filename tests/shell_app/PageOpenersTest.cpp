// How the shell opens other areas' pages: tab roots, login, settings,
// thread pages, the user centre, and the level ring's picture.
#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "shell/HttpUrl.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/MFRoundProgressView.h"
#include "shell/pages/TabRoots.h"
#include "shell/pages/ThreadPages.h"
#include "shell/pages/UserPages.h"
#include "tests/shell_app/ShellFixture.h"

namespace shelltest {
namespace {

// Tests the helpers that open pages from other areas: tab roots built from storyboard scenes or
// injected makers, the login and settings pages pushed onto a navigation controller, thread pages
// carrying their id and server address, the user centre's maker, and the level ring's avatar
// fallback. Scenes are registered as factories per test, and pages appear only after the virtual
// clock is advanced past the push. Makers installed here are reset to empty afterwards so later
// tests get the default pages.
class PageOpenersTest : public ShellTest {
 protected:
  // Builds a navigation controller over a plain root page and shows it in a key window, so the
  // root counts as one entry when pushes are counted later.
  std::shared_ptr<platform::NavigationController> shownNavigation() {
    auto nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    auto window = platform::Window::make();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The fixture keeps a strong reference to each window for the whole test.
    windows_.push_back(window);
    return nav;
  }
  template <class Page>
  void registerScene(const std::string& storyboard, const std::string& id) {
    // The factory makes a fresh Page each time the scene is instantiated, so two opens give two
    // distinct objects.
    platform::Storyboard::registerScene(storyboard, id, [] { return std::make_shared<Page>(); });
  }
  std::vector<std::shared_ptr<platform::Window>> windows_;
};

// One no-op object implements both protocols, so the same delegate can be handed to the login page
// and to the settings page.
struct Delegate : shell::LoginProtocol, shell::ExitProtocol {
  void onLoginSuccessfull() override {}
  void userExitProtocol() override {}
};

TEST_F(PageOpenersTest, TabRootSharesItsItemBetweenPageAndNavigationAndSurvivesAMissingScene) {
  registerScene<platform::ViewController>("chat", "chatViewController");
  auto chat = shell::TabRoots::chat();
  ASSERT_EQ(chat->viewControllers().size(), 1u);
  EXPECT_EQ(chat->tabBarItem(), chat->topViewController()->tabBarItem());
  EXPECT_EQ(chat->tabBarItem()->title, "聊天");
  // The page on top is the registered scene, and it shares the navigation controller's tab item.
  EXPECT_EQ(chat->topViewController()->storyboardIdentifier(), "chatViewController");

  auto live = shell::TabRoots::live();  // no scene registered
  EXPECT_EQ(live->tabBarItem()->title, "直播");
  // With no scene, the navigation controller still holds one page and keeps its title.
  EXPECT_EQ(live->viewControllers().size(), 1u);

  auto made = platform::NavigationController::make();
  shell::TabRoots::setCommunityMaker([made] { return made; });
  EXPECT_EQ(shell::TabRoots::community(), made);
  // Clearing the maker lets later calls build the default community root again.
  shell::TabRoots::setCommunityMaker({});
}

TEST_F(PageOpenersTest, LoginPageGetsItsNavigatorAndDelegateAndIsPushedOnlyOnANavigationController) {
  registerScene<shell::NewLogin>("NewLogin", "newLogin");
  auto delegate = std::make_shared<Delegate>();
  shell::NewLogin::showUserLoginView(nullptr, delegate);
  // Even with a null navigator the login controller is created and recorded globally; it just
  // isn't pushed anywhere.
  auto first = shell::loginController();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Delegate.lock(), delegate);

  auto nav = shownNavigation();
  shell::NewLogin::showUserLoginView(nav, delegate);
  advance(1.0);
  // The second call replaces the recorded controller with a new one rather than reusing the first.
  EXPECT_NE(shell::loginController(), first);
  EXPECT_EQ(nav->topViewController(), shell::loginController());
  EXPECT_EQ(shell::loginController()->presentNavigator.lock(), nav);
}

TEST_F(PageOpenersTest, SettingsPageFallsBackToTheCurrentNavigationController) {
  registerScene<shell::UserInfo>("UserInfo", "userInfo");
  auto delegate = std::make_shared<Delegate>();
  shell::UserInfo::showUserInfoPage(nullptr, delegate);  // nowhere to push: nothing

  auto current = shownNavigation();
  // With no navigator passed, the page goes onto this global current navigation controller.
  shell::pushNavigationController = current;
  shell::UserInfo::showUserInfoPage(nullptr, delegate);
  advance(1.0);
  auto page = std::dynamic_pointer_cast<shell::UserInfo>(current->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->delegate.lock(), delegate);

  auto given = shownNavigation();
  shell::UserInfo::showUserInfoPage(given, delegate);
  advance(1.0);
  EXPECT_TRUE(std::dynamic_pointer_cast<shell::UserInfo>(given->topViewController()));
  // Two entries, the root and the first settings page: passing a navigator leaves the global
  // current one untouched.
  EXPECT_EQ(current->viewControllers().size(), 2u);
}

TEST_F(PageOpenersTest, ThreadPageCarriesItsIdAndServerPageAddress) {
  registerScene<shell::TalkDetail>("TalkDetail", "talkDetail");
  auto nav = shownNavigation();
  shell::TalkDetail::showTalkDetailPage(nav, "321");
  advance(1.0);
  auto page = std::dynamic_pointer_cast<shell::TalkDetail>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->talkId, "321");
  // With no role given, the address ends in "&id=<id>&admin=all"; pageUrl's second argument
  // replaces "all".
  EXPECT_EQ(page->url, shell::talkOneUrl() + "&id=321&admin=all");
  EXPECT_EQ(shell::TalkDetail::pageUrl("321", "admin"), shell::talkOneUrl() + "&id=321&admin=admin");

  // A scene of another class, or none, opens nothing.
  registerScene<platform::ViewController>("SendTalk", "sendTalk");
  // The registered scene isn't a SendTalk, so nothing is pushed.
  shell::SendTalk::showSendTalkPage(nav);
  platform::Storyboard::unregisterAll();
  // After unregistering, the TalkDetail scene is missing, so the top page stays the one opened
  // with "321".
  shell::TalkDetail::showTalkDetailPage(nav, "1");
  advance(1.0);
  EXPECT_EQ(nav->topViewController(), page);
}

TEST_F(PageOpenersTest, UserCentreComesFromItsAreasMakerOrAPlaceholder) {
  // With no maker installed, make still returns a placeholder page, never null.
  auto placeholder = shell::mineTableViewController::make();
  ASSERT_TRUE(placeholder);
  auto made = std::make_shared<shell::mineTableViewController>();
  shell::mineTableViewController::setMaker([made] { return made; });
  EXPECT_EQ(shell::mineTableViewController::make(), made);
  shell::mineTableViewController::setMaker({});
}

TEST_F(PageOpenersTest, LevelRingShowsTheDefaultAvatarForAnUnusableAddress) {
  auto ring = std::make_shared<shell::MFRoundProgressView>();
  ring->setFrame(platform::Rect(0, 0, 70, 70));
  // "1" is not a usable image address, so the ring falls back to the bundled "Avatar" picture.
  ring->setImageUrl("1");
  ring->setPercent(35);
  ring->layoutIfNeeded();
  // Lets the queued image work finish before the image view is checked.
  loop->runUntilIdle();
  ASSERT_TRUE(ring->imageView()->image());
  EXPECT_EQ(ring->imageView()->image()->label(), "Avatar");
  EXPECT_EQ(ring->imageView()->superview(), ring);
  std::string description;
  // describeSelf appends to the string, and the text includes the current percent.
  ring->describeSelf(description);
  EXPECT_NE(description.find("percent=35"), std::string::npos);
}

}  // namespace
}  // namespace shelltest

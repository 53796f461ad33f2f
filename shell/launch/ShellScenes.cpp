/*
 * Registers the shell's own storyboard scenes and launch nib, and fills each listed page scene and
 * page maker that no area has registered with a placeholder. Every placeholder registration checks
 * first, so a real scene or maker registered earlier is kept. The placeholder home page builds a
 * header subclass holding every outlet that login and the side menu write, and publishes it and
 * its navigation controller in the same globals the real home page uses.
 */
#include "shell/launch/ShellScenes.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/helpers/PageOpeners.h"
#include "shell/launch/leftMenuViewController.h"
#include "shell/launch/mainHeaderViewController.h"
#include "shell/launch/rootViewController.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/PlaceholderPage.h"
#include "shell/pages/ThreadPages.h"
#include "shell/pages/UserPages.h"

namespace shell {

namespace {

using platform::Rect;

// The home header of the placeholder home page: the user outlets and the
// login button, in the looks the side menu and the login expect.
class PlaceholderHeader : public mainHeaderViewController {
 public:
  // A fixed view 100 points high and as wide as the screen.
  void loadView() override {
    setView(std::make_shared<platform::View>(Rect(0, 0, platform::Screen::bounds().width(), 100)));
  }
  void viewDidLoad() override {
    auto root = view();
    auto ring = std::make_shared<MFRoundProgressView>();
    ring->setFrame(Rect(15, 15, 70, 70));
    root->addSubview(ring);
    roundProgressView = ring;
    auto name = std::make_shared<platform::Label>(Rect(95, 15, 150, 20));
    root->addSubview(name);
    nickname = name;
    auto badge = platform::Button::make(platform::ButtonType::Custom, Rect(95, 40, 45, 15));
    root->addSubview(badge);
    level = badge;
    auto city = platform::Button::make(platform::ButtonType::Custom, Rect(145, 40, 80, 15));
    root->addSubview(city);
    locationCity = city;
    auto bagButton = platform::Button::make(platform::ButtonType::Custom, Rect(250, 15, 50, 50));
    root->addSubview(bagButton);
    bag = bagButton;
    auto bagLabel = std::make_shared<platform::Label>(Rect(250, 65, 50, 20));
    bagLabel->setText("背包");
    root->addSubview(bagLabel);
    bagTitle = bagLabel;
    btnLogin = platform::Button::make(platform::ButtonType::Custom, Rect(95, 30, 100, 30));
    btnLogin->setTitle("登录");
    // The action holds the header only weakly, so the button it owns does not keep the header
    // alive.
    std::weak_ptr<PlaceholderHeader> weak = std::static_pointer_cast<PlaceholderHeader>(shared_from_this());
    btnLogin->addAction(platform::kTouchUpInside, [weak] {
      // Login opens on the shared push navigation controller, with this header passed along.
      if (auto self = weak.lock()) NewLogin::showUserLoginView(pushNavigationController, self);
    });
    root->addSubview(btnLogin);
    // The starting look follows the session at load time; for example, a restored nonzero
    // appUserId gives the logged-in look.
    if (appUserId != 0)
      onLoginSuccessfull();
    else
      showLoggedOut();
  }
};

// The placeholder home page: publishes its header and its navigation
// controller as the real home page does.
class PlaceholderHome : public platform::ViewController {
 public:
  // Reports the class name of the scene identifier it fills, "mainViewController".
  std::string className() const override { return "mainViewController"; }
  void viewDidLoad() override {
    setTitle("首页");
    auto header = std::make_shared<PlaceholderHeader>();
    addChildViewController(header);
    view()->addSubview(header->view());
    // Child containment in its usual order: add the child, add its view, then call
    // didMoveToParentViewController.
    header->didMoveToParentViewController(this);
    homeHeaderController = header;
    // Pages pushed from shared code then go onto the home tab's navigation controller.
    pushNavigationController = navigationController();
    addPlaceholderLine(*this);
  }
};

// Registers PlaceholderPage<Page> with `title` only when the scene is missing, and copies the
// title into the maker.
template <class Page>
void placeholderScene(const std::string& storyboard, const std::string& identifier, const std::string& title) {
  if (platform::Storyboard::hasScene(storyboard, identifier)) return;
  platform::Storyboard::registerScene(storyboard, identifier,
                                      [title] { return std::make_shared<PlaceholderPage<Page>>(title); });
}

}  // namespace

void registerShellScenes() {
  platform::Storyboard::registerScene("Main", "rootViewController",
                                      [] { return std::make_shared<rootViewController>(); });
  // The content scene is a plain tab bar controller; the root fills it.
  platform::Storyboard::registerScene("Main", "contentViewController", [] { return platform::TabBarController::make(); });
  platform::Storyboard::registerScene("Main", "leftMenuViewController",
                                      [] { return std::make_shared<leftMenuViewController>(); });
  // Makes rootViewController the scene that applicationMain's instantiateInitialViewController
  // creates.
  platform::Storyboard::setInitialScene("Main", "rootViewController");
  if (!platform::Nib::exists("LaunchScreen"))
    platform::Nib::registerNib("LaunchScreen", [](const std::any&) {
      auto view = std::make_shared<platform::View>(platform::Screen::bounds());
      view->setBackgroundColor(platform::Color::white());
      return std::vector<std::shared_ptr<platform::View>>{view};
    });
}

void registerPlaceholderPages() {
  // Home is checked by hand rather than through placeholderScene, because its placeholder is
  // PlaceholderHome, not a PlaceholderPage.
  if (!platform::Storyboard::hasScene("home", "mainViewController"))
    platform::Storyboard::registerScene("home", "mainViewController",
                                        [] { return std::make_shared<PlaceholderHome>(); });
  placeholderScene<platform::ViewController>("live", "liveViewController", "直播");
  placeholderScene<platform::ViewController>("chat", "chatViewController", "聊天");
  placeholderScene<platform::ViewController>("community", "communityViewController", "社区");
  placeholderScene<NewLogin>("NewLogin", "newLogin", "登录");
  placeholderScene<UserInfo>("UserInfo", "userInfo", "个人设置");
  placeholderScene<TalkDetail>("TalkDetail", "talkDetail", "帖子");
  placeholderScene<SendTalk>("SendTalk", "sendTalk", "发帖");
  placeholderScene<platform::ViewController>("search", "SearchViewController", "搜索");
  // Each page maker is set only when none exists; the placeholders ignore the ids they are given.
  if (!PageOpeners::hasBackpackPageMaker())
    PageOpeners::setBackpackPageMaker(
        [](int64_t) { return std::make_shared<PlaceholderPage<platform::ViewController>>("背包"); });
  if (!PageOpeners::hasOtherUserPageMaker())
    PageOpeners::setOtherUserPageMaker(
        [](int64_t, bool) { return std::make_shared<PlaceholderPage<platform::ViewController>>("个人主页"); });
}

}  // namespace shell

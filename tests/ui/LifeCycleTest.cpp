// Controller life cycle across push, pop, pop to root, present, dismiss,
// tab changes and the side menu: the order pages rely on.
#include <gmock/gmock.h>

#include "platform/ui/Alerts.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TabBarController.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using Log = std::vector<std::string>;

// Every Recorder made here writes to one shared log, so events from different controllers appear
// in one order.
class LifeCycleTest : public UiTest {
 protected:
  std::shared_ptr<Log> log = std::make_shared<Log>();
  // Entries appear as "<name>.<event>", for example "A.load" or "B.willAppear".
  std::shared_ptr<Recorder> make(const std::string& name) { return std::make_shared<Recorder>(name, log); }
  // Returns the log and clears it, so each assertion sees only events since the last take.
  Log take() {
    Log out = *log;
    log->clear();
    return out;
  }
};

TEST_F(LifeCycleTest, ViewLoadsOnFirstAccessOnly) {
  auto a = make("A");
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(log->empty());
  // The first view() call loads the view; a second call returns the same view and logs no second
  // load.
  auto v = a->view();
  EXPECT_TRUE(a->isViewLoaded());
  EXPECT_EQ(a->view(), v);
  EXPECT_THAT(take(), ElementsAre("A.load"));
  // The loaded view points back to the controller that owns it.
  EXPECT_EQ(v->owningController(), a);
}

TEST_F(LifeCycleTest, PushAndPopAnimatedCompleteAfterTheTransition) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  // Showing the navigation controller loads its root and gives it both appear events at once.
  EXPECT_THAT(take(), ElementsAre("A.load", "A.willAppear", "A.didAppear"));

  auto b = make("B");
  nav->pushViewController(b, true);
  // B loads before any appearance events. The will-events fire when the push starts and the stack
  // changes at once, but the did-events wait for the transition.
  EXPECT_THAT(take(), ElementsAre("B.load", "A.willDisappear", "B.willAppear"));
  EXPECT_EQ(nav->topViewController(), b);
  EXPECT_EQ(b->navigationController(), nav);
  // 0.01 seconds short of the transition's end, no did-event has fired yet.
  advance(kTransitionDuration - 0.01);
  EXPECT_TRUE(log->empty());
  advance(0.01);
  EXPECT_THAT(take(), ElementsAre("A.didDisappear", "B.didAppear"));

  // An animated pop returns the popped controller at once and sends the will-events straight away.
  auto popped = nav->popViewController(true);
  EXPECT_EQ(popped, b);
  EXPECT_THAT(take(), ElementsAre("B.willDisappear", "A.willAppear"));
  // Still the navigation controller's child while it animates away.
  EXPECT_EQ(b->navigationController(), nav);
  advance(kTransitionDuration);
  EXPECT_THAT(take(), ElementsAre("B.didDisappear", "A.didAppear"));
  // Only once the transition has finished does b lose its parent.
  EXPECT_EQ(b->parentViewController(), nullptr);
  EXPECT_EQ(nav->popViewController(true), nullptr);  // the root stays
}

TEST_F(LifeCycleTest, NavigationBarFollowsTheTopItemAndKeepsAFocusedTitleView) {
  auto a = make("A");
  a->setTitle("首页");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  auto b = make("B");
  auto search = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  // Puts a text field in the bar as B's title view.
  b->navigationItem().titleView = search;
  auto send = BarButtonItem::withTitle("发送", BarButtonItem::Style::Plain, nullptr);
  // A zero-width fixed space before the button; the button is still expected to show.
  b->navigationItem().rightBarButtonItems = {BarButtonItem::fixedSpace(0), send};
  nav->pushViewController(b, false);
  // Focuses the field in the bar, and the two settle passes that follow check that it keeps the
  // focus.
  ASSERT_TRUE(Driver::tap(search));
  Driver::settle();
  Driver::settle();
  EXPECT_TRUE(search->isFirstResponder());
  // B sits above A, so the bar shows a back button.
  EXPECT_TRUE(nav->navigationBar()->showsBackButton());
  EXPECT_TRUE(Driver::isShown("发送"));
  nav->popViewController(false);
  // Changing A's title after the pop updates the bar that now shows A's item.
  a->setTitle("社区");
  EXPECT_TRUE(Driver::isShown("社区"));
  EXPECT_FALSE(Driver::isShown("发送"));
  EXPECT_FALSE(nav->navigationBar()->showsBackButton());
}

TEST_F(LifeCycleTest, TheBackButtonNamesThePageBelowOrReadsAsAPhoneSetToChinese) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  nav->pushViewController(make("B"), false);
  Driver::settle();
  auto back = nav->navigationBar()->backButton();
  ASSERT_TRUE(back);
  // A has no title, so the back button shows the same fixed string as its title and its
  // accessibility label.
  EXPECT_EQ(back->currentTitle(), "返回");
  EXPECT_EQ(back->accessibilityLabel(), "返回");
  EXPECT_TRUE(Driver::tapText("返回"));
  Driver::settle();
  EXPECT_EQ(nav->topViewController(), a);

  // Once A has a title, the next pushed page's back button shows that title.
  a->setTitle("个人设置");
  nav->pushViewController(make("C"), false);
  Driver::settle();
  EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "个人设置");
}

class Refuse : public GestureRecognizerDelegate {
 public:
  // Refuses every gesture it is asked about.
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return false; }
};

TEST_F(LifeCycleTest, EdgeSwipePopsUnlessItsDelegateRefuses) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  nav->pushViewController(make("B"), false);
  auto refuse = std::make_shared<Refuse>();
  nav->interactivePopGestureRecognizer()->setDelegate(refuse);
  // A 200-point pan across the navigation view is not taken while the delegate refuses, and the
  // stack keeps both pages.
  EXPECT_FALSE(Driver::pan(nav->view(), {200, 0}));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // Clearing the delegate lets the same pan start an interactive pop, which finishes after the
  // transition.
  nav->interactivePopGestureRecognizer()->setDelegate({});
  EXPECT_TRUE(Driver::pan(nav->view(), {200, 0}));
  advance(kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(LifeCycleTest, PopToRootSkipsTheControllersInBetween) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  auto b = make("B");
  auto c = make("C");
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  take();
  auto popped = nav->popToRootViewController(true);
  // Returns every controller above the root, bottom first: b, then c.
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0], b);
  EXPECT_EQ(popped[1], c);
  advance(kTransitionDuration);
  // Only the top page and the root get appearance events; B, which was in between, gets none.
  EXPECT_THAT(take(), ElementsAre("C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(LifeCycleTest, ANewTransitionFirstCompletesTheRunningOne) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  take();
  nav->pushViewController(make("B"), true);
  // Pushing while B's push is still animating first completes it, so B's did-events come before C
  // loads.
  nav->pushViewController(make("C"), true);
  EXPECT_THAT(take(), ElementsAre("B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear",
                                  "C.load", "B.willDisappear", "C.willAppear"));
}

TEST_F(LifeCycleTest, PresentAndDismissWithCompletions) {
  auto a = make("A");
  auto w = showWindow(a);
  take();
  auto m = make("M");
  int presented = 0, dismissed = 0;
  // The completion runs only when the present transition ends.
  a->presentViewController(m, true, [&] { ++presented; });
  EXPECT_THAT(take(), ElementsAre("M.load", "A.willDisappear", "M.willAppear"));
  EXPECT_EQ(presented, 0);
  advance(kTransitionDuration);
  EXPECT_THAT(take(), ElementsAre("A.didDisappear", "M.didAppear"));
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(a->presentedViewController(), m);
  EXPECT_EQ(m->presentingViewController(), a);

  // Dismissing from the presented controller itself.
  m->dismissViewController(true, [&] { ++dismissed; });
  // Dismissing from M sends its willDisappear and A's willAppear at once; the did-events and the
  // completion follow after the transition.
  EXPECT_THAT(take(), ElementsAre("M.willDisappear", "A.willAppear"));
  advance(kTransitionDuration);
  EXPECT_THAT(take(), ElementsAre("M.didDisappear", "A.didAppear"));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(a->presentedViewController(), nullptr);
  // M's view leaves the window, and A's view is back in it.
  EXPECT_EQ(m->view()->window(), nullptr);
  EXPECT_EQ(a->view()->window(), w);
}

TEST_F(LifeCycleTest, PresentingFromAChildUsesTheRootAndReachesTheVisiblePage) {
  auto a = make("A");
  auto nav = NavigationController::make(a);
  auto w = showWindow(nav);
  take();
  auto search = NavigationController::make(make("S"));
  a->presentViewController(search, false);
  // Presenting from A, a child of the navigation controller, makes the navigation controller the
  // presenter.
  EXPECT_EQ(search->presentingViewController(), nav);
  // Without animation, all five events happen inside the call.
  EXPECT_THAT(take(), ElementsAre("S.load", "A.willDisappear", "S.willAppear", "A.didDisappear", "S.didAppear"));
  // Dismissed by code from the presenting side.
  nav->dismissViewController(false);
  // Calling dismiss on the navigation controller removes what it presented, with all events at
  // once.
  EXPECT_THAT(take(), ElementsAre("S.willDisappear", "A.willAppear", "S.didDisappear", "A.didAppear"));
}

class Selections : public TabBarControllerDelegate {
 public:
  // Records selectedIndex during the delegate call, which the test expects to hold the newly
  // selected tab.
  void tabBarControllerDidSelect(TabBarController& t, ViewController&) override {
    indices.push_back(t.selectedIndex());
  }
  std::vector<size_t> indices;
};

TEST_F(LifeCycleTest, TabChangesByCodeSkipTheDelegateAndUserTapsReachIt) {
  auto tabs = TabBarController::make();
  auto delegate = std::make_shared<Selections>();
  tabs->setDelegate(delegate);
  auto n0 = NavigationController::make(make("T0"));
  auto n1 = NavigationController::make(make("T1"));
  tabs->setViewControllers({n0, n1});
  auto w = showWindow(tabs);
  EXPECT_THAT(take(), ElementsAre("T0.load", "T0.willAppear", "T0.didAppear"));

  tabs->setSelectedIndex(1);
  // Selecting a tab in code does not reach the delegate, though the appearance events still run.
  EXPECT_TRUE(delegate->indices.empty());
  EXPECT_THAT(take(), ElementsAre("T1.load", "T0.willDisappear", "T1.willAppear", "T0.didDisappear", "T1.didAppear"));

  tabs->userSelectTab(0);
  // Reselecting tab 0 logs no further appearance events.
  tabs->userSelectTab(0);  // the selected tab again: the delegate hears it, nothing else changes
  EXPECT_THAT(delegate->indices, ElementsAre(0u, 0u));
  EXPECT_THAT(take(), ElementsAre("T1.willDisappear", "T0.willAppear", "T1.didDisappear", "T0.didAppear"));
}

// The driver taps a tab where a finger touches its button: never through a
// screen presented in front, the side menu's cover or an alert, nor on a
// bar the pushed page hides. Nothing is tapped then.
TEST_F(LifeCycleTest, ATabIsTappedOnlyWhereAFingerReachesItsButton) {
  auto tabs = TabBarController::make();
  auto delegate = std::make_shared<Selections>();
  tabs->setDelegate(delegate);
  auto n0 = NavigationController::make(make("T0"));
  tabs->setViewControllers({n0, NavigationController::make(make("T1"))});
  // The tab controller is the side menu's content, so the menu can cover the bar.
  auto side = std::make_shared<SideMenuController>(tabs, make("Menu"), nullptr);
  auto w = showWindow(side);

  struct Case {
    const char* name;
    // Puts something in front of the tab bar; away removes it again.
    std::function<void()> inFront;
    std::function<void()> away;
  };
  const std::vector<Case> cases = {
      {"a screen presented", [&] { n0->presentViewController(make("Call"), false); },
       [&] { n0->dismissViewController(false); }},
      {"a screen being presented", [&] { n0->presentViewController(make("Call"), true); },
       [&] { n0->dismissViewController(false); }},
      {"the side menu", [&] { side->presentLeftMenuViewController(); }, [&] { side->hideMenuViewController(); }},
      {"a page that hides the bar",
       [&] {
         // Pushing this page with hidesBottomBarWhenPushed set leaves the bar hidden.
         auto page = make("Pushed");
         page->hidesBottomBarWhenPushed = true;
         n0->pushViewController(page, false);
       },
       [&] { n0->popToRootViewController(false); }},
      {"an alert",
       [&] {
         auto alert = AlertView::make();
         // The alert's only button carries the title that away taps to close it.
         alert->show(AlertView::Kind::Info, "提示", "在前面", "关闭");
       },
       [&] { ASSERT_TRUE(Driver::tapText("关闭")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.inFront();
    // The tap must be refused while something is in front; advance(1) then lets any running
    // transition end before the index and delegate are checked.
    EXPECT_FALSE(Driver::tapTab(tabs, 1));
    advance(1);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_TRUE(delegate->indices.empty());
    // Takes the obstacle away and waits a second, so the next case starts with the bar open to
    // taps.
    c.away();
    advance(1);
  }
  // With nothing in front, the tap selects tab 1 and the delegate hears it once.
  EXPECT_TRUE(Driver::tapTab(tabs, 1));
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  EXPECT_THAT(delegate->indices, ElementsAre(1u));
}

TEST_F(LifeCycleTest, HiddenBottomBarFollowsThePushedControllers) {
  auto tabs = TabBarController::make();
  auto nav = NavigationController::make(make("R"));
  tabs->setViewControllers({nav});
  auto w = showWindow(tabs);
  EXPECT_TRUE(tabs->isTabBarShown());
  auto page = make("P");
  page->hidesBottomBarWhenPushed = true;
  nav->pushViewController(page, false);
  // The tab bar hides while a page with hidesBottomBarWhenPushed is on top, and shows again when
  // that page is popped.
  EXPECT_FALSE(tabs->isTabBarShown());
  nav->popViewController(false);
  EXPECT_TRUE(tabs->isTabBarShown());
}

TEST_F(LifeCycleTest, SideMenuLoadsTheMenuBeforeTheContentAndGivesItAppearanceWhenShown) {
  auto side = std::make_shared<SideMenuController>(make("Content"), make("Menu"), nullptr);
  auto w = showWindow(side);
  // The menu loads before the content, but only the content appears.
  EXPECT_THAT(take(), ElementsAre("Menu.load", "Content.load", "Content.willAppear", "Content.didAppear"));
  side->presentLeftMenuViewController();
  // Showing the menu sends its willAppear at once and its didAppear after the transition.
  EXPECT_THAT(take(), ElementsAre("Menu.willAppear"));
  advance(kTransitionDuration);
  EXPECT_THAT(take(), ElementsAre("Menu.didAppear"));
  // A controller inside reaches its container to hide the menu.
  side->leftMenuViewController()->sideMenuViewController()->hideMenuViewController();
  // Both disappear events are read only after the transition has finished.
  advance(kTransitionDuration);
  EXPECT_THAT(take(), ElementsAre("Menu.willDisappear", "Menu.didDisappear"));
  EXPECT_FALSE(side->isLeftMenuVisible());
}

// A child that also notes its moves between parents.
class Child : public Recorder {
 public:
  using Recorder::Recorder;
  void willMoveToParentViewController(ViewController* parent) override { move("willMove", parent); }
  void didMoveToParentViewController(ViewController* parent) override { move("didMove", parent); }
  // Kept apart from the shared log, so move events do not mix with appearance events.
  std::shared_ptr<std::vector<std::string>> moves = std::make_shared<std::vector<std::string>>();

 private:
  void move(const char* what, ViewController* parent) {
    // Records "parent" for a non-null parent and "none" for null.
    moves->push_back(std::string(what) + (parent ? " parent" : " none"));
  }
};

TEST_F(LifeCycleTest, ChildrenShownInTheirParentsViewFollowItsAppearance) {
  auto parent = make("P");
  auto shown = std::make_shared<Child>("C", log);
  auto offView = std::make_shared<Child>("O", log);
  // As a page does while its view loads.
  parent->addChildViewController(shown);
  parent->view()->addSubview(shown->view());
  shown->didMoveToParentViewController(parent.get());
  parent->addChildViewController(offView);  // its view never goes into the parent's
  offView->didMoveToParentViewController(parent.get());
  EXPECT_THAT(*shown->moves, ElementsAre("willMove parent", "didMove parent"));
  // Children are listed in the order they were added.
  EXPECT_THAT(parent->childViewControllers(), ElementsAre(shown, offView));
  EXPECT_EQ(shown->parentViewController(), parent);
  parent->addChildViewController(shown);  // already its child: nothing happens
  EXPECT_EQ(parent->childViewControllers().size(), 2u);
  EXPECT_EQ(shown->moves->size(), 2u);

  auto nav = NavigationController::make(parent);
  auto w = showWindow(nav);
  // The child reaches the navigation controller through its parent.
  EXPECT_EQ(shown->navigationController(), nav);
  // O logs nothing because its view is not on screen; C's events each follow P's in the same
  // phase.
  EXPECT_THAT(take(), ElementsAre("P.load", "C.load", "P.willAppear", "C.willAppear", "P.didAppear",
                                  "C.didAppear"));

  nav->pushViewController(make("N"), true);
  advance(kTransitionDuration);
  // An animated push gives the child each disappear event right after its parent's.
  EXPECT_THAT(take(), ElementsAre("N.load", "P.willDisappear", "C.willDisappear", "N.willAppear",
                                  "P.didDisappear", "C.didDisappear", "N.didAppear"));
  nav->popViewController(false);
  EXPECT_THAT(take(), ElementsAre("N.willDisappear", "P.willAppear", "C.willAppear", "N.didDisappear",
                                  "P.didAppear", "C.didAppear"));

  // A child whose view goes into the parent's while the parent is on screen
  // appears at once.
  auto late = std::make_shared<Child>("L", log);
  // The parent is on screen, so L loads and appears in full as soon as its view is added.
  parent->addChildViewController(late);
  parent->view()->addSubview(late->view());
  late->didMoveToParentViewController(parent.get());
  EXPECT_THAT(take(), ElementsAre("L.load", "L.willAppear", "L.didAppear"));

  // Leaving: the caller says willMove(none), removal says didMove(none); the
  // view leaving the screen makes the child disappear.
  shown->willMoveToParentViewController(nullptr);
  // Removing the view from its superview makes C disappear; removeFromParentViewController then
  // records didMove none.
  shown->view()->removeFromSuperview();
  shown->removeFromParentViewController();
  EXPECT_THAT(take(), ElementsAre("C.willDisappear", "C.didDisappear"));
  EXPECT_THAT(*shown->moves, ElementsAre("willMove parent", "didMove parent", "willMove none", "didMove none"));
  // The remaining children keep their order.
  EXPECT_THAT(parent->childViewControllers(), ElementsAre(offView, late));
  EXPECT_EQ(shown->parentViewController(), nullptr);
  // Only L, whose view is still in the parent's, follows P when the parent's page is covered.
  nav->pushViewController(make("M"), false);
  EXPECT_THAT(take(), ElementsAre("M.load", "P.willDisappear", "L.willDisappear", "M.willAppear",
                                  "P.didDisappear", "L.didDisappear", "M.didAppear"));
}

}  // namespace
}  // namespace platform::testing

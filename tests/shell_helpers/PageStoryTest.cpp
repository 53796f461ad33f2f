// A page as the app's pages are written: made from the storyboard registry,
// pushed, tapped, read, with its banner and analytics.
#include <gmock/gmock.h>

#include "platform/services/Analytics.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "shell/ZVUtils.h"
#include "tests/ui/UiFixture.h"

namespace shell {
namespace {

using namespace platform;

// A small page in the style of the app: its scene builds the views, its
// button sends, the label shows the result.
class GreetingPage : public ViewController {
 public:
  std::string className() const override { return "GreetingPage"; }
  // awakeFromNib runs when the storyboard makes the page, before any view exists, so the test can
  // check `awoken` right after instantiation while the view is still unloaded.
  void awakeFromNib() override { awoken = true; }
  // The base loadView runs first so that view() exists before the label and button are added to
  // it; viewDidLoad relies on `send` already being set here.
  void loadView() override {
    ViewController::loadView();
    status = std::make_shared<Label>(Rect(10, 80, 300, 20));
    status->setText("未发送");
    send = Button::make(ButtonType::Custom, Rect(10, 120, 100, 40));
    send->setTitle("发送");
    view()->addSubview(status);
    view()->addSubview(send);
  }
  void viewDidLoad() override {
    setTitle("问候");
    // shared_from_this needs the page to be owned by a shared_ptr, which the scene factory's
    // make_shared provides. The closure keeps only a weak pointer, so it does not own the page,
    // and a tap after the page is gone returns early.
    std::weak_ptr<GreetingPage> weak = std::static_pointer_cast<GreetingPage>(shared_from_this());
    send->addAction(kTouchUpInside, [weak] {
      auto self = weak.lock();
      if (!self) return;
      Analytics::shared().event("greeting", {{"type", "send"}});
      self->status->setText("已发送");
      // Kind 3 raises the banner that the test later matches, with the title that kind 3 gets and
      // this text as subtitle.
      ZVUtils::showNotification("发送成功", 3);
    });
  }
  // Appearing and disappearing each log one half of a page-view pair, so one push followed by one
  // back leaves exactly a begin and then an end.
  void viewWillAppear(bool) override { Analytics::shared().beginLogPageView("greetingView"); }
  void viewWillDisappear(bool) override { Analytics::shared().endLogPageView("greetingView"); }

  bool awoken = false;
  std::shared_ptr<Label> status;
  std::shared_ptr<Button> send;
};

class PageStoryTest : public platform::testing::UiTest {
 protected:
  void TearDown() override {
    // Analytics is a shared singleton. Resetting it before the base teardown keeps one test's
    // events and page views out of the next test.
    Analytics::shared().reset();
    UiTest::TearDown();
  }
};

TEST_F(PageStoryTest, OpenTapReadAndSeeWhatThePageReported) {
  // The factory is registered under storyboard "Greeting" and id "greeting". Instantiation looks
  // up both, and an unknown id or an unknown storyboard yields nullptr, as the checks below show.
  Storyboard::registerScene("Greeting", "greeting", [] { return std::make_shared<GreetingPage>(); });
  auto home = std::make_shared<ViewController>();
  auto nav = NavigationController::make(home);
  auto w = showWindow(nav);

  auto page = Storyboard::instantiateAs<GreetingPage>("Greeting", "greeting");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->awoken);
  EXPECT_FALSE(page->isViewLoaded());
  EXPECT_EQ(page->storyboardIdentifier(), "greeting");
  EXPECT_EQ(Storyboard::instantiate("Greeting", "missing"), nullptr);
  EXPECT_EQ(Storyboard::instantiate("Missing", "greeting"), nullptr);

  nav->pushViewController(page, true);
  // Advancing the virtual clock by the transition length completes the animated push, so the
  // page's view is loaded and shown before the screen is read.
  advance(kTransitionDuration);
  EXPECT_TRUE(Driver::isShown("未发送"));
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("NavigationBar (0,20,320,44) title=\"问候\""));

  // tapText finds the button by its title and fires its touch-up-inside action at once. The label,
  // banner and event are all checked with no further clock advance.
  ASSERT_TRUE(Driver::tapText("发送"));
  EXPECT_EQ(page->status->text(), "已发送");
  EXPECT_TRUE(Driver::isShown("已发送"));
  EXPECT_EQ(Banner::current(), (BannerRecord{"操作成功", "发送成功", 3}));
  EXPECT_THAT(Driver::screen(), ::testing::HasSubstr("Overlay Banner kind=3 title=\"操作成功\" subtitle=\"发送成功\""));
  EXPECT_THAT(Analytics::shared().events("greeting"), ::testing::ElementsAre(Analytics::Attributes{{"type", "send"}}));

  // Back: the page reports its end.
  ASSERT_TRUE(Driver::tapBack(nav));
  advance(kTransitionDuration);
  EXPECT_THAT(Analytics::shared().pageViews(), ::testing::ElementsAre("begin:greetingView", "end:greetingView"));
  // After the pop transition the navigation stack is back to its root.
  EXPECT_EQ(nav->topViewController(), home);
}

}  // namespace
}  // namespace shell

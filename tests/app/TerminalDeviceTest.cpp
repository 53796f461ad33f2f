// The terminal device as a person at a terminal uses it: commands come in on
// the input, the screen and the repeated commands go out. What is typed into
// a password field never reaches the terminal in clear.
#include "app/TerminalDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/MainLoop.h"
#include "platform/core/PendingWork.h"
#include "platform/core/TextMetrics.h"
#include "platform/core/Utf8.h"
#include "platform/image/Image.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Driver.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Seconds.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/WaitUntil.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TerminalDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    platform::DeviceProfile d;
    d.model = "iPhone";
    d.screenWidth = 320;
    d.screenHeight = 480;
    platform::Device::setCurrent(d);
    platform::Application::shared().reset();
  }
  void TearDown() override { platform::Application::shared().reset(); }

  // An empty page on the screen.
  std::shared_ptr<platform::ViewController> showPage() {
    auto root = std::make_shared<platform::ViewController>();
    window = platform::Window::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return root;
  }

  // A label on `root`'s page.
  static std::shared_ptr<platform::Label> addLabel(platform::ViewController& root, const std::string& text,
                                                   platform::Rect frame) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setText(text);
    root.view()->addSubview(label);
    return label;
  }

  // A "按住说话" button on `root`'s page that notes the clock's time in
  // `times` at its touch down and at its lift.
  void addTalkButton(platform::ViewController& root, std::vector<platform::Clock::TimePoint>& times) {
    auto record = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 100, 200, 40));
    record->setTitle("按住说话");
    record->addAction(platform::kTouchDown, [this, &times] { times.push_back(clock->now()); });
    record->addAction(platform::kTouchUpInside, [this, &times] { times.push_back(clock->now()); });
    root.view()->addSubview(record);
  }

  // A screen with one focused field.
  std::shared_ptr<platform::TextField> showFocusedField(bool secure) {
    auto root = showPage();
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, 100, 200, 30));
    field->secureTextEntry = secure;
    root->view()->addSubview(field);
    EXPECT_TRUE(platform::Driver::tap(field));
    return field;
  }

  // Runs a session with `input` on the terminal until the device says bye;
  // returns what it wrote.
  std::string runSession(const std::string& input, bool repeatCommands = true, app::TerminalDevice::Hooks hooks = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    app::TerminalDevice device(loop, in, out, std::move(hooks));
    device.repeatCommands(repeatCommands);
    device.start();
    // The device takes commands from its reader thread: time starts once
    // every line waits in its queue (so a `wait` spans the time it names from
    // the session's start), then moves on until the input has run to its end.
    // From there on only the main loop works: the bound on steps of time is
    // the same on any machine.
    EXPECT_TRUE(lmtest::waitUntil([&] { return device.inputRead(); })) << "the reader never ended";
    for (int i = 0; i < 1000000 && out.str().find("bye") == std::string::npos; ++i)
      loop->advance(std::chrono::milliseconds(100));
    EXPECT_NE(out.str().find("bye"), std::string::npos);
    return out.str();
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);
  std::shared_ptr<platform::Window> window;
};

TEST_F(TerminalDeviceTest, TypedTextIsRepeatedOnlyWhenTheFieldShowsIt) {
  struct Case {
    bool secure;
    const char* echo;
  };
  for (const Case& c : {Case{true, "> type ••••••"}, Case{false, "> type pw砖趣12"}}) {
    SCOPED_TRACE(c.secure ? "password field" : "plain field");
    auto field = showFocusedField(c.secure);
    std::string out = runSession("type pw砖趣12\n");
    EXPECT_EQ(field->text(), "pw砖趣12");  // the field got the real text
    EXPECT_NE(out.find(std::string(c.echo) + "\n"), std::string::npos) << out;
    if (c.secure) {
      EXPECT_EQ(out.find("pw砖趣12"), std::string::npos) << out;
    }
  }
}

// A piped session reads its first line before its first screen: one that
// starts by asking for compact screens never prints a tree, and one that
// starts with a command gets the tree it reads.
TEST_F(TerminalDeviceTest, APipedSessionsFirstScreenHasTheStyleItAskedFor) {
  auto root = showPage();
  addLabel(*root, "砖趣", platform::Rect(10, 100, 200, 30));
  std::string out = runSession("view compact\nscreen\n");
  EXPECT_EQ(out.rfind("> view compact\n==== ", 0), 0u) << out;
  EXPECT_EQ(out.find("Window ("), std::string::npos) << out;
  EXPECT_NE(out.find("\n砖趣\n"), std::string::npos) << out;

  out = runSession("screen\n");
  EXPECT_EQ(out.rfind("==== screen ====\nWindow (", 0), 0u) << out;

  // One whose input so far says only `view compact` gets its first screen
  // without sending another line.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  __gnu_cxx::stdio_filebuf<char> lines(fds[0], std::ios::in);
  std::istream in(&lines);
  std::ostringstream shown;
  {
    app::TerminalDevice device(loop, in, shown, {});
    device.repeatCommands(true);
    device.start();
    ASSERT_EQ(write(fds[1], "view compact\n", 13), 13);
    // Time moves while the reader is on its way to the line; nothing here
    // ends by the clock.
    lmtest::waitUntil([&] { return shown.str().find("\n砖趣\n") != std::string::npos; },
                      [&] { loop->advance(std::chrono::milliseconds(100)); });
    EXPECT_EQ(shown.str().rfind("> view compact\n==== ", 0), 0u) << shown.str();
    EXPECT_NE(shown.str().find("\n砖趣\n"), std::string::npos) << shown.str();
    close(fds[1]);
    EXPECT_TRUE(lmtest::waitUntil([&] { return device.inputRead(); })) << "the reader never ended";
  }
}

// `back` closes a presented screen as its close button would, but a screen
// that only its own controls close (a ringing call) stays, and the refusal
// names those controls, a picture button by its caption.
TEST_F(TerminalDeviceTest, BackLeavesAScreenThatOnlyItsOwnControlsCloseAndNamesThem) {
  for (bool ownControlsOnly : {false, true}) {
    SCOPED_TRACE(ownControlsOnly ? "closed by its own controls only" : "an ordinary presented screen");
    auto root = showPage();
    auto call = std::make_shared<platform::ViewController>();
    call->modalInPresentation = ownControlsOnly;
    auto speaker = platform::Button::make(platform::ButtonType::Custom, platform::Rect(40, 300, 60, 60));
    speaker->setImage(platform::Image::colorImage(platform::Color::black(), {60, 60})->withLabel("speaker_btn"));
    speaker->addAction(platform::kTouchUpInside, [] {});
    call->view()->addSubview(speaker);
    addLabel(*call, "免提", platform::Rect(40, 362, 60, 20));
    auto end = platform::Button::make(platform::ButtonType::Custom, platform::Rect(40, 400, 240, 40));
    end->setTitle("结束");
    int ended = 0;
    end->addAction(platform::kTouchUpInside, [&] {
      ++ended;
      call->dismissViewController(true);
    });
    call->view()->addSubview(end);
    root->presentViewController(platform::NavigationController::make(call), false);

    std::string out = runSession("back\nquit\n");
    EXPECT_EQ(root->presentedViewController() != nullptr, ownControlsOnly) << out;
    const std::string refusal =
        "nothing reacted to: back (this screen closes only by its own controls; tap one of them: [1] 免提  [2] 结束)\n";
    EXPECT_EQ(out.find(refusal) != std::string::npos, ownControlsOnly) << out;
    if (ownControlsOnly) {
      runSession("tap 结束\nquit\n");
      EXPECT_EQ(ended, 1);
      EXPECT_FALSE(root->presentedViewController());
    }
  }
}

// Nothing acts behind the screen in front. A screen that only its own
// controls close refuses back, menu and tab alike; any other presented
// screen refuses menu and tab (back closes it); each refusal names the
// controls in front. Tabs are not chosen under the side menu or from a page
// that hides the bar, and choosing the tab shown says so.
TEST_F(TerminalDeviceTest, CommandsBehindTheScreenInFrontAreRefusedNamingItsControls) {
  auto page = std::make_shared<platform::ViewController>();
  auto first = platform::NavigationController::make(page);
  first->setTitle("首页");
  auto second = std::make_shared<platform::ViewController>();
  second->setTitle("聊天");
  auto tabs = platform::TabBarController::make();
  tabs->setViewControllers({first, second});
  auto side = std::make_shared<platform::SideMenuController>(tabs, std::make_shared<platform::ViewController>(), nullptr);
  window = platform::Window::make();
  window->setRootViewController(side);
  window->makeKeyAndVisible();
  auto screenWith = [](const char* button, bool ownControlsOnly) {
    auto screen = std::make_shared<platform::ViewController>();
    screen->modalInPresentation = ownControlsOnly;
    auto b = platform::Button::make(platform::ButtonType::Custom, platform::Rect(40, 400, 240, 40));
    b->setTitle(button);
    b->addAction(platform::kTouchUpInside, [] {});
    screen->view()->addSubview(b);
    return platform::NavigationController::make(screen);
  };

  const std::string call = "this screen closes only by its own controls; tap one of them: [1] 结束";
  const std::string picker = "; back closes it, or tap one of its controls: [1] 取消";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* commands;
    std::vector<std::string> replies;
    bool presentedAfter;
    // Each refusal is followed by the screen whose controls it names.
    bool screenFollows = false;
  };
  const std::vector<Case> cases = {
      {"a call", [&] { page->presentViewController(screenWith("结束", true), false); }, "back\nmenu\ntab 2\nclose\n",
       {"nothing reacted to: back (" + call + ")", "nothing reacted to: menu (" + call + ")",
        "nothing reacted to: tab 2 (" + call + ")", "nothing reacted to: close (" + call + ")"},
       true, true},
      {"a member picker", [&] { page->presentViewController(screenWith("取消", false), false); }, "menu\ntab 2\nback\n",
       {"nothing reacted to: menu (this screen is in front of the side menu" + picker + ")",
        "nothing reacted to: tab 2 (this screen is in front of the tab bar" + picker + ")"},
       false, true},
      {"the side menu", [&] { side->presentLeftMenuViewController(); }, "tab 2\nclose\n",
       {"nothing reacted to: tab 2 (the side menu is in front; close closes it)"}, false},
      {"a page hiding the tab bar",
       [&] {
         auto pushed = std::make_shared<platform::ViewController>();
         pushed->hidesBottomBarWhenPushed = true;
         first->pushViewController(pushed, false);
       },
       "tab 2\nback\n", {"nothing reacted to: tab 2 (this page hides the tab bar; go back to a page that shows it)"},
       false},
      {"the tab shown chosen", [] {}, "tab 1\ntab 首页\n",
       {"the tab 首页 is shown already", "the tab 首页 is shown already"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    std::string out = runSession(std::string(c.commands) + "quit\n");
    // Each reply, in the order of the commands.
    size_t refusals = 0;
    size_t after = 0;
    for (const auto& reply : c.replies) {
      const size_t at = out.find("\n" + reply + "\n", after);
      ASSERT_NE(at, std::string::npos) << reply << ":\n" << out;
      after = at + 1;
      if (c.screenFollows) {
        EXPECT_EQ(out.compare(at + reply.size() + 2, 5, "==== "), 0) << reply << " is not followed by the screen:\n" << out;
      }
      refusals += reply.starts_with("nothing reacted") ? 1 : 0;
    }
    size_t refused = 0;
    for (auto at = out.find("nothing reacted"); at != std::string::npos; at = out.find("nothing reacted", at + 1))
      ++refused;
    EXPECT_EQ(refused, refusals) << "the other commands act:\n" << out;
    EXPECT_EQ(tabs->selectedIndex(), 0u) << out;
    EXPECT_FALSE(side->isLeftMenuVisible()) << out;
    EXPECT_EQ(side->presentedViewController() != nullptr, c.presentedAfter) << out;
    if (auto presented = side->presentedViewController()) presented->dismissViewController(false);
  }
}

// With an alert over a sheet, a refused command names the buttons of the
// alert in front, the only ones in reach.
TEST_F(TerminalDeviceTest, ARefusalNamesTheButtonsOfTheOverlayInFront) {
  auto root = showPage();
  auto sheet = platform::ActionSheet::make("电话号码: 13800138000", {});
  sheet->addButtonWithTitle("呼叫");
  sheet->addButtonWithTitle("取消");
  sheet->showInView(root->view());
  auto alert = platform::AlertView::make();
  alert->addButton("好的", [] {});
  alert->show(platform::AlertView::Kind::Info, "提示", "在前面", "关闭");

  std::string out = runSession("back\nquit\n");
  EXPECT_NE(out.find("nothing reacted to: back (an alert is open; tap one of its buttons: [1] 好的  [2] 关闭)\n"),
            std::string::npos)
      << out;
}

// A number names one control for the life of its page: an alert numbers its
// own buttons and, once closed, leaves the page's numbers as they were; a
// control that went leaves its number unused, refused rather than passed to
// the control that came in its place.
TEST_F(TerminalDeviceTest, ANumberNamesOneControlWhileItsPageIsInFrontAndNoOtherAfterIt) {
  auto root = showPage();
  std::vector<std::string> tapped;
  auto addButton = [&](const std::string& title, platform::Rect frame, std::function<void()> then = {}) {
    auto b = platform::Button::make(platform::ButtonType::Custom, frame);
    b->setTitle(title);
    b->addAction(platform::kTouchUpInside, [&tapped, title, then] {
      tapped.push_back(title);
      if (then) then();
    });
    root->view()->addSubview(b);
    return b;
  };
  addButton("注销", platform::Rect(10, 40, 100, 30), [] {
    auto alert = platform::AlertView::make();
    alert->addButton("确定注销", [] {});
    alert->show(platform::AlertView::Kind::Info, "注销登录", "确定要注销吗?", "我点错了");
  });
  std::shared_ptr<platform::Button> first;
  addButton("换一批", platform::Rect(10, 80, 100, 30), [&] {
    first->removeFromSuperview();
    addButton("乙", platform::Rect(10, 120, 100, 30));
  });
  first = addButton("甲", platform::Rect(10, 120, 100, 30));

  std::string out = runSession("view compact\ntap 注销\ntap #2\ntap #3\ntap 换一批\ntap #3\ntap #4\ntap #9\nquit\n");
  EXPECT_NE(out.find("\n[1] 确定注销  [2] 我点错了\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: tap #3 ([3] is not on the screen now)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: tap #9 (nothing on the screen is called \"#9\")\n"), std::string::npos) << out;
  EXPECT_EQ(tapped, (std::vector<std::string>{"注销", "甲", "换一批", "乙"}));
}

// A call that comes while an alert is open is in front of it: its controls
// are numbered from [1], and 结束 is tapped, not refused for the alert under
// it; once the call has gone the alert is back with the numbers it had.
TEST_F(TerminalDeviceTest, ACallComesInFrontOfAnOpenAlertWhichIsBackAsItWasOnceItEnds) {
  auto root = showPage();
  std::vector<std::string> tapped;
  auto call = std::make_shared<platform::ViewController>();
  call->modalInPresentation = true;
  for (const char* title : {"应答", "结束"}) {
    const bool answer = std::string(title) == "应答";
    auto b = platform::Button::make(platform::ButtonType::Custom, platform::Rect(40, answer ? 340 : 400, 240, 40));
    b->setTitle(title);
    b->addAction(platform::kTouchUpInside, [&tapped, &call, title] {
      tapped.push_back(title);
      if (std::string(title) == "结束") call->dismissViewController(true);
    });
    call->view()->addSubview(b);
  }
  auto logout = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 40, 100, 30));
  logout->setTitle("注销");
  logout->addAction(platform::kTouchUpInside, [&] {
    auto alert = platform::AlertView::make();
    alert->addButton("确定注销", [&tapped] { tapped.push_back("确定注销"); });
    alert->show(platform::AlertView::Kind::Info, "注销登录", "确定要注销吗?", "我点错了");
    // The call rings a second later.
    loop->schedule(platform::seconds(1),
                   [&] { root->presentViewController(platform::NavigationController::make(call), true); });
  });
  root->view()->addSubview(logout);

  std::string out = runSession("view compact\ntap 注销\nwait 2\ntap 结束\ntap #1\nquit\n");
  auto shownAfter = [&](const std::string& command) {
    auto at = out.find("> " + command + "\n");
    return at == std::string::npos ? std::string() : out.substr(at, out.find("================", at) - at);
  };
  EXPECT_NE(shownAfter("tap 注销").find("\n[1] 确定注销  [2] 我点错了\n"), std::string::npos) << out;
  const std::string ringing = shownAfter("wait 2");
  EXPECT_NE(ringing.find("\n[1] 应答\n[2] 结束\n"), std::string::npos) << out;
  EXPECT_EQ(ringing.find("确定注销"), std::string::npos) << out;
  EXPECT_NE(shownAfter("tap 结束").find("\n[1] 确定注销  [2] 我点错了\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("nothing reacted"), std::string::npos) << out;
  EXPECT_EQ(tapped, (std::vector<std::string>{"结束", "确定注销"})) << out;
  EXPECT_TRUE(platform::Application::shared().overlays().shown().empty()) << out;
}

TEST_F(TerminalDeviceTest, EnterPressesTheFocusedFieldsReturnKey) {
  auto field = showFocusedField(false);
  int returns = 0;
  field->addAction(platform::kEditingDidEndOnExit, [&] {
    ++returns;
    field->resignFirstResponder();
  });
  std::string out = runSession("help\nenter\nenter\n");
  EXPECT_EQ(returns, 1);
  EXPECT_NE(out.find("presses the focused field's return or search key"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: enter (no field has the focus)"), std::string::npos) << "no field has the focus any more";
}

// A list that only springs back (it neither refreshes nor loads) and a
// return key that nothing answers say so; a list whose drag loads, and a
// return key that ends editing, do not. A drag that loads what lies above a
// chat's history a moment later says so when nothing older came.
class LoadsWhenDragged : public platform::ScrollViewDelegate {
 public:
  void scrollViewDidEndDragging(platform::ScrollView& list, bool) override {
    auto hold = std::make_shared<platform::PendingWork::Hold>(platform::PendingWork::begin());
    std::weak_ptr<platform::ScrollView> weak = std::static_pointer_cast<platform::ScrollView>(list.shared_from_this());
    load_ = platform::ScopedTimer(platform::MainLoop::shared(),
                                  platform::MainLoop::shared()->schedule(platform::seconds(0.5), [this, weak, hold] {
                                    auto l = weak.lock();
                                    // One page of older messages, then none.
                                    if (l && older_-- > 0) {
                                      auto older = std::make_shared<platform::Label>(platform::Rect(10, 40, 140, 30));
                                      older->setText("更早的消息");
                                      l->addSubview(older);
                                      l->setContentSize({160, l->contentSize().height + 40});
                                    }
                                    hold->reset();
                                  }));
  }

 private:
  int older_ = 1;
  platform::ScopedTimer load_;
};

TEST_F(TerminalDeviceTest, PullAndEnterThatNothingAnswersSaySo) {
  auto root = showPage();
  auto loads = std::make_shared<LoadsWhenDragged>();
  for (auto [text, x, delegate] : {std::tuple{"城市", 0.0, false}, std::tuple{"聊天记录", 160.0, true}}) {
    auto list = std::make_shared<platform::ScrollView>(platform::Rect(x, 0, 160, 300));
    list->setContentSize({160, 600});
    if (delegate) list->setDelegate(loads);
    auto row = std::make_shared<platform::Label>(platform::Rect(10, 100, 140, 30));
    row->setText(text);
    list->addSubview(row);
    root->view()->addSubview(list);
  }
  for (auto [placeholder, y, ends] : {std::tuple{"密码", 320.0, false}, std::tuple{"搜索", 360.0, true}}) {
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, y, 200, 30));
    field->setPlaceholder(placeholder);
    if (ends) field->addAction(platform::kEditingDidEndOnExit, [f = field.get()] { f->resignFirstResponder(); });
    root->view()->addSubview(field);
  }
  std::string out =
      runSession("view compact\npull 城市\npull 聊天记录\npull 聊天记录\ntap 密码\nenter\ntap 搜索\nenter\n");
  EXPECT_NE(out.find("> pull 城市\nnothing reacted to: pull 城市 (the list springs back: it has nothing to load or "
                     "refresh)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> pull 聊天记录\n==== "), std::string::npos) << out;
  EXPECT_NE(out.find("更早的消息"), std::string::npos) << out;
  EXPECT_NE(out.find("> pull 聊天记录\nnothing reacted to: pull 聊天记录 (the list has nothing older to load)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("nothing older", out.find("> pull 聊天记录")), out.rfind("nothing older"))
      << "the pull that loaded said nothing came:\n" << out;
  EXPECT_NE(out.find("> enter\nnothing reacted to: enter (the return key of \"密码\" does nothing here)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("return key of \"搜索\""), std::string::npos) << out;

  // Under a sheet the drag reaches no list, whatever the list would load.
  auto sheet = platform::ActionSheet::make("电话号码: 13800138000", {});
  sheet->addButtonWithTitle("呼叫");
  sheet->addButtonWithTitle("取消");
  sheet->showInView(root->view());
  out = runSession("pull 聊天记录\nmore 聊天记录\nquit\n");
  for (const char* verb : {"pull", "more"})
    EXPECT_NE(out.find(std::string("nothing reacted to: ") + verb +
                       " 聊天记录 (an alert is open; tap one of its buttons: [1] 呼叫  [2] 取消)\n"),
              std::string::npos)
        << out;
}

TEST_F(TerminalDeviceTest, RepliesRepeatACommandOnceAndAtMostItsFirst200Characters) {
  showFocusedField(false);
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "长";
  std::string out = runSession("\n   \nfoo bar\ntap " + longText + "\nquit\n");
  // Blank lines are ignored; an unknown command is named once, by its echo.
  EXPECT_EQ(out.find("> \n"), std::string::npos) << out;
  EXPECT_NE(out.find("> foo bar\nunknown command; \"help\" lists the commands\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("foo bar", out.find("> foo bar") + 3), std::string::npos) << out;
  std::string cut = "tap ";
  for (int i = 0; i < 196; ++i) cut += "长";
  cut += "…";
  EXPECT_NE(out.find("> " + cut + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: " + cut + " ("), std::string::npos) << out;
  EXPECT_EQ(out.find(cut.substr(0, cut.size() - 3) + "长"), std::string::npos) << "a reply repeats more than 200 characters";
}

TEST_F(TerminalDeviceTest, HoldWaitAndToggleActOverTimeOnTheSwitchOfARow) {
  auto root = showPage();
  std::vector<platform::Clock::TimePoint> times;
  addTalkButton(*root, times);
  auto row = std::make_shared<platform::Label>(platform::Rect(10, 200, 200, 31));
  row->setText("新消息提醒");
  root->view()->addSubview(row);
  auto onOff = std::make_shared<platform::Switch>(platform::Rect(250, 200, 51, 31));
  root->view()->addSubview(onOff);

  std::string out =
      runSession("hold 按住说话 2.5\nwait 1.5\nhold 按住说话 0\ntoggle 新消息提醒\nhold 按住说话\nwait soon\nquit\n");
  ASSERT_EQ(times.size(), 4u) << out;
  EXPECT_EQ(times[1] - times[0], std::chrono::milliseconds(2500));
  EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(1500)) << "the next command waited";
  EXPECT_NE(out.find("nothing reacted to: wait soon (say how long: wait <seconds>)"), std::string::npos) << out;
  EXPECT_TRUE(onOff->isOn());
  EXPECT_NE(out.find("nothing reacted to: hold 按住说话 (say how long: hold <text> <seconds>)"), std::string::npos)
      << out;
}

// `wait until` waits for what the person is waiting to see, an answer that
// comes by itself (no request the screen waits for) however long it takes
// ("#2": the second answer), and `wait while` for what goes by itself (a
// spinner); the next command acts on the screen that showed it. What never
// comes (or goes) ends the wait after a minute, and the terminal says so.
TEST_F(TerminalDeviceTest, AWaitUntilOrWhileATextEndsWithTheFirstSettledScreenThatSaysSo) {
  auto root = showPage();
  auto answer = addLabel(*root, "", platform::Rect(10, 100, 200, 30));
  auto again = addLabel(*root, "", platform::Rect(10, 130, 200, 30));
  auto spinner = addLabel(*root, "发送中", platform::Rect(10, 160, 200, 30));
  loop->schedule(std::chrono::seconds(3), [&] { answer->setText("收到：在吗"); });
  loop->schedule(std::chrono::seconds(7), [&] { again->setText("收到：在吗"); });
  loop->schedule(std::chrono::seconds(12), [&] { spinner->setText("已发送"); });
  auto next = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 200, 200, 40));
  next->setTitle("下一步");
  root->view()->addSubview(next);
  std::vector<platform::Clock::Duration> taps;
  const auto start = clock->now();
  next->addAction(platform::kTouchUpInside, [&] { taps.push_back(clock->now() - start); });

  std::string out = runSession(
      "wait until 收到：在吗#2\ntap 下一步\nwait while 发送中\ntap 下一步\nwait until 收到：还在吗\ntap 下一步\n"
      "wait while 已发送\ntap 下一步\nwait until\nwait while\nquit\n");
  ASSERT_EQ(taps.size(), 4u) << out;
  // Each ends with the first poll after the change, within a second.
  EXPECT_GE(taps[0], std::chrono::seconds(7)) << out;
  EXPECT_LT(taps[0], std::chrono::seconds(8)) << "the wait went on after the text showed:\n" << out;
  EXPECT_GE(taps[1], std::chrono::seconds(12)) << out;
  EXPECT_LT(taps[1], std::chrono::seconds(13)) << "the wait went on after the text went:\n" << out;
  EXPECT_GE(taps[2] - taps[1], std::chrono::seconds(60)) << out;
  EXPECT_LT(taps[2] - taps[1], std::chrono::seconds(61)) << out;
  EXPECT_GE(taps[3] - taps[2], std::chrono::seconds(60)) << out;
  EXPECT_THAT(out, HasSubstr("> wait until 收到：还在吗\nnothing reacted to: wait until 收到：还在吗 (it did not show "
                             "within 60 seconds)\n"));
  EXPECT_THAT(out, HasSubstr("> wait while 已发送\nnothing reacted to: wait while 已发送 (it still showed after 60 "
                             "seconds)\n"));
  EXPECT_THAT(out, HasSubstr("nothing reacted to: wait until (say what to wait for: wait until <text>)\n"));
  EXPECT_THAT(out, HasSubstr("nothing reacted to: wait while (say what to wait for: wait while <text>)\n"));
}

// A hold whose release is handled a moment after the lift, its overlay over
// the whole window until then (as hold-to-talk does): the next command
// reaches the screen under it.
TEST_F(TerminalDeviceTest, TheCommandAfterAHoldComesOnceTheLiftsDelayedWorkIsDone) {
  auto root = showPage();
  auto overlay = std::make_shared<platform::Control>(window->bounds());
  auto record = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 100, 200, 40));
  record->setTitle("按住说话");
  record->addAction(platform::kTouchDown, [&] { window->addSubview(overlay); });
  record->addAction(platform::kTouchUpInside, [&] {
    loop->schedule(platform::seconds(0.3), [&] { overlay->removeFromSuperview(); });
  });
  root->view()->addSubview(record);
  int taps = 0;
  auto other = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 200, 200, 40));
  other->setTitle("更多");
  other->addAction(platform::kTouchUpInside, [&] { ++taps; });
  root->view()->addSubview(other);

  std::string out = runSession("hold 按住说话 1\ntap 更多\nquit\n");
  EXPECT_EQ(taps, 1) << out;
}

// A screen that comes over the page while a finger is held there (a call
// ringing in) cancels the touch: the button never hears its lift, and the
// terminal says so when the hold ends.
TEST_F(TerminalDeviceTest, AHoldOnAPageAScreenComesOverIsCancelled) {
  auto root = showPage();
  std::vector<platform::Clock::TimePoint> times;
  addTalkButton(*root, times);
  auto buttons = platform::Driver::findAllOf<platform::Button>();
  ASSERT_EQ(buttons.size(), 1u);
  buttons[0]->addAction(platform::kTouchDown, [&] {
    loop->schedule(platform::seconds(0.5), [&] {
      root->presentViewController(std::make_shared<platform::ViewController>(), true);
    });
  });
  std::string out = runSession("hold 按住说话 2\nquit\n");
  EXPECT_EQ(times.size(), 1u) << "the touch down only:\n" << out;
  EXPECT_NE(out.find("\nthe touch was cancelled: what it held went out of sight\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("nothing reacted"), std::string::npos) << out;
}

}  // namespace

TEST_F(TerminalDeviceTest, BackgroundWorkTheScreenWaitsForHoldsBackTheScreenAndTheCommands) {
  auto root = showPage();
  auto status = addLabel(*root, "等待中", platform::Rect(10, 100, 200, 30));

  // Work that ends after 2 s, between two polls, handing its result to the
  // main loop as it ends (as a messaging thread does).
  auto hold = std::make_shared<platform::PendingWork::Hold>(platform::PendingWork::begin());
  loop->schedule(std::chrono::milliseconds(2050), [&, hold] {
    loop->post([&] { status->setText("已同步"); });
    hold->reset();
  });
  std::string out = runSession("quit\n");
  EXPECT_EQ(out.find("等待中"), std::string::npos) << "a screen printed while the work was pending:\n" << out;
  auto shown = out.find("已同步");
  ASSERT_NE(shown, std::string::npos) << out;
  EXPECT_LT(shown, out.find("> quit")) << out;
  EXPECT_GE(clock->now().time_since_epoch(), std::chrono::milliseconds(2050));
  EXPECT_EQ(platform::PendingWork::count(), 0u);
}

// What the app told the person reaches the terminal however long the screen
// takes to settle after it: a banner or toast gone by the time the screen
// is printed (its answer slower than its life, or a newer banner in its
// place) is said before that screen; one the screen shows is not said again.
TEST_F(TerminalDeviceTest, ABannerOrToastGoneBeforeTheScreenSettledIsSaid) {
  const std::string replied = R"(Banner kind=3 title="操作成功" subtitle="回复成功")";
  const std::string refused = R"(Banner kind=2 title="出错啦~!" subtitle="回复失败,请稍候再试")";
  const std::string gone = " (gone before the screen settled)";
  struct Case {
    const char* what;
    double loadSeconds;         // how long the screen waits for the answer's load after the banner
    bool refusedFirst;          // a refusal's banner shows first, the reply's in its place
    const char* toast;          // shown with the banner for 1 s, or none
    std::vector<std::string> said;    // before the screen, in order
    std::vector<std::string> shown;   // in the screen
  };
  const std::vector<Case> cases = {
      {"an answer within the banner's life", 1, false, nullptr, {}, {replied}},
      {"an answer slower than the banner's life", 3, false, nullptr, {replied + gone}, {}},
      {"a newer banner in the place of the one showing", 1, true, nullptr, {refused + gone}, {replied}},
      {"a toast gone, the banner showing", 1.2, false, "说话时间太短", {"Toast 说话时间太短" + gone}, {replied}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Application::shared().reset();
    auto root = showPage();
    auto count = addLabel(*root, "回复 12", platform::Rect(10, 100, 200, 30));
    auto send = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 200, 200, 40));
    send->setTitle("发送");
    root->view()->addSubview(send);
    auto load = std::make_shared<platform::PendingWork::Hold>();
    send->addAction(platform::kTouchUpInside, [&] {
      if (c.refusedFirst) platform::Banner::show("出错啦~!", "回复失败,请稍候再试", 2);
      platform::Banner::show("操作成功", "回复成功", 3);
      if (c.toast) platform::Toast::show(root->view(), c.toast, 1.0);
      *load = platform::PendingWork::begin();
      loop->schedule(platform::seconds(c.loadSeconds), [&] {
        count->setText("回复 13");
        load->reset();
      });
    });

    std::string out = runSession("view compact\ntap 发送\nquit\n");
    const auto tapped = out.find("> tap 发送\n");
    ASSERT_NE(tapped, std::string::npos) << out;
    const auto screen = out.find("==== ", tapped);
    ASSERT_NE(screen, std::string::npos) << out;
    const auto end = out.find("> quit", screen);
    ASSERT_NE(end, std::string::npos) << out;
    std::string expectedSaid;
    for (const auto& line : c.said) expectedSaid += line + "\n";
    EXPECT_EQ(out.substr(tapped, screen - tapped), "> tap 发送\n" + expectedSaid) << out;
    const std::string printed = out.substr(screen, end - screen);
    EXPECT_THAT(printed, HasSubstr("回复 13")) << out;
    EXPECT_EQ(printed.find(gone), std::string::npos) << "said again after the screen:\n" << out;
    for (const auto& line : c.shown) EXPECT_THAT(printed, HasSubstr(line + "\n")) << out;
    if (c.shown.empty()) {
      EXPECT_THAT(printed, Not(HasSubstr("Banner"))) << out;
    }
    load->reset();
  }
}

TEST_F(TerminalDeviceTest, EraseAndClearDeleteBeforeTheCaretOfTheFocusedField) {
  struct Case {
    const char* session;
    const char* text;   // the field's text after the session
    const char* reply;  // a reply line the session printed ("" for none)
  };
  const Case cases[] = {
      {"type stevr\nerase 1\ntype e\n", "steve", ""},
      {"type 方块侠\nerase 2\n", "方", ""},
      {"type 红石\nerase 5\n", "", "erased 2 (the field is empty)"},
      {"type 红石中继器\nclear\ntype 苦力怕\n", "苦力怕", ""},
      {"clear\n", "", "nothing reacted to: clear (the field is empty)"},
      {"type ab\nerase 0\n", "ab", "nothing reacted to: erase 0 (say how many characters: erase <n>, 1 to 1000)"},
      {"type ab\nerase two\n", "ab", "nothing reacted to: erase two (say how many"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    auto field = showFocusedField(false);
    std::string out = runSession(c.session);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_NE(out.find(c.reply), std::string::npos) << out;
  }
  // Without a focused field there is nothing to delete from.
  auto field = showFocusedField(false);
  field->resignFirstResponder();
  std::string out = runSession("help\nerase 1\nclear\n");
  EXPECT_NE(out.find("nothing reacted to: erase 1 (no field has the focus: tap one first)"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: clear (no field has the focus: tap one first)"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  erase <n>"), std::string::npos) << "help lists erase:\n" << out;
  EXPECT_NE(out.find("\n  clear "), std::string::npos) << "help lists clear:\n" << out;
}

// Counts the edits its input asks about; refuses them when told to.
class EditCounter : public platform::TextViewDelegate {
 public:
  bool textViewShouldChangeText(platform::TextView&, platform::TextRange range, const std::string&) override {
    edits.push_back(range);
    return agrees;
  }
  std::vector<platform::TextRange> edits;
  bool agrees = true;
};

// `clear` and `erase` are one edit of the text however long it is (the
// delegate asked once with the whole range), not one per character; a
// refusal keeps the text whole and says so.
TEST_F(TerminalDeviceTest, ClearAndEraseAreOneEditOfTheWholeRange) {
  std::string long_text;
  for (int i = 0; i < 25000; ++i) long_text += "方a";
  const struct {
    const char* session;
    bool agrees;
    platform::TextRange edit;
    size_t left;        // code points left
    const char* reply;  // "" for none
  } cases[] = {
      {"clear\n", true, {0, 50000}, 0, ""},
      {"erase 1000\n", true, {49000, 1000}, 49000, ""},
      {"clear\n", false, {0, 50000}, 50000, "nothing reacted to: clear (the field keeps \"方a方a"},
      {"erase 3\n", false, {49997, 3}, 50000, "nothing reacted to: erase 3 (the field keeps its text)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session + std::string(c.agrees ? "" : " refused"));
    auto root = showPage();
    auto counter = std::make_shared<EditCounter>();
    auto input = std::make_shared<platform::TextView>(platform::Rect(10, 100, 200, 60));
    input->setTextViewDelegate(counter);
    input->setText(long_text);
    root->view()->addSubview(input);
    ASSERT_TRUE(platform::Driver::tap(input));
    counter->agrees = c.agrees;
    std::string out = runSession(c.session);
    ASSERT_EQ(counter->edits.size(), 1u) << out;
    EXPECT_EQ(counter->edits[0], c.edit);
    EXPECT_EQ(platform::codePointCount(input->text()), c.left);
    EXPECT_NE(out.find(c.reply), std::string::npos) << out;
  }
}

// A stop asked for while a command runs (SIGTERM, posted to the main loop
// from the signal thread) ends the command at its next step: a `scroll`
// through a very long list looking for what it never finds stops at once,
// and "bye" is the session's last word.
class StopAtThirdScroll : public platform::ScrollViewDelegate {
 public:
  explicit StopAtThirdScroll(std::function<void()> stop) : stop_(std::move(stop)) {}
  void scrollViewDidScroll(platform::ScrollView&) override {
    if (++scrolls == 3) stop_();
  }
  int scrolls = 0;

 private:
  std::function<void()> stop_;
};

TEST_F(TerminalDeviceTest, AStopDuringALongCommandEndsItAtItsNextStep) {
  auto root = showPage();
  auto list = std::make_shared<platform::ScrollView>(platform::Rect(0, 64, 320, 400));
  list->setContentSize({320, 4e6});
  root->view()->addSubview(list);
  std::istringstream in("scroll 找不到的字\nhelp\n");
  std::ostringstream out;
  app::TerminalDevice device(loop, in, out, {});
  auto stopper = std::make_shared<StopAtThirdScroll>([&] { loop->post([&] { device.requestStop(); }); });
  list->setDelegate(stopper);
  device.start();
  ASSERT_TRUE(lmtest::waitUntil([&] { return device.inputRead(); })) << "the reader never ended";
  for (int i = 0; i < 1000 && out.str().find("bye") == std::string::npos; ++i)
    loop->advance(std::chrono::milliseconds(100));
  const std::string said = out.str();
  ASSERT_NE(said.find("> scroll 找不到的字\nbye\n"), std::string::npos) << said;
  EXPECT_EQ(said.substr(said.find("bye")), "bye\n") << "nothing after bye";
  EXPECT_LT(stopper->scrolls, 10) << "the scroll went on after the stop";
}

// A person's `quit` at a terminal, and the end of the input there, are
// taken at once, as a signal's stop is: a `wait` under way ends without the
// clock moving on, and a line typed ahead of them is not run. Piped, both
// wait their turn: a script runs in order.
TEST_F(TerminalDeviceTest, ATypedQuitOrEndStopsAWaitAtOnceAPipedOneWaitsItsTurn) {
  showPage();
  const struct {
    bool typed;
    bool quit;  // else the input ends
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? "typed " : "piped ") + (c.quit ? "quit" : "end of input"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    __gnu_cxx::stdio_filebuf<char> lines(fds[0], std::ios::in);
    std::istream in(&lines);
    std::ostringstream out;
    auto said = [&out](const char* text) { return out.str().find(text) != std::string::npos; };
    auto typed = [&in]() -> std::optional<app::InputLine> {
      std::string line;
      if (!std::getline(in, line)) return std::nullopt;
      return app::InputLine{line};
    };
    auto device = c.typed ? std::make_unique<app::TerminalDevice>(loop, typed, out, app::TerminalDevice::Hooks{})
                          : std::make_unique<app::TerminalDevice>(loop, in, out, app::TerminalDevice::Hooks{});
    device->start();
    ASSERT_EQ(write(fds[1], "wait 30\n", 8), 8);
    // Time moves while the reader is on its way to the line; the wait's
    // span is measured from its echo.
    ASSERT_TRUE(lmtest::waitUntil([&] { return said("> wait 30"); },
                                  [&] { loop->advance(std::chrono::milliseconds(100)); }))
        << out.str();
    const auto waitBegan = clock->now();
    const std::string next = c.quit ? "help\nquit\n" : "help\n";
    ASSERT_EQ(write(fds[1], next.data(), next.size()), static_cast<ssize_t>(next.size()));
    if (!c.quit) close(fds[1]);
    if (c.typed) {
      // Time stands still: only what the reader posts can end the wait.
      EXPECT_TRUE(loop->runUntil([&] { return said("bye"); })) << out.str();
      EXPECT_EQ(clock->now(), waitBegan);
      EXPECT_FALSE(said("commands, one per line")) << "a line typed ahead of the stop ran";
    } else {
      if (c.quit) close(fds[1]);
      ASSERT_TRUE(lmtest::waitUntil([&] { return device->inputRead(); }))
          << "the reader never ended";
      loop->advance(std::chrono::seconds(29));
      EXPECT_FALSE(said("bye")) << out.str();
      for (int i = 0; i < 100 && !said("bye"); ++i) loop->advance(std::chrono::milliseconds(100));
      EXPECT_GE(clock->now() - waitBegan, std::chrono::seconds(30));
      EXPECT_NE(out.str().find("commands, one per line"), std::string::npos) << out.str();
      EXPECT_LT(out.str().find("commands, one per line"), out.str().find("bye")) << out.str();
    }
    if (c.typed && c.quit) close(fds[1]);
    device.reset();
  }
}

// A typed line longer than a line takes is refused in words; none of it
// reaches the screen.
TEST_F(TerminalDeviceTest, ALineTooLongToTakeIsRefusedInWordsAndNoneOfItRuns) {
  auto field = showFocusedField(false);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  __gnu_cxx::stdio_filebuf<char> lines(fds[0], std::ios::in);
  std::istream in(&lines);
  // The over-long line first, then what is written to the pipe.
  bool first = true;
  auto typed = [&in, &first]() -> std::optional<app::InputLine> {
    if (std::exchange(first, false)) return app::InputLine{"type " + std::string(300, 'a'), false};
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    return app::InputLine{line};
  };
  std::ostringstream out;
  app::TerminalDevice device(loop, typed, out, {});
  device.repeatCommands(false);
  device.start();
  ASSERT_EQ(write(fds[1], "type b\n", 7), 7);
  // Time moves while the reader is on its way to the line; nothing here
  // ends by the clock.
  lmtest::waitUntil([&] { return !field->text().empty(); },
                    [&] { loop->advance(std::chrono::milliseconds(100)); });
  EXPECT_EQ(field->text(), "b");
  EXPECT_NE(out.str().find("nothing reacted to: type " + std::string(195, 'a') + "… (a line takes at most " +
                           std::to_string(app::kLongestTypedLine) + " characters; none of this one was run)\n"),
            std::string::npos)
      << out.str();
  close(fds[1]);
  EXPECT_TRUE(lmtest::waitUntil([&] { return device.inputRead(); })) << "the reader never ended";
}

// A text that holds at most 5 UTF-16 units, as a message input holds its
// limit: a longer text is cut to its first 5 and the typing refused.
class FiveUnits : public platform::TextViewDelegate {
 public:
  bool textViewShouldChangeText(platform::TextView& view, platform::TextRange range,
                                const std::string& replacement) override {
    const std::string next = platform::replacingUtf16Range(view.text(), range.location, range.length, replacement);
    if (platform::utf16Length(next) <= 5) return true;
    view.setText(platform::utf16Prefix(next, 5));
    return false;
  }
};

// Typing past a field's limit says how much the field kept; into a full
// field, that it is full.
TEST_F(TerminalDeviceTest, TypingPastAFieldsLimitSaysWhatTheFieldKept) {
  const struct {
    const char* session;
    const char* text;   // the field's text after the session
    const char* reply;  // the last typing's reply line ("" for none)
  } cases[] = {
      {"type 苦力怕\n", "苦力怕", ""},
      {"type 红石中继器延迟\n", "红石中继器", "the field kept the first 5 characters\n"},
      {"type ab\ntype cdefg\n", "abcde", "the field kept the first 5 characters\n"},
      {"type abcde\ntype f\n", "abcde", "nothing reacted to: type f (the field is full: it holds 5 characters)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    auto root = showPage();
    auto limit = std::make_shared<FiveUnits>();
    auto input = std::make_shared<platform::TextView>(platform::Rect(10, 100, 200, 30));
    input->setTextViewDelegate(limit);
    root->view()->addSubview(input);
    ASSERT_TRUE(platform::Driver::tap(input));
    std::string out = runSession(c.session);
    EXPECT_EQ(input->text(), c.text);
    EXPECT_NE(out.find(c.reply), std::string::npos) << out;
    const bool refused = std::string(c.reply).starts_with("nothing reacted");
    EXPECT_EQ(out.find("nothing reacted") != std::string::npos, refused) << out;
  }
}

TEST_F(TerminalDeviceTest, ARunningTimeAloneDoesNotPrintTheScreenAgain) {
  auto root = showPage();
  auto status = addLabel(*root, "正在呼叫中…", platform::Rect(10, 100, 200, 30));
  auto time = addLabel(*root, "00:00", platform::Rect(10, 140, 200, 30));
  time->setAccessibilityTraits(platform::kAccessibilityTraitUpdatesFrequently);
  int seconds = 0;
  platform::ScopedTimer tick(loop, loop->schedule(
                                       std::chrono::seconds(1),
                                       [&] { time->setText("00:0" + std::to_string(std::min(++seconds, 9))); },
                                       std::chrono::seconds(1)));
  // A real change midway is printed by itself, with the time as it is then.
  loop->schedule(std::chrono::milliseconds(3050), [&] { status->setText("通话中"); });

  std::string out = runSession("wait 7\nscreen\nquit\n");
  size_t screens = 0;
  for (auto at = out.find("================\n"); at != std::string::npos; at = out.find("================\n", at + 1))
    ++screens;
  // The first screen, the change, the one `screen` asks for, and at most one
  // after that command: not one a second.
  EXPECT_GE(screens, 3u) << out;
  EXPECT_LE(screens, 4u) << out;
  auto change = out.find("通话中");
  ASSERT_NE(change, std::string::npos) << out;
  EXPECT_LT(change, out.find("> screen")) << out;
  // `wait 7` starts within a poll of the session's start, so at `screen` seven
  // ticks have passed (one more when the first poll came late).
  const std::string afterScreen = out.substr(out.find("> screen"));
  EXPECT_TRUE(afterScreen.find("00:07") != std::string::npos || afterScreen.find("00:08") != std::string::npos)
      << "`screen` shows the time as it is:\n" << out;
}

// A picture stepping by itself (a playing voice's icon) is no change to
// print either.
TEST_F(TerminalDeviceTest, APictureSteppingByItselfDoesNotPrintTheScreenAgain) {
  auto root = showPage();
  auto icon = std::make_shared<platform::ImageView>(platform::Rect(10, 100, 16, 16));
  icon->setAccessibilityTraits(platform::kAccessibilityTraitUpdatesFrequently);
  root->view()->addSubview(icon);
  int frame = 0;
  platform::ScopedTimer step(loop, loop->schedule(
                                       std::chrono::milliseconds(500),
                                       [&] {
                                         icon->setImage(platform::Image::placeholder(
                                             {16, 16}, 1, "to_voice_play" + std::to_string(++frame % 4)));
                                       },
                                       std::chrono::milliseconds(500)));
  std::string out = runSession("view compact\nwait 5\nquit\n");
  size_t screens = 0;
  for (auto at = out.find("================\n"); at != std::string::npos; at = out.find("================\n", at + 1))
    ++screens;
  // The first screen in each style, and at most one after `wait`: not one
  // per frame.
  EXPECT_LE(screens, 3u) << out;
}

// What a tap did that the screen does not show is said: the link the app
// opened, the field that took the focus, and that a field tapped again has
// it already. A terminal shows typed lines itself: they are not repeated.
TEST_F(TerminalDeviceTest, TapsSayWhatTheScreenDoesNotShowAndTerminalLinesAreNotRepeated) {
  auto root = showPage();
  auto link = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 60, 200, 30));
  link->setTitle("www.example.com/redstone");
  link->addAction(platform::kTouchUpInside,
                  [] { platform::Application::shared().openURL("http://www.example.com/redstone"); });
  root->view()->addSubview(link);
  for (auto [placeholder, y] : {std::pair{"用户名", 100.0}, std::pair{"密码", 140.0}}) {
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, y, 200, 30));
    field->setPlaceholder(placeholder);
    root->view()->addSubview(field);
  }
  // A copy shows on no screen: each says what it copied, the same text again too.
  auto copy = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 200, 100, 30));
  copy->setTitle("复制");
  copy->addAction(platform::kTouchUpInside,
                  [] { platform::Pasteboard::general().setString("今晚上线一起挖矿吗？"); });
  root->view()->addSubview(copy);
  std::string out =
      runSession("view compact\ntap www.example.com/redstone\ntap 用户名\ntap 密码\ntap 密码\ntap 复制\ntap 复制\n", false);
  EXPECT_NE(out.find("opened http://www.example.com/redstone\n"), std::string::npos) << out;
  auto copied = out.find("copied \"今晚上线一起挖矿吗？\"\n");
  ASSERT_NE(copied, std::string::npos) << out;
  EXPECT_NE(out.find("copied \"今晚上线一起挖矿吗？\"\n", copied + 1), std::string::npos) << out;
  EXPECT_NE(out.find("\"用户名\" has the focus\n"), std::string::npos) << out;
  auto focus = out.find("\"密码\" has the focus\n");
  ASSERT_NE(focus, std::string::npos) << out;
  EXPECT_EQ(out.find("\"密码\" has the focus\n", focus + 1), std::string::npos) << "the focus stayed" << out;
  EXPECT_NE(out.find("nothing reacted to: tap 密码 (nothing came of it: \"密码\" has the focus already)\n", focus),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("> "), std::string::npos) << out;
}

// Whether `out` holds a byte that acts on a terminal: a C0 control but the
// line break, DEL, a C1 control (UTF-8 C2 80..C2 9F) or a byte of no UTF-8.
bool holdsRawControl(const std::string& out) {
  if (!platform::isValidUtf8(out)) return true;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// A peer's text that would clear the screen, retitle the window and ring
// the bell, a field named so, a link opened with it and a command carrying
// it: the terminal shows each with visible escapes (a broken byte as
// U+FFFD), in both screen styles, and the texts keep their bytes.
TEST_F(TerminalDeviceTest, ControlsFromThePageOrACommandReachTheTerminalAsVisibleEscapes) {
  auto root = showPage();
  const std::string hostile = "esc-\x1B[2J\x1B]0;title\x07-end\xC2\x9B\xFF";
  auto message = addLabel(*root, "收到：" + hostile, platform::Rect(10, 60, 300, 30));
  auto link = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 100, 200, 30));
  link->setTitle("打开");
  link->addAction(platform::kTouchUpInside,
                  [hostile] { platform::Application::shared().openURL("http://example.com/" + hostile); });
  root->view()->addSubview(link);
  auto field = std::make_shared<platform::TextField>(platform::Rect(10, 140, 200, 30));
  field->setPlaceholder("名字" + hostile);
  root->view()->addSubview(field);

  std::string out = runSession("tree\nview compact\ntap 打开\ntap 名字" + hostile + "\ntype " + hostile +
                               "\ntap " + hostile + "\n");
  EXPECT_FALSE(holdsRawControl(out)) << out;
  // The broken byte as the U+FFFD a screen shows for it.
  const std::string shown = R"(esc-\x1B[2J\x1B]0;title\x07-end\u009B)" "\uFFFD";
  EXPECT_NE(out.find("text=\"收到：" + shown + "\""), std::string::npos) << out;  // the tree
  EXPECT_NE(out.find("\n收到：" + shown + "\n"), std::string::npos) << out;     // the compact screen
  EXPECT_NE(out.find("opened http://example.com/"), std::string::npos) << out;
  EXPECT_NE(out.find("\"名字" + shown + "\" has the focus\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> type " + shown + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: tap " + shown), std::string::npos) << out;
  EXPECT_EQ(message->text(), "收到：" + hostile);
  EXPECT_EQ(field->text(), platform::validUtf8(hostile));  // a keyboard types only characters
}

// A command that changes nothing says why: the side menu shut or open
// already, a swipe in a direction rows do not go; a refusal shown again as
// the same banner prints the screen again; blanks after the last word are
// not typed.
TEST_F(TerminalDeviceTest, CommandsThatChangeNothingSayWhyAndTrailingBlanksAreNotTyped) {
  auto content = std::make_shared<platform::ViewController>();
  auto menu = std::make_shared<platform::ViewController>();
  auto side = std::make_shared<platform::SideMenuController>(content, menu, nullptr);
  window = platform::Window::make();
  window->setRootViewController(side);
  window->makeKeyAndVisible();
  auto login = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 150, 100, 30));
  login->setTitle("立即登录");
  login->addAction(platform::kTouchUpInside, [] { platform::Banner::show("登录失败", "密码错误", 2); });
  content->view()->addSubview(login);
  auto field = std::make_shared<platform::TextField>(platform::Rect(10, 100, 200, 30));
  field->setPlaceholder("用户名");
  content->view()->addSubview(field);
  addLabel(*content, "红石科技", platform::Rect(10, 200, 200, 30));

  std::string out = runSession("view compact\nclose\nmenu\nmenu\nclose\ntap 用户名  \ntype steve  \n"
                               "swipe up 红石科技\ntap 立即登录\ntap 立即登录\n");
  EXPECT_NE(out.find("> close\nnothing reacted to: close (the side menu is not open)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing reacted to: menu (the side menu is open already; close closes it)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("nothing reacted to: swipe up 红石科技 (a swipe goes left or right: swipe [left|right] <text>)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(field->text(), "steve");
  EXPECT_NE(out.find("> type steve\n"), std::string::npos) << out;
  // Each tap on 立即登录 is followed by a screen showing the banner.
  size_t first = out.find("> tap 立即登录\n");
  ASSERT_NE(first, std::string::npos) << out;
  size_t second = out.find("> tap 立即登录\n", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("登录失败", second), std::string::npos) << "the second refusal printed nothing:\n" << out;
}

// Opening the side menu ends editing on the page under it, as a phone's
// side menu does: the keyboard goes, so `type` and `enter` find no field
// rather than reaching the page behind the menu, and the page keeps what
// was typed before.
TEST_F(TerminalDeviceTest, OpeningTheSideMenuEndsEditingSoNoKeyReachesThePageBehindIt) {
  auto content = std::make_shared<platform::ViewController>();
  auto side = std::make_shared<platform::SideMenuController>(content, std::make_shared<platform::ViewController>(),
                                                             nullptr);
  window = platform::Window::make();
  window->setRootViewController(side);
  window->makeKeyAndVisible();
  auto input = std::make_shared<platform::TextField>(platform::Rect(10, 400, 200, 30));
  input->setPlaceholder("chat_input_textView");
  int sent = 0;
  input->addAction(platform::kEditingDidEndOnExit, [&] { ++sent; });
  content->view()->addSubview(input);

  std::string out = runSession("view compact\ntap chat_input_textView\ntype 你好\nmenu\ntype 再见\nenter\nclose\n");
  EXPECT_EQ(input->text(), "你好");
  EXPECT_EQ(sent, 0);
  EXPECT_NE(out.find("> type 再见\nnothing reacted to: type 再见 (no field has the focus: tap one first)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> enter\nnothing reacted to: enter (no field has the focus)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("keyboard", out.find("> menu\n")), std::string::npos) << "the keyboard stayed:\n" << out;
}

// A list whose rows `swipe left` shows the delete button of.
class DeletableRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  int numberOfRows(platform::TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& t, platform::IndexPath p) override {
    auto cell = t.dequeueReusableCell("Row");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, "Row");
    cell->textLabel()->setText(rows[static_cast<size_t>(p.row)]);
    return cell;
  }
  double heightForRow(platform::TableView&, platform::IndexPath) override { return 60; }
  bool canEditRow(platform::TableView&, platform::IndexPath) override { return true; }
  std::vector<std::string> rows{"红石中继器延迟详解", "像素风的天安门广场"};
};

// A swipe that nothing came of says why once its row has settled: a left
// swipe on a row whose menu is open already, a right one on a row with none
// open. The swipes that open and close it say nothing.
TEST_F(TerminalDeviceTest, ASwipeThatNothingComesOfSaysWhy) {
  auto root = showPage();
  auto rows = std::make_shared<DeletableRows>();
  auto list = std::make_shared<platform::TableView>(platform::Rect(0, 60, 320, 300));
  list->setDataSource(rows);
  list->setDelegate(rows);
  root->view()->addSubview(list);
  std::string out = runSession(
      "view compact\nswipe left 红石中继器延迟详解\nswipe left 红石中继器延迟详解\nswipe right 红石中继器延迟详解\n"
      "swipe right 红石中继器延迟详解\n");
  // What the person sees after the nth echo of `command`, up to the next
  // command.
  auto replyTo = [&out](const std::string& command, int nth) {
    size_t at = 0;
    for (int k = 0; k < nth && at != std::string::npos; ++k) at = out.find("> " + command + "\n", k == 0 ? 0 : at + 1);
    if (at == std::string::npos) return std::string("(no such command)");
    const size_t from = at + command.size() + 3;
    return out.substr(from, out.find("\n> ", from) - from + 1);
  };
  const std::string left = "swipe left 红石中继器延迟详解", right = "swipe right 红石中继器延迟详解";
  EXPECT_THAT(replyTo(left, 1), Not(HasSubstr("nothing reacted"))) << out;
  EXPECT_THAT(replyTo(left, 2), HasSubstr("nothing reacted to: " + left +
                                          " (nothing came of it: its row's swipe menu is open already)\n"));
  EXPECT_THAT(replyTo(right, 1), Not(HasSubstr("nothing reacted"))) << out;
  EXPECT_THAT(replyTo(right, 2), HasSubstr("nothing reacted to: " + right + " (its row shows no swipe menu to close)\n"));
}

// A tap that nothing a person notices came of says why once the screen has
// settled: a text or a picture that is no control (its page takes taps to
// no end), naming the switch beside a row's text; a picture with a tap of
// its own that did nothing (a message's bubble, or its text on it), naming
// the hold it answers; the chosen one of its
// kind chosen again; what the app says of the view tapped, whether or not
// the screen changed, and of a switch flipped (one the app sets back). A
// button that nothing visible came of says nothing: its answer may come
// later.
TEST_F(TerminalDeviceTest, TapsThatNothingComesOfSayWhy) {
  auto root = showPage();
  root->view()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>());
  addLabel(*root, "红石中继器延迟详解", platform::Rect(10, 60, 300, 30));
  addLabel(*root, "新消息通知", platform::Rect(10, 100, 200, 31));
  // A switch whose change the app refuses a moment later: it goes back.
  auto notify = std::make_shared<platform::Switch>(platform::Rect(250, 100, 51, 31));
  notify->addTarget(platform::kValueChanged, [](platform::Control& c) {
    auto flipped = std::static_pointer_cast<platform::Switch>(c.shared_from_this());
    platform::MainLoop::shared()->post([flipped] { flipped->setOn(!flipped->isOn(), false); });
  });
  root->view()->addSubview(notify);
  auto portrait = std::make_shared<platform::ImageView>(
      platform::Image::colorImage(platform::Color::black(), {40, 40})->withLabel("avatar"));
  portrait->setFrame(platform::Rect(10, 140, 40, 40));
  root->view()->addSubview(portrait);
  auto button = [&](const char* title, double y, std::function<void()> action) {
    auto b = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, y, 100, 30));
    b->setTitle(title);
    b->addAction(platform::kTouchUpInside, std::move(action));
    root->view()->addSubview(b);
    return b;
  };
  // A message's bubble: a picture with a tap of its own that does nothing
  // for a text, and a menu for a held finger; its text lies on it.
  auto bubble = std::make_shared<platform::ImageView>(
      platform::Image::colorImage(platform::Color::white(), {100, 40})->withLabel("bubble"));
  bubble->setFrame(platform::Rect(200, 140, 100, 40));
  bubble->setUserInteractionEnabled(true);
  bubble->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>());
  bubble->addGestureRecognizer(std::make_shared<platform::LongPressGestureRecognizer>());
  auto said = std::make_shared<platform::Label>(platform::Rect(60, 10, 40, 20));
  said->setText("你好呀");
  bubble->addSubview(said);
  root->view()->addSubview(bubble);
  button("消息", 200, [] {})->setSelected(true);
  button("发送", 240, [] {});
  auto moved = addLabel(*root, "你好", platform::Rect(150, 280, 100, 30));
  auto resend = button("重发", 280, [] {});
  auto moveAndResend = button("重发并移动", 320, [moved] { moved->setFrame(platform::Rect(150, 400, 100, 30)); });
  app::TerminalDevice::Hooks hooks;
  int asked = 0;
  hooks.unseenOutcomeOfTap = [&](const std::shared_ptr<platform::View>& tapped) -> std::function<std::string()> {
    ++asked;
    if (tapped == notify) return [] { return std::string("\"新消息通知\" went back"); };
    if (tapped != resend && tapped != moveAndResend) return {};
    return [] { return std::string("\"你好\" could not be sent again"); };
  };

  std::string out = runSession(
      "view compact\ntap 红石中继器延迟详解\ntap 新消息通知\ntap avatar\ntap bubble\ntap 你好呀\ntap 消息\ntap 发送\ntap 重发\n"
      "tap 重发并移动\ntoggle 新消息通知\n",
      true,
      std::move(hooks));
  struct Case {
    const char* command;
    std::string reply;  // "" for nothing said
  };
  const std::vector<Case> cases = {
      {"tap 红石中继器延迟详解",
       "nothing reacted to: tap 红石中继器延迟详解 (nothing came of it: \"红石中继器延迟详解\" is a text, not a control)"},
      {"tap 新消息通知",
       "nothing reacted to: tap 新消息通知 (nothing came of it: \"新消息通知\" is a text, not a control; the switch "
       "beside it is: toggle 新消息通知)"},
      {"tap avatar", "nothing reacted to: tap avatar (nothing came of it: \"<avatar>\" is a picture, not a control)"},
      {"tap bubble",
       "nothing reacted to: tap bubble (nothing came of it: the tap on \"<bubble>\" had no effect; it answers a hold: "
       "hold bubble 1)"},
      {"tap 你好呀",
       "nothing reacted to: tap 你好呀 (nothing came of it: the tap on \"你好呀\" had no effect; it answers a hold: "
       "hold 你好呀 1)"},
      {"tap 消息", "nothing reacted to: tap 消息 (nothing came of it: \"消息\" is chosen already)"},
      {"tap 发送", ""},
      {"tap 重发", "nothing reacted to: tap 重发 (nothing came of it: \"你好\" could not be sent again)"},
      {"tap 重发并移动", "\"你好\" could not be sent again"},
      {"toggle 新消息通知", "nothing reacted to: toggle 新消息通知 (nothing came of it: \"新消息通知\" went back)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The lines after the command's echo, its screen left out.
    const size_t at = out.find(std::string("> ") + c.command + "\n");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream lines(out.substr(at + std::string(c.command).size() + 3));
    std::string said;
    bool inScreen = false;
    for (std::string line; std::getline(lines, line) && !line.starts_with("> ") && line != "bye";) {
      if (line.starts_with("==== ")) inScreen = true;
      if (!inScreen) said += (said.empty() ? "" : "\n") + line;
      if (line == "================") inScreen = false;
    }
    EXPECT_EQ(said, c.reply) << out;
  }
  EXPECT_EQ(asked, 10);
}

namespace {

// A view that takes `lag` of the clock to describe, the first `times` times
// (a large screen read on a loaded machine: longer than a poll's interval).
class SlowToRead : public platform::View {
 public:
  SlowToRead(platform::Rect frame, std::shared_ptr<platform::VirtualClock> clock, int times,
             platform::Clock::Duration lag)
      : View(frame), clock_(std::move(clock)), left_(times), lag_(lag) {}
  void describeSelf(std::string& out) const override {
    View::describeSelf(out);
    if (left_ > 0) {
      --left_;
      clock_->advance(lag_);
    }
  }

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  mutable int left_;
  platform::Clock::Duration lag_;
};

}  // namespace

namespace {

// A view that never takes a touch but, once armed, takes `lag` of the clock
// to hit-test: a loaded machine, where the clock moves on while a tap's
// outcome is read.
class SlowToHit : public platform::View {
 public:
  SlowToHit(platform::Rect frame, std::shared_ptr<platform::VirtualClock> clock, platform::Clock::Duration lag)
      : View(frame), clock_(std::move(clock)), lag_(lag) {}
  void arm() { armed_ = true; }
  bool pointInside(platform::Point) const override {
    if (armed_) {
      armed_ = false;
      clock_->advance(lag_);
    }
    return false;
  }

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  platform::Clock::Duration lag_;
  mutable bool armed_ = false;
};

}  // namespace

// A picture taken in a picker closes it (animated) and is sent: the page
// with its empty input comes back, and the tap is no send button's with
// nothing to send, however long the machine takes to read the screen while
// the picker closes. A send button on the page with the input empty says
// which input is empty.
TEST_F(TerminalDeviceTest, AnEmptyInputIsNamedFromTheSettledScreenOnly) {
  for (auto lag : {std::chrono::milliseconds(0), std::chrono::milliseconds(300), std::chrono::milliseconds(1000)}) {
    SCOPED_TRACE("a read taking " + std::to_string(lag.count()) + " ms");
    auto root = showPage();
    auto input = std::make_shared<platform::TextField>(platform::Rect(10, 400, 200, 30));
    input->setPlaceholder("说点什么");
    root->view()->addSubview(input);
    auto send = platform::Button::make(platform::ButtonType::Custom, platform::Rect(220, 400, 60, 30));
    send->setTitle("发送");
    send->addAction(platform::kTouchUpInside, [] {});
    root->view()->addSubview(send);
    int sent = 0;
    auto picker = std::make_shared<platform::ViewController>();
    picker->view()->setBackgroundColor(platform::Color::white());
    auto slow = std::make_shared<SlowToHit>(picker->view()->bounds(), clock, lag);
    auto castle = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 100, 100, 100));
    castle->setTitle("castle.jpg");
    castle->addAction(platform::kTouchUpInside, [&, root] {
      picker->dismissViewController(true);
      addLabel(*root, "[图片]", platform::Rect(10, 100, 100, 30));
      ++sent;
      slow->arm();
    });
    picker->view()->addSubview(castle);
    picker->view()->addSubview(slow);
    root->presentViewController(picker, false);

    std::string out = runSession("view compact\ntap castle.jpg\ntap 发送\nquit\n");
    EXPECT_EQ(sent, 1) << out;
    EXPECT_FALSE(root->presentedViewController()) << out;
    EXPECT_EQ(out.find("nothing reacted to: tap castle.jpg"), std::string::npos) << out;
    EXPECT_NE(out.find("nothing reacted to: tap 发送 (nothing came of it: \"说点什么\" is empty)\n"), std::string::npos)
        << out;
  }
}

// Each tap starts a load that holds the screen for a second. However long
// reading the screen takes, the next command waits for the load to end and
// for its screen to be printed, and no screen older than one printed comes
// after it.
TEST_F(TerminalDeviceTest, ASlowScreenReadStillPrintsEachCommandsSettledScreenBeforeTheNext) {
  for (int slowReads : {0, 2, 3, 4, 6}) {
    SCOPED_TRACE("reads slower than a poll: " + std::to_string(slowReads));
    auto root = showPage();
    auto step = addLabel(*root, "第1步", platform::Rect(10, 100, 200, 30));
    auto next = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 200, 200, 40));
    next->setTitle("下一步");
    root->view()->addSubview(next);
    root->view()->addSubview(
        std::make_shared<SlowToRead>(platform::Rect(10, 300, 10, 10), clock, slowReads, std::chrono::milliseconds(150)));
    int steps = 1;
    int tapsWhileLoading = 0;
    auto load = std::make_shared<platform::PendingWork::Hold>();
    next->addAction(platform::kTouchUpInside, [&] {
      if (load->held()) ++tapsWhileLoading;
      *load = platform::PendingWork::begin();
      step->setText("加载中");
      loop->schedule(std::chrono::seconds(1), [&] {
        step->setText("第" + std::to_string(++steps) + "步");
        load->reset();
      });
    });

    std::string out = runSession("tap 下一步\ntap 下一步\ntap 下一步\nquit\n");
    EXPECT_EQ(tapsWhileLoading, 0) << out;
    EXPECT_EQ(steps, 4) << out;
    // Every step's screen, in order, each before the command after it.
    size_t at = 0;
    for (const char* shown : {"第1步", "> tap 下一步", "第2步", "> tap 下一步", "第3步", "> tap 下一步", "第4步", "> quit"}) {
      at = out.find(shown, at);
      ASSERT_NE(at, std::string::npos) << shown << " missing or out of order:\n" << out;
    }
    for (const char* older : {"第1步", "第2步", "第3步", "加载中"})
      EXPECT_EQ(out.find(older, out.find("第4步")), std::string::npos) << older << " printed after 第4步:\n" << out;
    load->reset();
  }
}

// Every screen read costs more of the clock than a poll's interval (a loaded
// machine with the sanitizer build). A hold still lifts after the time it
// names, and what the lift starts a moment later runs on time: a recording
// stopped 0.3 s after the lift is 0.4 s long for `hold 0.1`, short enough to
// be refused, and the screen after it shows the refusal.
TEST_F(TerminalDeviceTest, AHoldAndWhatItsLiftStartsAreTimedByTheHoldHoweverSlowTheScreenReads) {
  constexpr auto kRead = std::chrono::milliseconds(250);
  auto root = showPage();
  std::vector<platform::Clock::TimePoint> times;
  addTalkButton(*root, times);
  std::vector<platform::Clock::Duration> takes;
  auto talk = platform::Driver::findAllOf<platform::Button>().at(0);
  talk->addAction(platform::kTouchUpInside, [&] {
    loop->schedule(platform::seconds(0.3), [&] {
      takes.push_back(clock->now() - times.at(0));
      if (takes.back() < std::chrono::milliseconds(500)) platform::Toast::show(root->view(), "说话时间太短", 2.5);
    });
  });
  root->view()->addSubview(std::make_shared<SlowToRead>(platform::Rect(10, 300, 10, 10), clock, 1000000, kRead));

  std::string out = runSession("hold 按住说话 0.1\nscreen\nquit\n");
  ASSERT_EQ(times.size(), 2u) << out;
  EXPECT_EQ(times[1] - times[0], std::chrono::milliseconds(100)) << "the hold lifted late:\n" << out;
  EXPECT_EQ(takes, std::vector<platform::Clock::Duration>{std::chrono::milliseconds(400)}) << out;
  auto screen = out.find("> screen\n");
  ASSERT_NE(screen, std::string::npos) << out;
  EXPECT_NE(out.find("说话时间太短", screen), std::string::npos) << out;
}

// Work the touch down starts keeps the main loop a while (a loaded machine):
// the lift is handled late, and says when the finger left, the time the hold
// names after it landed.
TEST_F(TerminalDeviceTest, AHoldsLiftCarriesTheTimeTheFingerLeftHoweverLateItIsHandled) {
  auto root = showPage();
  auto talk = platform::Button::make(platform::ButtonType::Custom, platform::Rect(10, 100, 200, 40));
  talk->setTitle("按住说话");
  root->view()->addSubview(talk);
  std::vector<platform::Clock::TimePoint> touched, handled;
  talk->addTarget(platform::kTouchDown, [&](platform::Control& sender) {
    touched.push_back(sender.touchTime());
    handled.push_back(clock->now());
    loop->post([&] { clock->advance(std::chrono::milliseconds(300)); });
  });
  talk->addTarget(platform::kTouchUpInside, [&](platform::Control& sender) {
    touched.push_back(sender.touchTime());
    handled.push_back(clock->now());
  });

  std::string out = runSession("hold 按住说话 0.1\nquit\n");
  ASSERT_EQ(touched.size(), 2u) << out;
  EXPECT_EQ(touched[1] - touched[0], std::chrono::milliseconds(100)) << out;
  EXPECT_GE(handled[1] - handled[0], std::chrono::milliseconds(300)) << "the lift came on time:\n" << out;
}

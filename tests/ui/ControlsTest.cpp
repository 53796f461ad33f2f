// Small controls and inputs as a user meets them: text view placeholder,
// hidden passwords, toasts, long press and swipe, a finger held on the
// clock and cancelled when its page goes out of sight, the return key,
// switch and activity indicator, and the delegate events of scrolling.
#include <gmock/gmock.h>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TextInput.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test a fresh root controller shown in a window. add attaches a view under the root
// and returns it with its own type, so it can be used at once.
class ControlsTest : public UiTest {
 protected:
  void SetUp() override {
    // Base setup runs before the window is shown.
    UiTest::SetUp();
    root = std::make_shared<ViewController>();
    window = showWindow(root);
  }
  template <class T>
  std::shared_ptr<T> add(std::shared_ptr<T> v) {
    root->view()->addSubview(v);
    return v;
  }
  std::shared_ptr<ViewController> root;
  // Holding the window pointer keeps the shown window alive for the whole test.
  std::shared_ptr<Window> window;
};

TEST_F(ControlsTest, TextViewShowsItsPlaceholderOnlyWhileEmpty) {
  auto tv = add(std::make_shared<TextView>(Rect(0, 0, 300, 100)));
  tv->placeholder = "说点什么吧";
  int changes = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(kTextViewTextDidChangeNotification,
                                                               [&](const Notification&) { ++changes; });
  // Each step's act reports whether it succeeded; shows is what the screen dump must say about the
  // text view afterwards.
  struct Step {
    std::function<bool()> act;
    const char* shows;  // what the screen says about the text view
    bool placeholder;
  } steps[] = {
      {[] { return true; }, "placeholder=\"说点什么吧\"", true},
      {[&] { return Driver::tap(tv) && Driver::typeText("好"); }, "text=\"好\"", false},
      {[] { return Driver::deleteBackward(); }, "placeholder=\"说点什么吧\"", true},
      {[&] { tv->setText("代码里"); return true; }, "text=\"代码里\"", false},
      {[&] { tv->setText(""); return true; }, "placeholder=\"说点什么吧\"", true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(steps[i].act());
    EXPECT_EQ(tv->isPlaceholderShown(), steps[i].placeholder);
    EXPECT_THAT(Driver::screen(), HasSubstr("TextView (0,0,300,100) " + std::string(steps[i].shows)));
  }
  // The user's typing and deleting are both changes others can observe.
  EXPECT_EQ(changes, 2);
}

TEST_F(ControlsTest, SecureFieldsShowOnlyDotsOnScreen) {
  auto field = add(std::make_shared<TextField>(Rect(0, 0, 200, 30)));
  field->secureTextEntry = true;
  field->setPlaceholder("密码");
  EXPECT_THAT(Driver::screen(), HasSubstr("placeholder=\"密码\""));
  ASSERT_TRUE(Driver::tap(field));
  // Seven characters (p, a, 5, 5, two CJK, one emoji) give seven dots, although the emoji is two
  // UTF-16 units and the bytes number more.
  ASSERT_TRUE(Driver::typeText("pa55密码😀"));
  EXPECT_EQ(field->text(), "pa55密码😀");
  std::string screen = Driver::screen();
  EXPECT_THAT(screen, HasSubstr("text=\"•••••••\""));  // one dot per character
  // Neither the whole text nor any fragment of it appears anywhere in the dump.
  for (const char* secret : {"pa55", "密码😀", "p", "5"}) EXPECT_THAT(screen, Not(HasSubstr(secret)));
  EXPECT_FALSE(Driver::isShown("pa55密码😀"));
}

TEST_F(ControlsTest, ToastShowsForItsDurationOnTheClock) {
  // The toast history outlives a single test, so it is cleared first to make index 0 its first
  // toast here.
  Toast::clearHistory();
  Toast::show(root->view(), "已复制");
  auto shorter = Toast::show(root->view(), "已保存", 0.5);
  EXPECT_THAT(Driver::screen(), HasSubstr("Toast 已复制"));
  EXPECT_THAT(Driver::screen(), HasSubstr("Toast 已保存"));
  advance(0.5);
  EXPECT_THAT(Driver::screen(), Not(HasSubstr("Toast 已保存")));
  EXPECT_THAT(Driver::screen(), HasSubstr("Toast 已复制"));
  // The later one has gone first; the history says which.
  EXPECT_THAT(Toast::goneSince(0), ElementsAre("已保存"));
  // Elapsed time is now kDefaultDuration - 0.01, just short of the first toast's end.
  advance(Toast::kDefaultDuration - 0.5 - 0.01);
  EXPECT_THAT(Driver::screen(), HasSubstr("Toast 已复制"));
  advance(0.01);
  EXPECT_THAT(Driver::screen(), Not(HasSubstr("Toast")));
  EXPECT_THAT(Toast::history(), ElementsAre("已复制", "已保存"));
  EXPECT_THAT(Toast::goneSince(0), ElementsAre("已复制", "已保存"));
  // goneSince(n) lists, in history order, the toasts from index n on that have gone, so from 1
  // only the second is listed.
  EXPECT_THAT(Toast::goneSince(1), ElementsAre("已保存"));
}

TEST_F(ControlsTest, LongPressAndSwipeReachTheRecognisersUnderTheFinger) {
  auto card = add(std::make_shared<View>(Rect(0, 0, 200, 100)));
  std::vector<std::string> seen;
  // Only the Began state is recorded, so one long press logs one "press" however many states
  // follow.
  auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    if (g.state() == GestureRecognizer::State::Began) seen.push_back("press");
  });
  card->addGestureRecognizer(press);
  auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("left"); });
  left->direction = kSwipeLeft;
  card->addGestureRecognizer(left);
  // A label inside the card: the finger on it reaches the card's recognisers.
  auto inner = std::make_shared<Label>(Rect(10, 10, 50, 20));
  inner->setText("内容");
  card->addSubview(inner);

  // Cases run in order and change shared state: "disabled" leaves the press off until "hidden"
  // turns it back on, and "covered" unhides the card before adding a view over it.
  checkGestures({
      {"long press", [&] { return Driver::longPress(card); }, true, {"press"}},
      {"long press on a child", [&] { return Driver::longPress(inner); }, true, {"press"}},
      {"swipe left", [&] { return Driver::swipe(card, kSwipeLeft); }, true, {"left"}},
      {"swipe right", [&] { return Driver::swipe(card, kSwipeRight); }, false, {}},
      {"disabled", [&] { press->enabled = false; return Driver::longPress(card); }, false, {}},
      {"hidden", [&] { press->enabled = true; card->setHidden(true); return Driver::longPress(card); }, false, {}},
      {"covered", [&] {
         card->setHidden(false);
         // A 320x200 view added last lies above the card, so the swipe reaches none of the card's
         // recognisers.
         add(std::make_shared<View>(Rect(0, 0, 320, 200)));
         return Driver::swipe(card, kSwipeLeft);
       }, false, {}},
                },
                seen);
}

TEST_F(ControlsTest, HoldPressesForTheTimeOnTheClock) {
  std::vector<std::string> seen;
  auto start = clock->now();
  // Whole seconds elapsed on the fixture clock since the start.
  auto at = [&] { return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count()); };
  auto record = add(Button::make(ButtonType::Custom, Rect(0, 0, 100, 40)));
  record->addAction(kTouchDown, [&] { seen.push_back("down@" + at()); });
  record->addAction(kTouchUpInside, [&] { seen.push_back("up@" + at()); });
  // touchDown returns a handle to the held touch, which touchUp later lifts; the button stays
  // highlighted while it is held.
  auto held = Driver::touchDown(record);
  ASSERT_TRUE(held);
  EXPECT_TRUE(record->isHighlighted());
  advance(2);
  EXPECT_TRUE(Driver::touchUp(held));
  EXPECT_FALSE(record->isHighlighted());
  EXPECT_THAT(seen, ElementsAre("down@0", "up@2"));

  // A long press begins once its minimum time has passed, with the finger
  // still down; a shorter press is a tap.
  auto card = add(std::make_shared<View>(Rect(0, 100, 200, 100)));
  auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    seen.push_back(g.state() == GestureRecognizer::State::Began ? "began" : "ended");
  });
  press->minimumPressDuration = 0.5;
  card->addGestureRecognizer(press);
  card->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("tap"); }));
  seen.clear();
  held = Driver::touchDown(card);
  // 0.4 seconds is short of the 0.5 minimum; the next 0.2 passes it and the press begins with the
  // finger still down.
  advance(0.4);
  EXPECT_TRUE(seen.empty());
  advance(0.2);
  EXPECT_THAT(seen, ElementsAre("began"));
  // Lifting after it began gives the ended state and no tap.
  EXPECT_TRUE(Driver::touchUp(held));
  EXPECT_THAT(seen, ElementsAre("began", "ended"));
  seen.clear();
  held = Driver::touchDown(card);
  // A 0.2-second hold lifts as a tap, and the extra second shows the long press never begins after
  // the lift.
  advance(0.2);
  EXPECT_TRUE(Driver::touchUp(held));
  advance(1);
  EXPECT_THAT(seen, ElementsAre("tap"));
}

// As on a phone, a finger held on a page is cancelled when what it touched
// goes out of sight under it: a control hears kTouchCancel, a long press
// that began hears Cancelled, one that had not never begins, and the lift
// does nothing. A modal alert covers the whole screen as a presented screen
// covers its page. A view leaving elsewhere on the screen cancels nothing.
TEST_F(ControlsTest, AHeldTouchIsCancelledWhenWhatItTouchedGoesOutOfSight) {
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  window->setRootViewController(nav);
  std::vector<std::string> seen;
  // The button, the card and the other view sit in separate regions, so a touch on one never lands
  // on another.
  auto record = Button::make(ButtonType::Custom, Rect(0, 100, 100, 40));
  for (auto [event, name] : {std::pair{kTouchDown, "down"}, {kTouchUpInside, "up"}, {kTouchCancel, "cancel"}})
    record->addAction(event, [&seen, name = std::string(name)] { seen.push_back(name); });
  page->view()->addSubview(record);
  auto card = std::make_shared<View>(Rect(0, 200, 200, 100));
  card->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    if (g.state() == GestureRecognizer::State::Began) seen.push_back("began");
    if (g.state() == GestureRecognizer::State::Ended) seen.push_back("ended");
    if (g.state() == GestureRecognizer::State::Cancelled) seen.push_back("cancelled");
  }));
  card->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { seen.push_back("tap"); }));
  page->view()->addSubview(card);
  auto elsewhere = std::make_shared<View>(Rect(200, 0, 100, 40));
  page->view()->addSubview(elsewhere);
  auto alert = [] {
    auto a = AlertView::make();
    a->show(AlertView::Kind::Notice, "提示", "您已下线，重新连接？", "确定");
  };
  auto sheet = [] { ActionSheet::make("", {})->showInView(nullptr); };

  struct Case {
    const char* name;
    std::shared_ptr<View> touched;
    double heldBefore;  // seconds held before it goes out of sight
    std::function<void()> away;
    bool cancelled;
    std::vector<std::string> seen;
  };
  // Per the expected logs, 0.2 seconds is before this card's long press begins and 0.6 after it.
  const std::vector<Case> cases = {
      {"a button, a screen presented over its page", record, 0.2,
       [&] { nav->presentViewController(std::make_shared<ViewController>(), true); }, true, {"down", "cancel"}},
      {"a press not yet begun, a screen presented over its page", card, 0.2,
       [&] { nav->presentViewController(std::make_shared<ViewController>(), true); }, true, {}},
      {"a press begun, another page pushed", card, 0.6,
       [&] { nav->pushViewController(std::make_shared<ViewController>(), true); }, true, {"began", "cancelled"}},
      {"a press not yet begun, its view removed", card, 0.2, [&] { card->removeFromSuperview(); }, true, {}},
      {"a button, an alert shown", record, 0.2, alert, true, {"down", "cancel"}},
      {"a press not yet begun, an alert shown", card, 0.2, alert, true, {}},
      {"a press begun, a sheet shown", card, 0.6, sheet, true, {"began", "cancelled"}},
      {"a press, another view removed", card, 0.2, [&] { elsewhere->removeFromSuperview(); }, false,
       {"began", "ended"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    auto held = Driver::touchDown(c.touched);
    ASSERT_TRUE(held);
    advance(c.heldBefore);
    c.away();
    // The extra second lets an animated present or push finish before the touch is checked.
    advance(1);
    EXPECT_EQ(Driver::touchCancelled(held), c.cancelled);
    // A cancelled touch reports cancelled and its lift fails; a touch that was not cancelled lifts
    // normally.
    EXPECT_EQ(Driver::touchUp(held), !c.cancelled);
    // Another second after the lift, so a tap would have been recorded by now if the lift had
    // counted as one.
    advance(1);
    EXPECT_EQ(seen, c.seen);
    EXPECT_FALSE(record->isHighlighted());
    // Back to the page as it was.
    Application::shared().overlays().clear();
    if (nav->presentedViewController()) nav->dismissViewController(false);
    nav->popToRootViewController(false);
    for (auto& v : {card, elsewhere})
      if (!v->superview()) page->view()->addSubview(v);
    advance(1);
  }
}

// A chat input: its delegate takes the return key to send.
class SendOnReturn : public TextViewDelegate {
 public:
  // Only a lone newline is taken: the current text is recorded as sent and the newline is refused,
  // so it never enters the text.
  bool textViewShouldChangeText(TextView& v, TextRange, const std::string& text) override {
    if (text != "\n") return true;
    sent.push_back(v.text());
    return false;
  }
  std::vector<std::string> sent;
};

TEST_F(ControlsTest, ReturnKeyCountsWhenTheInputOrItsDelegateTakesIt) {
  EXPECT_FALSE(Driver::pressReturn());  // nothing has the focus
  auto input = add(std::make_shared<TextView>(Rect(0, 400, 320, 40)));
  auto sender = std::make_shared<SendOnReturn>();
  input->setTextViewDelegate(sender);
  ASSERT_TRUE(Driver::tap(input));
  Driver::typeText("你好");
  // Return still counts as handled although the text is unchanged, because the delegate took it.
  EXPECT_TRUE(Driver::pressReturn());
  EXPECT_THAT(sender->sent, ElementsAre("你好"));
  EXPECT_EQ(input->text(), "你好");
  input->setTextViewDelegate({});
  EXPECT_TRUE(Driver::pressReturn());
  // With no delegate the newline is inserted.
  EXPECT_EQ(input->text(), "你好\n");
}

// Records every edit its input asks about, and agrees unless told not to.
class EditRecorder : public TextViewDelegate, public TextFieldDelegate {
 public:
  bool textViewShouldChangeText(TextView&, TextRange range, const std::string& text) override {
    return asked(range, text);
  }
  void textViewDidChange(TextView&) override { ++changes; }
  bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& text) override {
    return asked(range, text);
  }
  // Records each asked range and expects every asked edit to be a deletion, with empty replacement
  // text.
  bool asked(TextRange range, const std::string& text) {
    edits.push_back({range.location, range.length});
    EXPECT_EQ(text, "");
    return agrees;
  }
  std::vector<std::pair<size_t, size_t>> edits;  // UTF-16 location, length
  int changes = 0;
  bool agrees = true;
};

// A delete of many characters (a held delete key, a select-all and delete)
// is one edit, whatever its length: the delegate is asked once with the
// whole UTF-16 range, and a refusal keeps the text whole. The delete key
// takes code points, as one press does.
TEST_F(ControlsTest, DeletingManyCharactersIsOneEditOfTheirWholeRange) {
  // 5000 pairs give 10000 code points and 15000 UTF-16 units, since the emoji takes two units and
  // the other character one.
  const std::string tenThousand = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "方😀";
    return s;
  }();
  const struct {
    std::string text;
    size_t characters;
    bool agrees;
    std::string left;
    std::pair<size_t, size_t> edit;
  } cases[] = {
      {"方块侠", 2, true, "方", {1, 2}},
      {"a😀b", 2, true, "a", {1, 3}},
      {"a😀", 1, true, "a", {1, 2}},
      {"红石", 5, true, "", {0, 2}},
      {tenThousand, 10000, true, "", {0, 15000}},
      {tenThousand, 3, true, tenThousand.substr(0, tenThousand.size() - 11), {14995, 5}},
      {"红石中继器", 5, false, "红石中继器", {0, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes, " + std::to_string(c.characters));
    auto recorder = std::make_shared<EditRecorder>();
    recorder->agrees = c.agrees;
    auto view = add(std::make_shared<TextView>(Rect(0, 400, 320, 40)));
    view->setTextViewDelegate(recorder);
    auto field = add(std::make_shared<TextField>(Rect(0, 300, 320, 30)));
    field->setDelegate(recorder);
    int fieldChanges = 0;
    field->addAction(kEditingChanged, [&] { ++fieldChanges; });
    view->setText(c.text);
    field->setText(c.text);
    // The same delete runs on the text view and then on the field, with the edit record cleared
    // before each.
    for (const std::shared_ptr<View>& input :
         {std::static_pointer_cast<View>(view), std::static_pointer_cast<View>(field)}) {
      SCOPED_TRACE(input->className());
      ASSERT_TRUE(Driver::tap(input));
      recorder->edits.clear();
      EXPECT_EQ(Driver::deleteBackward(c.characters), c.agrees);
      EXPECT_THAT(recorder->edits, ElementsAre(c.edit)) << "asked once";
    }
    EXPECT_EQ(view->text(), c.left);
    EXPECT_EQ(field->text(), c.left);
    // Both inputs change once per delete, not once per character.
    EXPECT_EQ(recorder->changes, c.agrees ? 1 : 0) << "the text view changed once";
    EXPECT_EQ(fieldChanges, c.agrees ? 1 : 0) << "the field changed once";
    view->removeFromSuperview();
    field->removeFromSuperview();
  }
}

TEST_F(ControlsTest, SwitchFlipsForTheUserAndActivityIndicatorShowsWhileAnimating) {
  auto sw = add(std::make_shared<Switch>(Rect(0, 0, 51, 31)));
  int changed = 0;
  sw->addAction(kValueChanged, [&] { ++changed; });
  auto spinner = add(std::make_shared<ActivityIndicatorView>(Rect(100, 0, 20, 20)));
  struct Step {
    const char* name;
    std::function<void()> act;
    bool on;
    int changes;
    bool spinnerShown;
  } steps[] = {
      {"made", [] {}, false, 0, false},
      {"user taps", [&] { Driver::tap(sw); }, true, 1, false},
      {"code turns off", [&] { sw->setOn(false, true); }, false, 1, false},
      {"start", [&] { spinner->startAnimating(); }, false, 1, true},
      {"disabled tap", [&] { sw->setEnabled(false); Driver::tap(sw); }, false, 1, true},
      {"stop", [&] { spinner->stopAnimating(); }, false, 1, false},
      {"shown when stopped", [&] { spinner->setHidesWhenStopped(false); }, false, 1, true},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(sw->isOn(), s.on);
    EXPECT_EQ(changed, s.changes);
    std::string screen = Driver::screen();
    // The "on" suffix follows the frame only when on; the off case matches just the prefix.
    EXPECT_THAT(screen, HasSubstr(s.on ? "Switch (0,0,51,31) on" : "Switch (0,0,51,31)"));
    EXPECT_EQ(screen.find("ActivityIndicator") != std::string::npos, s.spinnerShown);
    EXPECT_EQ(spinner->isAnimating(), s.name == std::string("start") || s.name == std::string("disabled tap"));
  }
}

class ScrollLog : public ScrollViewDelegate {
 public:
  void scrollViewDidScroll(ScrollView& s) override {
    // Each scroll is logged with its integer y offset and whether a drag is in progress.
    events.push_back(std::string("scroll ") + std::to_string(static_cast<int>(s.contentOffset().y)) +
                     (s.isDragging() ? " dragging" : ""));
  }
  void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("beginDrag"); }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    events.push_back(decelerate ? "endDrag decelerate" : "endDrag");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("beginDecelerate"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("endDecelerate"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("endAnimation"); }
  std::vector<std::string> events;
};

TEST_F(ControlsTest, ScrollDelegateHearsDragsFromTheUserAndOnlyScrollsFromCode) {
  auto scroll = add(std::make_shared<ScrollView>(Rect(0, 0, 320, 400)));
  // 1000 points of content in a 400-point view gives a largest offset of 600.
  scroll->setContentSize({320, 1000});
  auto log = std::make_shared<ScrollLog>();
  scroll->setDelegate(log);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> events;
  } cases[] = {
      {"user drag", [&] { Driver::scrollTo(scroll, {0, 250}); },
       {"beginDrag", "scroll 250 dragging", "endDrag decelerate", "beginDecelerate", "endDecelerate"}},
      {"drag past the end stops at it", [&] { Driver::scrollTo(scroll, {0, 5000}); },
       {"beginDrag", "scroll 600 dragging", "endDrag decelerate", "beginDecelerate", "endDecelerate"}},
      {"code", [&] { scroll->setContentOffset({0, 100}); }, {"scroll 100"}},
      {"code animated", [&] { scroll->setContentOffset({0, 0}, true); }, {"scroll 0", "endAnimation"}},
      {"code to where it is", [&] { scroll->setContentOffset({0, 0}, true); }, {}},
      {"scrolling off", [&] { scroll->scrollEnabled = false; Driver::scrollTo(scroll, {0, 300}); }, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log->events.clear();
    c.act();
    EXPECT_EQ(log->events, c.events);
  }
  // The offset is still 0 from the animated step, since the last two cases moved nothing.
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
}  // namespace platform::testing

// The search bar as a user meets it: found by its placeholder, typed into,
// its search key, what its delegate hears; and a bar a page puts on its
// navigation bar, which stays there while pages come and go.
#include <gmock/gmock.h>

#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"
#include "tests/ui/UiFixture.h"

namespace platform::testing {
namespace {

using ::testing::ElementsAre;

// Records every delegate callback as a string in heard, in call order; text changes carry the
// field's new text, so the test can compare the whole sequence at once.
class Listener : public SearchBarDelegate {
 public:
  void searchBarTextDidBeginEditing(SearchBar&) override { heard.push_back("begin"); }
  void searchBarTextDidEndEditing(SearchBar&) override { heard.push_back("end"); }
  void searchBarTextDidChange(SearchBar&, const std::string& text) override { heard.push_back("text:" + text); }
  void searchBarSearchButtonClicked(SearchBar& bar) override {
    heard.push_back("search");
    // Resigning here is why the expected sequence has "end" right after "search", and why the bar
    // stops editing on return.
    bar.resignFirstResponder();
  }
  std::vector<std::string> heard;
};

TEST_F(UiTest, SearchBarTellsItsDelegateWhatTheUserDoes) {
  auto root = std::make_shared<ViewController>();
  auto w = showWindow(root);
  auto bar = SearchBar::make(Rect(5, 5, 255, 35));
  bar->setPlaceholder("搜索");
  auto listener = std::make_shared<Listener>();
  bar->setDelegate(listener);
  root->view()->addSubview(bar);

  // Setting and then clearing text from code must leave heard empty, so only user input reaches
  // the delegate.
  bar->setText("by code");
  bar->setText("");
  EXPECT_TRUE(listener->heard.empty()) << "text set by code tells nothing";
  // The text was just cleared, so the bar is found by its placeholder.
  ASSERT_TRUE(Driver::tapText("搜索"));
  EXPECT_TRUE(bar->isEditing());
  EXPECT_TRUE(Keyboard::isVisible());
  EXPECT_EQ(bar->searchField()->returnKeyType, ReturnKeyType::Search);
  ASSERT_TRUE(Driver::typeText("红"));
  ASSERT_TRUE(Driver::typeText("石"));
  // Deleting backward drops "石", so the third change reports "红" again and the bar's final text is
  // "红".
  ASSERT_TRUE(Driver::deleteBackward());
  ASSERT_TRUE(Driver::pressReturn());
  EXPECT_THAT(listener->heard, ElementsAre("begin", "text:红", "text:红石", "text:红", "search", "end"));
  EXPECT_EQ(bar->text(), "红");
  EXPECT_FALSE(bar->isEditing());

  bar->setHidden(true);
  EXPECT_FALSE(Driver::tap(bar->searchField())) << "a hidden bar takes no taps";
  bar->setHidden(false);
  // After unhiding, focus given from code goes to the inner search field.
  EXPECT_TRUE(bar->becomeFirstResponder());
  EXPECT_TRUE(bar->searchField()->isFirstResponder());
}

TEST_F(UiTest, ViewsAPageAddsToItsNavigationBarStayWhileItemsComeAndGo) {
  auto root = std::make_shared<ViewController>();
  auto nav = NavigationController::make(root);
  auto w = showWindow(nav);
  auto bar = nav->navigationBar();
  auto search = SearchBar::make(Rect(5, 5, 255, 35));
  bar->addSubview(search);
  Driver::settle();

  auto next = std::make_shared<ViewController>();
  next->setTitle("下一页");
  nav->pushViewController(next, false);
  Driver::settle();
  // While the pushed page is on top the bar shows a back button; after the pop it does not, yet
  // the search view keeps its superview and frame.
  EXPECT_TRUE(bar->showsBackButton());
  EXPECT_TRUE(Driver::isShown("下一页"));
  EXPECT_EQ(search->superview(), bar);
  nav->popViewController(false);
  Driver::settle();
  EXPECT_FALSE(bar->showsBackButton()) << "the items of the page that left are gone";
  EXPECT_FALSE(Driver::isShown("下一页"));
  EXPECT_EQ(search->superview(), bar);
  EXPECT_EQ(search->frame(), Rect(5, 5, 255, 35));
}

}  // namespace
}  // namespace platform::testing

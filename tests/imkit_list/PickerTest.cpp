// The member picker: sections by pinyin, ticks and their limit, single
// select, confirming and cancelling, and many friends under one letter.
#include <gtest/gtest.h>

#include "imkit/list/LMSelectPersonViewController.h"
#include "platform/text/Pinyin.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScreenReader.h"
#include "tests/imkit_list/ListFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// Fake friends provider: getFriends returns a copy of `list` by value, and the tests fill `list`
// through addFriend before a picker is opened.
class Friends : public LMIMFriendsFetcherDelegate {
 public:
  std::vector<imlib::LMUserInfo> list;
  std::vector<imlib::LMUserInfo> getFriends() override { return list; }
};

// Records each confirmed selection as its user ids, in the order the picker passes them, with one
// entry per delegate call. An empty `chosen` therefore means confirming never reached the
// delegate.
class Chooser : public LMSelectPersonViewControllerDelegate {
 public:
  std::vector<std::vector<std::string>> chosen;
  void didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons, LMSelectPersonViewController&) override {
    std::vector<std::string> ids;
    for (auto& p : persons) ids.push_back(p.userId());
    chosen.push_back(ids);
  }
};

class PickerTest : public ListTest {
 protected:
  // The fake provider is installed in LMKitDataCenter for every test. The chooser is only attached
  // to a picker by open().
  void SetUp() override {
    ListTest::SetUp();
    friends = std::make_shared<Friends>();
    LMKitDataCenter::setFriendsProvider(friends);
    chooser = std::make_shared<Chooser>();
  }
  void addFriend(const std::string& id, const std::string& name) { friends->list.emplace_back(id, name, ""); }
  // Builds a fresh picker on every call, so ticks and limits from an earlier picker never carry
  // over. `present` lists members already in the conversation. The picker is shown inside a
  // navigation controller over a new root, and the clock is advanced so the list has loaded before
  // the test checks it.
  void open(bool multi = true, std::vector<std::string> present = {}) {
    picker = std::make_shared<LMSelectPersonViewController>();
    picker->isMultiSelect = multi;
    picker->preSelectedUserIds = std::move(present);
    picker->delegate = chooser;
    root = std::make_shared<platform::ViewController>();
    window = showWindow(root);
    root->presentViewController(platform::NavigationController::make(picker), false);
    advance(1);
  }
  // Calls didSelectRow on the picker directly with (section, row), skipping the driver's tap
  // handling. Section numbers are letter positions: A is 0, F is 5, K is 10 and Z is 25.
  void tick(int section, int row) { picker->didSelectRow(*picker->personTableView(), {section, row}); }
  // Returns the display names of the section with that capital, using "" for a missing name. The
  // {"(none)"} sentinel tells a missing section apart from an empty one.
  std::vector<std::string> section(const std::string& capital) {
    for (auto& s : picker->personList())
      if (s.capital == capital) {
        std::vector<std::string> names;
        for (auto& p : s.people) names.push_back(p.name.value_or(""));
        return names;
      }
    return {"(none)"};
  }
  bool rightShown() { return !picker->rightButton()->isHidden(); }
  std::string rightTitle() { return picker->rightButton()->title().value_or(""); }

  std::shared_ptr<Friends> friends;
  std::shared_ptr<Chooser> chooser;
  std::shared_ptr<LMSelectPersonViewController> picker;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::Window> window;
};

// Han characters become upper-case pinyin without tones, and ü is written V, as 吕 reads LV. Latin
// letters keep their case and digits pass through.
TEST(PinyinTest, HanCharactersReadAsUpperCaseTonelessPinyinOthersStay) {
  EXPECT_EQ(platform::pinyinReading("张三"), "ZHANGSAN");
  EXPECT_EQ(platform::pinyinReading("anna"), "anna");
  EXPECT_EQ(platform::pinyinReading("吕"), "LV");
  EXPECT_EQ(platform::pinyinReading("9x红"), "9xHONG");
  EXPECT_EQ(platform::pinyinReading(""), "");
}

// "9x" and "#tag" do not start with a letter, so both land under "#". Within a section the order
// ignores case, so "Aaron" comes before "anna". The nameless friend "e" is not checked in any
// section.
TEST_F(PickerTest, FriendsFallIntoLetterSectionsByPinyinWithAFullIndex) {
  for (auto [id, name] : std::vector<std::pair<const char*, const char*>>{
           {"z", "张三"}, {"a", "anna"}, {"n", "9x"}, {"e", ""}, {"w", "王五"}, {"b", "Bob"}, {"aa", "Aaron"},
           {"s", "#tag"}})
    addFriend(id, name);
  open();
  EXPECT_EQ(section("A"), (std::vector<std::string>{"Aaron", "anna"}));
  EXPECT_EQ(section("B"), std::vector<std::string>{"Bob"});
  EXPECT_EQ(section("W"), std::vector<std::string>{"王五"});
  EXPECT_EQ(section("Z"), std::vector<std::string>{"张三"});
  EXPECT_EQ(section("#"), (std::vector<std::string>{"#tag", "9x"}));
  // The index always has 27 titles, A to Z and then "#". A letter with nobody under it, such as C
  // at section 2, gets an empty header. With nothing ticked, the confirm button stays hidden.
  auto& table = *picker->personTableView();
  EXPECT_EQ(picker->sectionIndexTitles(table).size(), 27u);
  EXPECT_EQ(picker->sectionIndexTitles(table).front(), "A");
  EXPECT_EQ(picker->sectionIndexTitles(table).back(), "#");
  EXPECT_EQ(picker->titleForHeader(table, 0), "A");
  EXPECT_EQ(picker->titleForHeader(table, 2), "");  // C: nobody
  EXPECT_TRUE(Driver::isShown("选择联系人"));
  EXPECT_FALSE(rightShown());
}

// personList holds only filled sections, so with no friends it is empty rather than 27 empty
// sections.
TEST_F(PickerTest, NoFriendsNoSections) {
  open();
  EXPECT_TRUE(picker->personList().empty());
}

// With nobody to pick the list is no blank page: it shows the kit's empty
// picture, or what the presenter gave for it; a list with people shows
// neither.
TEST_F(PickerTest, NobodyToPickShowsAnEmptyListPictureNotABlankPage) {
  AppResources resources;
  // Each case gives the friends to load, whether the presenter supplies showEmptyList, and the
  // picture label expected on screen, with "" meaning neither picture.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> friends;
    bool presenterGives;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"no friends", {}, false, "no_message_img"},
      {"only friends without a name", {{"u1", ""}}, false, "no_message_img"},
      {"no friends, the presenter's picture", {}, true, "presenter_empty"},
      {"friends", {{"u1", "红石工程师"}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    friends->list.clear();
    for (auto [id, name] : c.friends) addFriend(id, name);
    // The picker is built here rather than by open() so showEmptyList can be set before it is
    // presented. Nameless friends fall into no section, so that case counts as nobody to pick.
    picker = std::make_shared<LMSelectPersonViewController>();
    if (c.presenterGives)
      picker->showEmptyList = [](const std::shared_ptr<platform::TableView>& table) {
        auto picture = std::make_shared<platform::ImageView>(
            platform::Image::colorImage(platform::Color::black(), {40, 40})->withLabel("presenter_empty"));
        table->setBackgroundView(picture);
      };
    root = std::make_shared<platform::ViewController>();
    window = showWindow(root);
    root->presentViewController(platform::NavigationController::make(picker), false);
    advance(1);
    auto reading = platform::ScreenReader::read();
    // Both labels are checked in every case, so the presenter's picture has to replace the kit's
    // picture rather than appear beside it.
    for (const char* picture : {"no_message_img", "presenter_empty"})
      EXPECT_EQ(!reading.showing(picture).empty(), c.shown == picture) << picture << ":\n" << reading.compact();
  }
}

// The setter clamps to the range 2..500, so 1 becomes 2 and 1000 becomes 500. The clamped value is
// lost when open() builds a new picker, so the rest of the test runs on that picker's default
// limit.
TEST_F(PickerTest, TheLimitCountsMembersAlreadyPresentAndTheUser) {
  picker = std::make_shared<LMSelectPersonViewController>();
  picker->setDiscussion_members_limit(1);
  EXPECT_EQ(picker->discussion_members_limit(), 2);
  picker->setDiscussion_members_limit(1000);
  EXPECT_EQ(picker->discussion_members_limit(), 500);

  // Every name from f100 to f149 has four characters, so sorting puts row i on id "f"+i.
  for (int i = 0; i < 50; ++i) addFriend("f" + std::to_string(i), "f" + std::to_string(100 + i));
  open(true, {"m1", "m2", "m3"});
  // With 3 members present and the user, 47 ticks make 51, which is refused. 46 ticks make 50,
  // which passes.
  for (int i = 0; i < 47; ++i) tick(5, i);  // all under "F"
  EXPECT_EQ(rightTitle(), "确定[47]");
  // When over the limit, confirming shows exactly one legacy alert, skips the delegate, and leaves
  // the ticks in place.
  picker->rightBarButtonItemPressed();
  auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "人数已达上线，无法邀请成员加入");
  EXPECT_TRUE(chooser->chosen.empty());
  // This matches the alert's own "确定" button, not the right button, whose title carries the count,
  // as in "确定[47]".
  ASSERT_TRUE(Driver::tapText("确定"));  // the alert's
  EXPECT_TRUE(picker->isTicked(5, 46));

  tick(5, 46);
  EXPECT_EQ(rightTitle(), "确定[46]");
  // Confirming within the limit hands over 46 ids and dismisses the picker from the root.
  ASSERT_TRUE(Driver::tapText("确定[46]"));
  advance(1);
  ASSERT_EQ(chooser->chosen.size(), 1u);
  EXPECT_EQ(chooser->chosen[0].size(), 46u);
  EXPECT_FALSE(root->presentedViewController());
}

// In single select, a new tick moves the only tick, and ticking the ticked row again clears it and
// hides confirm. "c" is already present, so its row shows the disabled mark and refuses the tick.
TEST_F(PickerTest, SingleSelectKeepsOneTickAndMembersPresentCannotBeTicked) {
  addFriend("a", "anna");
  addFriend("b", "Bob");
  addFriend("c", "Cat");
  open(false, {"c"});
  tick(0, 0);
  tick(1, 0);
  EXPECT_FALSE(picker->isTicked(0, 0));
  EXPECT_TRUE(picker->isTicked(1, 0));
  EXPECT_EQ(rightTitle(), "确定[1]");
  tick(1, 0);
  EXPECT_FALSE(rightShown());

  Driver::settle();
  auto cat = std::dynamic_pointer_cast<SelectPersonTableViewCell>(picker->personTableView()->cellForRow({2, 0}));
  ASSERT_TRUE(cat);
  EXPECT_FALSE(cat->disableSelectView->isHidden());
  tick(2, 0);
  EXPECT_FALSE(picker->isTicked(2, 0));
  EXPECT_FALSE(rightShown());
}

// Cancel dismisses without calling the delegate. Confirm passes ids in table order, so "a"
// (section 0) comes before "z" (section 25), even though z was tapped first.
TEST_F(PickerTest, CancellingTellsNobodyAndConfirmingHandsOverInTableOrder) {
  addFriend("z", "张三");
  addFriend("a", "anna");
  open();
  Driver::tapRow(picker->personTableView(), {25, 0});
  Driver::tapRow(picker->personTableView(), {0, 0});
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(1);
  EXPECT_TRUE(chooser->chosen.empty());
  EXPECT_FALSE(root->presentedViewController());

  open();
  Driver::tapRow(picker->personTableView(), {25, 0});
  Driver::tapRow(picker->personTableView(), {0, 0});
  ASSERT_TRUE(Driver::tapText("确定[2]"));
  advance(1);
  ASSERT_EQ(chooser->chosen.size(), 1u);
  EXPECT_EQ(chooser->chosen[0], (std::vector<std::string>{"a", "z"}));
}

TEST_F(PickerTest, SixThousandFriendsUnderOneLetterTickCorrectly) {
  // Names from k10000 to k15999 all have six characters, so their text order matches i, and row i
  // holds id "k"+i.
  for (int i = 0; i < 6000; ++i) addFriend("k" + std::to_string(i), "k" + std::to_string(10000 + i));
  open();
  ASSERT_EQ(section("K").size(), 6000u);
  // Ticking the same row twice clears it. The handed-over list follows row order, so k5500 comes
  // before k5999.
  tick(10, 5999);
  tick(10, 5500);
  tick(10, 0);
  tick(10, 0);
  EXPECT_TRUE(picker->isTicked(10, 5999));
  EXPECT_TRUE(picker->isTicked(10, 5500));
  EXPECT_FALSE(picker->isTicked(10, 0));
  picker->rightBarButtonItemPressed();
  advance(1);
  ASSERT_EQ(chooser->chosen.size(), 1u);
  EXPECT_EQ(chooser->chosen[0], (std::vector<std::string>{"k5500", "k5999"}));
}

}  // namespace
}  // namespace imkit::testing

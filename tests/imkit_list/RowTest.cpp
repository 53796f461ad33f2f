// The conversation row: its swipe, its menu buttons, its title and portrait
// for each kind, the blocked mark, and answers that come after the row was
// reused.
#include <gtest/gtest.h>

#include "imkit/cells/LMURLImageView.h"
#include "imkit/list/ConversationListItemCell.h"
#include "tests/imkit_list/ListFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;

// Records what the row reports.
class Reports : public menuActionDelegate {
 public:
  // Each callback appends a fixed word, so tests compare either the whole sequence or only its
  // last entry.
  std::vector<std::string> seen;
  void tableMenuWillShowInCell(ConversationListItemCell&) override { seen.push_back("will show"); }
  void tableMenuDidShowInCell(ConversationListItemCell&) override { seen.push_back("show"); }
  void tableMenuWillHideInCell(ConversationListItemCell&) override { seen.push_back("will hide"); }
  void tableMenuDidHideInCell(ConversationListItemCell&) override { seen.push_back("hide"); }
  void deleteCell(ConversationListItemCell&) override { seen.push_back("delete"); }
  // Records the row index that was given to configWithData and the button's position, so "menu 4
  // 1" means row 4, second button.
  void menuChooseIndex(int64_t row, int64_t button) override {
    seen.push_back("menu " + std::to_string(row) + " " + std::to_string(button));
  }
};

// Gives the label of the portrait's placeholder image, or "" when there is no placeholder.
std::string placeholderOf(const ConversationListItemCell& row) {
  auto p = row.userPortraitImg()->placeholderImage();
  return p ? p->label() : "";
}

class RowTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    page = std::make_shared<platform::ViewController>();
    window = showWindow(page);
    reports = std::make_shared<Reports>();
  }
  // A row of the page showing `c` (configured like the list does).
  std::shared_ptr<ConversationListItemCell> row(const imlib::LMConversation& c, int64_t index = 0,
                                                std::shared_ptr<ConversationListItemCell> reuse = nullptr) {
    // A reused cell keeps its frame, superview and menu delegate, as a table's reused cell would.
    // Only a new cell is placed at y 100 and wired to `reports`.
    auto cell = reuse ? reuse : std::make_shared<ConversationListItemCell>(platform::TableViewCell::Style::Subtitle, "r");
    if (!reuse) {
      cell->setFrame(Rect(0, 100, 320, 65));
      page->view()->addSubview(cell);
      cell->menuDelegate = reports;
    }
    // Empties the content view before reconfiguring, so nothing the previous conversation added
    // remains on a reused cell.
    auto content = cell->contentView();
    while (!content->subviews().empty()) content->subviews().back()->removeFromSuperview();
    cell->lmConversation = std::make_shared<imlib::LMConversation>(c);
    // Button 0 is "置顶" and button 1 is "删除". The rect is the row's content frame.
    cell->configWithData(index, {"置顶", "删除"}, Rect(0, 0, 320, 65));
    cell->setUserNameLabelTextWithUserId(c.targetId, c.conversationType);
    // Lets work queued for now run, so lookups that answer at once show on the row before the test
    // reads it.
    advance(0);
    return cell;
  }
  std::shared_ptr<platform::ViewController> page;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<Reports> reports;
};

// An open row settles at x -160. A 25-point drag opens it and a 15-point drag springs back, so the
// threshold lies between them. During a drag the row stops at -180. A drag that is mostly vertical
// is not taken at all.
TEST_F(RowTest, SwipeOpensSpringsBackClampsClosesAndIgnoresVerticalDrags) {
  struct Case {
    const char* name;
    bool startOpen;
    platform::Point drag;
    bool taken;
    double settledAt;
    const char* lastReport;  // "" for none
  };
  for (const auto& c : std::vector<Case>{
           {"25 to the left opens", false, {-25, 0}, true, -160, "show"},
           {"15 to the left springs back", false, {-15, 0}, true, 0, "hide"},
           {"200 to the left stops at -180 and settles open", false, {-200, 0}, true, -160, "show"},
           {"a mostly vertical drag does not begin", false, {10, 40}, false, 0, ""},
           {"25 to the right closes an open row", true, {25, 0}, true, 0, "hide"},
           {"10 to the right settles it open again", true, {10, 0}, true, -160, "show"},
           {"further left keeps it open", true, {-30, 0}, true, -160, "show"},
           {"re-opening after a close", true, {25, 0}, true, 0, "hide"},
       }) {
    SCOPED_TRACE(c.name);
    auto cell = row(conversation(1, "u1", text("hi")));
    if (c.startOpen) {
      // A 100-point left drag is used to start a case from a row that has settled open.
      ASSERT_TRUE(Driver::pan(cell, {-100, 0}));
      advance(0.3);
      ASSERT_EQ(cell->cellView()->frame().x(), -160);
      ASSERT_FALSE(cell->menuViewHidden());
    }
    reports->seen.clear();
    EXPECT_EQ(Driver::pan(cell, c.drag), c.taken);
    advance(0.3);
    EXPECT_EQ(cell->cellView()->frame().x(), c.settledAt);
    // The menu is hidden exactly when the row is closed, and the delete confirmation shows exactly
    // when it is open.
    EXPECT_EQ(cell->menuViewHidden(), c.settledAt == 0);
    EXPECT_EQ(cell->showingDeleteConfirmation(), c.settledAt != 0);
    // Only the last report is compared, since a drag may first report "will show" or "will hide".
    EXPECT_EQ(reports->seen.empty() ? "" : reports->seen.back(), std::string(c.lastReport));
    cell->removeFromSuperview();
  }
}

TEST_F(RowTest, MenuButtonsReportRowAndButtonAndOneRecogniserStays) {
  auto cell = row(conversation(1, "u1", text("hi")), 4);
  // Configuring the same cell three times must still leave one recognizer, so configWithData must
  // not stack a pan for every conversation.
  row(conversation(1, "u2", text("hi")), 4, cell);
  row(conversation(1, "u3", text("hi")), 4, cell);
  EXPECT_EQ(cell->gestureRecognizers().size(), 1u);

  ASSERT_TRUE(Driver::pan(cell, {-100, 0}));
  advance(0.3);
  reports->seen.clear();
  // Tapping "删除" arrives through menuChooseIndex as button 1, not through deleteCell.
  ASSERT_TRUE(Driver::tapText("删除"));
  ASSERT_TRUE(Driver::tapText("置顶"));
  EXPECT_EQ(reports->seen, (std::vector<std::string>{"menu 4 1", "menu 4 0"}));

  // Closing from outside reports the close, then runs the completion; a
  // closed row runs nothing.
  int completions = 0;
  reports->seen.clear();
  // The second call hits an already closed row, so it runs no completion and reports nothing. The
  // counts stay at one completion and one "hide".
  cell->setMenuHidden(true, true, [&] { ++completions; });
  advance(0.3);
  cell->setMenuHidden(true, true, [&] { ++completions; });
  advance(0.3);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(reports->seen, std::vector<std::string>{"hide"});
}

// The user provider (`users`) answers u1 and u3, and the client store answers u2, kefu114 and d1.
// Type 6 is treated like a person. A found name is written back into conversationTitle, but the
// fallbacks "用户 u3", "讨论组" and "我的群组" are not.
TEST_F(RowTest, TitlesAndPortraitsFollowTheConversationKind) {
  users->known["u1"] = imlib::LMUserInfo("u1", "方块侠", "");
  users->known["u3"] = imlib::LMUserInfo("u3", "", "");
  store->users["u2"] = imlib::LMUserInfo("u2", "红石工程师", "");
  store->users["kefu114"] = imlib::LMUserInfo("kefu114", "客服", "");
  store->discussions["d1"] = imlib::LMDiscussion{"d1", "周末建筑队", "u1", 2, {}, 0, 0};
  struct Case {
    const char* name;
    imlib::LMConversation c;
    std::string storedTitle;
    bool showGroupName;
    std::string title;
    std::string placeholder;
    std::string conversationTitle;
  };
  // Returns a copy of the conversation that carries a stored title, as if the title had been saved
  // with it.
  auto withTitle = [](imlib::LMConversation c, std::string t) {
    c.conversationTitle = std::move(t);
    return c;
  };
  for (const auto& c : std::vector<Case>{
           {"provider's user", conversation(1, "u1", text("x")), "", false, "方块侠", "default_portrait", "方块侠"},
           {"type 6 like a person", conversation(6, "u1", text("x")), "", false, "方块侠", "default_portrait",
            "方块侠"},
           {"client's user when the provider knows none", conversation(1, "u2", text("x")), "", false, "红石工程师",
            "default_portrait", "红石工程师"},
           {"empty name", conversation(1, "u3", text("x")), "", false, "用户 u3", "default_portrait", ""},
           {"nobody knows", conversation(1, "u9", text("x")), "", false, "", "default_portrait", ""},
           {"customer service", conversation(1, "kefu114", text("x")), "", false, "客服", "portrait_kefu", "客服"},
           {"discussion from the client", conversation(2, "d1", text("x")), "", false, "周末建筑队",
            "default_discussion_portrait", "周末建筑队"},
           {"discussion with a stored title", withTitle(conversation(2, "d2", text("x")), "老名字"), "", false,
            "老名字", "default_discussion_portrait", "老名字"},
           {"discussion lookup fails", conversation(2, "d9", text("x")), "", false, "讨论组",
            "default_discussion_portrait", ""},
           {"group row", conversation(3, "g1", text("x")), "", false, "我的群组", "default_group_portrait", ""},
           {"group without a provider shows its stored title", withTitle(conversation(3, "g1", text("x")), "群一"),
            "", true, "群一", "default_group_portrait", "群一"},
       }) {
    SCOPED_TRACE(c.name);
    // A new cell is built here rather than through row() so isShowGroupName can be set before
    // configuring.
    auto cell = std::make_shared<ConversationListItemCell>(platform::TableViewCell::Style::Subtitle, "r");
    page->view()->addSubview(cell);
    cell->isShowGroupName = c.showGroupName;
    cell->lmConversation = std::make_shared<imlib::LMConversation>(c.c);
    cell->configWithData(0, {"置顶", "删除"}, Rect(0, 0, 320, 65));
    cell->setUserNameLabelTextWithUserId(c.c.targetId, c.c.conversationType);
    advance(0);
    EXPECT_EQ(cell->userNameLabel()->text(), c.title);
    EXPECT_EQ(placeholderOf(*cell), c.placeholder);
    EXPECT_EQ(cell->lmConversation->conversationTitle, c.conversationTitle);
    cell->removeFromSuperview();
  }
}

// The group provider answers at once and names only g1. With isShowGroupName set, its answer
// replaces the stored "旧名" both in the label and in conversationTitle.
TEST_F(RowTest, GroupNamesComeFromTheGroupProvider) {
  class Groups : public LMIMGroupInfoFetcherDelegate {
   public:
    void getGroupInfoWithGroupId(const std::string& id, Completion completion) override {
      completion(id == "g1" ? std::optional<imlib::LMGroup>(imlib::LMGroup{"g1", "红石学院", ""}) : std::nullopt);
    }
  };
  auto groups = std::make_shared<Groups>();
  LMKitDataCenter::setGroupInfoProvider(groups);
  auto cell = std::make_shared<ConversationListItemCell>(platform::TableViewCell::Style::Subtitle, "r");
  cell->isShowGroupName = true;
  auto stored = conversation(3, "g1", text("x"));
  stored.conversationTitle = "旧名";  // shown until the provider answers
  cell->lmConversation = std::make_shared<imlib::LMConversation>(stored);
  cell->configWithData(0, {"置顶", "删除"}, Rect(0, 0, 320, 65));
  cell->setUserNameLabelTextWithUserId("g1", 3);
  advance(0);
  EXPECT_EQ(cell->userNameLabel()->text(), "红石学院");
  EXPECT_EQ(cell->lmConversation->conversationTitle, "红石学院");
}

// Only a stored status of 0 puts the blocked icon on the row. Statuses 1 and 5 show none.
TEST_F(RowTest, BlockedMarkOnlyForStatusZero) {
  store->statuses = {{"b0", 0}, {"b1", 1}, {"b5", 5}};
  for (const auto& [id, blocked] : std::vector<std::pair<std::string, bool>>{{"b0", true}, {"b1", false},
                                                                             {"b5", false}}) {
    SCOPED_TRACE(id);
    auto cell = row(conversation(1, id, text("x")));
    EXPECT_EQ(cell->blockedIcon() != nullptr, blocked);
  }
}

TEST_F(RowTest, AnswersForTheConversationShownBeforeReuseAreDropped) {
  // With no user provider, only the client store is asked. `hold` makes the store keep its answers
  // until release().
  users.reset();
  LMKitDataCenter::setUserInfoProvider({});
  store->hold = true;
  // No user provider: the row asks nobody for a person; a discussion asks
  // the client, whose answers are held.
  store->discussions["d1"] = imlib::LMDiscussion{"d1", "旧讨论", "u1", 2, {}, 0, 0};
  store->discussions["d2"] = imlib::LMDiscussion{"d2", "新讨论", "u1", 2, {}, 0, 0};
  store->statuses["d1"] = 0;
  auto cell = row(conversation(2, "d1", text("x")));
  // Both conversation objects are kept, because reuse replaces the cell's lmConversation.
  auto first = cell->lmConversation;
  row(conversation(2, "d2", text("x")), 1, cell);
  auto second = cell->lmConversation;
  // Both answers arrive after reuse. Only d2's answer may reach the row, so d1's title is never
  // written to the first object, and d1's status 0 puts no blocked icon on the reused row.
  store->hold = false;
  store->release();
  advance(0);
  EXPECT_EQ(cell->userNameLabel()->text(), "新讨论");
  EXPECT_EQ(second->conversationTitle, "新讨论");
  EXPECT_EQ(first->conversationTitle, "");
  EXPECT_EQ(cell->blockedIcon(), nullptr);
}

}  // namespace
}  // namespace imkit::testing

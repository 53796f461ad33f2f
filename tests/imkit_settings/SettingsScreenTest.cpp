// The chat settings screen: its rows by conversation type, the switches
// against the service's answers, the notification status arriving from
// another thread, clearing, leaving on stacks of different depths, and a
// rename through the name row.
#include <gmock/gmock.h>

#include <thread>

#include "imkit/core/LMKitNotifications.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Overlay.h"
#include "tests/imkit_settings/SettingsFixture.h"

namespace imkit::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Driver;

// The newest overlay on screen, described; empty when none shows.
std::string newestOverlay() {
  // Reads the application's shown-overlay list and describes its last entry, so the sheet checks
  // compare against whatever appeared most recently; an empty list gives an empty string instead
  // of calling back().
  const auto& shown = platform::Application::shared().overlays().shown();
  return shown.empty() ? "" : shown.back()->describe();
}

// One conversation type's expected layout: rows are the cell descriptions in table order, grid the
// member tiles with '+' as the add tile and '-' as the delete tile, and footer whether the quit
// button exists. creator decides who made d1, so it matters only for the discussion cases.
struct LayoutCase {
  const char* name;
  uint64_t type;
  const char* target;
  const char* creator;
  const char* title;
  std::vector<std::string> rows;
  std::vector<std::string> grid;
  bool footer;
};
// Gives gtest the case name as its label for a failing parameter instead of a byte dump of the
// struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }


class LayoutTest : public SettingsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, RowsHeaderAndFooterFollowTheConversationType) {
  const LayoutCase& c = GetParam();
  // Every target is marked pinned, so the pin row shows on wherever it appears, including the chat
  // room, which asks nothing else.
  client->pinned[c.target] = true;
  // d1 is seeded for every case, but only the type 2 cases open it; creator "me" makes the user
  // the creator and earns the delete tile and the invitation row.
  client->discussions["d1"] = discussion("d1", "周末", c.creator, {"me", "a"});
  open(c.target, c.type);

  EXPECT_EQ(title(), c.title);
  EXPECT_EQ(rows(), c.rows);
  EXPECT_EQ(grid(), c.grid);
  // The padded head view carries the grid, so it is installed only when there are tiles; an empty
  // grid must leave no header at all.
  if (c.grid.empty())
    EXPECT_EQ(settings->tableView()->tableHeaderView(), nullptr);
  else
    EXPECT_EQ(settings->tableView()->tableHeaderView(), settings->outerHeadPadView());
  auto footer = settings->tableView()->tableFooterView();
  // An assertion, so an absent or unexpected footer stops the test before subviews().at(0), which
  // throws on a footer with no subviews.
  ASSERT_EQ(footer != nullptr, c.footer);
  if (footer) {
    // The cast yields null for a subview of another type, which the next assertion catches.
    auto button = std::dynamic_pointer_cast<platform::Button>(footer->subviews().at(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "删除并退出");
    EXPECT_EQ(button->frame(), platform::Rect(21, 0, 278, 45));
    // The tag is what identifies the quit button, so it is checked alongside its title and frame.
    EXPECT_EQ(button->tag(), kLMSettingQuitTag);
  }
}

// The lambda at the end names each instantiated test after its case; '-' appears only in the
// creator's grid, and only private chats and discussions get a grid.
INSTANTIATE_TEST_SUITE_P(
    Types, LayoutTest,
    ::testing::Values(
        LayoutCase{"Private", 1, "peer", "", "设置", {"置顶聊天[on]", "新消息通知[on]", "清空聊天记录"}, {"peer", "+"}, false},
        LayoutCase{"DiscussionCreator", 2, "d1", "me", "设置",
                   {"讨论组名称=周末>", "置顶聊天[on]", "新消息通知[on]", "开放成员邀请[on]", "清空聊天记录"},
                   {"me", "a", "+", "-"}, true},
        LayoutCase{"DiscussionMember", 2, "d1", "a", "设置",
                   {"讨论组名称=周末>", "置顶聊天[on]", "新消息通知[on]", "清空聊天记录"}, {"me", "a", "+"}, true},
        LayoutCase{"Group", 3, "g1", "", "群消息设置", {"置顶聊天[on]", "新消息通知[on]", "清空聊天记录"}, {}, false},
        LayoutCase{"CustomerService", 5, "cs", "", "客服消息设置", {"新消息通知[on]", "清空客服记录"}, {}, false},
        // A chat room: the discussion's rows, but nothing is asked for them.
        LayoutCase{"ChatRoom", 4, "room", "", "设置",
                   {"讨论组名称=讨论组>", "置顶聊天[on]", "新消息通知[off]", "开放成员邀请[off]", "清空聊天记录"}, {},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// No discussion is seeded for the room; the fake client logs every request, so empty logs prove
// neither the discussion nor the status was requested.
TEST_F(SettingsTest, AChatRoomAsksNeitherADiscussionNorItsNotificationStatus) {
  open("room", 4);
  EXPECT_THAT(client->callsOf("discussion?"), IsEmpty());
  EXPECT_THAT(client->callsOf("status?"), IsEmpty());
}

// hold makes the fake client keep its answers until release(), so the first rows show what the
// screen renders before any data arrives.
TEST_F(SettingsTest, ADiscussionShowsDefaultsUntilItArrivesAndAMemberLosesTheInvitationRowForGood) {
  client->hold = true;
  // The last argument is the invitation status, 1 here meaning closed; creator "a" means the user
  // is only a member.
  client->discussions["d1"] = discussion("d1", "周末", "a", {"me", "a"}, 1);
  open("d1", 2);
  // Before any answer: the placeholder name, both switches off, the invitation row still present,
  // and no header because the grid is empty.
  EXPECT_EQ(rows(), (std::vector<std::string>{"讨论组名称=讨论组>", "置顶聊天[off]", "新消息通知[off]",
                                              "开放成员邀请[off]", "清空聊天记录"}));
  EXPECT_EQ(settings->tableView()->tableHeaderView(), nullptr);

  client->hold = false;
  // release() delivers the held answers and advance(1) lets the main loop apply them.
  client->release();
  advance(1);
  // Closed invitation and not the creator: members only.
  EXPECT_THAT(grid(), ElementsAre("me", "a"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"讨论组名称=周末>", "置顶聊天[off]", "新消息通知[on]", "清空聊天记录"}));
  // The table's own row count is checked as well as rows(), so the invitation row is gone from the
  // data source and not only from the cached cells.
  EXPECT_EQ(settings->tableView()->numberOfRows(0), 4);

  // A later discussion (even one naming the user creator) brings no row back.
  settings->needUpdateDiscussionInfo(discussion("d1", "周末二", "me", {"me", "a", "b"}, 0));
  advance(1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"讨论组名称=周末二>", "置顶聊天[off]", "新消息通知[on]", "清空聊天记录"}));
  // The grid does follow the later discussion: three members plus add and delete tiles for the new
  // creator, while the invitation row stays gone.
  EXPECT_THAT(grid(), ElementsAre("me", "a", "b", "+", "-"));
}

// hold keeps each status answer until releaseOnThread(), which delivers it on a separate thread.
TEST_F(SettingsTest, TheNotificationStatusComesFromTheClientsThreadThroughOneHopToTheMainLoop) {
  client->hold = true;
  open("peer", 1);
  auto control = settings->messageControl();
  // Opening asks exactly once, with type 1 and the target.
  ASSERT_THAT(client->callsOf("status?"), ElementsAre("status? 1 peer"));

  struct Step {
    int status;
    bool shown;
  };
  // 1 notify, 0 do not disturb, anything else leaves the switch.
  bool first = true;
  // The steps chain: 1 turns the switch on, 7 keeps it on, 0 turns it off, 7 keeps it off, so each
  // expectation depends on the step before and the order must stay.
  for (Step step : {Step{1, true}, Step{7, true}, Step{0, false}, Step{7, false}}) {
    SCOPED_TRACE(step.status);
    client->notificationStatus = step.status;
    if (!first) settings->initViewData({"peer"});  // a rebuild asks again
    first = false;
    // The answer's thread ends while the main loop stands still: it hands
    // the status over and never waits for the screen.
    const bool before = control->isOn();
    // For the steps 1 and 0, had the answer set the switch on the client's thread, isOn() would
    // already differ from before at the next check.
    client->releaseOnThread();
    EXPECT_EQ(control->isOn(), before) << "changed off the main loop";
    // Only running the loop performs the queued hop that applies the status.
    loop->runUntilIdle();
    EXPECT_EQ(control->isOn(), step.shown);
  }
}

TEST_F(SettingsTest, AStatusForAClosedScreenChangesNothing) {
  client->hold = true;
  open("peer", 1);
  auto control = settings->messageControl();
  // The screen is popped and the test's reference dropped before the held status is released;
  // control stays alive only through the test's own pointer.
  nav->popViewController(false);
  settings.reset();
  advance(1);
  client->releaseOnThread();
  loop->runUntilIdle();
  EXPECT_FALSE(control->isOn());
}

// Collects the refusals the screen tells as "control/type/code".
platform::ObserverToken observeRefusals(std::vector<std::string>& told) {
  // told is captured by reference and must outlive the returned token; each info lookup may be
  // null and is printed as '?' so a missing key shows in the failure text instead of crashing.
  return platform::NotificationCenter::defaultCenter().addObserver(
      LMSettingChangeRefusedNotification, [&told](const platform::Notification& n) {
        const auto* control = n.info<std::string>(kLMKeyControl);
        const auto* type = n.info<int>(kLMKeyConversationType);
        const auto* code = n.info<long>(kLMKeyStatus);
        told.push_back((control ? *control : "?") + "/" + (type ? std::to_string(*type) : "?") + "/" +
                       (code ? std::to_string(*code) : "?"));
      });
}

// row is a prefix matched against the cell descriptions; request is the call line the fake client
// must have logged.
struct SwitchCase {
  const char* name;
  uint64_t type;
  const char* row;
  bool succeeds;
  const char* request;
  bool after;  // the switch once the answer has come
  const char* told;  // the refusal told (control/type/code), "" for none
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }


class SwitchTest : public SettingsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, ARefusedNotificationOrInvitationChangeFlipsBackAPinChangeStays) {
  const SwitchCase& c = GetParam();
  // Status 0 and invitation status 1 make both switches start off, so every tap asks to turn on.
  client->notificationStatus = 0;
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"}, 1);
  // One flag drives both the notification and the invitation answers; the pin case passes false to
  // show its switch keeps the new state anyway.
  client->setNotificationSucceeds = client->inviteSwitchSucceeds = c.succeeds;
  open(c.type == 2 ? "d1" : "peer", c.type);
  const auto shown = rows();
  std::shared_ptr<platform::Switch> control;
  // rfind(prefix, 0) == 0 is a starts-with test; the switch is taken from the cell at the same
  // index, relying on rows() and cellArray() sharing one order.
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i].rfind(c.row, 0) == 0)
      control = std::dynamic_pointer_cast<platform::Switch>(settings->cellArray()[i]->accessoryView);
  ASSERT_TRUE(control);
  ASSERT_FALSE(control->isOn());

  std::vector<std::string> told;
  auto token = observeRefusals(told);
  ASSERT_TRUE(Driver::tap(control));
  advance(1);
  EXPECT_THAT(client->calls(), Contains(c.request));
  EXPECT_EQ(control->isOn(), c.after);
  // An empty told string means no refusal at all, so the expected vector is empty rather than
  // holding one empty entry.
  EXPECT_EQ(told, std::string(c.told).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTest,
    ::testing::Values(SwitchCase{"NotifyAccepted", 1, "新消息通知", true, "notify 1 peer blocked=0", true, ""},
                      SwitchCase{"NotifyRefused", 1, "新消息通知", false, "notify 1 peer blocked=0", false,
                                 "新消息通知/1/30000"},
                      SwitchCase{"InviteAccepted", 2, "开放成员邀请", true, "open d1 1", true, ""},
                      SwitchCase{"InviteRefused", 2, "开放成员邀请", false, "open d1 1", false, "开放成员邀请/2/30000"},
                      SwitchCase{"PinWhateverTheStoreSays", 1, "置顶聊天", false, "top 1 peer 1", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Records each clear-conversation post as "target/type" from the pair in its object.
class ClearTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    token = platform::NotificationCenter::defaultCenter().addObserver(
        KNotificationClearConversationMessage, [this](const platform::Notification& n) {
          // The pointer form of any_cast returns null on a type mismatch instead of throwing,
          // which is logged as '?'.
          auto cleared = std::any_cast<std::pair<std::string, unsigned>>(&n.object);
          posted.push_back(cleared ? cleared->first + "/" + std::to_string(cleared->second) : "?");
        });
  }
  void tapClearRow() {
    const auto count = settings->cellArray().size();
    // The clear row is the last cell in every layout, so it sits at the cell count minus one in
    // section 0.
    Driver::tapRow(settings->tableView(), {0, static_cast<int>(count) - 1});
  }
  std::string sheet() { return newestOverlay(); }
  platform::ObserverToken token;
  // Filled by the observer through its captured this, so it lives as long as the fixture.
  std::vector<std::string> posted;
};

TEST_F(ClearTest, ConfirmingClearsAndPostsTheConversationCancellingDoesNothing) {
  open("peer", 1);
  tapClearRow();
  EXPECT_EQ(sheet(), "ActionSheet title=\"清空聊天记录\" buttons=[\"确定\", \"取消\"]");
  ASSERT_TRUE(Driver::tapText("取消"));
  // Cancelling the sheet must reach the client with no clear request.
  EXPECT_THAT(client->callsOf("clear"), IsEmpty());

  tapClearRow();
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_THAT(client->callsOf("clear"), ElementsAre("clear 1 peer"));
  EXPECT_THAT(posted, ElementsAre("peer/1"));

  // The store cleared nothing: nothing is posted.
  client->clearSucceeds = false;
  tapClearRow();
  ASSERT_TRUE(Driver::tapText("确定"));
  // The store is still asked, two clear calls in all, but posted keeps only the first entry.
  EXPECT_EQ(client->callsOf("clear").size(), 2u);
  EXPECT_THAT(posted, ElementsAre("peer/1"));
}

TEST_F(ClearTest, CustomerServiceClearsUnderTheSameSheetTitle) {
  open("cs", 5);
  tapClearRow();
  // The customer service chat shows the same sheet title as other chats even though its row reads
  // differently, and posts type 5.
  EXPECT_EQ(sheet(), "ActionSheet title=\"清空聊天记录\" buttons=[\"确定\", \"取消\"]");
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_THAT(posted, ElementsAre("cs/5"));
}

class LeaveTest : public SettingsTest {
 protected:
  // Titled placeholder screens let top() tell the levels of the stack apart.
  std::shared_ptr<platform::ViewController> screen(const std::string& title) {
    auto s = std::make_shared<platform::ViewController>();
    s->setTitle(title);
    return s;
  }
  void leave() {
    ASSERT_TRUE(Driver::tapText("删除并退出"));
    // Compared with find, so the sheet description need only contain the phrase; the description
    // is streamed on failure.
    EXPECT_NE(sheetTitle().find("删除并且退出讨论组"), std::string::npos) << sheetTitle();
    ASSERT_TRUE(Driver::tapText("确定"));
    advance(1);
  }
  std::string sheetTitle() { return newestOverlay(); }
  std::string top() { return nav->topViewController()->title(); }
};

// tabs, list, chat and settings make four levels and leaving pops two, to list, leaving two; with
// only chat beneath, the stack is two deep and leaving goes to its root, chat, leaving one.
TEST_F(LeaveTest, LeavingPopsToTheScreenTwoBelowOrToTheRootOfAShorterStack) {
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"});
  open("d1", 2, {screen("tabs"), screen("list"), screen("chat")});
  leave();
  EXPECT_THAT(client->callsOf("quit"), ElementsAre("quit d1"));
  EXPECT_EQ(top(), "list");
  EXPECT_EQ(nav->viewControllers().size(), 2u);

  open("d1", 2, {screen("chat")});
  leave();
  EXPECT_EQ(top(), "chat");
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The destination is fixed when the leave is confirmed: the page pushed during the held answer
// makes the stack five deep, yet the return is still to list.
TEST_F(LeaveTest, AScreenPushedWhileTheLeaveIsAnsweredDoesNotShiftWhereItReturns) {
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"});
  open("d1", 2, {screen("tabs"), screen("list"), screen("chat")});
  client->hold = true;
  leave();
  nav->pushViewController(screen("page"), false);
  client->release();
  advance(1);
  EXPECT_EQ(top(), "list");
}

TEST_F(LeaveTest, ARefusedLeaveOrACancelKeepsTheScreen) {
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"});
  client->quitSucceeds = false;
  open("d1", 2, {screen("list"), screen("chat")});
  std::vector<std::string> told;
  auto token = observeRefusals(told);
  leave();
  // A refused quit leaves the settings screen on top of the stack.
  EXPECT_EQ(nav->topViewController(), settings);
  EXPECT_THAT(told, ElementsAre("删除并退出/2/30000")) << "the refusal is told";

  ASSERT_TRUE(Driver::tapText("删除并退出"));
  ASSERT_TRUE(Driver::tapText("取消"));
  // Cancelling the second sheet adds no quit request, so the count stays at the refused one.
  EXPECT_EQ(client->callsOf("quit").size(), 1u);
}

TEST_F(SettingsTest, TheNameRowRenamesThroughTheRenameScreen) {
  client->discussions["d1"] = discussion("d1", "周末", "a", {"me", "a"});
  open("d1", 2);
  // Row 0 of section 0 is the discussion name row.
  Driver::tapRow(settings->tableView(), {0, 0});
  advance(1);
  // The rename screen is presented wrapped in its own navigation controller.
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(presented);
  auto rename = std::dynamic_pointer_cast<LMRenameViewController>(presented->topViewController());
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->textField()->text(), "周末");
  EXPECT_EQ(rename->targetId, "d1");
  EXPECT_EQ(rename->conversationType, 2u);

  // Typed text is appended to the prefilled "周末", which is why the request reads "周末二队".
  Driver::typeText("二队");
  ASSERT_TRUE(Driver::tapText("确定"));
  advance(1);
  EXPECT_THAT(client->callsOf("rename"), ElementsAre("rename d1 周末二队"));
  // Confirming dismisses the presented wrapper, and the name row shows the new name.
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(rows().front(), "讨论组名称=周末二队>");
}

// Another member renames the discussion and removes a member while the
// screen is open: the notice, told on the client's thread, has the
// discussion asked of the service again (what is stored may be older), and
// the name row and the grid follow. A notice of
// another discussion, or a text of this one, asks nothing.
TEST_F(SettingsTest, AnotherMembersChangeOfTheOpenDiscussionShowsAtOnce) {
  client->discussions["d1"] = discussion("d1", "周末", "a", {"me", "a", "b"}, 1);
  open("d1", 2);
  ASSERT_THAT(grid(), ElementsAre("me", "a", "b"));
  // Posts on a separate thread and joins it, so the notice is told off the main loop yet before
  // the test goes on.
  auto receive = [](const std::string& target, std::shared_ptr<imlib::LMMessageContent> content) {
    auto message = std::make_shared<imlib::LMMessage>();
    message->conversationType = 2;
    message->targetId = target;
    message->content = std::move(content);
    std::thread([message] {
      platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, message);
    }).join();
  };
  auto notice = [] {
    return imlib::LMDiscussionNotification::notificationWithType(imlib::LMDiscussionNotification::kRemoved, "a", "b");
  };

  // A removal notice for another discussion and a plain text in d1 must both be ignored;
  // "discussion!" is the fresh fetch, distinct from the initial "discussion?".
  receive("d2", notice());
  receive("d1", imlib::LMTextMessage::messageWithContent("周末见"));
  advance(1);
  EXPECT_THAT(client->callsOf("discussion!"), IsEmpty());

  // The store is updated before the notice, so the fresh fetch returns the new name and two
  // members.
  client->discussions["d1"] = discussion("d1", "城堡小队", "a", {"me", "a"}, 1);
  receive("d1", notice());
  advance(1);
  EXPECT_THAT(client->callsOf("discussion!"), ElementsAre("discussion! d1")) << "asked of the service again";
  EXPECT_EQ(rows().front(), "讨论组名称=城堡小队>");
  EXPECT_THAT(grid(), ElementsAre("me", "a"));
}

// The user himself, or he and others, removed from the discussion whose
// settings are open: the service answers no fetch of it to him any more,
// and the grid drops whom the notice names at once; the user's add tile
// (open invitations) goes with him, another's removal leaves it.
TEST_F(SettingsTest, TheUserRemovedWhileTheSettingsAreOpenLeavesTheGrid) {
  struct Case {
    const char* removed;  // as the notice names them
    int inviteStatus;     // 0: every member may invite
    std::vector<std::string> grid;
  };
  // For example, "b,me" under open invitations removes b, the user and the add tile, leaving only
  // a; "b" alone keeps the user and his '+'.
  for (const Case& c : {Case{"me", 1, {"a", "b"}}, Case{"b,me", 1, {"a"}}, Case{"me", 0, {"a", "b"}},
                        Case{"b,me", 0, {"a"}}, Case{"b", 0, {"me", "a", "+"}}}) {
    SCOPED_TRACE(std::string(c.removed) + (c.inviteStatus == 0 ? ", open" : ", closed"));
    client->discussions["d1"] = discussion("d1", "周末", "a", {"me", "a", "b"}, c.inviteStatus);
    open("d1", 2);
    const std::vector<std::string> before =
        c.inviteStatus == 0 ? std::vector<std::string>{"me", "a", "b", "+"} : std::vector<std::string>{"me", "a", "b"};
    ASSERT_EQ(grid(), before);
    // With d1 erased, the fresh fetch has nothing to return, so the grid can change only from the
    // names in the notice.
    client->discussions.erase("d1");
    auto message = std::make_shared<imlib::LMMessage>();
    message->conversationType = 2;
    message->targetId = "d1";
    message->content =
        imlib::LMDiscussionNotification::notificationWithType(imlib::LMDiscussionNotification::kRemoved, "a", c.removed);
    std::thread([message] {
      platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, message);
    }).join();
    advance(1);
    // Contains tolerates fetch calls logged in earlier iterations.
    EXPECT_THAT(client->callsOf("discussion!"), Contains("discussion! d1")) << "asked of the service again";
    EXPECT_EQ(grid(), c.grid);
  }
}

}  // namespace
}  // namespace imkit::testing

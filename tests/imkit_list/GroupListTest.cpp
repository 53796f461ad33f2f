// The kit's group list: only group conversations, pinning and unpinning,
// the empty picture after the last delete, and statuses from the client's
// thread.
#include <gtest/gtest.h>

#include <thread>

#include "imkit/list/LMGroupListViewController.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "platform/system/NetworkReachability.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "tests/imkit_list/ListFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// Group info provider that answers each lookup at once with a name made by prefixing "群" to the
// id, so row titles such as "群g1" are predictable and no group lookup is left pending.
class Groups : public LMIMGroupInfoFetcherDelegate {
 public:
  void getGroupInfoWithGroupId(const std::string& id, Completion completion) override {
    completion(imlib::LMGroup{id, "群" + id, ""});
  }
};

// Each test adds conversations to the fixture's store before calling open(), because the screen
// reads the store as it is shown. open() may be called again later to build a fresh screen over
// the current store.
class GroupListTest : public ListTest {
 protected:
  void TearDown() override {
    platform::NetworkConditions::reset();
    ListTest::TearDown();
  }
  // Registers the group provider, builds the list inside a navigation stack and shows it in a
  // window, then advances the virtual clock one second so the first load and layout are done
  // before any assertion.
  void open() {
    groups = std::make_shared<Groups>();
    LMKitDataCenter::setGroupInfoProvider(groups);
    list = LMGroupListViewController::make();
    nav = platform::NavigationController::make(list);
    window = showWindow(nav);
    advance(1);
  }
  // Target ids in the order the controller holds them, which the tests compare with the store's
  // order after pins and deletes.
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (auto& c : list->groupStore()) out.push_back(c->targetId);
    return out;
  }
  // Pending layout is settled before the cell is fetched; the cast yields null when the row's cell
  // is not a ConversationListItemCell.
  std::shared_ptr<ConversationListItemCell> rowAt(int i) {
    Driver::settle();
    return std::dynamic_pointer_cast<ConversationListItemCell>(list->conversationListView()->cellForRow({0, i}));
  }
  // A left swipe across the row's message label opens its action menu. After the 0.3 s animation
  // the controller must report editing before a menu item is tapped.
  void openMenu(int i) {
    ASSERT_TRUE(Driver::swipeAcross(rowAt(i)->lastMsgLabel(), platform::kSwipeLeft));
    advance(0.3);
    ASSERT_TRUE(list->isEditing());
  }
  std::shared_ptr<Groups> groups;
  std::shared_ptr<LMGroupListViewController> list;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

// Of the four conversations, only the two of type 3 are listed, in the order they were added. The
// unread count 5 becomes g1's badge text. On g2 the draft replaces the last message in red, and
// that row has no badge.
TEST_F(GroupListTest, ListsOnlyGroupsInStoreOrderWithTheirNamesDraftsAndBadges) {
  auto drafted = conversation(3, "g2", text("hi"));
  drafted.draft = "未发";
  store->add(conversation(1, "u1", text("hi")));
  store->add(conversation(3, "g1", text("早"), 5));
  store->add(conversation(2, "d1", text("hi")));
  store->add(drafted);
  open();
  EXPECT_EQ(targets(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "群g1");
  EXPECT_EQ(rowAt(0)->bubbleTip->bubbleTipText().value_or(""), "5");
  EXPECT_EQ(rowAt(0)->lastMsgLabel()->text(), "早");
  EXPECT_EQ(rowAt(1)->lastMsgLabel()->text(), "［草稿］");
  EXPECT_EQ(rowAt(1)->lastMsgLabel()->textColor(), platform::Color::red_());
  EXPECT_FALSE(rowAt(1)->bubbleTip);
  EXPECT_TRUE(Driver::isShown("我的群组"));
  // Nothing to show at the start: an empty table, no picture.
  store->removeConversation(3, "g1");
  store->removeConversation(3, "g2");
  // The rows were emptied through the store rather than the menu, and a refresh on this path
  // leaves no empty picture.
  list->refreshGroupList();
  EXPECT_FALSE(list->view()->viewWithTag(kLMEmptyViewTag));
}

// Pinning g2 reorders the held list without a store read, as the unchanged reads counter shows,
// and sets isTop on the second record. Unpinning costs exactly one reread, and with no record on
// top the stable sort restores g1, g2.
TEST_F(GroupListTest, PinningMovesTheGroupUpAtOnceAndUnpinningRereads) {
  store->add(conversation(3, "g1", text("a")));
  store->add(conversation(3, "g2", text("b")));
  open();
  const int reads = store->reads;
  openMenu(1);
  ASSERT_TRUE(Driver::tapText("置顶"));
  advance(0.3);
  EXPECT_EQ(targets(), (std::vector<std::string>{"g2", "g1"}));
  EXPECT_EQ(store->reads, reads);  // moved, not reread
  EXPECT_TRUE(store->records().at(1).isTop);
  // The moved row's menu now leads with "取消", so the same swipe offers unpinning.
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Button>(rowAt(0)->menuView()->subviews().at(0))->title().value_or(""),
            "取消");
  openMenu(0);
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(0.3);
  EXPECT_EQ(store->reads, reads + 1);
  EXPECT_FALSE(store->records().at(1).isTop);
  EXPECT_EQ(targets(), (std::vector<std::string>{"g1", "g2"}));
}

// A delete through the menu removes the record, hides the table and adds the empty picture. A
// foreground notification then rereads the store; with g3 present the picture is taken away and g3
// is the only row.
TEST_F(GroupListTest, DeletingTheLastGroupShowsThePictureUntilGroupsComeBack) {
  store->add(conversation(3, "g1", text("a")));
  open();
  openMenu(0);
  ASSERT_TRUE(Driver::tapText("删除"));
  advance(0.3);
  EXPECT_TRUE(store->records().empty());
  EXPECT_TRUE(list->view()->viewWithTag(kLMEmptyViewTag));
  EXPECT_TRUE(list->conversationListView()->isHidden());
  store->add(conversation(3, "g3", text("c")));
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification);
  advance(0);
  EXPECT_FALSE(list->view()->viewWithTag(kLMEmptyViewTag));
  EXPECT_EQ(targets(), std::vector<std::string>{"g3"});
}

// Both statuses are sent from another thread and that thread is joined. Nothing on screen changes
// until the virtual clock runs; then the bar appears and a single alert is shown, whose confirm
// button asks the client to reconnect once.
TEST_F(GroupListTest, StatusesFromTheClientThreadActOnlyOnTheMainLoop) {
  store->add(conversation(3, "g1", text("a")));
  open();
  ASSERT_TRUE(store->statusDelegate);
  auto delegate = store->statusDelegate;
  std::thread([delegate] {
    delegate->responseConnectionStatus(1);
    delegate->responseConnectionStatus(6);
  }).join();
  EXPECT_FALSE(list->view()->viewWithTag(kLMNetworkBarTag));
  EXPECT_TRUE(platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>().empty());
  advance(0.3);
  EXPECT_TRUE(list->view()->viewWithTag(kLMNetworkBarTag));
  ASSERT_EQ(platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>().size(), 1u);
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_EQ(store->reconnects, 1);

  // The client keeps no screen alive: once the screen is gone its relay
  // does nothing.
  nav.reset();
  window.reset();
  platform::Application::shared().reset();
  list.reset();
  advance(1);
  // With the screen, its navigation, its window and the app's overlays released, a late status
  // sent through the kept delegate must run to the end. No assertion follows: finishing the clock
  // steps is the check.
  delegate->responseConnectionStatus(1);
  advance(1);
}

// Appearing, the screen shows the offline bar while the device has no
// network or the messaging service is out of reach, and takes it away when it
// appears again with both back.
TEST_F(GroupListTest, AppearingShowsTheBarOnlyWhileTheNetworkOrServiceIsMissing) {
  // Each case sets the device flags and the service flag and opens a fresh screen. It expects
  // either the bar at y 0 with the table pushed down to 33, or no bar with the table at 0.
  struct Case {
    const char* name;
    uint32_t networkFlags;
    bool serviceReached;
    bool bar;
  };
  const Case cases[] = {
      {"no network", 0, true, true},
      {"service out of reach", platform::kReachabilityReachable, false, true},
      {"both there", platform::kReachabilityReachable, true, false},
  };
  store->add(conversation(3, "g1", text("a")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::NetworkConditions::setFlags(c.networkFlags);
    LMKitUtility::setMessagingReached(c.serviceReached);
    open();
    advance(0.3);
    auto bar = list->view()->viewWithTag(kLMNetworkBarTag);
    EXPECT_EQ(bar != nullptr, c.bar);
    EXPECT_EQ(Driver::isShown(kLMNetworkBarText), c.bar);
    if (bar) { EXPECT_EQ(bar->frame().y(), 0); }
    EXPECT_EQ(list->conversationListView()->frame().y(), c.bar ? 33 : 0);
  }
  // Shown again with both back: the bar goes.
  platform::NetworkConditions::setFlags(0);
  open();
  advance(0.3);
  ASSERT_TRUE(list->view()->viewWithTag(kLMNetworkBarTag));
  platform::NetworkConditions::reset();
  auto chat = std::make_shared<platform::ViewController>();
  nav->pushViewController(chat, false);
  nav->popViewController(false);
  advance(0.3);
  EXPECT_FALSE(list->view()->viewWithTag(kLMNetworkBarTag));
  EXPECT_EQ(list->conversationListView()->frame().y(), 0);
}

// While a menu is open, tapping another row leaves the list on top. The next tap pushes a chat for
// g2 with type 3 and the group provider's name.
TEST_F(GroupListTest, ATapOpensTheGroupChatUnlessAMenuIsOpen) {
  store->add(conversation(3, "g1", text("a")));
  store->add(conversation(3, "g2", text("b")));
  open();
  openMenu(0);
  Driver::tap(rowAt(1)->lastMsgLabel());
  advance(1);
  EXPECT_EQ(nav->topViewController(), list);
  Driver::tap(rowAt(1)->lastMsgLabel());
  advance(1);
  auto chat = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->currentTarget, "g2");
  EXPECT_EQ(chat->conversationType, 3u);
  EXPECT_EQ(chat->currentTargetName, "群g2");
}

}  // namespace
}  // namespace imkit::testing

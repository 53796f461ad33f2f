// The conversation list over a scripted store read through the real kit:
// which conversations become rows and how they look, refreshes from received
// batches, incoming calls, the row menus and the connection bar.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMMessageUtility.h"
#include "imkit/list/LMChatListViewController.h"
#include "imkit/list/LMGroupListViewController.h"
#include "imkit/list/LMIncomingCall.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "imlib/client/LMDelegates.h"
#include "platform/ui/Alerts.h"
#include "platform/system/NetworkReachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenNumbering.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/Storyboard.h"
#include "tests/imkit_list/ListFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;

platform::Color rgb(int r, int g, int b) { return platform::Color::rgba(r / 255.0, g / 255.0, b / 255.0); }

std::shared_ptr<imlib::LMMessageContent> image() {
  auto m = std::make_shared<imlib::LMImageMessage>();
  m->imageUrl = "http://127.0.0.1:1/a.jpg";
  return m;
}

class ChatListTest : public ListTest {
 protected:
  void open() {
    list = std::make_shared<LMChatListViewController>();
    nav = platform::NavigationController::make(list);
    window = showWindow(nav);
    advance(1);
  }
  std::shared_ptr<ConversationListItemCell> rowAt(int i) {
    Driver::settle();
    return std::dynamic_pointer_cast<ConversationListItemCell>(list->conversationListView()->cellForRow({0, i}));
  }
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (auto& c : list->conversationStore()) out.push_back(c->targetId);
    return out;
  }
  void openMenu(int i) {
    ASSERT_TRUE(Driver::swipeAcross(rowAt(i)->lastMsgLabel(), platform::kSwipeLeft));
    advance(0.3);
    ASSERT_TRUE(list->isEditing());
  }
  // A received message delivered by the kit on a thread of its own.
  void receive(std::shared_ptr<imlib::LMMessageContent> content, int left, int64_t sentTime = 0) {
    receiveIn(1, "u1", std::move(content), left, sentTime);
  }
  void receiveIn(uint64_t type, const std::string& target, std::shared_ptr<imlib::LMMessageContent> content,
                 int left, int64_t sentTime = 0) {
    auto message = std::make_shared<imlib::LMMessage>();
    message->conversationType = type;
    message->targetId = target;
    message->senderUserId = "u1";
    message->content = std::move(content);
    message->sentTime = sentTime;
    auto receiver = store->receiver().lock();
    ASSERT_TRUE(receiver);
    std::thread([receiver, message, left] { receiver->responseOnReceived(message, left); }).join();
  }
  // The list over the weekend team's row, stored as 周末建筑队, while the
  // service has it as 城堡小队.
  void openWithTheWeekendTeamRenamedAtTheService() {
    LMIM::initWithAppKey("app-key", std::nullopt);
    auto team = conversation(2, "d2001", text("今晚开服"));
    team.conversationTitle = "周末建筑队";
    store->add(team);
    imlib::LMDiscussion renamed;
    renamed.discussionId = "d2001";
    renamed.discussionName = "城堡小队";
    store->discussions["d2001"] = renamed;
    open();
  }
  // The client tells a connection status on a thread of its own.
  void status(int code) {
    auto listener = store->statusListener();
    ASSERT_TRUE(listener);
    std::thread([listener, code] { listener->responseConnectionStatus(code); }).join();
    advance(0.3);
  }
  std::shared_ptr<LMChatListViewController> list;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Window> window;
};

TEST_F(ChatListTest, RowsFoldGroupsKeepStoreOrderAndShowDigestsDraftsPinsAndBadges) {
  users->known["u1"] = imlib::LMUserInfo("u1", "方块侠", "");
  auto drafted = conversation(2, "d1", image());
  drafted.draft = "还没写完";
  drafted.conversationTitle = "周末建筑队";
  auto noLatest = conversation(1, "u8", nullptr);
  noLatest.draft = "只有草稿";
  auto pinned = conversation(1, "u9", text("置顶的"));
  pinned.isTop = true;
  store->add(conversation(1, "u1", text("你好")));
  store->add(drafted);
  store->add(conversation(3, "g1", text("群消息"), 2));
  store->add(conversation(3, "g2", text("群消息"), 0));
  store->add(conversation(3, "g3", text("群消息"), 5));
  store->add(conversation(6, "u6", text("六")));
  store->add(conversation(4, "room", text("聊天室")));
  store->add(conversation(1, "u7", std::make_shared<imlib::LMGroupNotificationMessage>()));
  store->add(noLatest);
  store->add(pinned);
  open();

  EXPECT_EQ(targets(), (std::vector<std::string>{"u9", "u1", "d1", "g1", "u6", "u8"}));
  struct Row {
    std::string title, digest;
    platform::Color digestColour, background;
    std::string badge, pin;
  };
  const auto grey = rgb(140, 140, 140), white = platform::Color::white(), pinnedBg = rgb(244, 251, 255);
  const std::vector<Row> expected{
      {"", "置顶的", grey, pinnedBg, "", "取消"},
      {"方块侠", "你好", grey, white, "", "置顶"},
      {"周末建筑队", "［草稿］", platform::Color::red_(), white, "", "置顶"},
      {"我的群组", "群消息", grey, white, "7", "置顶"},
      {"", "六", grey, white, "", "置顶"},
      // A draft with no message: the row the draft made.
      {"", "［草稿］", platform::Color::red_(), white, "", "置顶"},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    auto row = rowAt(i);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->userNameLabel()->text(), expected[i].title);
    EXPECT_EQ(row->lastMsgLabel()->text(), expected[i].digest);
    EXPECT_EQ(row->lastMsgLabel()->textColor(), expected[i].digestColour);
    EXPECT_EQ(*row->cellView()->backgroundColor(), expected[i].background);
    EXPECT_EQ(row->bubbleTip ? row->bubbleTip->bubbleTipText().value_or("") : "", expected[i].badge);
    EXPECT_EQ(row->msgCreateTime()->text(), "00:00");
    auto pinButton = std::dynamic_pointer_cast<platform::Button>(row->menuView()->subviews().at(0));
    EXPECT_EQ(pinButton->title().value_or(""), expected[i].pin);
  }
  // The badge reads as its number.
  EXPECT_NE(platform::ScreenReader::read().compact().find("我的群组"), std::string::npos);
  EXPECT_NE(platform::ScreenReader::read().compact().find(" 7"), std::string::npos)
      << platform::ScreenReader::read().compact();
}

TEST_F(ChatListTest, OnlyTheListedKindsOfLatestMessageKeepAConversation) {
  struct Kind {
    const char* name;
    std::shared_ptr<imlib::LMMessageContent> content;
    bool listed;
  };
  auto location = std::make_shared<imlib::LMLocationMessage>();
  const std::vector<Kind> kinds{
      {"text", text("a"), true},
      {"image", image(), true},
      {"voice", std::make_shared<imlib::LMVoiceMessage>(), true},
      {"rich", std::make_shared<imlib::LMRichContentMessage>(), true},
      {"location", location, true},
      {"discussion notice", std::make_shared<imlib::LMDiscussionNotification>(), true},
      {"information", std::make_shared<imlib::LMInformationNotificationMessage>(), true},
      {"call invitation", std::make_shared<TestCallInvitation>(), true},
      {"none", nullptr, true},
      {"group notice", std::make_shared<imlib::LMGroupNotificationMessage>(), false},
      {"contact notice", std::make_shared<imlib::LMContactNotificationMessage>(), false},
      {"command notice", std::make_shared<imlib::LMCommandNotificationMessage>(), false},
      {"profile notice", std::make_shared<imlib::LMProfileNotificationMessage>(), false},
      {"hand shake", std::make_shared<imlib::LMHandShakeMessage>(), false},
  };
  std::vector<std::string> listed;
  for (const auto& k : kinds) {
    store->add(conversation(1, k.name, k.content));
    if (k.listed) listed.push_back(k.name);
  }
  open();
  EXPECT_EQ(targets(), listed);
}

TEST_F(ChatListTest, AnEmptyStoreShowsThePictureAndRowsBringTheTableBack) {
  open();
  EXPECT_TRUE(list->conversationListView()->isHidden());
  auto blank = list->view()->viewWithTag(kLMEmptyViewTag);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(Driver::isShown("no_message_img") || !Driver::findAllOf<platform::ImageView>(blank).empty());
  auto picture = Driver::findAllOf<platform::ImageView>(blank).at(0);
  const auto f = picture->convertRectTo(picture->bounds(), blank.get());
  EXPECT_EQ(f.midX(), blank->bounds().midX());
  EXPECT_EQ(f.midY(), blank->bounds().midY() - 60);

  store->add(conversation(1, "u1", text("hi")));
  platform::NotificationCenter::defaultCenter().post(ConverationDidClearNotification);
  advance(0);
  EXPECT_FALSE(list->conversationListView()->isHidden());
  EXPECT_FALSE(list->view()->viewWithTag(kLMEmptyViewTag));
}

TEST_F(ChatListTest, ABatchFromTheMessagingThreadRefreshesOnceAtItsEnd) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  store->add(conversation(1, "u1", text("hi")));
  open();
  const int before = store->reads;
  receive(text("1"), 3);
  advance(0);
  EXPECT_EQ(store->reads, before);
  store->add(conversation(1, "u2", text("new")));
  receive(text("2"), 0);
  EXPECT_EQ(store->reads, before);  // not on the messaging thread
  advance(0);
  EXPECT_EQ(store->reads, before + 1);
  EXPECT_EQ(targets(), (std::vector<std::string>{"u1", "u2"}));
}

// Renamed by another member: the notice's refresh shows the stored title it
// had; once the client has fetched the discussion again (the fetch asked
// while the notice was told) the row reads the new name.
TEST_F(ChatListTest, ADiscussionNoticeRetitlesTheRowOnceItsDiscussionIsFetchedAgain) {
  openWithTheWeekendTeamRenamedAtTheService();
  ASSERT_EQ(rowAt(0)->userNameLabel()->text(), "周末建筑队");

  store->hold = true;
  receiveIn(2, "d2001", imlib::LMDiscussionNotification::notificationWithType(3, "u10001", "城堡小队"), 0);
  EXPECT_EQ(store->noticeFetches, 1) << "asked while the notice was told";
  advance(0);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "周末建筑队") << "not fetched yet";
  store->release();
  advance(0);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "城堡小队");

  // Other messages of a discussion ask nothing.
  receiveIn(2, "d2001", text("好"), 0);
  EXPECT_EQ(store->noticeFetches, 1);
}

// A discussion row that read "讨论组" because its lookup failed (the service
// away) asks again when the connection returns; other statuses ask nothing.
TEST_F(ChatListTest, ADiscussionRowWhoseLookupFailedAsksAgainWhenTheConnectionReturns) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  store->add(conversation(2, "d2001", text("今晚开服")));
  open();
  ASSERT_EQ(rowAt(0)->userNameLabel()->text(), "讨论组");
  imlib::LMDiscussion team;
  team.discussionId = "d2001";
  team.discussionName = "周末建筑队";
  store->discussions["d2001"] = team;
  status(imlib::ConnectionStatus_NETWORK_UNAVAILABLE);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "讨论组");
  status(imlib::ConnectionStatus_Connected);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "周末建筑队");
}

// The service went away just after a change: the fetch the notice started
// failed, and the discussion is fetched again when the connection returns
// (once), so the row reads it as the service has it.
TEST_F(ChatListTest, ADiscussionWhoseFetchAfterANoticeFailedIsFetchedAgainWhenTheConnectionReturns) {
  openWithTheWeekendTeamRenamedAtTheService();

  store->serviceAway = true;
  receiveIn(2, "d2001", imlib::LMDiscussionNotification::notificationWithType(1, "u10001", "u10004"), 0);
  advance(0);
  EXPECT_EQ(store->noticeFetches, 1);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "周末建筑队");

  store->serviceAway = false;
  status(imlib::ConnectionStatus_NETWORK_UNAVAILABLE);
  EXPECT_EQ(store->refetches, 0) << "asked again only once connected";
  status(imlib::ConnectionStatus_Connected);
  EXPECT_EQ(store->refetches, 1);
  EXPECT_EQ(rowAt(0)->userNameLabel()->text(), "城堡小队");
  status(imlib::ConnectionStatus_Connected);
  EXPECT_EQ(store->refetches, 1) << "a fetch that answered is not asked again";
}

// A removal notice names a member the app's provider does not know: the row
// reads without him until the client names him, then with him.
TEST_F(ChatListTest, ADiscussionNoticeRowNamesAMemberOnceTheClientDoes) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  users->known["u10001"] = imlib::LMUserInfo("u10001", "方块小王子", "");
  store->users["u10003"] = imlib::LMUserInfo("u10003", "苦力怕克星", "");
  auto team = conversation(2, "d2001", imlib::LMDiscussionNotification::notificationWithType(4, "u10001", "u10003"));
  team.conversationTitle = "城堡小队";
  store->add(team);
  store->hold = true;
  open();
  EXPECT_EQ(rowAt(0)->lastMsgLabel()->text(), "被方块小王子移出了讨论组");
  store->release();
  advance(0);
  EXPECT_EQ(rowAt(0)->lastMsgLabel()->text(), "苦力怕克星被方块小王子移出了讨论组");
}

// A user the messaging client was told another record of shows so on his
// row at once: name and portrait; another user's row stays.
TEST_F(ChatListTest, AUserTheClientNamesAnewShowsSoOnHisRow) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  store->users["u10001"] = imlib::LMUserInfo("u10001", "方块小王子", "avatar_10001.png");
  store->users["u10002"] = imlib::LMUserInfo("u10002", "红石工程师", "avatar_10002.png");
  store->add(conversation(1, "u10001", text("看我的新名字")));
  store->add(conversation(1, "u10002", text("收到")));
  open();
  auto shown = [&](size_t row) {
    return rowAt(row)->userNameLabel()->text() + " " + rowAt(row)->userPortraitImg()->imageURL();
  };
  EXPECT_EQ(shown(0), "方块小王子 avatar_10001.png");
  EXPECT_EQ(shown(1), "红石工程师 avatar_10002.png");

  const imlib::LMUserInfo renamed("u10001", "钻石史蒂夫", "3.png");
  store->users["u10001"] = renamed;
  std::thread([&] {
    platform::NotificationCenter::defaultCenter().post(imlib::kLMUserInfoChangedNotification, {}, renamed);
  }).join();
  advance(0);
  EXPECT_EQ(shown(0), "钻石史蒂夫 3.png");
  EXPECT_EQ(shown(1), "红石工程师 avatar_10002.png");
}

// A name the client brings while a row's menu is open leaves the menu open
// under the finger; the rows take it once the menu has closed.
TEST_F(ChatListTest, ANameLearnedWhileARowsMenuIsOpenWaitsForTheMenuToClose) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  users->known["u10001"] = imlib::LMUserInfo("u10001", "方块小王子", "");
  store->users["u10003"] = imlib::LMUserInfo("u10003", "苦力怕克星", "");
  auto team = conversation(2, "d2001", imlib::LMDiscussionNotification::notificationWithType(4, "u10001", "u10003"));
  team.conversationTitle = "城堡小队";
  store->add(team);
  store->add(conversation(1, "u2", text("second")));
  store->hold = true;
  open();
  openMenu(0);
  store->release();
  advance(0);
  EXPECT_TRUE(list->isEditing()) << "the name closed the open menu";
  EXPECT_EQ(rowAt(0)->lastMsgLabel()->text(), "被方块小王子移出了讨论组");
  EXPECT_TRUE(Driver::tapText("second"));
  advance(0.3);
  EXPECT_FALSE(list->isEditing());
  EXPECT_EQ(rowAt(0)->lastMsgLabel()->text(), "苦力怕克星被方块小王子移出了讨论组");
}

TEST_F(ChatListTest, AnInvitationUnderAMinuteOldOpensOneCallScreenAndNoRefresh) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  LMMessageUtility::addAnnouncedType(TestCallInvitation::type(), "［语音通话] ");
  open();
  const int before = store->reads;
  receive(std::make_shared<TestCallInvitation>(), 0, clock->wallMillis() - 60000);
  advance(1);
  EXPECT_FALSE(nav->presentedViewController());
  receive(std::make_shared<TestCallInvitation>(), 0, clock->wallMillis() - 59000);
  advance(1);
  auto shown = nav->presentedViewController();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(LMIncomingCall::isShown());
  // The same invitation heard again (the open chat screen hears it too)
  // opens nothing more: the call screen has set the call-running flag, so
  // it only refreshes the list.
  EXPECT_TRUE(LMKitUtility::getIsVoipRunningOrNot());
  receive(std::make_shared<TestCallInvitation>(), 0, clock->wallMillis() - 58000);
  advance(1);
  EXPECT_EQ(nav->presentedViewController(), shown);
  auto callNav = std::dynamic_pointer_cast<platform::NavigationController>(shown);
  ASSERT_TRUE(callNav);
  EXPECT_EQ(callNav->topViewController()->className(), "AcceptVoipViewController");
  EXPECT_EQ(store->reads, before + 1);

  // During a call an invitation only refreshes the list.
  shown->dismissViewController(false);
  advance(1);
  const int afterCall = store->reads;
  LMKitUtility::setVoipRunning(true);
  receive(std::make_shared<TestCallInvitation>(), 0, clock->wallMillis());
  advance(1);
  EXPECT_FALSE(nav->presentedViewController());
  EXPECT_EQ(store->reads, afterCall + 1);
}

TEST_F(ChatListTest, AnInvitationOpensItsCallScreenOnceHoweverManyHandItOn) {
  auto invitation = [&](int64_t sentTime) {
    auto m = std::make_shared<imlib::LMMessage>();
    m->senderUserId = "u1";
    m->sentTime = sentTime;
    m->content = std::make_shared<TestCallInvitation>();
    return m;
  };
  auto first = invitation(clock->wallMillis());
  auto root = std::make_shared<platform::ViewController>();
  window = showWindow(root);
  ASSERT_TRUE(LMIncomingCall::present(root, first));
  advance(1);
  // Ended before another listener hands the same invitation on: it does
  // not ring again.
  root->presentedViewController()->dismissViewController(false);
  advance(1);
  EXPECT_FALSE(LMIncomingCall::present(root, first));
  EXPECT_FALSE(root->presentedViewController());
  // A new invitation of the same caller does.
  EXPECT_TRUE(LMIncomingCall::present(root, invitation(first->sentTime + 1000)));
}

TEST_F(ChatListTest, ATapOpensTheKitChatScreenAndTheGroupRowTheGroupList) {
  store->add(conversation(1, "u1", text("hi")));
  store->add(conversation(3, "g1", text("hi")));
  users->known["u1"] = imlib::LMUserInfo("u1", "方块侠", "");
  open();
  Driver::tapRow(list->conversationListView(), {0, 0});
  advance(1);
  auto chat = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->currentTarget, "u1");
  EXPECT_EQ(chat->currentTargetName, "方块侠");
  EXPECT_EQ(chat->conversationType, 1u);
  nav->popViewController(false);
  advance(1);
  Driver::tapRow(list->conversationListView(), {0, 0});
  advance(1);
  // Whether the same screen comes back is the open-screen cache's call (the
  // chat screen leaves it once closed); the row opens its chat again.
  auto again = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->currentTarget, "u1");

  nav->popViewController(false);
  advance(1);
  Driver::tapRow(list->conversationListView(), {0, 1});
  advance(1);
  EXPECT_TRUE(std::dynamic_pointer_cast<LMGroupListViewController>(nav->topViewController()));
  EXPECT_EQ(list->currentGroupListView, nav->topViewController());
}

TEST_F(ChatListTest, WithAMenuOpenATouchElsewhereOnlyClosesIt) {
  store->add(conversation(1, "u1", text("first")));
  store->add(conversation(1, "u2", text("second")));
  open();
  openMenu(0);
  EXPECT_TRUE(list->overLayView);
  EXPECT_TRUE(Driver::tapText("second"));
  advance(0.3);
  EXPECT_FALSE(list->isEditing());
  EXPECT_FALSE(list->overLayView);
  EXPECT_EQ(nav->topViewController(), list);
  // The touches work again.
  Driver::tap(rowAt(1)->lastMsgLabel());
  advance(1);
  EXPECT_NE(nav->topViewController(), list);
}

TEST_F(ChatListTest, WithAMenuOpenADragElsewhereOnlyClosesItAndScrollsNothing) {
  for (int i = 0; i < 20; ++i) store->add(conversation(1, "u" + std::to_string(i), text("text " + std::to_string(i))));
  open();
  auto table = list->conversationListView();
  ASSERT_GT(table->contentSize().height, table->frame().height());
  struct Case {
    const char* name;
    std::function<void()> drag;
  } cases[] = {
      {"a drag down the list", [&] { Driver::scrollTo(table, {0, 300}); }},
      {"a pull past its top", [&] { Driver::pullDown(table, 80); }},
      {"a swipe across another row", [&] { Driver::swipeAcross(rowAt(2)->lastMsgLabel(), platform::kSwipeLeft); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openMenu(0);
    const platform::Point before = table->contentOffset();
    c.drag();
    advance(0.3);
    EXPECT_FALSE(list->isEditing());
    EXPECT_FALSE(list->overLayView);
    EXPECT_EQ(table->contentOffset(), before);
    EXPECT_EQ(nav->topViewController(), list);
  }
  // With the menu closed the list scrolls again.
  Driver::scrollTo(table, {0, 300});
  EXPECT_EQ(table->contentOffset().y, 300);
}

TEST_F(ChatListTest, DeletingTheLastRowEmptiesTheStoreAndShowsTheEmptyView) {
  store->add(conversation(1, "u1", text("only")));
  open();
  openMenu(0);
  ASSERT_TRUE(Driver::tapText("删除"));
  advance(0.3);
  EXPECT_TRUE(store->records().empty());
  EXPECT_TRUE(list->conversationStore().empty());
  EXPECT_TRUE(list->view()->viewWithTag(kLMEmptyViewTag));
  EXPECT_FALSE(list->isEditing());
}

TEST_F(ChatListTest, PinningMovesTheRowUpPinnedInTheStoreWithUnpinInItsMenu) {
  store->add(conversation(1, "u1", text("first")));
  store->add(conversation(1, "u2", text("second")));
  open();
  openMenu(1);
  ASSERT_TRUE(Driver::tapText("置顶"));
  advance(0.3);
  EXPECT_TRUE(store->records().at(1).isTop);
  EXPECT_EQ(targets(), (std::vector<std::string>{"u2", "u1"}));
  auto top = rowAt(0);
  EXPECT_EQ(*top->cellView()->backgroundColor(), rgb(244, 251, 255));
  EXPECT_EQ(std::dynamic_pointer_cast<platform::Button>(top->menuView()->subviews().at(0))->title().value_or(""),
            "取消");
  EXPECT_FALSE(list->isEditing());
}

// The groups' row stands for every group: its menu pins, unpins and deletes
// them all, so no group comes back on the next reading, and the
// conversation beside it is left alone.
TEST_F(ChatListTest, TheGroupsRowsMenuActsOnEveryGroupItStandsFor) {
  store->add(conversation(1, "u1", text("你好")));
  store->add(conversation(3, "g1", text("群一"), 1));
  store->add(conversation(3, "g2", text("群二"), 1));
  auto pinnedGroup = conversation(3, "g3", text("群三"));
  pinnedGroup.isTop = true;  // one pinned already: the row follows the row's own state
  store->add(pinnedGroup);
  auto pins = [&] {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& r : store->records()) out.emplace_back(r.targetId, r.isTop);
    return out;
  };
  open();
  ASSERT_EQ(targets(), (std::vector<std::string>{"g3", "u1"}));

  openMenu(0);
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(0.3);
  EXPECT_EQ(pins(), (std::vector<std::pair<std::string, bool>>{{"u1", false}, {"g1", false}, {"g2", false}, {"g3", false}}));
  ASSERT_EQ(targets(), (std::vector<std::string>{"u1", "g1"}));

  openMenu(1);
  ASSERT_TRUE(Driver::tapText("置顶"));
  advance(0.3);
  EXPECT_EQ(pins(), (std::vector<std::pair<std::string, bool>>{{"u1", false}, {"g1", true}, {"g2", true}, {"g3", true}}));
  ASSERT_EQ(targets(), (std::vector<std::string>{"g1", "u1"}));

  openMenu(0);
  ASSERT_TRUE(Driver::tapText("删除"));
  advance(0.3);
  ASSERT_EQ(store->records().size(), 1u);
  EXPECT_EQ(store->records()[0].targetId, "u1");
  EXPECT_EQ(targets(), (std::vector<std::string>{"u1"}));
  list->refreshMessageList();
  EXPECT_EQ(targets(), (std::vector<std::string>{"u1"}));
  EXPECT_EQ(list->groupRowConversations(), 0u);
}

// The groups' row stands for every group: when another group comes to
// hold the latest text, the row is the same row to a person reading the
// list, and keeps its number.
TEST_F(ChatListTest, TheGroupsRowKeepsItsNumberWhicheverGroupHoldsTheLatestText) {
  store->add(conversation(1, "u1", text("你好")));
  store->add(conversation(3, "g1", text("群一"), 1));
  store->add(conversation(3, "g2", text("群二"), 1));
  open();
  platform::ScreenNumbering numbering;
  auto numberOf = [&](const std::string& shown) {
    const auto reading = platform::ScreenReader::read(numbering);
    const auto choice = reading.find(shown);
    return choice.outcome == platform::ScreenChoice::Outcome::Found ? choice.element->number : 0;
  };
  const int groups = numberOf("我的群组"), private_ = numberOf("你好");
  ASSERT_NE(groups, 0);
  // g2 holds the latest text now: the store lists it before g1.
  store->removeConversation(3, "g1");
  store->add(conversation(3, "g1", text("群一"), 1));
  list->refreshMessageList();
  advance(0.3);
  ASSERT_EQ(targets(), (std::vector<std::string>{"u1", "g2"}));
  EXPECT_EQ(numberOf("群二"), groups) << platform::ScreenReader::read(numbering).compact();
  EXPECT_EQ(numberOf("你好"), private_);
}

TEST_F(ChatListTest, ARefreshUnderAnOpenMenuLeavesTouchesWorkingAndStaleMenusDoNothing) {
  store->add(conversation(1, "u1", text("first")));
  store->add(conversation(1, "u2", text("second")));
  open();
  for (const char* trigger : {"message", "foreground", "clear"}) {
    SCOPED_TRACE(trigger);
    openMenu(1);
    if (std::string(trigger) == "foreground")
      platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification);
    else if (std::string(trigger) == "clear")
      platform::NotificationCenter::defaultCenter().post(ConverationDidClearNotification);
    else
      list->onReceivedMessageNotification(
          {LMDidReceiveMessageNotification, std::make_shared<imlib::LMMessage>(), {{kLMKeyLeft, 0}}});
    advance(0.3);
    EXPECT_FALSE(list->isEditing());
    EXPECT_FALSE(list->overLayView);
    EXPECT_FALSE(list->activeCell);
    Driver::tap(rowAt(0)->lastMsgLabel());
    advance(1);
    EXPECT_NE(nav->topViewController(), list);
    nav->popViewController(false);
    advance(1);
  }
  // A menu of a row the list no longer has.
  list->menuChooseIndex(7, 1);
  list->menuChooseIndex(7, 0);
  EXPECT_EQ(store->records().size(), 2u);
}

TEST_F(ChatListTest, StatusesSlideOneBarInAndOutAndSignedOutElsewhereOffersReconnect) {
  store->add(conversation(1, "u1", text("hi")));
  open();
  auto bars = [&] {
    size_t n = 0;
    for (auto& v : list->view()->subviews()) n += v->tag() == kLMNetworkBarTag;
    return n;
  };
  std::thread([&] {
    list->responseConnectionStatus(1);
    list->responseConnectionStatus(1);
  }).join();
  EXPECT_EQ(bars(), 0u);  // only once the main loop runs
  advance(0.3);
  EXPECT_EQ(bars(), 1u);
  EXPECT_EQ(list->view()->viewWithTag(kLMNetworkBarTag)->frame().y(), 0);
  EXPECT_EQ(list->conversationListView()->frame().y(), 33);
  EXPECT_TRUE(Driver::isShown(kLMNetworkBarText));

  // Connected: the service is reached and the bar goes.
  list->responseConnectionStatus(0);
  advance(0.3);
  EXPECT_EQ(bars(), 0u);
  EXPECT_EQ(list->conversationListView()->frame().y(), 0);
  // No connection to the server shows it too; while the service is known to
  // be out of reach, a network coming back leaves it.
  LMKitUtility::setMessagingReached(false);
  list->responseConnectionStatus(8);
  advance(0.3);
  EXPECT_EQ(bars(), 1u);
  list->responseConnectionStatus(4);
  advance(0.3);
  EXPECT_EQ(bars(), 1u);
  LMKitUtility::setMessagingReached(true);
  list->responseConnectionStatus(4);
  advance(0.3);
  EXPECT_EQ(bars(), 0u);
  EXPECT_EQ(list->conversationListView()->frame().y(), 0);
  list->responseConnectionStatus(4);
  advance(0.3);
  EXPECT_EQ(bars(), 0u);

  list->responseConnectionStatus(6);
  advance(0);
  auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "您已下线，重新连接？");
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_EQ(store->reconnects, 1);
  list->responseConnectionStatus(6);
  advance(0);
  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_EQ(store->reconnects, 1);
}

// Put off for his login on another device, the user hears it once, however
// many lists hear the status (the chat tab by the kit's notice, a group list
// once made as the kit's status delegate), and once more at a second
// put-off. Until he is connected again the chat tab's bar says why he is
// offline, whatever the network says.
TEST_F(ChatListTest, PutOffTheUserHearsItOnceAndTheBarSaysWhyUntilHeIsConnectedAgain) {
  store->add(conversation(1, "u1", text("hi")));
  store->add(conversation(3, "g1", text("群消息")));
  LMIM::initWithAppKey("app-key", std::nullopt);
  open();
  nav->pushViewController(LMGroupListViewController::make(), false);
  advance(1);
  auto groupList = store->statusDelegate;
  ASSERT_TRUE(groupList);
  auto alerts = [] { return platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>(); };
  auto putOff = [&] {
    std::thread([&] { groupList->responseConnectionStatus(6); }).join();
    status(6);
  };

  putOff();
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0]->message(), "您已下线，重新连接？");
  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_TRUE(alerts().empty());
  nav->popViewController(false);
  advance(0.3);
  EXPECT_TRUE(Driver::isShown(kLMPutOffBarText));
  // The network going and coming leaves the words.
  for (int network : {1, 4}) {
    SCOPED_TRACE(network);
    status(network);
    EXPECT_TRUE(Driver::isShown(kLMPutOffBarText));
    EXPECT_FALSE(Driver::isShown(kLMNetworkBarText));
  }
  // Put off again: one alert, whose 确定 connects again; connected, the bar
  // goes.
  status(6);
  ASSERT_EQ(alerts().size(), 1u);
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_EQ(store->reconnects, 1);
  EXPECT_TRUE(Driver::isShown(kLMPutOffBarText));
  status(0);
  EXPECT_FALSE(list->view()->viewWithTag(kLMNetworkBarTag));
  EXPECT_FALSE(LMKitUtility::messagingPutOff());
}

// A list a storyboard makes (the app's chat tab, made at launch) tells the
// user he was put off before it was ever shown, over the screen in front:
// 确定 connects again, 取消 only closes the alert. Other statuses leave its
// view unbuilt until it shows.
TEST_F(ChatListTest, AListNotShownYetOffersReconnectWhenTheUserIsPutOff) {
  LMIM::initWithAppKey("app-key", std::nullopt);
  platform::Storyboard::registerScene("chat", "list", [] { return std::make_shared<LMChatListViewController>(); });
  list = platform::Storyboard::instantiateAs<LMChatListViewController>("chat", "list");
  ASSERT_TRUE(list);
  window = showWindow(platform::NavigationController::make(std::make_shared<platform::ViewController>()));
  advance(1);
  status(1);
  status(0);
  EXPECT_FALSE(list->isViewLoaded());
  auto alerts = [] { return platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>(); };
  EXPECT_TRUE(alerts().empty());

  status(6);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0]->message(), "您已下线，重新连接？");
  ASSERT_TRUE(Driver::tapText("确定"));
  EXPECT_EQ(store->reconnects, 1);
  EXPECT_TRUE(alerts().empty());
  status(6);
  ASSERT_TRUE(Driver::tapText("取消"));
  EXPECT_EQ(store->reconnects, 1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_FALSE(list->isViewLoaded());
  platform::Storyboard::unregisterAll();
}

// The messaging service out of reach when the list comes on screen (a
// connect that found no service before the list existed): the bar shows at
// once, and goes when the list appears with the service reached.
TEST_F(ChatListTest, TheBarShowsOnAppearingWhileTheServiceIsOutOfReach) {
  LMKitUtility::setMessagingReached(false);
  open();
  auto bar = list->view()->viewWithTag(kLMNetworkBarTag);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->frame().y(), 0);
  EXPECT_TRUE(Driver::isShown(kLMNetworkBarText));
  LMKitUtility::setMessagingReached(true);
  list->viewDidAppear(false);
  advance(0.3);
  EXPECT_FALSE(list->view()->viewWithTag(kLMNetworkBarTag));
}

// As the delegate of a connect started elsewhere, the screen answers from the
// client's thread through the main loop: an error slides the bar in, a
// success takes it away.
TEST_F(ChatListTest, AsAConnectDelegateAnErrorShowsTheBarAndASuccessHidesIt) {
  open();
  std::shared_ptr<imlib::LMConnectDelegate> delegate = list;
  auto shown = [&] { return list->view()->viewWithTag(kLMNetworkBarTag) != nullptr; };
  std::thread([&] { delegate->responseConnectError(2004); }).join();
  EXPECT_FALSE(shown()) << "only once the main loop runs";
  advance(0.3);
  EXPECT_TRUE(shown());
  EXPECT_TRUE(Driver::isShown(kLMNetworkBarText));
  std::thread([&] { delegate->responseConnectSuccess("u10001"); }).join();
  EXPECT_TRUE(shown());
  advance(0.3);
  EXPECT_FALSE(shown());
  EXPECT_EQ(list->conversationListView()->frame().y(), 0);
}

// The kit's connect is answered with a refusal of the login (the service
// answered and took no token of his): the bar slides in, worded as a refusal
// of the login; a network coming back or the list appearing again
// leaves it while the refusal holds; an accepted login takes it away.
TEST_F(ChatListTest, ALoginTheServiceRefusesShowsTheBarUntilALoginIsTaken) {
  open();
  auto shown = [&] {
    auto bar = list->view()->viewWithTag(kLMNetworkBarTag);
    return bar && bar->frame().y() == 0;
  };
  auto connect = [&](std::optional<int64_t> error) {
    store->connectError = error;
    LMIM::connectWithToken("sample-token-10006", {}, {});
    store->joinAll();
    advance(0.3);
  };
  connect(2004);
  ASSERT_TRUE(shown());
  EXPECT_TRUE(Driver::isShown(kLMLoginRefusedBarText));
  list->responseConnectionStatus(imlib::ConnectionStatus_WIFI);
  advance(0.3);
  EXPECT_TRUE(shown()) << "a network is no login";
  list->viewDidAppear(false);
  advance(0.3);
  EXPECT_TRUE(shown());
  connect(2005);
  EXPECT_TRUE(shown()) << "any refusal";
  connect(std::nullopt);
  EXPECT_FALSE(list->view()->viewWithTag(kLMNetworkBarTag));
  EXPECT_EQ(list->conversationListView()->frame().y(), 0);
}

// The bar says what keeps the messages away: no network or the service out
// of reach, or the service refusing the login, which a new login mends. A
// bar already shown is worded anew when the cause changes.
TEST_F(ChatListTest, TheBarSaysWhetherTheNetworkOrTheRefusedLoginKeepsTheServiceAway) {
  struct Case {
    const char* name;
    uint32_t networkFlags;
    bool serviceReached;
    std::optional<int64_t> refusal;
    const char* shown;
  };
  const Case cases[] = {
      {"no network", 0, true, std::nullopt, kLMNetworkBarText},
      {"service out of reach", platform::kReachabilityReachable, false, std::nullopt, kLMNetworkBarText},
      {"login refused", platform::kReachabilityReachable, true, 2004, kLMLoginRefusedBarText},
      {"login refused, then no network", 0, true, 2004, kLMNetworkBarText},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::NetworkConditions::setFlags(c.networkFlags);
    LMKitUtility::setMessagingReached(c.serviceReached);
    LMKitUtility::setMessagingLoginRefused(c.refusal);
    list->showNetworkStatusAsKnown();
    advance(0.3);
    EXPECT_TRUE(Driver::isShown(c.shown));
    EXPECT_EQ(Driver::isShown(kLMNetworkBarText) + Driver::isShown(kLMLoginRefusedBarText), 1) << "one bar, one text";
  }
  platform::NetworkConditions::reset();
  LMKitUtility::setMessagingLoginRefused(std::nullopt);
}

TEST_F(ChatListTest, PickedPeopleStartAPrivateChatOrADiscussion) {
  open();
  LMSelectPersonViewController picker;
  list->didSelectedPersons({imlib::LMUserInfo("u1", "方块侠", "")}, picker);
  advance(1);
  auto chat = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->currentTarget, "u1");
  EXPECT_EQ(chat->conversationType, 1u);
  nav->popViewController(false);
  advance(1);

  store->created = imlib::LMDiscussion{"d9", "A,B,C", "me", 2, {}, 0, 0};
  list->didSelectedPersons({{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}}, picker);
  advance(1);
  ASSERT_EQ(store->creations.size(), 1u);
  EXPECT_EQ(store->creations[0].first, "A,B,C");
  EXPECT_EQ(store->creations[0].second, (std::vector<std::string>{"a", "b", "c"}));
  chat = std::dynamic_pointer_cast<LMChatViewController>(nav->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->currentTarget, "d9");
  EXPECT_EQ(chat->conversationType, 2u);
  nav->popViewController(false);
  advance(1);

  store->created.reset();
  list->didSelectedPersons({{"a", "A", ""}, {"b", "B", ""}}, picker);
  advance(0);
  EXPECT_EQ(platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>().at(0)->message(),
            "创建讨论组失败");
}

}  // namespace
}  // namespace imkit::testing

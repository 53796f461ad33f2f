// The chat screen's structure, life cycle and receiving.
#include "tests/imkit_screen/ChatFixture.h"

#include <algorithm>
#include <filesystem>

#include "imkit/core/LMKitUtility.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "imkit/screen/LMVoiceCaptureControl.h"
#include "imkit/voip/LMVoipMessages.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/Console.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScreenReader.h"

namespace imkit::testing {
namespace {

using platform::Driver;

TEST_F(ChatTest, ConversationTypesShapeTheScreen) {
  struct Case {
    unsigned type;
    bool voip, poi;
    bool settings, inputBar, call, location, history;
  };
  const Case cases[] = {
      {1, true, true, true, true, true, true, true},
      {1, false, true, true, true, false, true, true},
      {1, true, false, true, true, true, false, true},
      {3, true, true, true, true, false, true, true},
      {4, true, false, true, true, false, false, false},
      {6, true, true, false, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " voip " + std::to_string(c.voip) + " poi " +
                 std::to_string(c.poi));
    client = std::make_shared<ScriptedChatClient>();
    LMChatClient::setShared(client);
    text("旧消息", false, 1000, "t", c.type);
    open("t", c.type, [&](LMChatViewController& s) {
      s.enableVoIP = c.voip;
      s.enablePOI = c.poi;
    });
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem() != nullptr, c.settings);
    EXPECT_EQ(!screen->msgInputBar()->isHidden(), c.inputBar);
    auto panel = screen->multiActionView();
    EXPECT_EQ(!panel->phoneCallBtn->isHidden(), c.call);
    EXPECT_EQ(!panel->locationBtn->isHidden(), c.location);
    EXPECT_EQ(rows().chatDataRepository.size(), c.history ? 1u : 0u);
    if (c.type == 4) {
      ASSERT_EQ(client->joins.size(), 1u);
      EXPECT_EQ(client->joins[0], (std::pair<std::string, int>("t", 10)));
      EXPECT_EQ(screen->leftBtnBubbleTip(), nullptr);
    }
    EXPECT_TRUE(screen->msgInputBar()->pressTalkButton->isHidden());
  }
}

TEST_F(ChatTest, DraftIsShownThenClearedAndTheTrimmedInputSaved) {
  client->saveTextMessageDraft(1, "peer", "没写完的话");
  open();
  EXPECT_EQ(input()->text(), "没写完的话");
  EXPECT_EQ(client->getTextMessageDraft(1, "peer"), std::nullopt);

  input()->setText("  word  ");
  close();
  EXPECT_EQ(client->getTextMessageDraft(1, "peer"), "word");
}

// Two chat screens of one conversation, the second pushed over the first:
// the conversation has one draft, and the newest is kept whichever screen
// was left last.
TEST_F(ChatTest, TheDraftLeftOnAScreenOverAnotherIsTheOneThatScreenShowsAndKeeps) {
  struct Case {
    const char* name;
    std::string lowerTyped;      // into the lower screen before the upper opens
    std::string upperOpensWith;  // the upper's input as it opens
    std::function<void(LMChatViewController&)> onUpper;
    std::string lowerShowsAgain;  // the lower's input back in front
    std::optional<std::string> storedWhenLowerCloses;
    bool storeKeeps = true;  // false: every save of a draft fails
  };
  auto typeInto = [](const std::string& text) {
    return [text](LMChatViewController& s) { s.msgInputBar()->msgColumnTextView->setText(text); };
  };
  const Case cases[] = {
      {"typed on the upper only", "", "", typeInto("上面写的草稿"), "上面写的草稿", "上面写的草稿"},
      {"the lower's text taken up and changed", "下面写的", "下面写的",
       typeInto("下面写的，上面改的"), "下面写的，上面改的", "下面写的，上面改的"},
      {"the lower's text sent from the upper", "下面写的", "下面写的",
       [](LMChatViewController& s) {
         s.setMsgContent(s.msgInputBar()->msgColumnTextView->text());
         s.sendTextMessage();
         s.msgInputBar()->msgColumnTextView->setText("");
       },
       "", ""},
      {"the lower's text left as it was", "  下面写的 ", "下面写的", [](LMChatViewController&) {},
       "  下面写的 ", "下面写的"},
      // The conversation holds no message: the draft alone makes its row,
      // which goes as the upper empties it.
      {"the lower's text emptied on the upper", "下面写的", "下面写的", typeInto(""), "", std::nullopt},
      {"nothing kept by the store", "下面写的", "", [](LMChatViewController&) {}, "下面写的",
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client = std::make_shared<ScriptedChatClient>();
    client->draftsKept = c.storeKeeps;
    LMChatClient::setShared(client);
    auto lower = open();
    input()->setText(c.lowerTyped);
    auto upper = std::make_shared<LMChatViewController>();
    upper->currentTarget = "peer";
    nav->pushViewController(upper, false);
    Driver::settle();
    advance(1);
    EXPECT_EQ(upper->msgInputBar()->msgColumnTextView->text(), c.upperOpensWith);
    c.onUpper(*upper);
    nav->popViewController(false);
    Driver::settle();
    advance(1);
    upper.reset();
    EXPECT_EQ(input()->text(), c.lowerShowsAgain);
    // While it shows, the draft is in its input, not in the store.
    EXPECT_EQ(client->getTextMessageDraft(1, "peer").value_or(""), "");
    close();
    EXPECT_EQ(client->getTextMessageDraft(1, "peer"), c.storedWhenLowerCloses);
  }
}

TEST_F(ChatTest, AMessageOfAnotherConversationOnlyRefreshesTheBadge) {
  open();
  const int asked = client->unreadQuestions.load();
  client->totalUnread = 7;
  auto other = client->store(1, "someone-else", imlib::LMTextMessage::messageWithContent("别处"), false, 5000);
  auto sameTargetOtherType =
      client->store(3, "peer", imlib::LMTextMessage::messageWithContent("群里"), false, 5000);
  for (auto& m : {other, sameTargetOtherType})
    fromAnotherThread([&] {
      platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, m);
    });
  Driver::settle();
  EXPECT_TRUE(rows().chatDataRepository.empty());
  EXPECT_EQ(client->unreadQuestions.load(), asked + 2);
  auto badge = std::dynamic_pointer_cast<LMMessageBubbleTipView>(screen->leftBtnBubbleTip());
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->bubbleTipText().value_or(""), "7");
  // The back button shows it to a reader of the screen and in the tree.
  auto back = badge->superview();
  ASSERT_TRUE(back);
  auto reading = platform::ScreenReader::read();
  auto shown = std::find_if(reading.elements().begin(), reading.elements().end(),
                            [&](const platform::ScreenElement& e) { return e.view == back; });
  ASSERT_NE(shown, reading.elements().end());
  EXPECT_NE(shown->text.find("(7)"), std::string::npos) << shown->text;
  EXPECT_NE(platform::describeTree(*back).find("badge=\"7\""), std::string::npos) << platform::describeTree(*back);
}

TEST_F(ChatTest, ReceivedMessagesAppendAndScrollOnlyWhenTheReaderIsAtTheBottom) {
  for (int i = 0; i < 10; ++i) text("第" + std::to_string(i) + "条", i % 2 == 0, 1000 + i * 100000);
  open();
  auto table = screen->chatListTableView();
  ASSERT_TRUE(screen->isAtTheBottomOfTableView());
  auto receive = [&](const std::string& words) {
    auto m = client->store(1, "peer", imlib::LMTextMessage::messageWithContent(words), false, 2000000);
    fromAnotherThread([&] {
      platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, m);
    });
    Driver::settle();
  };
  receive("在底部");
  EXPECT_EQ(shownTexts().back(), "在底部");
  EXPECT_TRUE(screen->isAtTheBottomOfTableView());

  Driver::scrollTo(table, {0, 0});
  receive("往上翻着");
  EXPECT_EQ(shownTexts().back(), "往上翻着");
  EXPECT_EQ(table->contentOffset().y, 0);

  // The same message again is not added twice.
  auto again = rows().chatDataRepository.back();
  fromAnotherThread([&] {
    platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, again);
  });
  Driver::settle();
  EXPECT_EQ(rows().chatDataRepository.size(), 12u);
}

TEST_F(ChatTest, ChatRoomJoinFailureAlertsAndQuitsAndReconnectionRejoins) {
  client->joinError = 23410;
  open("room", 4);
  auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "进入聊天室失败，请重试");
  EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"确定"});
  EXPECT_EQ(client->quits, std::vector<std::string>{"room"});

  client->joinError.reset();
  auto listener = client->reconnect.lock();
  ASSERT_TRUE(listener);
  fromAnotherThread([&] { listener->reconnectStatus(1); });
  fromAnotherThread([&] { listener->reconnectStatus(0); });
  Driver::settle();
  ASSERT_EQ(client->joins.size(), 2u);
  EXPECT_EQ(client->joins[1].second, 10);

  // Back: popped, then the room is left.
  screen->leftBarButtonItemPressed();
  EXPECT_EQ(client->quits.size(), 2u);
}

TEST_F(ChatTest, DiscussionWithoutTheUserLosesItsSettingsButton) {
  imlib::LMDiscussion d;
  d.creatorId = "boss";
  d.memberIdList = {"boss", "me"};
  client->discussion = d;
  open("d1", 2);
  EXPECT_TRUE(screen->navigationItem().rightBarButtonItem());

  client->discussion->memberIdList = {"boss", "other"};
  screen->viewWillAppear(false);
  Driver::settle();
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
}

// Renamed while the chat was open (from its settings, or by another member):
// the chat is headed by the name the service now gives, each time it shows.
// A group opened without a name (the chat tab's groups row) shows an empty
// title and is named for the screen reader by that row, "我的群组"; a
// named group keeps its name.
TEST_F(ChatTest, AGroupOpenedWithoutANameIsNamedByTheGroupsRow) {
  open("g1", 3, [](LMChatViewController& s) { s.currentTargetName.clear(); });
  EXPECT_EQ(screen->currentTargetName, "");
  EXPECT_EQ(platform::ScreenReader::read().title(), "我的群组");
  EXPECT_FALSE(Driver::isShown("我的群组"));
  open("g2", 3, [](LMChatViewController& s) { s.currentTargetName = "砖趣建筑群"; });
  EXPECT_EQ(platform::ScreenReader::read().title(), "砖趣建筑群");
}

TEST_F(ChatTest, ADiscussionIsHeadedByItsCurrentName) {
  imlib::LMDiscussion d;
  d.creatorId = "me";
  d.discussionName = "挖矿队";
  d.memberIdList = {"me", "other"};
  client->discussion = d;
  open("d1", 2, [](LMChatViewController& s) { s.currentTargetName = "红石工程师,苦力怕克星"; });
  EXPECT_EQ(screen->currentTargetName, "挖矿队");
  EXPECT_EQ(screen->title(), "挖矿队");
  EXPECT_TRUE(Driver::isShown("挖矿队"));
  EXPECT_FALSE(Driver::isShown("红石工程师,苦力怕克星"));

  client->discussion->discussionName = "周末挖矿队";
  screen->viewWillAppear(false);
  Driver::settle();
  EXPECT_TRUE(Driver::isShown("周末挖矿队"));
  // A discussion the service names with nothing keeps the title it has.
  client->discussion->discussionName.clear();
  screen->viewWillAppear(false);
  Driver::settle();
  EXPECT_EQ(screen->title(), "周末挖矿队");
}

// Notices of the open discussion, received while it shows: a new name heads
// the screen at once; a removal takes the settings away only when it names
// the user, and an invitation that names him brings them back.
TEST_F(ChatTest, NoticesReceivedWhileOpenRenameTheHeadingAndRemoveOrBringBackTheSettings) {
  struct Case {
    std::vector<std::pair<int64_t, std::string>> notices;  // type, extension
    std::string heading;
    bool settings;
  };
  const Case cases[] = {
      {{{3, "城堡小队"}}, "城堡小队", true},
      {{{3, ""}}, "周末建筑队", true},
      {{{4, "other"}}, "周末建筑队", true},
      {{{4, "other,me"}}, "周末建筑队", false},
      {{{4, "me"}, {1, "other"}}, "周末建筑队", false},
      {{{4, "other,me"}, {1, " other,me\n"}}, "周末建筑队", true},
      {{{1, "me"}}, "周末建筑队", true},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [type, extension] : c.notices)
      trace += std::to_string(type) + " " + extension + "; ";
    SCOPED_TRACE(trace);
    open("d2001", 2, [](LMChatViewController& s) { s.currentTargetName = "周末建筑队"; });
    int64_t time = 5000;
    for (const auto& [type, extension] : c.notices) {
      auto m = client->store(
          2, "d2001",
          imlib::LMDiscussionNotification::notificationWithType(type, "boss", extension), false,
          time++);
      fromAnotherThread([&] {
        platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification,
                                                           {{kLMKeyLeft, 0}}, m);
      });
      Driver::settle();
    }
    EXPECT_EQ(screen->title(), c.heading);
    EXPECT_TRUE(Driver::isShown(c.heading));
    auto settings = screen->navigationItem().rightBarButtonItem();
    ASSERT_EQ(settings != nullptr, c.settings);
    if (settings) {
      // The button there opens the settings of this discussion.
      std::vector<std::pair<std::string, unsigned>> opened;
      LMChatScreens::shared().chatSetting = [&](const std::string& target, unsigned type) {
        opened.emplace_back(target, type);
        return std::make_shared<platform::ViewController>();
      };
      ASSERT_TRUE(Driver::tapBarButton(settings));
      Driver::settle();
      advance(1);
      EXPECT_EQ(opened, (std::vector<std::pair<std::string, unsigned>>{{"d2001", 2}}));
      LMChatScreens::shared().reset();
    }
    close();
  }
}

// A notice shown before the client named its people is worded again, in the
// open chat, once it has.
TEST_F(ChatTest, ANoticeNamesThePeopleTheClientNamesWhileItShows) {
  std::vector<std::pair<std::string, std::function<void(std::optional<imlib::LMUserInfo>)>>> asked;
  std::mutex mutex;
  LMKitDataCenter::setClientUserLookup([&](const std::string& id, auto answer) {
    std::lock_guard lock(mutex);
    asked.emplace_back(id, answer);
  });
  client->store(2, "d2001", imlib::LMDiscussionNotification::notificationWithType(4, "u10001", "u10003"), false, 1000);
  open("d2001", 2);
  EXPECT_TRUE(Driver::isShown("被移出了讨论组"));
  const std::map<std::string, std::string> names = {{"u10001", "方块小王子"}, {"u10003", "苦力怕克星"}};
  fromAnotherThread([&] {
    std::lock_guard lock(mutex);
    for (auto& [id, answer] : asked) answer(imlib::LMUserInfo(id, names.at(id), ""));
  });
  Driver::settle();
  EXPECT_TRUE(Driver::isShown("苦力怕克星被方块小王子移出了讨论组"));
}

// A nickname or an avatar the user saves while his chat is open reaches his
// rows there at once, the ones sent before his first connection (no sender
// id) included; another's row stays as it was, and a logout changes none.
TEST_F(ChatTest, HisRowsShowTheNicknameAndAvatarHeSavesWhileTheChatIsOpen) {
  const std::string before = "http://127.0.0.1:1/avatar_10001.png", after = "http://127.0.0.1:1/3.png";
  LMKitDataCenter::shareData().setMainUser(imlib::LMUserInfo("me", "方块小王子", before));
  text("周六下午一起盖城堡吗？", false, 1000, "d2001", 2);
  text("好", true, 2000, "d2001", 2);
  text("几点", true, 3000, "d2001", 2)->senderUserId = "";
  open("d2001", 2);
  auto shown = [&](size_t row) {
    auto cell = rows().chatCellRepository.at(row);
    return (cell->userInfo() ? cell->userInfo()->name() : "(nobody)") + " " + cell->portraitImageView()->imageURL();
  };
  ASSERT_EQ(rows().chatCellRepository.size(), 3u);
  EXPECT_EQ(shown(1), "方块小王子 " + before);
  EXPECT_EQ(shown(2), "方块小王子 " + before);

  LMKitDataCenter::shareData().setMainUser(imlib::LMUserInfo("me", "方块小王子二号", after));
  Driver::settle();
  EXPECT_EQ(shown(0), "(nobody) ");
  EXPECT_EQ(shown(1), "方块小王子二号 " + after);
  EXPECT_EQ(shown(2), "方块小王子二号 " + after);

  LMKitDataCenter::shareData().setMainUser(std::nullopt);
  Driver::settle();
  EXPECT_EQ(shown(1), "方块小王子二号 " + after);
}

// A user the messaging client names anew (another nickname and avatar) shows
// so at once on his rows and in the title of the chat with him; the user's
// own rows stay as they were.
TEST_F(ChatTest, APartnerNamedAnewShowsSoOnHisRowsAndInTheTitle) {
  struct NamingCellClient : LMMessageCellClient {
    std::mutex mutex;
    std::map<std::string, imlib::LMUserInfo> users;
    void getUserInfo(const std::string& id, UserCompletion completion, ErrorCallback error) override {
      std::unique_lock lock(mutex);
      auto it = users.find(id);
      if (it == users.end()) {
        lock.unlock();
        if (error) error(404);
        return;
      }
      auto user = it->second;
      lock.unlock();
      completion(user);
    }
    bool setMessageReceivedStatus(int64_t, uint64_t) override { return true; }
  };
  // The app's provider knows nobody here: the rows ask the client.
  struct NobodyProvider : LMIMUserInfoFetcherDelegagte {
    void getUserInfoWithUserId(const std::string&, Completion completion) override { completion(std::nullopt); }
  };
  LMKitDataCenter::setUserInfoProvider(std::make_shared<NobodyProvider>());
  auto cells = std::make_shared<NamingCellClient>();
  cells->users["peer"] = imlib::LMUserInfo("peer", "方块小王子", "avatar_10001.png");
  LMMessageCellClient::setShared(cells);
  LMKitDataCenter::shareData().setMainUser(imlib::LMUserInfo("me", "苦力怕克星", "avatar_10003.png"));
  text("看我的新名字", false, 1000);
  text("好", true, 2000);
  open("peer", 1, [](LMChatViewController& s) { s.currentTargetName = "方块小王子"; });
  auto shown = [&](size_t row) {
    auto cell = rows().chatCellRepository.at(row);
    return (cell->userInfo() ? cell->userInfo()->name() : "(nobody)") + " " + cell->portraitImageView()->imageURL();
  };
  ASSERT_EQ(rows().chatCellRepository.size(), 2u);
  EXPECT_EQ(shown(0), "方块小王子 avatar_10001.png");
  EXPECT_EQ(shown(1), "苦力怕克星 avatar_10003.png");

  const imlib::LMUserInfo renamed("peer", "钻石史蒂夫", "3.png");
  {
    std::lock_guard lock(cells->mutex);
    cells->users["peer"] = renamed;
  }
  fromAnotherThread([&] { LMKitDataCenter::userInfoChanged("peer", renamed); });
  Driver::settle();
  EXPECT_EQ(shown(0), "钻石史蒂夫 3.png");
  EXPECT_EQ(shown(1), "苦力怕克星 avatar_10003.png");
  EXPECT_EQ(screen->title(), "钻石史蒂夫");
}

TEST_F(ChatTest, NewestStoredRemovalNoticeNamingTheUserRemovesSettings) {
  for (const std::string ext : {" other,me\n", "me"}) {
    SCOPED_TRACE(ext);
    client = std::make_shared<ScriptedChatClient>();
    LMChatClient::setShared(client);
    client->store(2, "d2", imlib::LMDiscussionNotification::notificationWithType(4, "boss", ext), false, 1000);
    open("d2", 2);
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
  }
}

TEST_F(ChatTest, ClearNoticeEmptiesOnlyTheSameConversation) {
  text("一", false, 1000);
  open();
  auto post = [](std::string target, unsigned type) {
    platform::NotificationCenter::defaultCenter().post(KNotificationClearConversationMessage, {},
                                                       std::pair<std::string, unsigned>(target, type));
  };
  post("peer", 3);
  post("other", 1);
  EXPECT_EQ(rows().chatDataRepository.size(), 1u);
  post("peer", 1);
  EXPECT_TRUE(rows().chatDataRepository.empty());
}

// An invitation heard in the open chat with its caller: under a minute old
// and with no call running it stops a recording in progress and presents
// the incoming-call screen in a navigation controller of its own; a stale
// one, one during a call, or the end of a call opens nothing and leaves the
// recording alone.
TEST_F(ChatTest, AFreshCallInvitationOpensTheIncomingCallScreenAndStopsTheRecording) {
  struct Case {
    const char* what;
    bool finish;   // the end of a call instead of an invitation
    int ageSeconds;
    bool callRunning;
    bool opens;
  };
  const Case cases[] = {
      {"59 s old", false, 59, false, true},    {"60 s old", false, 60, false, false},
      {"61 s old", false, 61, false, false},   {"during a call", false, 0, true, false},
      {"the end of a call", true, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    client = std::make_shared<ScriptedChatClient>();
    LMChatClient::setShared(client);
    open();
    Driver::tap(screen->msgInputBar()->audioBtn);
    advance(0.5);
    auto touch = Driver::touchDown(screen->msgInputBar()->pressTalkButton);
    ASSERT_TRUE(touch);
    advance(1.5);
    ASSERT_TRUE(screen->voiceCaptureControl());
    const auto take = LMAudioRecord::recordingFile();

    LMKitUtility::setVoipRunning(c.callRunning);
    std::shared_ptr<imlib::LMMessageContent> content;
    if (c.finish) {
      auto end = std::make_shared<LMVoipFinishMessage>();
      end->toId = "me";
      content = end;
    } else {
      auto call = std::make_shared<LMVoipCallMessage>();
      call->sessionId = "s1";
      call->ip = "127.0.0.1";
      call->port = 4000;
      call->controlPort = 4001;
      call->fromId = "peer";
      call->toId = "me";
      content = call;
    }
    auto invitation = client->store(1, "peer", content, false, ScriptedChatClient::nowMs() - c.ageSeconds * 1000);
    fromAnotherThread([&] {
      platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}},
                                                         invitation);
    });
    advance(1);

    auto shown = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
    EXPECT_EQ(shown != nullptr, c.opens);
    EXPECT_EQ(screen->voiceCaptureControl() == nullptr, c.opens);
    if (c.opens) {
      ASSERT_TRUE(shown);
      ASSERT_EQ(shown->viewControllers().size(), 1u);
      EXPECT_EQ(shown->topViewController()->className(), "AcceptVoipViewController");
      EXPECT_FALSE(std::filesystem::exists(take));
      // The release after the call screen came sends nothing.
      Driver::touchUp(touch);
      advance(1);
      EXPECT_TRUE(client->sent.empty());
      shown->dismissViewController(false);
      advance(1);
    } else {
      Driver::touchUp(touch);
      advance(1);
      EXPECT_EQ(client->sent.size(), 1u);  // the take went out as usual
    }
    LMKitUtility::setVoipRunning(false);
  }
}

// The chat, and over it a second screen of the same conversation (opened
// again from the user's page): there a text is sent, his answer arrives
// (both screens get it) and an older text is deleted. Back in front, the
// chat shows what the store holds: the sent text before the answer, the
// deleted one gone, the older page it had loaded still there; rows that
// stay keep their cells (so they keep their numbers), and nothing stored
// changes. An empty chat takes the newest texts.
TEST_F(ChatTest, BackInFrontTheChatShowsWhatAnotherScreenOfItSentReceivedAndDeleted) {
  for (int i = 0; i < 11; ++i) text("第" + std::to_string(i) + "条", i % 2 == 0, 1000 + i * 100000);
  open();
  rows().loadMoreHistoryMessage();
  ASSERT_EQ(rows().chatDataRepository.size(), 11u);
  auto before = rows().chatCellRepository;

  auto upper = std::make_shared<LMChatViewController>();
  upper->currentTarget = "peer";
  upper->currentTargetName = "红石工程师";
  nav->pushViewController(upper, false);
  Driver::settle();
  advance(1);
  upper->setMsgContent("从背包发的");
  upper->sendTextMessage();
  client->finish(client->sent.back()->messageId, 0);
  auto answer = text("收到", false, 3000000);
  fromAnotherThread([&] {
    platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification, {{kLMKeyLeft, 0}}, answer);
  });
  Driver::settle();
  auto& upperCells = upper->conversionDataSource()->chatCellRepository;
  ASSERT_GE(upperCells.size(), 3u);
  ASSERT_TRUE(Driver::longPress(upperCells[upperCells.size() - 3]->bubbleBg()));  // 第10条
  ASSERT_TRUE(Driver::tapText("删除"));
  ASSERT_EQ(shownTexts().back(), "收到") << "received while covered";
  std::vector<int64_t> storedIds;
  for (const auto& m : client->messages) storedIds.push_back(m->messageId);

  nav->popViewController(false);
  Driver::settle();
  advance(1);
  upper.reset();
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"第0条", "第1条", "第2条", "第3条", "第4条", "第5条", "第6条",
                                                    "第7条", "第8条", "第9条", "从背包发的", "收到"}));
  const auto& after = rows().chatCellRepository;
  EXPECT_EQ(screen->chatListTableView()->numberOfRows(0), 12);
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin())) << "the rows that stay keep their cells";
  EXPECT_TRUE(screen->isAtTheBottomOfTableView());
  std::vector<int64_t> storedAfter;
  for (const auto& m : client->messages) storedAfter.push_back(m->messageId);
  EXPECT_EQ(storedAfter, storedIds);

  // An empty chat, and the same over it.
  close();
  open("someone");
  ASSERT_TRUE(rows().chatDataRepository.empty());
  auto over = std::make_shared<LMChatViewController>();
  over->currentTarget = "someone";
  nav->pushViewController(over, false);
  Driver::settle();
  over->setMsgContent("第一句");
  over->sendTextMessage();
  nav->popViewController(false);
  Driver::settle();
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"第一句"});
}

TEST_F(ChatTest, ClosingTheScreenDropsEveryObservation) {
  open();
  std::weak_ptr<LMChatViewController> weak = screen;
  close();
  EXPECT_TRUE(weak.expired());
  // Keyboard and kit notifications after the screen went find nobody.
  platform::NotificationCenter::defaultCenter().post(platform::kKeyboardWillShowNotification);
  platform::NotificationCenter::defaultCenter().post(LMDidReceiveMessageNotification);
  EXPECT_TRUE(client->reconnect.expired());
}

}  // namespace
}  // namespace imkit::testing

// Sending from the chat screen: what is sent, the statuses the rows hear,
// the open-send count, resending, pictures from the album and the camera,
// and the list's history paging and time bands.
#include "tests/imkit_screen/ChatFixture.h"

#include <fstream>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/location/LMLocationPickerViewController.h"
#include "imkit/location/LMLocationViewController.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "platform/core/PendingWork.h"
#include "platform/image/ImageCodec.h"
#include "platform/services/Location.h"
#include "platform/ui/ScreenNumbering.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/SimpleControls.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "tests/imkit_screen/ChatFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;

std::shared_ptr<platform::Image> picture(int w = 40, int h = 30, const std::string& name = "pic") {
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 200);
  return platform::Image::fromPixels(w, h, 1, std::move(rgba), name);
}

TEST_F(ChatTest, OnlyTextsWithMoreThanSpacesAreSent) {
  open();
  struct Case {
    std::optional<std::string> text;
    bool sent;
  };
  const Case cases[] = {{std::nullopt, false}, {"", false}, {"   ", false}, {"\t", true}, {"\n", true}, {" a ", true}};
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(LMChatViewController::isAllBackspaceChar(c.text), !c.sent);
    screen->setMsgContent(c.text.value_or(""));
    input()->setText("typed");
    screen->sendTextMessage();
    EXPECT_EQ(client->sent.size(), before + (c.sent ? 1 : 0));
    EXPECT_EQ(input()->text(), c.sent ? "" : "typed");
    before = client->sent.size();
  }
}

TEST_F(ChatTest, StatusesReachTheRowsAndTheOpenSendCount) {
  open();
  Posted posted({KNotificationConversationCellReceiveNotification, KNotificationConversationControllerNomalStatus});
  struct Case {
    int64_t status;
    std::vector<std::string> types;
    bool refusedNotice;
  };
  const Case cases[] = {
      {0, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FINISH}, false},
      {405, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FINISH}, true},
      // Refused by a blacklist, in a private chat, a discussion or a group:
      // the store keeps them sent, and so does the screen.
      {21405, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FINISH}, true},
      {22405, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FINISH}, true},
      {23405, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FINISH}, true},
      {21406, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FAIL}, false},
      {500, {CONVERSATION_CELL_STATUS_SEND_BEGIN, CONVERSATION_CELL_STATUS_SEND_FAIL}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    screen->setMsgContent("状态" + std::to_string(c.status));
    screen->sendTextMessage();
    auto m = client->sent.back();
    EXPECT_TRUE(screen->SendingCount());
    EXPECT_EQ(rows().chatDataRepository.back(), m);
    client->finish(m->messageId, c.status);
    Driver::settle();
    EXPECT_EQ(posted.cellTypes(m->messageId), c.types);
    // The finish or failure carries the answer, for whoever tells its words.
    const auto cells = posted.named(KNotificationConversationCellReceiveNotification);
    const auto* answered = cells.back().info<long>(kLMKeyStatus);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(*answered, c.status);
    EXPECT_EQ(m->sentStatus, c.types.back() == CONVERSATION_CELL_STATUS_SEND_FINISH ? imlib::SentStatus_SENT
                                                                                  : imlib::SentStatus_FAILED);
    EXPECT_FALSE(screen->SendingCount());
    auto last = rows().chatDataRepository.back();
    auto notice = std::dynamic_pointer_cast<imlib::LMInformationNotificationMessage>(last->content);
    EXPECT_EQ(notice != nullptr, c.refusedNotice);
    if (notice) {
      EXPECT_EQ(notice->message, "您的消息已发出，但是被对方拒收。");
      EXPECT_EQ(last->conversationType, 1u);
    }
  }
  auto normal = posted.named(KNotificationConversationControllerNomalStatus);
  ASSERT_EQ(normal.size(), std::size(cases));
  EXPECT_EQ(*normal[0].info<std::string>(kLMKeyTargetId), "peer");
  EXPECT_EQ(*normal[0].info<int>(kLMKeyConversationType), 1);
}

// A refusal puts its notice in the conversation of the refused message, so
// the notice is still under it when the chat opens again. Only the peer of a
// private chat is sent the notice: in a discussion or a group every member
// would receive it as his own message refused, so there it is stored on
// this device alone.
TEST_F(ChatTest, ARefusalNoticeGoesToThePeerOnlyInAPrivateChat) {
  struct Case {
    unsigned type;
    int64_t status;
    bool toThePeer;
  };
  for (const Case c : {Case{1u, 405, true}, Case{1u, 21405, true}, Case{2u, 22405, false}, Case{3u, 23405, false}}) {
    SCOPED_TRACE(c.status);
    const std::string target = "room" + std::to_string(c.type);
    open(target, c.type);
    screen->setMsgContent("拒收");
    screen->sendTextMessage();
    auto m = client->sent.back();
    const size_t sentBefore = client->sent.size(), insertedBefore = client->inserted.size();
    client->finish(m->messageId, c.status);
    Driver::settle();
    // The wire: the notice went out in a private chat, and nowhere else.
    EXPECT_EQ(client->sent.size(), sentBefore + (c.toThePeer ? 1 : 0));
    EXPECT_EQ(client->inserted.size(), insertedBefore + (c.toThePeer ? 0 : 1));
    auto notice = c.toThePeer ? client->sent.back() : client->inserted.back();
    ASSERT_NE(notice, m);
    auto words = imlib::exactContent<imlib::LMInformationNotificationMessage>(notice->content);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->message, "您的消息已发出，但是被对方拒收。");
    EXPECT_EQ(notice->conversationType, c.type);
    EXPECT_EQ(notice->targetId, target);
    EXPECT_EQ(notice->messageDirection, imlib::MessageDirection_SEND);
    EXPECT_EQ(notice->senderUserId, "me");
    EXPECT_EQ(rows().chatDataRepository.back(), notice);
    EXPECT_EQ(m->sentStatus, imlib::SentStatus_SENT);
    EXPECT_FALSE(screen->SendingCount());
    close();
    open(target, c.type);
    ASSERT_FALSE(rows().chatDataRepository.empty());
    EXPECT_EQ(rows().chatDataRepository.back()->messageId, notice->messageId);
    close();
  }
}

TEST_F(ChatTest, OverlappingSendsPostTheNormalStatusOnceAtTheEnd) {
  open();
  Posted posted({KNotificationConversationControllerNomalStatus});
  screen->setMsgContent("一");
  screen->sendTextMessage();
  screen->setMsgContent("二");
  screen->sendTextMessage();
  auto first = client->sent[0], second = client->sent[1];
  EXPECT_EQ(screen->openSends(), 2);
  client->finish(first->messageId, 0);
  Driver::settle();
  EXPECT_TRUE(screen->SendingCount());
  EXPECT_TRUE(posted.named(KNotificationConversationControllerNomalStatus).empty());
  // A second status for the same message changes nothing.
  client->finish(first->messageId, 0);
  Driver::settle();
  EXPECT_TRUE(screen->SendingCount());
  client->finish(second->messageId, 0);
  Driver::settle();
  EXPECT_FALSE(screen->SendingCount());
  auto normal = posted.named(KNotificationConversationControllerNomalStatus);
  ASSERT_EQ(normal.size(), 1u);
  EXPECT_EQ(*normal[0].info<long>(kLMKeyMessageId), second->messageId);

  // A client that makes no message opens no send.
  screen->conversationType = 1;
  screen->currentTarget = "";
  screen->setMsgContent("无处可发");
  screen->sendTextMessage();
  EXPECT_FALSE(screen->SendingCount());
}

TEST_F(ChatTest, ClosingDuringASendIsSafeAndTheCacheKeepsASendingScreen) {
  open();
  screen->setMsgContent("路上");
  screen->sendTextMessage();
  auto m = client->sent.back();
  // A screen still sending stays in the cache of open screens when it goes.
  LMKitDataCenter::shareData().addConversationController(screen);
  std::weak_ptr<LMChatViewController> weak = screen;
  close();
  EXPECT_FALSE(weak.expired());
  client->finish(m->messageId, 0);
  Driver::settle();
  ASSERT_FALSE(weak.expired());
  EXPECT_FALSE(weak.lock()->SendingCount());
  LMKitDataCenter::shareData().removeInactiveController();
  advance(1);
  EXPECT_TRUE(weak.expired());

  // Without the cache the screen goes at once; its late status finds nobody.
  open();
  screen->setMsgContent("又一条");
  screen->sendTextMessage();
  m = client->sent.back();
  weak = screen;
  close();
  EXPECT_TRUE(weak.expired());
  client->finish(m->messageId, 500);
  client->progress(m->messageId, 10);
  Driver::settle();
}

// Two chat screens of one conversation, the second over the first: a text
// sent on the second, which the user then leaves while the send is open,
// shows in flight on the first (its row read from the store says
// "sending"), and its answer, which comes after the second screen went,
// reaches that row: sent, failed, or sent and refused with the notice.
TEST_F(ChatTest, AnotherScreensOpenSendShowsInFlightAndItsAnswerReachesTheRowAfterThatScreenWent) {
  struct Case {
    int64_t status;
    bool failedMark;
    bool notice;
  };
  for (const Case c : {Case{0, false, false}, Case{500, true, false}, Case{21405, false, true}}) {
    SCOPED_TRACE(c.status);
    open();
    auto m = sendFromAChatAboveThatGoes("路上的话");

    auto index = rows().indexOfMessageId(m->messageId);
    ASSERT_TRUE(index) << "the lower chat shows the text as it comes back";
    auto row = rows().chatCellRepository[*index];
    EXPECT_TRUE(row->msgStatusView()->isHidden()) << "no failed mark while the send is open";
    EXPECT_TRUE(row->msgProgressView()->isAnimating());

    client->finish(m->messageId, c.status);
    Driver::settle();
    EXPECT_EQ(!row->msgStatusView()->isHidden(), c.failedMark);
    EXPECT_FALSE(row->msgProgressView()->isAnimating());
    EXPECT_EQ(rows().chatDataRepository[*index]->sentStatus,
              c.failedMark ? imlib::SentStatus_FAILED : imlib::SentStatus_SENT);
    auto last = rows().chatDataRepository.back();
    auto notice = imlib::exactContent<imlib::LMInformationNotificationMessage>(last->content);
    EXPECT_EQ(notice != nullptr, c.notice);
    if (notice) { EXPECT_EQ(notice->message, "您的消息已发出，但是被对方拒收。"); }
    close();
  }
}

// The failed mark sends a message again only when no send of it is open in
// this app and the store does not hold it sent: a row read "sending" that
// no send holds (an app that ended before the answer) or failed is sent
// again; one whose send is open shows in flight, and one the service took
// meanwhile shows sent, and neither reaches the peer again.
TEST_F(ChatTest, TheFailedMarkResendsOnlyWhatNoSendHoldsAndTheServiceDidNotTake) {
  struct Case {
    const char* name;
    uint64_t shown;   // the status the row was read with
    uint64_t stored;  // the store's when the mark is tapped
    bool open;
    bool resent;
    bool markAfter;
    bool inFlightAfter;
  };
  const Case cases[] = {
      {"left sending by an app that ended", imlib::SentStatus_SENDING, imlib::SentStatus_SENDING, false, true, false, false},
      {"failed", imlib::SentStatus_FAILED, imlib::SentStatus_FAILED, false, true, false, false},
      {"its send still open", imlib::SentStatus_FAILED, imlib::SentStatus_SENDING, true, false, false, true},
      {"taken by the service meanwhile", imlib::SentStatus_FAILED, imlib::SentStatus_SENT, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = client->store(1, "peer", imlib::LMTextMessage::messageWithContent(c.name), true, 1000, c.shown);
    open();
    auto index = rows().indexOfMessageId(m->messageId);
    ASSERT_TRUE(index);
    auto row = rows().chatCellRepository[*index];
    ASSERT_FALSE(row->msgStatusView()->isHidden()) << "the mark to tap";
    client->row(m->messageId)->sentStatus = c.stored;
    if (c.open) client->openSends.insert(m->messageId);
    const size_t sentBefore = client->sent.size();
    platform::Notification n;
    n.name = KNotificaitonReSendMessage;
    n.userInfo[kLMKeyMessage] = rows().chatDataRepository[*index];
    screen->resendMessage(n);
    EXPECT_EQ(client->sent.size(), sentBefore + (c.resent ? 1 : 0));
    EXPECT_EQ(client->has(m->messageId), !c.resent);
    if (!c.resent) {
      ASSERT_EQ(rows().indexOfMessageId(m->messageId), index);
      EXPECT_EQ(!row->msgStatusView()->isHidden(), c.markAfter);
      EXPECT_EQ(row->msgProgressView()->isAnimating(), c.inFlightAfter);
    }
    close();
  }
}

// A text whose send got no answer in time (900) and that the service took
// after all: the late answer reaches the row of an open chat that shows it,
// after the screen that sent it has gone, and the row shows sent; its mark is
// gone and sends nothing. A failed message sent again keeps its send
// identity, and so does the next one when that fails too, so that the
// service knows each for the message it may have taken already.
TEST_F(ChatTest, ALateAnswerShowsTheRowSentAndWhatIsSentAgainKeepsItsIdentity) {
  auto unanswered = client->store(1, "peer", imlib::LMTextMessage::messageWithContent("没有回音"),
                                  true, 1000, imlib::SentStatus_FAILED);
  const std::string identity = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  client->sendKeys[unanswered->messageId] = identity;
  open();
  auto resend = [&](const std::shared_ptr<imlib::LMMessage>& m) {
    platform::Notification n;
    n.name = KNotificaitonReSendMessage;
    n.userInfo[kLMKeyMessage] = m;
    screen->resendMessage(n);
  };

  auto late = sendFromAChatAboveThatGoes("晚到的话", [&] {
    client->finish(client->sent.back()->messageId, lmsdk::kStatusAckTimeout);
    Driver::settle();
  });
  auto index = rows().indexOfMessageId(late->messageId);
  ASSERT_TRUE(index) << "the lower chat shows the text as it comes back";
  auto row = rows().chatCellRepository[*index];
  EXPECT_FALSE(row->msgStatusView()->isHidden()) << "failed, as far as anyone knew";

  client->lateAnswer(late->messageId);
  Driver::settle();
  EXPECT_TRUE(row->msgStatusView()->isHidden()) << "the mark is gone";
  EXPECT_EQ(rows().chatDataRepository[*index]->sentStatus, imlib::SentStatus_SENT);
  const size_t sentBefore = client->sent.size();
  resend(rows().chatDataRepository[*index]);
  EXPECT_EQ(client->sent.size(), sentBefore) << "the mark, had it been tapped, sends nothing";

  resend(rows().chatDataRepository[*rows().indexOfMessageId(unanswered->messageId)]);
  ASSERT_EQ(client->sent.size(), sentBefore + 1);
  auto again = client->sent.back();
  client->finish(again->messageId, lmsdk::kStatusAckTimeout);
  Driver::settle();
  resend(rows().chatDataRepository.back());
  ASSERT_EQ(client->sent.size(), sentBefore + 2);
  EXPECT_EQ(client->sentAgainAs, (std::vector<std::string>{identity, identity}));
}

TEST_F(ChatTest, PicturesComeFromTheAlbumOrCameraAndShowUploadProgress) {
  auto& library = platform::PhotoLibrary::shared();
  library.setAssets({{"castle.jpg", picture()}, {"tree.jpg", picture(20, 20)}});
  library.cameraAvailable = true;
  library.nextCameraPicture = picture(10, 10);
  open();
  Posted posted({KNotificationConversationCellReceiveNotification, KNotificationConversationControllerNomalStatus});

  screen->openSystemAlbum();
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("castle.jpg"));
  Driver::settle();
  advance(1);
  ASSERT_EQ(client->sent.size(), 1u);
  auto m = client->sent[0];
  EXPECT_TRUE(std::dynamic_pointer_cast<imlib::LMImageMessage>(m->content));
  EXPECT_EQ(rows().chatDataRepository.back(), m);
  client->progress(m->messageId, 42);
  Driver::settle();
  EXPECT_TRUE(Driver::isShown("42%"));
  // An upload error ends the send.
  client->uploadError(m->messageId, 30002);
  Driver::settle();
  EXPECT_FALSE(screen->SendingCount());
  EXPECT_EQ(posted.cellTypes(m->messageId).back(), CONVERSATION_CELL_STATUS_SEND_FAIL);
  EXPECT_EQ(posted.named(KNotificationConversationControllerNomalStatus).size(), 1u);

  screen->openSystemAlbum();
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(1);
  EXPECT_EQ(client->sent.size(), 1u);

  screen->openSystemCamera();
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("拍照"));
  advance(1);
  EXPECT_EQ(client->sent.size(), 2u);
  EXPECT_FALSE(nav->presentedViewController());
}

// The terminal's number of a picture being sent is its own (not its row's)
// and stays as the upload ends, sent or failed: the progress overlay going
// and the bubble taking touches again renumber nothing.
TEST_F(ChatTest, APicturesNumberHoldsAsItsUploadEnds) {
  open();
  screen->sendImageMessage(picture(40, 30, "castle.jpg"));
  screen->sendImageMessage(picture(40, 30, "meadow.jpg"));
  Driver::settle();
  ASSERT_EQ(client->sent.size(), 2u);
  platform::ScreenNumbering numbering;
  auto numberOf = [&](const std::string& name) {
    const auto reading = platform::ScreenReader::read(numbering);
    const auto choice = reading.find(name);
    EXPECT_TRUE(choice.element) << name << "\n" << reading.compact();
    return choice.element ? choice.element->number : 0;
  };
  ASSERT_TRUE(Driver::isShown("0%"));
  const int sent = numberOf("castle.jpg"), failed = numberOf("meadow.jpg");
  const int row = numberOf("00:00");
  EXPECT_NE(sent, row);
  EXPECT_NE(failed, row);

  client->finish(client->sent[0]->messageId, 0);
  client->uploadError(client->sent[1]->messageId, 30002);
  Driver::settle();
  ASSERT_FALSE(Driver::isShown("0%"));
  EXPECT_EQ(numberOf("castle.jpg"), sent);
  EXPECT_EQ(numberOf("meadow.jpg"), failed);
  EXPECT_EQ(numberOf("00:00"), row);
}

TEST_F(ChatTest, APlacePickedOnTheMapIsSentAndOpensInTheViewer) {
  auto& world = platform::LocationWorld::shared();
  world.reset();
  const platform::Coordinate here{39.916527, 116.397128};
  world.position = platform::Location{here, 65};
  world.geocoding.push_back({here, {platform::Placemark{"天安门广场", "北京", "", "", "", {}},
                                    platform::Placemark{"故宫博物院", "北京", "", "", "", {}}}});
  open();
  ASSERT_TRUE(Driver::tap(screen->msgInputBar()->additionalBtn));
  ASSERT_TRUE(Driver::tap(screen->multiActionView()->locationBtn));
  advance(1);
  auto picker = std::dynamic_pointer_cast<LMLocationPickerViewController>(nav->topViewController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(Driver::tapText("故宫博物院"));
  ASSERT_TRUE(Driver::tapText("完成"));
  advance(1);
  EXPECT_EQ(nav->topViewController(), screen);
  ASSERT_EQ(client->sent.size(), 1u);
  auto place = std::dynamic_pointer_cast<imlib::LMLocationMessage>(client->sent[0]->content);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->locationName, "故宫博物院");
  EXPECT_DOUBLE_EQ(place->location.latitude, here.latitude);
  EXPECT_DOUBLE_EQ(place->location.longitude, here.longitude);
  ASSERT_TRUE(place->thumbnailImage);

  // Once sent, the row's picture opens the place in the viewer.
  client->finish(client->sent[0]->messageId, 0);
  Driver::settle();
  auto cell = std::dynamic_pointer_cast<LMLocationMessageCell>(rows().chatCellRepository.back());
  ASSERT_TRUE(cell);
  ASSERT_TRUE(Driver::tap(cell->pictureView()));
  advance(1);
  auto viewer = std::dynamic_pointer_cast<LMLocationViewController>(nav->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->locationName, "故宫博物院");
  EXPECT_DOUBLE_EQ(viewer->location.latitude, here.latitude);
  EXPECT_NE(Driver::screen().find("callout=\"故宫博物院\""), std::string::npos);
  world.reset();
}

TEST_F(ChatTest, ResendHappensOnlyWhenTheContentCanBeSentAgain) {
  const auto file = dataDir.path() / "kept.png";
  {
    auto bytes = *platform::encodePng(*picture());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  auto failed = [&](std::shared_ptr<imlib::LMMessageContent> c) {
    return client->store(1, "peer", std::move(c), true, 1000, imlib::SentStatus_FAILED);
  };
  auto keptPicture = failed(imlib::LMImageMessage::messageWithImageURI(file.string()));
  auto lostPicture = failed(imlib::LMImageMessage::messageWithImageURI((dataDir.path() / "gone.png").string()));
  auto words = failed(imlib::LMTextMessage::messageWithContent("重发我"));
  auto notice = failed(imlib::LMInformationNotificationMessage::notificationWithMessage("提示", std::nullopt));
  open();
  input()->setText("正在写");
  auto resend = [&](const std::shared_ptr<imlib::LMMessage>& m) {
    platform::Notification n;
    n.name = KNotificaitonReSendMessage;
    n.userInfo[kLMKeyMessage] = m;
    screen->resendMessage(n);
  };
  struct Case {
    const char* name;
    std::shared_ptr<imlib::LMMessage> message;
    bool resent;
  };
  const Case cases[] = {
      {"picture whose file loads", keptPicture, true},
      {"picture whose file is gone", lostPicture, false},
      {"text", words, true},
      {"notice without a way back", notice, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t sentBefore = client->sent.size();
    resend(c.message);
    EXPECT_EQ(client->sent.size(), sentBefore + (c.resent ? 1 : 0));
    EXPECT_EQ(client->has(c.message->messageId), !c.resent);
    EXPECT_EQ(rows().indexOfMessageId(c.message->messageId).has_value(), !c.resent);
    if (c.resent) {
      EXPECT_EQ(rows().chatDataRepository.back(), client->sent.back());
      // The new message's row is the failed one's: it keeps its numbers.
      EXPECT_EQ(rows().rowIdentity(client->sent.back()->messageId), "message " + std::to_string(c.message->messageId));
    }
  }
  // Failed again and sent once more, the row is still the first failed
  // message's.
  auto again = client->sent.back();
  client->finish(again->messageId, 500);
  Driver::settle();
  resend(again);
  EXPECT_EQ(rows().rowIdentity(client->sent.back()->messageId), "message " + std::to_string(words->messageId));
  EXPECT_EQ(input()->text(), "正在写");
  // A message that is not shown is not resent.
  resend(keptPicture);
  EXPECT_EQ(client->sent.size(), 3u);
}

TEST_F(ChatTest, OnlyRichCardsArriveThroughTheSendNotification) {
  open();
  std::shared_ptr<imlib::LMMessageContent> card = imlib::LMRichContentMessage::messageWithTitle("标题", "摘要", "", "");
  std::shared_ptr<imlib::LMMessageContent> words = imlib::LMTextMessage::messageWithContent("文字");
  platform::NotificationCenter::defaultCenter().post(LMIMKitSendMessageNotification, {}, words);
  EXPECT_TRUE(client->sent.empty());
  platform::NotificationCenter::defaultCenter().post(LMIMKitSendMessageNotification, {}, card);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0]->content, card);
}

// --- the list ---

TEST_F(ChatTest, HistoryOpensWithTheNewestTenAndPagesOlderOnAPull) {
  for (int i = 0; i < 12; ++i) text("m" + std::to_string(i), i % 2 == 0, 1000 + i * 100000);
  open();
  std::vector<std::string> expected;
  for (int i = 2; i < 12; ++i) expected.push_back("m" + std::to_string(i));
  EXPECT_EQ(shownTexts(), expected);
  EXPECT_TRUE(screen->isAtTheBottomOfTableView());

  auto table = screen->chatListTableView();
  auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicatorView>(table->viewWithTag(1999)->subviews()[0]);
  ASSERT_TRUE(spinner);
  // The spinner turns while the list is pulled past -5.
  Driver::scrollTo(table, {0, 0});
  table->userPullDown(10);
  advance(1);
  EXPECT_EQ(rows().chatDataRepository.size(), 10u);
  EXPECT_FALSE(spinner->isAnimating());

  EXPECT_EQ(platform::PendingWork::count(), 0u);
  table->userPullDown(20);
  advance(0.4);
  EXPECT_EQ(rows().chatDataRepository.size(), 10u);
  // Whoever waits for a settled screen waits for the page.
  EXPECT_EQ(platform::PendingWork::count(), 1u);
  advance(0.2);
  EXPECT_EQ(shownTexts().front(), "m0");
  EXPECT_EQ(rows().chatDataRepository.size(), 12u);
  EXPECT_EQ(platform::PendingWork::count(), 0u);
  table->userPullDown(20);
  advance(1);
  EXPECT_EQ(rows().chatDataRepository.size(), 12u);
}

TEST_F(ChatTest, TimeBandsShowFromSixtyOneSecondsApart) {
  text("a", true, 1000000);
  text("b", false, 1000000 + 60999);
  text("c", true, 1000000 + 60999 + 61000);
  text("d", false, 1000000 + 60999 + 61000 - 61000);
  open();
  auto table = screen->chatListTableView();
  std::vector<bool> hidden;
  for (int r = 0; r < 4; ++r) hidden.push_back(rows().isHideCellTimeLabel({0, r}));
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, false}));
  for (int r = 0; r < 4; ++r) {
    auto& cell = rows().chatCellRepository[static_cast<size_t>(r)];
    EXPECT_EQ(cell->isShowTimeLabel, !hidden[static_cast<size_t>(r)]);
    EXPECT_GE(rows().heightForRow(*table, {0, r}), 66);
  }
}

TEST_F(ChatTest, MessagesThatAreNotStoredAreNeverDuplicates) {
  open();
  auto unstored = [](const std::string& words) {
    auto m = std::make_shared<imlib::LMMessage>();
    m->conversationType = 1;
    m->targetId = "peer";
    m->messageDirection = imlib::MessageDirection_RECEIVE;
    m->content = imlib::LMTextMessage::messageWithContent(words);
    return m;
  };
  EXPECT_TRUE(rows().addMessage(unstored("一")));
  EXPECT_TRUE(rows().addMessage(unstored("二")));
  auto stored = text("三", false, 1000);
  EXPECT_TRUE(rows().addMessage(stored));
  EXPECT_FALSE(rows().addMessage(stored));
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"一", "二", "三"}));
  // The first stored message is found at index 2; a missing one is none.
  EXPECT_EQ(screen->findDataIndexFromMessageList(*stored), 2u);
  imlib::LMMessage missing;
  missing.messageId = 999;
  EXPECT_EQ(screen->findDataIndexFromMessageList(missing), std::nullopt);
}

// The client hands out -1 (no open store) or -2 (the disk refused) for a
// send it did not store; such ids repeat, so each send keeps its own row,
// shown failed, and no status addressed to such an id reaches any row.
TEST_F(ChatTest, SendsThatAreNotStoredEachShowAFailedRowOfTheirOwn) {
  open();
  const size_t before = rows().chatDataRepository.size();
  Posted posted({KNotificationConversationCellReceiveNotification});
  client->unstoredIds = {-1, -1, -2};
  for (const char* words : {"一", "二", "三"}) {
    screen->setMsgContent(words);
    input()->setText(words);
    screen->sendTextMessage();
    EXPECT_EQ(input()->text(), "");
  }
  ASSERT_EQ(rows().chatDataRepository.size(), before + 3);
  auto shown = shownTexts();
  EXPECT_EQ(std::vector<std::string>(shown.end() - 3, shown.end()), (std::vector<std::string>{"一", "二", "三"}));
  for (size_t i = before; i < before + 3; ++i) {
    EXPECT_EQ(rows().chatDataRepository[i]->sentStatus, imlib::SentStatus_FAILED) << i;
    EXPECT_EQ(rows().chatDataRepository[i], client->sent[i - before]) << i;
  }
  EXPECT_FALSE(screen->SendingCount()) << "no status will ever end such a send";
  EXPECT_TRUE(posted.cellTypes(-1).empty()) << "no send-begin for a row that cannot be told apart";

  // A late answer for id -1 changes no row.
  client->finish(-1, 0);
  Driver::settle();
  for (size_t i = before; i < before + 3; ++i)
    EXPECT_EQ(rows().chatDataRepository[i]->sentStatus, imlib::SentStatus_FAILED) << i;

  // Each row is found as itself, not as the first row sharing its id.
  EXPECT_EQ(screen->findDataIndexFromMessageList(*client->sent[1]), before + 1);
  EXPECT_EQ(screen->findDataIndexFromMessageList(*client->sent[0]), before);
}

}  // namespace
}  // namespace imkit::testing

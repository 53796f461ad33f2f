// Sending, receiving and reading messages and conversations through the facade
// against the local messaging service.
#include <functional>
#include <mutex>

#include "imlib/LMUtilities.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

namespace {

std::shared_ptr<LMMessage> Row(LMIMClient& c, const std::string& target, int64_t id) {
  auto page = c.getHistoryMessages(ConversationType_PRIVATE, target, id + 1, 1);
  if (!page || page->empty() || (*page)[0]->messageId != id) return nullptr;
  return (*page)[0];
}

// The published bodies of the frames sent to `target`.
std::vector<com::lucloud::sdk::UpStreamMessage> Published(lmpeer::MessagingService& s,
                                                          const std::string& target) {
  std::vector<com::lucloud::sdk::UpStreamMessage> out;
  for (const auto& f : s.server().FramesOfType(lmnet::KMTP_PUBLISH)) {
    if (f.targetId != target) continue;
    com::lucloud::sdk::UpStreamMessage m;
    if (m.ParseFromString(f.body)) out.push_back(m);
  }
  return out;
}

}  // namespace

class FacadeMessagesTest : public FacadeFixture {};

TEST_F(FacadeMessagesTest, SendingATextStoresItSendingThenSentWithTheServerTime) {
  connectAs("u10001");
  service->server().Withhold(lmnet::KMTP_PUBLISH);  // no PUBACK for now
  auto held = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                   LMTextMessage::messageWithContent("first"), recorder, nullptr);
  ASSERT_TRUE(held);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 1));
  EXPECT_EQ(held->sentStatus, SentStatus_SENDING);
  EXPECT_EQ(held->senderUserId, "u10001");
  EXPECT_EQ(held->objectName, "LM:TxtMsg");
  EXPECT_EQ(Row(client(), "u10002", held->messageId)->sentStatus, SentStatus_SENDING);
  service->server().Withhold(lmnet::KMTP_PUBLISH, false);

  auto sent = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                   LMTextMessage::messageWithContent("hello"), recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  EXPECT_EQ(log.events().back().text, std::to_string(sent->messageId));
  auto row = Row(client(), "u10002", sent->messageId);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->sentStatus, SentStatus_SENT);
  EXPECT_EQ(row->sentTime, clock->wallMillis() / 1000 * 1000) << "the server's time, in ms";
  auto body = Published(*service, "u10002");
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[1].objectname(), "LM:TxtMsg");
  EXPECT_EQ(body[1].content(), "{\"content\":\"hello\"}");
}

// A send is in flight, for whoever asks (a second chat screen of the
// conversation that reads the row "sending"), from the send until its answer;
// by the time anyone hears that answer the send is over and the row holds
// the outcome, so a row read "sending" with no send open was left by an app
// that ended first.
TEST_F(FacadeMessagesTest, ASendIsInFlightUntilItsAnswerIsInTheStore) {
  // What a send's delegate finds as it hears the answer.
  struct Probe : LMSendMessageDelegate {
    void responseSendMessageStatus(int64_t status, int64_t messageId, const LMContext&) override {
      auto& c = LMIMClient::sharedLMIMClient();
      auto row = Row(c, "u10002", messageId);
      std::lock_guard lock(mutex);
      heard.push_back({status, c.isSending(messageId), row ? static_cast<int64_t>(row->sentStatus) : -1});
    }
    struct Heard {
      int64_t status;
      bool stillSending;
      int64_t stored;
    };
    std::vector<Heard> answers() {
      std::lock_guard lock(mutex);
      return heard;
    }
    std::mutex mutex;
    std::vector<Heard> heard;
  };
  connectAs("u10001");
  auto probe = std::make_shared<Probe>();
  service->server().Withhold(lmnet::KMTP_PUBLISH);  // no PUBACK for now
  auto held = client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("路上"),
                                   probe, nullptr);
  ASSERT_TRUE(held);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 1));
  EXPECT_TRUE(client().isSending(held->messageId));
  EXPECT_EQ(Row(client(), "u10002", held->messageId)->sentStatus, SentStatus_SENDING);
  service->server().Withhold(lmnet::KMTP_PUBLISH, false);

  auto answered = client().sendMessage(ConversationType_PRIVATE, "u10002", LMTextMessage::messageWithContent("到了"),
                                       probe, nullptr);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(eventually([&] { return !probe->answers().empty(); }));
  const auto heard = probe->answers();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].status, 0);
  EXPECT_FALSE(heard[0].stillSending) << "the answer is told once the send is over";
  EXPECT_EQ(heard[0].stored, SentStatus_SENT);
  EXPECT_FALSE(client().isSending(answered->messageId));
  EXPECT_TRUE(client().isSending(held->messageId)) << "the other send still waits";
  // Ids of nothing sent are never in flight.
  EXPECT_FALSE(client().isSending(0));
  EXPECT_FALSE(client().isSending(answered->messageId + 100));
}

// A text the service takes after the send's 11 s: the send fails (900, the
// row failed, no send open); the late answer on the same connection makes
// the row sent with the service's time before the late send delegate hears
// it. The same text sent again in its place (its identity, as a chat's
// failed mark sends it) while the service still held the first reaches the
// peer no second time: the service acknowledges it as the first.
TEST_F(FacadeMessagesTest, ATextTheServiceTookLateReadsSentAndReachesThePeerOnce) {
  struct Late : LMLateSendDelegate {
    explicit Late(conntest::EventLog& l) : log(l) {}
    void responseLateSendMessageStatus(int64_t status, int64_t messageId, uint64_t conversationType,
                                       const std::string& targetId) override {
      const bool stored =
          Row(LMIMClient::sharedLMIMClient(), targetId, messageId)->sentStatus == SentStatus_SENT;
      log.add({"late", static_cast<int>(status),
               std::to_string(messageId) + " " + std::to_string(conversationType) + " " + targetId +
                   (stored ? " stored sent" : " not stored")});
    }
    conntest::EventLog& log;
  };
  connectAs("u10001");
  auto late = std::make_shared<Late>(log);
  client().setLateSendDelegate(late);
  service->HoldSends(true);
  auto first =
      client().sendMessage(ConversationType_PRIVATE, "u10002",
                           LMTextMessage::messageWithContent("晚到的话"), recorder, nullptr);
  ASSERT_TRUE(first);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 1));
  clock->advance(std::chrono::seconds(lmnet::kAckTimeout));  // the network thread's wait ends on it
  ASSERT_TRUE(log.await(Is("sent", lmsdk::kStatusAckTimeout)));
  EXPECT_EQ(Row(client(), "u10002", first->messageId)->sentStatus, SentStatus_FAILED);
  EXPECT_FALSE(client().isSending(first->messageId));

  const auto identity = client().sendKeyOf(first->messageId);
  ASSERT_TRUE(identity);
  auto again = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                    LMTextMessage::messageWithContent("晚到的话"), recorder,
                                    nullptr, identity);
  ASSERT_TRUE(again);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_PUBLISH, 2));
  const int64_t tookAt = clock->wallMillis() / 1000 * 1000;
  service->HoldSends(false);
  ASSERT_TRUE(log.await(Is("late")));
  ASSERT_TRUE(log.await(Is("sent", 0)));
  for (const auto& e : log.events()) {
    if (e.kind != "late") continue;
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.text, std::to_string(first->messageId) + " 1 u10002 stored sent");
  }
  EXPECT_EQ(Row(client(), "u10002", first->messageId)->sentTime, tookAt) << "the service's time";
  EXPECT_EQ(Row(client(), "u10002", again->messageId)->sentStatus, SentStatus_SENT);
  EXPECT_EQ(Row(client(), "u10002", again->messageId)->sentTime, tookAt)
      << "acknowledged as the first";
  EXPECT_EQ(service->Waiting("u10002"), 1u) << "the peer gets the text once";
  EXPECT_EQ(log.count(Is("late")), 1u);
}

TEST_F(FacadeMessagesTest, VoiceTravelsAsAmr) {
  connectAs("u10001");
  std::vector<uint8_t> pcm(50 * 320, 0);
  for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<uint8_t>((i / 40) % 64);
  client().sendMessage(ConversationType_PRIVATE, "u10002", LMVoiceMessage::messageWithAudio(pcm, 1),
                       recorder, nullptr);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  auto body = Published(*service, "u10002");
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].objectname(), "LM:VcMsg");
  auto json = platform::JsonValue::parse(body[0].content());
  ASSERT_TRUE(json);
  auto amr = LMUtilities::dataWithBase64EncodedString(json->text("content"));
  ASSERT_TRUE(amr);
  EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n");
  EXPECT_EQ(json->integer("duration"), 1);
}

// A content whose type names no wire kind cannot be published: the send
// fails at once and is never left "sending".
TEST_F(FacadeMessagesTest, ContentWithoutAWireNameFailsAtOnce) {
  connectAs("u10001");
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                std::make_shared<LMMessageContent>(), recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_EQ(log.count(Is("sent", 10002)), 1u) << "answered before sendMessage returned";
  EXPECT_EQ(m->sentStatus, SentStatus_FAILED);
  EXPECT_LT(m->messageId, 1) << "a content without a name is not stored";
  auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10002", 10);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->empty());
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), 0u);
}

TEST_F(FacadeMessagesTest, SendingWhileNotConnectedFailsAndReconnects) {
  connectAs("u10001");
  const int accepted = service->server().Accepted();
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                LMTextMessage::messageWithContent("offline"), recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->sentStatus, SentStatus_SENDING) << "the returned message says sending";
  EXPECT_EQ(Row(client(), "u10002", m->messageId)->sentStatus, SentStatus_FAILED);
  ASSERT_TRUE(log.await(Is("sent", 3001)));
  loop->runUntilIdle();
  loop->advance(std::chrono::seconds(1));  // the first pause before reconnecting
  ASSERT_TRUE(service->server().WaitForAccepted(accepted + 1)) << "a reconnect started";
}

TEST_F(FacadeMessagesTest, StatusContentIsPublishedButNotStored) {
  connectAs("u10001");
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002",
                                std::make_shared<LMStatusMessage>(), recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->messageId, 0);
  ASSERT_TRUE(log.await(Is("sent", 0)));
  auto body = Published(*service, "u10002");
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0].objectname(), "LM:StatusMessage");
  EXPECT_EQ(body[0].content(), "");
  auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10002", 10);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->empty()) << "persistent flag bit 0 clear: nothing stored";
}

// Signals without a JSON form travel with an empty body; which sends store
// them follows the operation and the type's persistent flag.
TEST_F(FacadeMessagesTest, SignalsArePublishedWithAnEmptyBody) {
  enum class Via { Message, Notification, Status };
  struct Case {
    const char* what;
    Via via;
    uint64_t type;
    std::shared_ptr<LMMessageContent> content;
    const char* objectName;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"handshake by sendMessage", Via::Message, ConversationType_CUSTOMERSERVICE,
       std::make_shared<LMHandShakeMessage>(), "LM:HsMsg", false},
      {"status by sendStatus", Via::Status, ConversationType_PRIVATE,
       std::make_shared<LMStatusMessage>(), "LM:StatusMessage", true},
      {"handshake by sendNotification", Via::Notification, ConversationType_PRIVATE,
       std::make_shared<LMHandShakeMessage>(), "LM:HsMsg", true},
      {"text without its text by sendMessage", Via::Message, ConversationType_PRIVATE,
       std::make_shared<LMTextMessage>(), "LM:TxtMsg", true},
  };
  auto send = [&](const Case& c, const std::string& to) {
    switch (c.via) {
      case Via::Message: return client().sendMessage(c.type, to, c.content, recorder, nullptr);
      case Via::Notification:
        return client().sendNotification(c.type, to, c.content, recorder, nullptr);
      case Via::Status: break;
    }
    return client().sendStatus(c.type, to, c.content, recorder, nullptr);
  };
  connectAs("u10001");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string to = "u1000" + std::to_string(2 + n++);
    // A second send of the same content in the same millisecond would be
    // taken for the first by the store.
    clock->advance(std::chrono::milliseconds(1));
    auto m = send(c, to);
    ASSERT_TRUE(m);
    ASSERT_TRUE(log.await(Is("sent", 0), static_cast<size_t>(n)));
    auto body = Published(*service, to);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].objectname(), c.objectName);
    EXPECT_EQ(body[0].content(), "");
    if (c.stored) {
      ASSERT_GE(m->messageId, 1);
      auto page = client().getLatestMessages(m->conversationType, to, 10);
      ASSERT_TRUE(page);
      ASSERT_EQ(page->size(), 1u);
      EXPECT_EQ((*page)[0]->objectName, c.objectName);
      EXPECT_EQ((*page)[0]->sentStatus, SentStatus_SENT);
    } else {
      EXPECT_EQ(m->messageId, 0);
    }
  }
}

// A picture is kept in the user's image cache before its upload; the stored
// content points at the file only once the file is there.
TEST_F(FacadeMessagesTest, PictureIsCachedThenUploaded) {
  connectAs("u10001");
  auto image = LMImageMessage::messageWithImage(Picture(1200, 600));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  ASSERT_GE(m->messageId, 1);
  const std::string path = documents + "/u10001/LMImageCache/Image_" + std::to_string(m->messageId);
  EXPECT_EQ(image->imageUrl, path);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  auto stored = exactContent<LMImageMessage>(Row(client(), "u10002", m->messageId)->content);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->imageUrl == path || (stored->imageUrl && stored->imageUrl->rfind("http", 0) == 0))
      << "the local file, or already the uploaded address";
  ASSERT_TRUE(log.await(Is("sent"))) << "uploaded, then sent";
  EXPECT_EQ(log.events().back().code, 0);
}

TEST_F(FacadeMessagesTest, PictureWhoseCacheCannotBeWrittenKeepsNoPathButIsUploaded) {
  connectAs("u10001");
  const std::string cache = documents + "/u10001/LMImageCache";
  std::filesystem::remove_all(cache);
  std::ofstream(cache) << "a file where the directory should be";
  auto image = LMImageMessage::messageWithImage(Picture(100, 100));
  auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", image, recorder, nullptr);
  ASSERT_TRUE(m);
  EXPECT_FALSE(image->imageUrl) << "no path to a missing file";
  auto stored = exactContent<LMImageMessage>(Row(client(), "u10002", m->messageId)->content);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->imageUrl);
  EXPECT_TRUE(stored->thumbnailImage) << "the thumbnail still travels";
  ASSERT_TRUE(log.await(Is("sent"))) << "the upload ran all the same";
  EXPECT_EQ(log.events().back().code, 0);
  EXPECT_EQ(files.requestCount(), 1u);
}

// A message of a stored kind leaves only once it is in the file: when the
// store refuses the write, the send fails at once with 10001 and nothing is
// published or uploaded; a kind that is not stored is still published. Once
// the store takes writes again the same text goes out.
TEST_F(FacadeMessagesTest, AStoredKindTheStoreRefusesIsAnsweredFailedAndNotSent) {
  const struct {
    const char* what;
    const char* to;
    std::string refuse;
    std::string lift;
    // A full file still takes rows that fit in its free room: only the
    // large text is sure to be refused there.
    bool everyKind;
  } cases[] = {
      // A file cannot be limited below the pages it uses: it is full now.
      {"a full disk", "u10002", "PRAGMA max_page_count=1", "PRAGMA max_page_count=1073741823",
       false},
      {"a read-only file", "u10003", "PRAGMA query_only=1", "PRAGMA query_only=0", true},
  };
  connectAs("u10001");
  lmsdk::CMessageStore& store = lmsdk::ProcessStore();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several pages; each case its own (the store takes the same text from
    // the same sender in the same millisecond for the one it has).
    const std::string text = std::string(20000, 'x') + c.what;
    ASSERT_TRUE(store.Execute(c.refuse));
    const size_t uploads = files.requestCount();
    const size_t answered = log.count(Is("sent")) + log.count(Is("send-error"));

    std::vector<std::shared_ptr<LMMessage>> refused{client().sendMessage(
        ConversationType_PRIVATE, c.to, LMTextMessage::messageWithContent(text), recorder, nullptr)};
    std::vector<std::string> expected{"sent 10001"};
    if (c.everyKind) {
      refused.push_back(client().sendStatus(ConversationType_PRIVATE, c.to,
                                            std::make_shared<LMStatusMessage>(), recorder, nullptr));
      refused.push_back(client().sendMessage(ConversationType_PRIVATE, c.to,
                                             LMImageMessage::messageWithImage(Picture(100, 100)),
                                             recorder, nullptr));
      expected.insert(expected.end(), {"sent 10001", "send-error 10001"});
    }
    // Each answered before its call returned.
    std::vector<std::string> answers;
    for (const auto& e : log.events())
      if (e.kind == "sent" || e.kind == "send-error")
        answers.push_back(e.kind + " " + std::to_string(e.code));
    EXPECT_EQ(std::vector<std::string>(answers.begin() + static_cast<long>(answered), answers.end()),
              expected);
    for (const auto& m : refused) {
      ASSERT_TRUE(m);
      EXPECT_EQ(m->sentStatus, SentStatus_FAILED);
      EXPECT_LT(m->messageId, 1);
    }

    // Not a stored kind: published as before.
    const size_t sentBefore = log.count(Is("sent", 0));
    client().sendMessage(ConversationType_PRIVATE, c.to, std::make_shared<LMStatusMessage>(),
                         recorder, nullptr);
    ASSERT_TRUE(log.await(Is("sent", 0), sentBefore + 1));
    auto body = Published(*service, c.to);
    ASSERT_EQ(body.size(), 1u) << "only the kind that is not stored left";
    EXPECT_EQ(body[0].objectname(), "LM:StatusMessage");
    EXPECT_EQ(files.requestCount(), uploads) << "nothing uploaded";
    auto page = client().getLatestMessages(ConversationType_PRIVATE, c.to, 10);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->empty());

    ASSERT_TRUE(store.Execute(c.lift));
    const size_t sent = sentBefore + 1;
    auto again = client().sendMessage(ConversationType_PRIVATE, c.to,
                                      LMTextMessage::messageWithContent(text), recorder, nullptr);
    ASSERT_TRUE(log.await(Is("sent", 0), sent + 1));
    ASSERT_GE(again->messageId, 1);
    EXPECT_EQ(Row(client(), c.to, again->messageId)->sentStatus, SentStatus_SENT);
    EXPECT_EQ(Published(*service, c.to).size(), 2u);
  }
}

// Messages stored without sending, and the changes of stored messages, each
// read back from the store through the facade.
TEST_F(FacadeMessagesTest, StoredMessagesAreInsertedChangedAndDeleted) {
  connectAs("u10001");
  auto mine = client().insertMessage(ConversationType_PRIVATE, "u10003", "u10001",
                                     LMTextMessage::messageWithContent("我写的"));
  auto theirs = client().insertMessage(ConversationType_PRIVATE, "u10003", "u10003",
                                       LMTextMessage::messageWithContent("他写的"));
  ASSERT_TRUE(mine && theirs);
  ASSERT_GE(mine->messageId, 1);
  ASSERT_GT(theirs->messageId, mine->messageId);
  auto row = [&](const std::shared_ptr<LMMessage>& m) { return Row(client(), "u10003", m->messageId); };

  struct Case {
    const char* what;
    std::function<bool()> op;
    bool result;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"inserted as the user: sent, direction 1", [] { return true; }, true,
       [&] {
         EXPECT_EQ(mine->messageDirection, MessageDirection_SEND);
         EXPECT_EQ(mine->sentStatus, SentStatus_SENT);
         EXPECT_EQ(row(mine)->sentStatus, SentStatus_SENT);
         EXPECT_EQ(row(mine)->messageDirection, MessageDirection_SEND);
       }},
      {"inserted for another sender: inserted, direction 2", [] { return true; }, true,
       [&] {
         EXPECT_EQ(theirs->messageDirection, MessageDirection_RECEIVE);
         EXPECT_EQ(theirs->senderUserId, "u10003");
         EXPECT_EQ(theirs->sentStatus, SentStatus_INSERTED);
         EXPECT_EQ(row(theirs)->sentStatus, SentStatus_INSERTED);
       }},
      {"extra set", [&] { return client().setMessageExtra(theirs->messageId, "附加"); }, true,
       [&] { EXPECT_EQ(row(theirs)->extra, "附加"); }},
      {"extra without a text", [&] { return client().setMessageExtra(theirs->messageId, ""); }, false,
       [&] { EXPECT_EQ(row(theirs)->extra, "附加"); }},
      {"extra of id 0", [&] { return client().setMessageExtra(0, "x"); }, false, [] {}},
      {"received status read",
       [&] { return client().setMessageReceivedStatus(theirs->messageId, ReceivedStatus_READ); }, true,
       [&] { EXPECT_EQ(row(theirs)->receivedStatus, ReceivedStatus_READ); }},
      {"received status of id 0", [&] { return client().setMessageReceivedStatus(0, ReceivedStatus_READ); },
       false, [] {}},
      {"history before id -2", [&] {
         return client().getHistoryMessages(ConversationType_PRIVATE, "u10003", -2, 10).has_value();
       },
       false, [] {}},
      {"delete nothing", [&] { return client().deleteMessages({}); }, false, [] {}},
      {"delete the user's own", [&] { return client().deleteMessages({mine->messageId}); }, true,
       [&] {
         EXPECT_EQ(row(mine), nullptr);
         auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10003", 10);
         ASSERT_TRUE(page);
         ASSERT_EQ(page->size(), 1u);
         EXPECT_EQ((*page)[0]->messageId, theirs->messageId);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.op(), c.result);
    c.check();
  }
}

// Receiving through the facade from another sample user (a second client core
// in this process, with its own store), then reading what was stored: history
// pages, drafts, the conversation list with titles and unread counts.
#include <atomic>
#include <condition_variable>
#include <functional>

#include "imlib/model/LMTextMessage.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imlib/FacadeFixture.h"
#include "tests/imlib/FacadePeer.h"
#include "tests/support/TempDir.h"

using namespace facadetest;
using namespace imlib;

class FacadeReceiveTest : public FacadeFixture {
 protected:
  // Connects another sample user with a client core of its own.
  void connectPeer(const std::string& userId) { ASSERT_TRUE(peer.connect(documents, tokenOf(userId))); }

  // Sends texts from the peer and waits for their acknowledgements.
  void peerSends(const std::string& to, const std::vector<std::string>& texts) {
    ASSERT_TRUE(peer.sendTexts(to, texts));
  }

  // The service pushes `userId` a discussion notice of `discussionId` with
  // the JSON content `json`, from u10002, as it pushes a member's change.
  void pushDiscussionNotice(const std::string& userId, const std::string& discussionId, const std::string& json) {
    com::lucloud::sdk::DownStreamMessage m;
    m.set_senderid("u10002");
    m.set_type(com::lucloud::sdk::DISCUSSION);
    m.set_channelid(discussionId);
    m.set_objectname("LM:DizNtf");
    m.set_content(json);
    m.set_sendtime(clock->wallMillis());
    m.set_flags(0);
    service->server().Push("s_msg", userId, m.SerializeAsString(), 1, service->ConnectionOf(userId));
  }

  // True once a query sent now is answered: the answers of queries sent
  // before it (a notice's refetch) have come by then.
  bool answeredAfterEarlierQueries() {
    EventLog answered;
    client().getBlacklist([&](const std::vector<std::string>&) { answered.add({"answered", 0, ""}); },
                          [&](int code) { answered.add({"answered", code, ""}); });
    return answered.await(Is("answered"));
  }

  void TearDown() override {
    peer.disconnect();
    FacadeFixture::TearDown();
  }

  FacadePeer peer;
};

TEST_F(FacadeReceiveTest, PushedMessageArrivesDecoded) {
  connectAs("u10001");
  connectPeer("u10002");
  peerSends("u10001", {"hi from steve"});
  ASSERT_TRUE(log.await(Is("received")));
  const auto got = recorder->received();
  ASSERT_EQ(got.size(), 1u);
  const auto& m = got[0];
  EXPECT_EQ(m->targetId, "u10002");
  EXPECT_EQ(m->senderUserId, "u10002");
  EXPECT_EQ(m->messageDirection, MessageDirection_RECEIVE);
  EXPECT_EQ(m->objectName, "LM:TxtMsg");
  EXPECT_GE(m->messageId, 1);
  auto text = exactContent<LMTextMessage>(m->content);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->content, "hi from steve");
  EXPECT_EQ(log.events().back().code, 0) << "a single push: nothing left";
}

TEST_F(FacadeReceiveTest, PulledBatchCountsDownToZeroAndIsReadBackFromTheStore) {
  connectAs("u10001");
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  connectPeer("u10002");
  peerSends("u10001", {"one", "two", "three"});
  clock->advance(std::chrono::seconds(3));

  imlib::LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(awaitAdvancing(Is("received"), 3)) << "a pull paces its deliveries on the clock";
  std::vector<int> left;
  for (const auto& e : log.events()) {
    if (e.kind == "received") left.push_back(e.code);
  }
  EXPECT_EQ(left, (std::vector<int>{2, 1, 0}));

  // History, newest first, in pages.
  auto page = client().getLatestMessages(ConversationType_PRIVATE, "u10002", 2);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ(exactContent<LMTextMessage>((*page)[0]->content)->content, "three");
  EXPECT_EQ(exactContent<LMTextMessage>((*page)[1]->content)->content, "two");
  auto older = client().getHistoryMessages(ConversationType_PRIVATE, "u10002",
                                           (*page)[1]->messageId, 10);
  ASSERT_TRUE(older);
  ASSERT_EQ(older->size(), 1u);
  EXPECT_EQ(exactContent<LMTextMessage>((*older)[0]->content)->content, "one");
  EXPECT_FALSE(client().getHistoryMessages(ConversationType_PRIVATE, "u10002", -2, 10));
  EXPECT_FALSE(client().getLatestMessages(ConversationType_PRIVATE, "", 10));
}

TEST_F(FacadeReceiveTest, ConversationListCountsDraftsPinningAndRemoval) {
  connectCaughtUp("u10001");
  connectPeer("u10002");
  peerSends("u10001", {"a", "b"});
  ASSERT_TRUE(log.await(Is("received"), 2));
  peer.disconnect();
  connectPeer("u10003");
  peerSends("u10001", {"c"});
  ASSERT_TRUE(log.await(Is("received"), 3));

  // The profile fetch names the private conversation.
  EventLog user;
  client().getUserInfo("u10002", [&](const LMUserInfo& u) { user.add({"user", 0, u.name()}); },
                       [&](int code) { user.add({"error", code, ""}); });
  ASSERT_TRUE(user.await(Is("user")));

  EXPECT_EQ(client().getUnreadCount(ConversationType_PRIVATE, "u10002"), 2);
  EXPECT_EQ(client().getUnreadCount(ConversationType_PRIVATE, "u10003"), 1);
  EXPECT_EQ(client().getTotalUnreadCount(), 3);
  EXPECT_EQ(client().getUnreadCount({ConversationType_PRIVATE}), 3);
  EXPECT_EQ(client().getUnreadCount(ConversationType_PRIVATE, ""), 0);

  auto list = client().getConversationList({ConversationType_PRIVATE});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->targetId, "u10003") << "the most recent first";
  EXPECT_EQ((*list)[1]->unreadMessageCount, 2);
  EXPECT_EQ((*list)[1]->conversationTitle, service->UserById("u10002")->name);
  EXPECT_EQ(exactContent<LMTextMessage>((*list)[1]->lastestMessage)->content, "b");

  EXPECT_TRUE(client().saveTextMessageDraft(ConversationType_PRIVATE, "u10002", "half a tho"));
  EXPECT_EQ(client().getTextMessageDraft(ConversationType_PRIVATE, "u10002"), "half a tho");
  EXPECT_EQ(client().getConversation(ConversationType_PRIVATE, "u10002")->draft, "half a tho");
  EXPECT_TRUE(client().clearTextMessageDraft(ConversationType_PRIVATE, "u10002"));
  EXPECT_EQ(client().getTextMessageDraft(ConversationType_PRIVATE, "u10002").value_or(""), "");

  EXPECT_TRUE(client().clearMessagesUnreadStatus(ConversationType_PRIVATE, "u10002"));
  EXPECT_EQ(client().getUnreadCount(ConversationType_PRIVATE, "u10002"), 0);
  EXPECT_EQ(client().getTotalUnreadCount(), 1);

  EXPECT_TRUE(client().setConversationToTop(ConversationType_PRIVATE, "u10002", true));
  list = client().getConversationList({ConversationType_PRIVATE});
  EXPECT_EQ((*list)[0]->targetId, "u10002") << "pinned first";
  EXPECT_TRUE((*list)[0]->isTop);

  EXPECT_TRUE(client().removeConversation(ConversationType_PRIVATE, "u10003"));
  EXPECT_FALSE(client().removeConversation(ConversationType_PRIVATE, ""));
  list = client().getConversationList({ConversationType_PRIVATE});
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE(client().getConversation(ConversationType_PRIVATE, "u10003"));
}

namespace {
class DiscussionHeard : public LMGetDiscussionDelegate {
 public:
  explicit DiscussionHeard(EventLog& log) : log_(log) {}
  void responseDiscussionInfoSuccess(const LMDiscussion& d, const LMContext&) override {
    log_.add({"discussion", static_cast<int>(d.memberIdList.size()), d.discussionName});
  }
  void responseDiscussionInfoError(int64_t code, const LMContext&) override {
    log_.add({"discussion-error", static_cast<int>(code), ""});
  }

 private:
  EventLog& log_;
};

// Hears each received message after a check of the moment it is heard.
class CheckedOnReceive : public LMReceiveMessageDelegate {
 public:
  CheckedOnReceive(EventLog& log, std::function<void()> check) : log_(log), check_(std::move(check)) {}
  void responseOnReceived(const std::shared_ptr<LMMessage>& m, int left, const LMContext&) override {
    check_();
    log_.add({"received", left, m->targetId});
  }

 private:
  EventLog& log_;
  std::function<void()> check_;
};
}  // namespace

// A received discussion notification refetches the discussion before the
// delegate hears of it (the fetch is on the wire by then: the service sees
// it while the delegate is still being told) and flags the next delegate
// fetch to ask the server again; the one after reads the stored discussion.
TEST_F(FacadeReceiveTest, DiscussionNotificationRefetchesAndFlagsTheNextFetch) {
  connectAs("u10001");
  auto fetches = [](const auto& frames) {
    size_t n = 0;
    for (const auto& f : frames)
      n += f.type == lmnet::KMTP_QUERY && f.topic == "dizInf" && f.targetId == "d1001" ? 1 : 0;
    return n;
  };
  // Waits in the delegate: a refetch started after it could not arrive.
  std::atomic<bool> fetchedBeforeHeard{false};
  auto checked = std::make_shared<CheckedOnReceive>(log, [&] {
    fetchedBeforeHeard = service->server().WaitFor([&](const auto& frames) { return fetches(frames) == 1; });
  });
  client().setReceiveMessageDelegate(checked, {});
  pushDiscussionNotice("u10001", "d1001", "{\"type\":1,\"extension\":\"u10003\",\"operator\":\"u10002\"}");
  ASSERT_TRUE(log.await(Is("received")));
  EXPECT_TRUE(fetchedBeforeHeard) << "the delegate heard before the refetch went out";
  ASSERT_TRUE(service->server().WaitFor([&](const auto& frames) { return fetches(frames) == 1; }));

  // A plain fetch leaves the flag alone. Whether it shares the refetch's
  // query, reads what the refetch stored or asks on its own depends on when
  // the refetch's answer lands, so only the fetches after it are counted.
  EventLog heard;
  client().getDiscussion("d1001", [&](const std::optional<LMDiscussion>&) { heard.add({"plain", 0, ""}); },
                         [&](int code) { heard.add({"plain-error", code, ""}); });
  ASSERT_TRUE(heard.await(Is("plain")));
  const size_t before = fetches(service->server().Frames());

  auto delegate = std::make_shared<DiscussionHeard>(heard);
  client().getDiscussion("d1001", delegate, nullptr);
  ASSERT_TRUE(heard.await(Is("discussion")));
  EXPECT_EQ(fetches(service->server().Frames()), before + 1) << "the flagged fetch asks the server";
  client().getDiscussion("d1001", delegate, nullptr);
  ASSERT_TRUE(heard.await(Is("discussion"), 2));
  EXPECT_EQ(fetches(service->server().Frames()), before + 1) << "the next one reads the store";
  EXPECT_EQ(heard.events().back().text, "周末联机");
}

// Another member's rename and removal reach a member's store through the
// service's notices and the fetch each notice starts: creeper's stored
// conversation takes the new name, and once he is removed his stored
// discussion no longer counts him among its members.
TEST_F(FacadeReceiveTest, AnotherMembersRenameAndRemovalReachTheStore) {
  connectCaughtUp("u10003");
  EventLog fetched;
  std::optional<LMDiscussion> last;
  auto fetch = [&] {
    const size_t before = fetched.count(Is("fetched"));
    client().getDiscussion(
        "d2001",
        [&](const std::optional<LMDiscussion>& d) {
          last = d;
          fetched.add({"fetched", 0, ""});
        },
        [&](int code) { fetched.add({"error", code, ""}); });
    return fetched.await(Is("fetched"), before + 1);
  };
  // The notice's fetch went out before the delegate heard of the notice;
  // the answer of a query sent after it comes after its answer.
  auto afterTheNoticesFetch = [&] { return answeredAfterEarlierQueries(); };
  auto title = [&] { return client().getConversation(ConversationType_DISCUSSION, "d2001")->conversationTitle; };

  ASSERT_TRUE(fetch());
  EXPECT_EQ(title(), "周末建筑队");
  connectPeer("u10001");
  ASSERT_TRUE(peer.renameDiscussion("d2001", "城堡小队"));
  ASSERT_TRUE(log.await(Is("received")));
  ASSERT_TRUE(afterTheNoticesFetch());
  EXPECT_EQ(title(), "城堡小队");

  ASSERT_TRUE(peer.removeFromDiscussion("d2001", "u10003"));
  ASSERT_TRUE(log.await(Is("received"), 2));
  ASSERT_TRUE(afterTheNoticesFetch());
  ASSERT_TRUE(fetch());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->discussionName, "城堡小队");
  EXPECT_EQ(std::count(last->memberIdList.begin(), last->memberIdList.end(), "u10003"), 0)
      << "the stored discussion still counts the removed member";
}

// A rename notice carries the new name, and the conversation takes it from
// the notice: also when the refetch the notice starts is refused, as it is
// for a member removed meanwhile, whose stored title would otherwise keep
// the old name for good.
TEST_F(FacadeReceiveTest, ARenameNoticeTitlesTheConversationWhenItsRefetchIsRefused) {
  connectCaughtUp("u10003");
  auto title = [&] { return client().getConversation(ConversationType_DISCUSSION, "d2001")->conversationTitle; };
  connectPeer("u10001");
  ASSERT_TRUE(peer.removeFromDiscussion("d2001", "u10003"));
  ASSERT_TRUE(log.await(Is("received")));
  ASSERT_TRUE(answeredAfterEarlierQueries());

  pushDiscussionNotice("u10003", "d2001", "{\"type\":3,\"operator\":\"u10001\",\"extension\":\"城堡小队\"}");
  ASSERT_TRUE(log.await(Is("received"), 2));
  ASSERT_TRUE(answeredAfterEarlierQueries());
  EXPECT_EQ(title(), "城堡小队");

  EventLog refetched;
  client().refetchDiscussion(
      "d2001", [&](const std::optional<LMDiscussion>&) { refetched.add({"fetched", 0, ""}); },
      [&](int code) { refetched.add({"refused", code, ""}); });
  ASSERT_TRUE(refetched.await(Is("refused"))) << "the removed member's refetch is answered";
  EXPECT_EQ(title(), "城堡小队") << "a refused refetch leaves the name the notice gave";
}

// The call contents through the client facade and the local messaging
// service: what goes on the wire, and that neither side stores them or
// counts them as unread.
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imkit_voip/VoipFacadeFixture.h"
#include "tests/imlib/FacadePeer.h"

using namespace facadetest;
using namespace imlib;

// Adds a second connected user beside the fixture's client; only the receive test connects it, and
// TearDown disconnects it before the base teardown waits for the call threads.
class VoipMessagesServiceTest : public voiptest::VoipFacadeFixture {
 protected:
  void TearDown() override {
    peer.disconnect();
    VoipFacadeFixture::TearDown();
  }

  // Counts the stored rows of the private conversation with target, reading at most the latest 50;
  // an absent page counts as 0, so a conversation that was never created also reads 0.
  size_t rowsWith(const std::string& target) {
    auto page = client().getLatestMessages(ConversationType_PRIVATE, target, 50);
    return page ? page->size() : 0;
  }

  FacadePeer peer;
};

TEST_F(VoipMessagesServiceTest, SentCallContentsArePublishedButLeaveNoRow) {
  connectAs("u10001");
  auto invitation = std::make_shared<imkit::LMVoipCallMessage>();
  invitation->sessionId = "s1";
  invitation->ip = "127.0.0.1";
  invitation->port = 5002;
  invitation->controlPort = 5001;
  invitation->toId = "u10002";
  invitation->fromId = "u10001";
  auto accept = std::make_shared<imkit::LMVoipAcceptMessage>();
  accept->toId = "u10002";
  auto finish = std::make_shared<imkit::LMVoipFinishMessage>();
  finish->toId = "u10002";
  finish->finishState = 1;
  // The baseline is read before any send, so the later comparison shows that the sends added
  // nothing to the total unread count.
  const int64_t unread = client().getTotalUnreadCount();

  std::vector<std::shared_ptr<LMMessageContent>> contents{invitation, accept, finish};
  for (const auto& c : contents) {
    auto m = client().sendMessage(ConversationType_PRIVATE, "u10002", c, recorder, nullptr);
    ASSERT_TRUE(m);
    // An id of 0 means the message got no stored row.
    EXPECT_EQ(m->messageId, 0) << "never stored";
  }
  // Waits for three sent answers with status 0, one for each content, before the store and the
  // server's frames are inspected.
  ASSERT_TRUE(log.await(Is("sent", 0), 3));
  EXPECT_EQ(rowsWith("u10002"), 0u);
  EXPECT_EQ(client().getTotalUnreadCount(), unread);

  std::vector<std::string> kinds;
  // Each publish frame's body parses as an UpStreamMessage. Its object name and content, joined by
  // a space, give one entry per send in the order the frames arrived, so the vector also checks
  // the order.
  for (const auto& f : service->server().FramesOfType(lmnet::KMTP_PUBLISH)) {
    com::lucloud::sdk::UpStreamMessage up;
    ASSERT_TRUE(up.ParseFromString(f.body));
    EXPECT_EQ(f.targetId, "u10002");
    kinds.push_back(up.objectname() + " " + up.content());
  }
  // The invitation's expected body is taken from its own encode, while the accept and finish
  // bodies are given as literal compact JSON.
  const auto invitationBytes = *invitation->encode();
  EXPECT_EQ(kinds, (std::vector<std::string>{
                       "LM:VoipCallMsg " + std::string(invitationBytes.begin(), invitationBytes.end()),
                       "LM:VoipAcceptMsg {\"toId\":\"u10002\"}",
                       "LM:VoipFinishMsg {\"toId\":\"u10002\",\"finish_state\":1}"}));
}

TEST_F(VoipMessagesServiceTest, ReceivedCallContentsAreDecodedButNotStoredOrCounted) {
  connectAs("u10001");
  // The peer logs in with u10002's token, so what it sends reaches the client as messages from
  // u10002.
  ASSERT_TRUE(peer.connect(documents, tokenOf("u10002")));
  const int64_t unread = client().getTotalUnreadCount();
  // The wire keys remoteTransferPort and remoteControlPort must land in port and controlPort, as
  // checked below.
  ASSERT_TRUE(peer.sendContent("u10001", "LM:VoipCallMsg", 0,
                               R"({"sessionId":"s9","ip":"127.0.0.1","remoteTransferPort":7002,)"
                               R"("remoteControlPort":7001,"toId":"u10001","toUserName":"",)"
                               R"("fromId":"u10002","fromUserName":""})"));
  ASSERT_TRUE(peer.sendContent("u10001", "LM:VoipFinishMsg", 0, R"({"toId":"u10001","finish_state":0})"));
  ASSERT_TRUE(log.await(Is("received"), 2));
  const auto got = recorder->received();
  ASSERT_EQ(got.size(), 2u);
  auto call = exactContent<imkit::LMVoipCallMessage>(got[0]->content);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->sessionId, "s9");
  EXPECT_EQ(call->port, 7002);
  EXPECT_EQ(call->controlPort, 7001);
  EXPECT_EQ(call->fromId, "u10002");
  // Received call contents also get id 0: they are handed on without a stored row.
  EXPECT_EQ(got[0]->messageId, 0);
  EXPECT_TRUE(exactContent<imkit::LMVoipFinishMessage>(got[1]->content));
  EXPECT_EQ(rowsWith("u10002"), 0u);
  EXPECT_EQ(client().getTotalUnreadCount(), unread);
  // The per-conversation count stays 0 as well, not only the total.
  EXPECT_EQ(client().getUnreadCount(ConversationType_PRIVATE, "u10002"), 0);
}

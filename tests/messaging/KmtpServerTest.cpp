// A client built on the socket layer and the frame codec talks to the local
// KMTP server: CONNECT/CONNACK, ping, publish and query with their acks,
// server pushes, raw and split bytes, withheld answers, bad client frames.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Sockets/KmtpReader.h"
#include "protocol-stack/Sockets/SocketHandler.h"
#include "protocol-stack/Sockets/SocketUtils.h"
#include "protocol-stack/Sockets/TcpSocket.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "tests/messaging/ServerFrame.h"

using namespace lmnet;
using lmpeer::KmtpTestServer;
using lmtest::Decode;
using lmtest::Got;

namespace {

// A TcpSocket whose OnRawData decodes frames with the codec's reader and records them for the test
// thread. Callbacks run on the network thread: Note changes state under m_ and wakes waiters, and
// each Wait* blocks the test thread up to 10 s for its condition.
class Client : public TcpSocket {
 public:
  explicit Client(ISocketHandler& h) : TcpSocket(h) { DisableInputBuffer(true); }

  void OnConnect() override { Note([&] { connected_ = true; }); }
  void OnDisconnect() override { Note([&] { disconnected_ = true; }); }
  void OnRawData(const char* b, size_t n) override {
    // Received bytes are appended to the socket's input buffer. Packets are then read out until
    // only an incomplete frame remains.
    GetInputBuffer().Write(b, n);
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      KmtpRead r = ReadKmtpPackage(GetInputBuffer(), p, id);
      if (r == KmtpRead::kIncomplete) return;
      // A failed read is counted and the loop goes on, so frames after a corrupt one are still
      // read.
      if (r != KmtpRead::kPacket) {
        Note([&] { ++bad_; });
        continue;
      }
      // Decoded outside the lock; only the push onto got_ happens under m_.
      Got g = Decode(*p);
      Note([&] { got_.push_back(g); });
    }
  }

  bool WaitConnected() { return Wait([&] { return connected_; }); }
  bool WaitDisconnected() { return Wait([&] { return disconnected_; }); }
  bool WaitPackets(size_t n) { return Wait([&] { return got_.size() >= n; }); }
  bool WaitBad(int n) { return Wait([&] { return bad_ >= n; }); }
  // Returns a copy, so the test can read it after the lock is released.
  std::vector<Got> Packets() {
    std::lock_guard l(m_);
    return got_;
  }
  Got Last() {
    std::lock_guard l(m_);
    return got_.back();
  }
  void SendFrame(const CKmtpPackage& p) { SendBuf(p.GetData(), p.GetLength()); }

 private:
  template <class F>
  void Note(F f) {
    std::lock_guard l(m_);
    f();
    cv_.notify_all();
  }
  template <class P>
  bool Wait(P pred) {
    std::unique_lock l(m_);
    // wait_for with a predicate returns false once 10 s pass without it holding. The tests turn
    // that into a failed ASSERT instead of a hang.
    return cv_.wait_for(l, std::chrono::seconds(10), pred);
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool connected_ = false;
  bool disconnected_ = false;
  int bad_ = 0;
  std::vector<Got> got_;
};

// A client on its own network thread, connected to a fresh server.
class KmtpServerTest : public ::testing::Test {
 protected:
  // A fixed server time lets acks and pushes be compared with 1700000000.
  void SetUp() override {
    server_.SetServerTime(1700000000);
    ASSERT_TRUE(client_.Open(server_.host(), server_.port()));
    handler_.Add(&client_);
    // The loop checks stop_ between Select calls, so TearDown's join waits at most one Select
    // timeout.
    loop_ = std::thread([this] {
      while (!stop_) handler_.Select(0, 50000);
    });
    // The test body starts only once both ends have seen the TCP connection.
    ASSERT_TRUE(client_.WaitConnected());
    ASSERT_TRUE(server_.WaitForAccepted(1));
  }
  void TearDown() override {
    // stop_ must be set before join, or the network thread never leaves its loop.
    stop_ = true;
    loop_.join();
    // Only tests that corrupt a tag raise expectedBadTags_, so any other bad tag fails here.
    EXPECT_EQ(server_.BadTags(), expectedBadTags_);
  }
  void Connect() {
    // The first packet back is the CONNACK, which callers read with Last().
    client_.SendFrame(CKmtpConnect("CONNECT", "device-1", "app-key", "token-1", 2, true));
    ASSERT_TRUE(client_.WaitPackets(1));
  }

  KmtpTestServer server_;
  int expectedBadTags_ = 0;
  // handler_ is declared before client_, which takes it in its constructor.
  SocketHandler handler_{std::make_shared<platform::RealClock>()};
  Client client_{handler_};
  std::atomic<bool> stop_{false};
  std::thread loop_;
};

}  // namespace

// The server reads every field of a CONNECT whatever its qos, also where the
// qos bits of the flags byte cover the will flag (qos 2 and 3).
TEST(KmtpServerDecodeTest, ConnectFieldsWhateverTheQos) {
  // With an empty device text, the will message expected below is "iOS--1.4.6".
  SetDevInfoText("");
  struct Case {
    int qos;
    std::string will, user, password;
  } cases[] = {
      {0, "will", "user", "pass"}, {0, "", "user", "pass"}, {1, "", "user", ""},
      {2, "will", "user", "pass"}, {2, "", "user", "pass"}, {2, "", "", "pass"},
      {2, "", "", ""},             {2, "will", "", ""},     {3, "", "user", "pass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "qos " << c.qos << " will '" << c.will << "' user '"
                                    << c.user << "' password '" << c.password << "'");
    // Each case is encoded and decoded through an InputBuffer directly, with no network.
    CKmtpConnect frame(c.will, "device-1", c.user, c.password, c.qos, true);
    InputBuffer input(4096);
    ASSERT_TRUE(input.Write(frame.GetData(), frame.GetLength()));
    std::unique_ptr<KmtpRecvPackage> packet;
    std::optional<uint16_t> id;
    ASSERT_EQ(ReadKmtpPackage(input, packet, id), KmtpRead::kPacket);
    lmpeer::ClientFrame f = lmpeer::DecodeClientFrame(*packet, 1);
    EXPECT_FALSE(f.malformed);
    EXPECT_EQ(f.qos, c.qos);
    EXPECT_EQ(f.connect.clientId, "device-1");
    EXPECT_EQ(f.connect.willTopic, c.will);
    // The will message is the version string whenever there is a will topic, and empty otherwise.
    EXPECT_EQ(f.connect.willMessage, c.will.empty() ? "" : "iOS--1.4.6");
    EXPECT_EQ(f.connect.userName, c.user);
    EXPECT_EQ(f.connect.password, c.password);
  }
}

TEST_F(KmtpServerTest, ConnectPingPublishAndQueryAreAnsweredAndDecoded) {
  SetDevInfoText("");
  // A scripted status for gpMsgP publishes, checked after the second publish.
  server_.SetPubAckStatus("gpMsgP", 23406);
  server_.SetQueryReply("pullMsg", {0, "\x12\x04sync"});
  Connect();
  Got ack = client_.Last();
  EXPECT_EQ(ack.type, KMTP_CONNACK);
  EXPECT_EQ(ack.code, 0);
  EXPECT_EQ(ack.userId, "user1");

  // The server keeps the frames it decoded, so the first CONNECT can be checked field by field.
  auto connect = server_.FramesOfType(KMTP_CONNECT).at(0);
  EXPECT_EQ(connect.qos, 2);
  EXPECT_EQ(connect.connect.protocolName, "Lucloud");
  EXPECT_EQ(connect.connect.version, 3);
  // 0xE4 is the same flags byte as in the golden CONNECT frame.
  EXPECT_EQ(connect.connect.flags, 0xE4);
  EXPECT_EQ(connect.connect.keepAlive, 10);
  EXPECT_EQ(connect.connect.clientId, "device-1");
  EXPECT_EQ(connect.connect.willTopic, "CONNECT");
  EXPECT_EQ(connect.connect.willMessage, "iOS--1.4.6");
  EXPECT_EQ(connect.connect.userName, "app-key");
  EXPECT_EQ(connect.connect.password, "token-1");

  // The three raw PINGREQ bytes, sent without the package classes.
  client_.SendBuf(kKmtpPingReq, 3);
  ASSERT_TRUE(client_.WaitPackets(2));
  EXPECT_EQ(client_.Last().type, KMTP_PINGRESP);

  client_.SendFrame(CKmtpPublish(1, "abc", 3, "ppMsgP", "u2", 1, nullptr));
  ASSERT_TRUE(client_.WaitPackets(3));
  Got puback = client_.Last();
  EXPECT_EQ(puback.type, KMTP_PUBACK);
  EXPECT_EQ(puback.messageId, 1);
  // The PUBACK carries the server time set in SetUp.
  EXPECT_EQ(puback.time, 1700000000u);
  EXPECT_EQ(puback.status, 0);

  client_.SendFrame(CKmtpPublish(2, "", 0, "gpMsgP", "g1", 1, nullptr));
  ASSERT_TRUE(client_.WaitPackets(4));
  EXPECT_EQ(client_.Last().status, 23406);

  client_.SendFrame(CKmtpQuery(3, "\x08\x00\x10\x00", 4, "pullMsg", "user1", 1, nullptr));
  client_.SendFrame(CKmtpQuery(4, "\x08\x01", 2, "userInf", "u9", 1, nullptr));
  ASSERT_TRUE(client_.WaitPackets(6));
  auto packets = client_.Packets();
  EXPECT_EQ(packets[4].type, KMTP_QUERYACK);
  EXPECT_EQ(packets[4].messageId, 3);
  EXPECT_EQ(packets[4].body, "\x12\x04sync");
  EXPECT_EQ(packets[5].messageId, 4);
  EXPECT_FALSE(packets[5].body.empty());  // never empty, even unscripted

  auto publishes = server_.FramesOfType(KMTP_PUBLISH);
  ASSERT_EQ(publishes.size(), 2u);
  EXPECT_EQ(publishes[0].topic, "ppMsgP");
  EXPECT_EQ(publishes[0].targetId, "u2");
  EXPECT_EQ(publishes[0].body, "abc");
  EXPECT_TRUE(publishes[0].tagOk);
  auto queries = server_.FramesOfType(KMTP_QUERY);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0].body, std::string("\x08\x00\x10\x00", 4));
  EXPECT_TRUE(queries[1].tagOk);
}

TEST_F(KmtpServerTest, RefusedConnectCarriesTheCodeAndNoUser) {
  // Code 4 refuses the login; a refused CONNACK carries no user id.
  server_.SetConnAck(4);
  Connect();
  EXPECT_EQ(client_.Last().code, 4);
  EXPECT_EQ(client_.Last().userId, std::nullopt);
}

TEST_F(KmtpServerTest, PushesSplitBytesCorruptFramesDisconnectAndClose) {
  Connect();
  // The push arrives as a qos 1 PUBLISH with the server time.
  server_.Push("s_msg", "", "\x0a\x02u7", 1);
  ASSERT_TRUE(client_.WaitPackets(2));
  Got push = client_.Last();
  EXPECT_EQ(push.type, KMTP_PUBLISH);
  EXPECT_EQ(push.qos, 1);
  EXPECT_EQ(push.topic, "s_msg");
  EXPECT_EQ(push.messageId, 1);
  EXPECT_EQ(push.time, 1700000000u);
  EXPECT_EQ(push.body, "\x0a\x02u7");

  // Sent one byte at a time, so the client's reader must put the frame together across reads.
  server_.SendOneByteAtATime(lmpeer::ServerPublishFrame("s_ntf", "", 9, 5, "\x08\x01", 0));
  ASSERT_TRUE(client_.WaitPackets(3));
  EXPECT_EQ(client_.Last().topic, "s_ntf");
  EXPECT_EQ(client_.Last().messageId, 9);

  lmpeer::Bytes corrupt = lmpeer::PingRespFrame();
  // XOR 0x40 on byte 1 breaks the checksum. The client counts one bad read and stays connected for
  // the frames that follow.
  corrupt[1] ^= 0x40;
  server_.SendRaw(corrupt);
  ASSERT_TRUE(client_.WaitBad(1));

  // The DISCONNECT with code 1 arrives as an ordinary packet. The connection stays open until
  // CloseConnection.
  server_.SendDisconnect(1);
  ASSERT_TRUE(client_.WaitPackets(4));
  EXPECT_EQ(client_.Last().type, KMTP_DISCONNECT);
  EXPECT_EQ(client_.Last().code, 1);

  server_.CloseConnection();
  EXPECT_TRUE(client_.WaitDisconnected());
}

TEST_F(KmtpServerTest, QueryHandlerMayAskTheServerWhatItReceived) {
  // The handler runs after the server has recorded the query it answers, so the first reply is "1"
  // and the second "2".
  server_.SetQueryHandler("pullMsg", [&](const lmpeer::ClientFrame&) {
    return KmtpTestServer::Reply{0, std::to_string(server_.FramesOfType(KMTP_QUERY).size())};
  });
  Connect();
  client_.SendFrame(CKmtpQuery(3, "q", 1, "pullMsg", "user1", 1, nullptr));
  client_.SendFrame(CKmtpQuery(4, "q", 1, "pullMsg", "user1", 1, nullptr));
  ASSERT_TRUE(client_.WaitPackets(3));
  auto packets = client_.Packets();
  EXPECT_EQ(packets[1].body, "1");
  EXPECT_EQ(packets[2].body, "2");
}

TEST_F(KmtpServerTest, WithheldAnswersNeverCome) {
  Connect();
  // The server records the PINGREQ but sends no answer to it.
  server_.Withhold(KMTP_PINGREQ);
  client_.SendBuf(kKmtpPingReq, 3);
  client_.SendFrame(CKmtpPublish(1, "x", 1, "ppMsgP", "u2", 1, nullptr));
  ASSERT_TRUE(client_.WaitPackets(2));  // answers go out in order: PUBACK only
  EXPECT_EQ(client_.Last().type, KMTP_PUBACK);
  EXPECT_EQ(server_.FramesOfType(KMTP_PINGREQ).size(), 1u);
}

TEST_F(KmtpServerTest, BadTagsAreRecordedAndHostileLengthsClose) {
  Connect();
  CKmtpPublish good(1, "body", 4, "ppMsgP", "u2", 1, nullptr);
  std::vector<uint8_t> frame(good.GetData(), good.GetData() + good.GetLength());
  // The payload is 26 bytes (8 tag, 2+6 topic, 2+2 target, 2 id, 4 body), so one length byte
  // suffices and index 3 is the first payload byte.
  frame[3] ^= 0x01;  // first tag byte
  client_.SendBuf(frame.data(), frame.size());
  ASSERT_TRUE(server_.WaitForFrames(KMTP_PUBLISH, 1));
  EXPECT_FALSE(server_.FramesOfType(KMTP_PUBLISH)[0].tagOk);
  // Lets TearDown accept the one bad tag this test causes.
  expectedBadTags_ = 1;
  EXPECT_EQ(server_.BadTags(), 1);

  // Five length bytes, with the checksum computed inline. The server must close the connection and
  // count one bad frame.
  const uint8_t hostile[] = {0x30, 0x30 ^ 0xFF ^ 0xFF ^ 0xFF ^ 0xFF ^ 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  client_.SendBuf(hostile, sizeof hostile);
  EXPECT_TRUE(server_.WaitForClosed(1));
  EXPECT_EQ(server_.BadFrames(), 1);
  EXPECT_TRUE(client_.WaitDisconnected());
}

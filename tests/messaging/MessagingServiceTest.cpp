// The local messaging service, spoken to in raw KMTP frames: logging in,
// routing with its statuses, mailboxes (push, announce, pull in batches),
// when a push may advance the sync time, resends and repeats (with what a
// kill at any commit leaves of the state file), chat rooms, every service
// query against the sample data, drops and the bounded frame log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/JsonValue.h"
#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Voip/VoipPacket.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "testpeers/messaging/service/ServiceState.h"
#include "testpeers/messaging/service/ServiceStore.h"
#include "tests/messaging/ServerFrame.h"
#include "tests/support/TempDir.h"

using namespace lmnet;
using lmpeer::MessagingService;
using lmtest::Got;
namespace sdk = com::lucloud::sdk;

namespace {

template <class M>
std::string Body(const M& m) {
  std::string s;
  m.SerializeToString(&s);
  return s;
}

template <class M>
M Parse(const std::string& body) {
  M m;
  m.ParseFromString(body);
  return m;
}

std::string Text(const std::string& text, int persistentFlag = 3) {
  sdk::UpStreamMessage m;
  m.set_persistentflag(persistentFlag);
  m.set_objectname("LM:TxtMsg");
  m.set_content("{\"content\":\"" + text + "\"}");
  m.set_pushcontent("");
  return Body(m);
}

// A text that names itself: UpStreamMessage field 5 holds `identity`, as a
// client's stored message carries its send identity; none: no field 5.
std::string Named(const std::string& text, const std::optional<std::string>& identity) {
  sdk::UpStreamMessage m;
  m.ParseFromString(Text(text));
  if (identity) m.set_field5(*identity);
  return Body(m);
}

std::string SyncRequest(int64_t syncTime) {
  sdk::SyncRequestMsg m;
  m.set_synctime(syncTime);
  m.set_field2(false);
  return Body(m);
}

// A client on a blocking socket that reads one server packet at a time.
// Reads wait up to 10 s of real time (a guard against hangs).
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Fails only when the server has closed the connection.
  void Send(const CKmtpPackage& p) { (void)::send(fd_, p.GetData(), p.GetLength(), MSG_NOSIGNAL); }
  // CONNECT as the app does (device id, app key, token) and its answer;
  // `resumes`: as the app's automatic reconnection does.
  Got Login(const std::string& token, const std::string& device = "device-1", bool resumes = false) {
    Send(CKmtpConnect("CONNECT", device, "app-key", token, 2, true, resumes));
    return Next();
  }
  uint16_t Publish(const std::string& topic, const std::string& target, const std::string& body) {
    Send(CKmtpPublish(++lastId_, body.data(), body.size(), topic, target, 1, nullptr));
    return lastId_;
  }
  uint16_t Query(const std::string& topic, const std::string& target, const std::string& body) {
    Send(CKmtpQuery(++lastId_, body.data(), body.size(), topic, target, 0, nullptr));
    return lastId_;
  }
  // Sends a query and returns its answer.
  Got Ask(const std::string& topic, const std::string& target, const std::string& body) {
    uint16_t id = Query(topic, target, body);
    Got g = Next();
    EXPECT_EQ(g.type, KMTP_QUERYACK) << topic;
    EXPECT_EQ(g.messageId, id) << topic;
    return g;
  }
  void Ack(uint16_t id) { Send(CKmtpPublishAck(id)); }
  void Confirm(uint16_t id) { Send(CKmtpSimpleAck(KMTP_QUERYCON, id)); }

  // The next server packet; type 0 when none came or the connection closed.
  Got Next() {
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      if (ReadKmtpPackage(input_, p, id) == KmtpRead::kPacket) return lmtest::Decode(*p);
      if (!Fill()) return {};
    }
  }
  // The next packet when one is there or comes within `waitMs`.
  std::optional<Got> Poll(int waitMs) {
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      if (ReadKmtpPackage(input_, p, id) == KmtpRead::kPacket) return lmtest::Decode(*p);
      if (!Fill(waitMs)) return std::nullopt;
    }
  }
  bool closed() const { return eof_; }
  // Whether the server closed the connection (after any packets it sent).
  bool ClosedByServer() {
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      while (ReadKmtpPackage(input_, p, id) == KmtpRead::kPacket) {
      }
      if (!Fill()) return eof_;
    }
  }
  // True when nothing arrives: the server answers PINGREQ in order, so the
  // next packet being the PINGRESP shows that nothing was sent before it.
  bool NothingPending() {
    SendPing();
    return Next().type == KMTP_PINGRESP;
  }
  void SendPing() {
    const uint8_t ping[] = {0xC0, 0xC0, 0x00};
    EXPECT_EQ(::send(fd_, ping, sizeof ping, MSG_NOSIGNAL), 3);
  }
  bool connected() const { return connected_; }

 private:
  bool Fill(int waitMs = 10000) {
    if (eof_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return false;
    uint8_t buf[65536];
    ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, input_.Free()), 0);
    if (n <= 0) {
      eof_ = n == 0 || errno == ECONNRESET;
      return false;
    }
    input_.Write(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  uint16_t lastId_ = 0;
  InputBuffer input_{1 << 20};
};

MessagingService::Options OnClock(std::shared_ptr<platform::Clock> clock) {
  MessagingService::Options o;
  o.clock = std::move(clock);
  return o;
}

class MessagingServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<RawClient> LoggedIn(const std::string& user) { return LoggedIn(user, service_); }
  static std::unique_ptr<RawClient> LoggedIn(const std::string& user, const MessagingService& service) {
    auto c = std::make_unique<RawClient>(service.port());
    Got ack = c->Login("sample-token-" + user.substr(1));
    EXPECT_EQ(ack.type, KMTP_CONNACK);
    EXPECT_EQ(ack.code, 0);
    EXPECT_EQ(ack.userId, user);
    return c;
  }
  // Publishes and returns the PUBACK.
  Got Send(RawClient& c, const std::string& topic, const std::string& target,
           const std::string& body) {
    uint16_t id = c.Publish(topic, target, body);
    Got ack = c.Next();
    EXPECT_EQ(ack.type, KMTP_PUBACK);
    EXPECT_EQ(ack.messageId, id);
    return ack;
  }
  // A private text from one client to another, and the push it made.
  Got Relay(RawClient& from, RawClient& to, const std::string& target, const std::string& text) {
    EXPECT_EQ(Send(from, "ppMsgP", target, Text(text)).status, 0);
    Got push = to.Next();
    EXPECT_EQ(push.topic, "s_msg");
    return push;
  }
  static bool Advances(const Got& push) {
    return (Parse<sdk::DownStreamMessage>(push.body).flags() & 1) != 0;
  }

  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  MessagingService service_{OnClock(clock_)};
};

}  // namespace

TEST_F(MessagingServiceTest, SampleTokensLogInUnknownOnesAreRefusedAndNothingPassesBeforeLogin) {
  auto users = service_.Users();
  ASSERT_EQ(users.size(), 5u);
  EXPECT_EQ(users[0].id, "u10001");
  EXPECT_EQ(users[0].token, "sample-token-10001");
  EXPECT_EQ(users[0].name, "方块小王子");
  EXPECT_EQ(users[0].portrait, "/images/avatar_10001.png");

  auto steve = LoggedIn("u10001");
  EXPECT_EQ(service_.ConnectionOf("u10001"), 1);

  RawClient stranger(service_.port());
  Got refused = stranger.Login("no-such-token");
  EXPECT_EQ(refused.type, KMTP_CONNACK);
  EXPECT_EQ(refused.code, 4);
  EXPECT_FALSE(refused.userId);
  EXPECT_TRUE(stranger.NothingPending()) << "a refused connection stays open and answers pings";
  stranger.Publish("ppMsgP", "u10001", Text("hi"));
  EXPECT_TRUE(stranger.ClosedByServer()) << "a message before a login closes the connection";
  EXPECT_EQ(service_.Waiting("u10001"), 0u);
}

// One account, one connection: a login from another device (client id) puts
// the user's connection off with the kick reason and closes it, and what that
// connection sends after the kick is never handled; so does a login from the
// same client id (the device's own reconnection after a network switch, or a
// copy of its data elsewhere), which would otherwise leave the older
// connection open and deaf. The device put off logging in again puts the
// other one off in turn.
TEST_F(MessagingServiceTest, ANewerLoginOfTheUserPutsHisOlderConnectionOffWhateverItsClientId) {
  auto login = [&](const std::string& device) {
    auto c = std::make_unique<RawClient>(service_.port());
    Got ack = c->Login("sample-token-10001", device);
    EXPECT_EQ(ack.type, KMTP_CONNACK);
    EXPECT_EQ(ack.code, 0);
    return c;
  };
  auto redstone = LoggedIn("u10002");
  auto phoneBefore = login("phone");
  auto phone = login("phone");
  EXPECT_EQ(service_.ConnectionOf("u10001"), 3);
  Got taken = phoneBefore->Next();
  EXPECT_EQ(taken.type, KMTP_DISCONNECT) << "the same client id takes the older connection's place";
  EXPECT_EQ(taken.code, 1);
  EXPECT_TRUE(phoneBefore->ClosedByServer());

  auto tablet = login("tablet");
  Got kick = phone->Next();
  EXPECT_EQ(kick.type, KMTP_DISCONNECT);
  EXPECT_EQ(kick.code, 1);
  Send(*redstone, "ppMsgP", "u10001", Text("只到平板"));
  const int accepted = service_.Accepted();
  phone->Publish("ppMsgP", "u10002", Text("踢下线之后"));
  EXPECT_TRUE(phone->ClosedByServer()) << "nothing after the kick, and the end of the stream";
  EXPECT_EQ(service_.Accepted(), accepted) << "a send after the kick is not handled";
  EXPECT_TRUE(redstone->NothingPending());
  Got push = tablet->Next();
  EXPECT_EQ(push.topic, "s_msg");
  EXPECT_EQ(Parse<sdk::DownStreamMessage>(push.body).content(), "{\"content\":\"只到平板\"}");

  phone = login("phone");
  EXPECT_EQ(tablet->Next().type, KMTP_DISCONNECT);
  EXPECT_TRUE(tablet->ClosedByServer());
  EXPECT_EQ(service_.ConnectionOf("u10001"), 5);
}

// Only the user's own act moves his account. The phone's login puts the
// tablet off; the tablet's automatic reconnections (CONNECT flagged as
// resuming) are then put off at once, with the kick reason and no CONNACK,
// however often they come, and the phone stays on and keeps its pushes. The
// phone's own automatic reconnection is taken, as is one of a user nobody
// replaced. The tablet's user's act (a new login) takes the account back.
// The chosen device is kept in the state file: a service started again over
// it still puts the replaced device's reconnection off.
TEST_F(MessagingServiceTest, AnAutomaticReconnectionOfAReplacedDeviceIsPutOffTheChosenOneStays) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  auto connect = [&](const MessagingService& service, const std::string& user, const std::string& device,
                     bool resumes, Got& answer) {
    auto c = std::make_unique<RawClient>(service.port());
    answer = c->Login("sample-token-" + user.substr(1), device, resumes);
    return c;
  };
  auto accepted = [](const Got& answer) { return answer.type == KMTP_CONNACK && answer.code == 0; };
  auto putOff = [](RawClient& c, const Got& answer) {
    return answer.type == KMTP_DISCONNECT && answer.code == 1 && c.ClosedByServer();
  };
  // The next packet after any pushes and announcements.
  auto nextAfterPushes = [](RawClient& c) {
    Got g = c.Next();
    while (g.type == KMTP_PUBLISH) g = c.Next();
    return g;
  };
  Got answer;
  {
    MessagingService service(options);
    ASSERT_EQ(service.StateError(), "");
    auto redstone = LoggedIn("u10002", service);
    auto tablet = connect(service, "u10001", "tablet", false, answer);
    ASSERT_TRUE(accepted(answer));
    auto phone = connect(service, "u10001", "phone", false, answer);
    ASSERT_TRUE(accepted(answer));
    EXPECT_TRUE(putOff(*tablet, nextAfterPushes(*tablet))) << "the phone's login puts the tablet off";

    for (int i = 0; i < 3; ++i) {
      auto back = connect(service, "u10001", "tablet", true, answer);
      EXPECT_TRUE(putOff(*back, answer)) << "the tablet's reconnection " << i;
    }
    EXPECT_TRUE(phone->NothingPending()) << "the phone is not put off";
    EXPECT_EQ(Relay(*redstone, *phone, "u10001", "还在手机上").type, KMTP_PUBLISH);

    auto phoneAgain = connect(service, "u10001", "phone", true, answer);
    EXPECT_TRUE(accepted(answer)) << "the chosen device's own reconnection";
    EXPECT_EQ(nextAfterPushes(*phone).type, KMTP_DISCONNECT) << "and it takes its older connection's place";
    auto creeper = connect(service, "u10003", "creeper-phone", true, answer);
    EXPECT_TRUE(accepted(answer)) << "a reconnection where no device was chosen over it";
  }
  MessagingService again(options);
  ASSERT_EQ(again.StateError(), "");
  auto back = connect(again, "u10001", "tablet", true, answer);
  EXPECT_TRUE(putOff(*back, answer)) << "the phone is still the chosen device after a restart";
  auto phone = connect(again, "u10001", "phone", true, answer);
  EXPECT_TRUE(accepted(answer));
  auto tablet = connect(again, "u10001", "tablet", false, answer);
  EXPECT_TRUE(accepted(answer)) << "the user's act on the tablet";
  EXPECT_TRUE(putOff(*phone, nextAfterPushes(*phone)));
  auto phoneBack = connect(again, "u10001", "phone", true, answer);
  EXPECT_TRUE(putOff(*phoneBack, answer)) << "now the phone's reconnection is put off";
  tablet->SendPing();
  EXPECT_EQ(nextAfterPushes(*tablet).type, KMTP_PINGRESP) << "the tablet stays on";
}

// A party of calls at the call server: requests (four zero bytes, then
// strings) from a UDP socket of its own, answered by status and strings.
class CallParty {
 public:
  CallParty() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~CallParty() { ::close(fd_); }
  CallParty(const CallParty&) = delete;
  CallParty& operator=(const CallParty&) = delete;
  // The reply's status (0 when none came) and strings.
  std::pair<uint32_t, std::vector<std::string>> Ask(int port, const std::vector<std::string>& strings) {
    lmvoip::VoipPacketWriter w;
    w.PutU32(0);
    for (const auto& text : strings) w.PutString(text);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, w.data(), w.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    uint8_t buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return {0, {}};
    lmvoip::VoipPacketReader r(buffer, static_cast<size_t>(n));
    const uint32_t status = r.GetU32().value_or(0);
    std::vector<std::string> out;
    while (auto text = r.GetString()) out.push_back(*text);
    return {status, out};
  }

 private:
  int fd_;
};

namespace {

// A call invitation ("LM:VoipCallMsg") of `session` from `caller` to
// `callee`, as the caller's app sends it (neither stored nor counted).
std::string Invitation(const std::string& session, const std::string& caller,
                       const std::string& callee) {
  sdk::UpStreamMessage m;
  m.set_persistentflag(0);
  m.set_objectname("LM:VoipCallMsg");
  m.set_content(R"({"sessionId":")" + session +
                R"(","ip":"127.0.0.1","remoteTransferPort":1,"remoteControlPort":1,"toId":")" +
                callee + R"(","toUserName":"","fromId":")" + caller + R"(","fromUserName":""})");
  m.set_pushcontent("");
  return Body(m);
}

// Whether a pull from 0 (a device that has nothing yet) brings a call
// invitation; the service's announcements before its answer are passed over.
bool PullBringsAnInvitation(RawClient& c) {
  const uint16_t id = c.Query("pullMsg", "", SyncRequest(0));
  Got answer = c.Next();
  while (answer.type == KMTP_PUBLISH) answer = c.Next();
  EXPECT_EQ(answer.type, KMTP_QUERYACK);
  EXPECT_EQ(answer.messageId, id);
  const auto pulled = Parse<sdk::DownStreamMessages>(answer.body);
  for (const auto& m : pulled.messages())
    if (m.objectname() == "LM:VoipCallMsg") return true;
  return false;
}

}  // namespace

// A user's calls end when his act on another device replaces the one they
// were made on, whether that device is connected (it is put off) or away
// (its connection lost before): the call server ends them, ringing or
// running, and each other party is told once, as the user's end button
// would have (1 for an invitation he had not answered), a scripted user
// answering in his own app too; a scripted caller's call just ends. No
// device of either user rings for them afterwards, across a restart too.
// The service runs the app's scripted users. Calls of other users go on,
// and so does a call the new device makes: the old device coming back by
// itself is put off and ends nothing. A call outlives its device's own
// network switch; a login from a copy of that device's data ends it.
TEST_F(MessagingServiceTest, ReplacingADeviceEndsItsUsersCallsAndTellsEachOtherPartyOnce) {
  for (const bool away : {false, true}) {
    SCOPED_TRACE(away ? "the phone away" : "the phone connected");
    lmtest::TempDir dir;
    auto calls = std::make_shared<testpeers::CallServer>(clock_);
    MessagingService::Options options = OnClock(clock_);
    options.calls = calls;
    options.callees = {{"u10002", MessagingService::Callee::Answers},
                       {"u10003", MessagingService::Callee::LetsRing}};
    options.stateFile = (dir.path() / "service.db").string();
    auto service = std::make_unique<MessagingService>(options);
    auto login = [&](const std::string& user, const std::string& device) {
      auto c = std::make_unique<RawClient>(service->port());
      EXPECT_EQ(c->Login("sample-token-" + user.substr(1), device).code, 0);
      return c;
    };
    auto redstone = login("u10002", "redstone"), creeper = login("u10003", "creeper"),
         pixel = login("u10004", "pixel"), fifth = login("u10005", "fifth"),
         phone = login("u10001", "phone");
    CallParty steveParty, redstoneParty, creeperParty, pixelParty;
    auto call = [&](CallParty& from, const std::string& caller, const std::string& callee) {
      auto [status, strings] = from.Ask(calls->port(), {"call", "app-key", caller, callee});
      EXPECT_EQ(status, 200u) << caller << " -> " << callee;
      return strings.empty() ? std::string() : strings[0];
    };
    // An invitation sent and pushed to the callee, whose app acknowledges it.
    auto invite = [&](RawClient& from, RawClient& to, const std::string& session,
                      const std::string& caller, const std::string& callee) {
      EXPECT_EQ(Send(from, "ppMsgN", callee, Invitation(session, caller, callee)).status, 0);
      Got push = to.Next();
      EXPECT_EQ(Parse<sdk::DownStreamMessage>(push.body).objectname(), "LM:VoipCallMsg");
      to.Ack(push.messageId);
    };
    // Pixel rings the phone; the phone calls creeper (scripted: he lets it
    // ring), who answers in his own app; a scripted caller rings steve too.
    const std::string ringingIn = call(pixelParty, "u10004", "u10001");
    invite(*pixel, *phone, ringingIn, "u10004", "u10001");
    const std::string running = call(steveParty, "u10001", "u10003");
    invite(*phone, *creeper, running, "u10001", "u10003");
    EXPECT_EQ(creeperParty.Ask(calls->relayPort(), {"app-key", "u10001", running}).first, 200u);
    const std::string scripted =
        service->PlaceCall("u10002", "u10001", MessagingService::Invitation::Valid);
    phone->Ack(phone->Next().messageId);
    const std::string others = call(redstoneParty, "u10002", "u10005");
    if (away) {
      const int connection = service->ConnectionOf("u10001");
      phone.reset();
      ASSERT_TRUE(service->server().WaitForClosed(connection));
      ASSERT_EQ(service->ConnectionOf("u10001"), 0);
      EXPECT_FALSE(calls->session(running)->ended) << "a lost connection alone ends no call";
    }

    auto tablet = login("u10001", "tablet");
    if (!away) {
      EXPECT_EQ(phone->Next().type, KMTP_DISCONNECT);
    }
    struct Told {
      RawClient* party;
      const char* id;
      const char* finish;
    };
    for (const auto& told :
         {Told{creeper.get(), "u10003", R"({"toId":"u10003","finish_state":0})"},
          Told{pixel.get(), "u10004", R"({"toId":"u10004","finish_state":1})"}}) {
      SCOPED_TRACE(told.id);
      Got push = told.party->Next();
      EXPECT_EQ(push.topic, "s_msg");
      auto m = Parse<sdk::DownStreamMessage>(push.body);
      EXPECT_EQ(m.senderid(), "u10001");
      EXPECT_EQ(m.objectname(), "LM:VoipFinishMsg");
      EXPECT_EQ(m.content(), told.finish);
      EXPECT_EQ(m.flags() & 0x30, 0u) << "neither stored nor counted, as the app sends it";
      told.party->Ack(push.messageId);
      EXPECT_TRUE(told.party->NothingPending()) << "told once";
    }
    for (const auto& session : {ringingIn, running, scripted})
      EXPECT_TRUE(calls->session(session)->ended);
    EXPECT_FALSE(calls->session(others)->ended);
    for (RawClient* c : {redstone.get(), fifth.get()}) EXPECT_TRUE(c->NothingPending());
    EXPECT_FALSE(PullBringsAnInvitation(*tablet)) << "the tablet would ring for an ended call";
    EXPECT_FALSE(PullBringsAnInvitation(*creeper)) << "a device of creeper's would ring";

    // The tablet's call outlives the phone's return, and its network switch
    // (its own automatic reconnection); a login from a copy of the tablet's
    // data (same client id, a user's act) puts it off and ends the call,
    // and creeper hears so once.
    const std::string tablets = call(steveParty, "u10001", "u10003");
    auto back = std::make_unique<RawClient>(service->port());
    EXPECT_EQ(back->Login("sample-token-10001", "phone", true).type, KMTP_DISCONNECT)
        << "the phone's return";
    auto switched = std::make_unique<RawClient>(service->port());
    EXPECT_EQ(switched->Login("sample-token-10001", "tablet", true).code, 0);
    EXPECT_FALSE(calls->session(tablets)->ended);
    EXPECT_TRUE(creeper->NothingPending());
    auto copy = login("u10001", "tablet");
    EXPECT_TRUE(calls->session(tablets)->ended);
    Got finish = creeper->Next();
    EXPECT_EQ(Parse<sdk::DownStreamMessage>(finish.body).objectname(), "LM:VoipFinishMsg");
    creeper->Ack(finish.messageId);
    EXPECT_TRUE(creeper->NothingPending());

    service.reset();
    service = std::make_unique<MessagingService>(options);
    ASSERT_EQ(service->StateError(), "");
    EXPECT_FALSE(PullBringsAnInvitation(*login("u10001", "tablet"))) << "after a restart";
  }
}

TEST_F(MessagingServiceTest, PrivateMessageIsAcknowledgedWithServerTimeAndPushedToTheTarget) {
  auto steve = LoggedIn("u10001");
  auto redstone = LoggedIn("u10002");
  clock_->advance(std::chrono::seconds(5));
  int64_t now = clock_->wallMillis();

  Got ack = Send(*redstone, "ppMsgP", "u10001", Text("你好"));
  EXPECT_EQ(ack.status, 0);
  EXPECT_EQ(ack.time, static_cast<uint32_t>(now / 1000));

  Got push = steve->Next();
  EXPECT_EQ(push.type, KMTP_PUBLISH);
  EXPECT_EQ(push.topic, "s_msg");
  EXPECT_EQ(push.qos, 1);
  auto m = Parse<sdk::DownStreamMessage>(push.body);
  EXPECT_EQ(m.senderid(), "u10002");
  EXPECT_EQ(m.type(), sdk::PERSON);
  EXPECT_FALSE(m.has_channelid());
  EXPECT_EQ(m.objectname(), "LM:TxtMsg");
  EXPECT_EQ(m.content(), "{\"content\":\"你好\"}");
  EXPECT_EQ(m.sendtime(), now);
  EXPECT_EQ(m.flags(), 0x31) << "stored, counted, advances the sync time";

  // Persistent flag 1 (stored, not counted): bit 4 only.
  Send(*redstone, "ppMsgN", "u10001", Text("second", 1));
  EXPECT_EQ(Parse<sdk::DownStreamMessage>(steve->Next().body).flags() & 0x30, 0x10);

  // To oneself: accepted, neither pushed back nor mailed (the sender's
  // client keeps its own copy; a pull would hand a mailed one back to it).
  const size_t waiting = service_.Waiting("u10001");
  EXPECT_EQ(Send(*steve, "ppMsgP", "u10001", Text("备忘")).status, 0);
  EXPECT_TRUE(steve->NothingPending());
  EXPECT_EQ(service_.Waiting("u10001"), waiting);
  EXPECT_EQ(service_.Accepted(), 3);
}

TEST_F(MessagingServiceTest, StatusesOfMessagesThatAreNotRouted) {
  auto steve = LoggedIn("u10001");
  auto qq = LoggedIn("u10005");
  struct Case {
    const char* topic;
    const char* target;
    uint16_t status;
  } cases[] = {
      {"ppMsgP", "u10001", 21405},  // u10001 blacklisted u10005
      {"pgMsgP", "g1001", 21406},   // not in the group
      {"pdMsgP", "d1001", 21406},   // not in the discussion
      {"pdMsgP", "d9999", 21406},   // no such discussion
      {"chatMsg", "chatroom1", 21406},
      {"xxMsgP", "u10001", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    Got ack = Send(*qq, c.topic, c.target, Text(std::string("to ") + c.target));
    EXPECT_EQ(ack.status, c.status);
    EXPECT_NE(ack.time, 0u);
  }
  EXPECT_EQ(Send(*qq, "ppMsgP", "u10001", "\xff\xff").status, 400) << "not an UpStreamMessage";
  EXPECT_EQ(service_.Accepted(), 0);
  EXPECT_EQ(service_.Waiting("u10001"), 0u);
  EXPECT_TRUE(steve->NothingPending());
}

TEST_F(MessagingServiceTest, GroupAndDiscussionMessagesReachEveryOtherMember) {
  std::vector<std::unique_ptr<RawClient>> online;
  for (const char* u : {"u10001", "u10002", "u10003", "u10004"}) online.push_back(LoggedIn(u));
  EXPECT_EQ(Send(*online[1], "pgMsgP", "g1001", Text("group")).status, 0);
  EXPECT_EQ(Send(*online[1], "pdMsgP", "d1001", Text("discussion")).status, 0);

  for (int i : {0, 2, 3}) {
    auto m = Parse<sdk::DownStreamMessage>(online[i]->Next().body);
    EXPECT_EQ(m.type(), sdk::GROUP);
    EXPECT_EQ(m.channelid(), "g1001");
    EXPECT_EQ(m.senderid(), "u10002");
  }
  for (int i : {0, 3}) {  // d1001: u10001, u10002, u10004
    auto m = Parse<sdk::DownStreamMessage>(online[i]->Next().body);
    EXPECT_EQ(m.type(), sdk::DISCUSSION);
    EXPECT_EQ(m.channelid(), "d1001");
  }
  for (int i : {1, 2}) EXPECT_TRUE(online[i]->NothingPending());
  EXPECT_EQ(service_.Waiting("u10002"), 0u) << "the sender gets no copy";
}

// Messages for an offline user wait; the login announces them, a pull
// serves them after the sync time in order, and a pull at or past a
// message's time takes it out of the mailbox.
TEST_F(MessagingServiceTest, WaitingMessagesAreAnnouncedOnLoginAndPulledAfterTheSyncTime) {
  auto redstone = LoggedIn("u10002");
  std::vector<uint32_t> times;
  for (const char* t : {"one", "two", "three"}) {
    times.push_back(Send(*redstone, "ppMsgP", "u10003", Text(t)).time);
    clock_->advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(service_.Waiting("u10003"), 3u);

  auto creeper = LoggedIn("u10003");
  Got ntf = creeper->Next();
  EXPECT_EQ(ntf.topic, "s_ntf");
  auto notify = Parse<sdk::NotifyMsg>(ntf.body);
  EXPECT_EQ(notify.type(), 1);
  EXPECT_EQ(notify.time() / 1000, times[2]);

  Got pulled = creeper->Ask("pullMsg", "", SyncRequest(0));
  EXPECT_EQ(pulled.status, 0);
  EXPECT_EQ(pulled.qos, 1) << "the client confirms pull answers";
  auto all = Parse<sdk::DownStreamMessages>(pulled.body);
  ASSERT_EQ(all.messages_size(), 3);
  EXPECT_EQ(all.messages(0).content(), "{\"content\":\"one\"}");
  EXPECT_EQ(all.messages(2).content(), "{\"content\":\"three\"}");
  EXPECT_EQ(all.messages(0).flags() & 1, 0);
  EXPECT_EQ(all.synctime(), all.messages(2).sendtime());

  auto after = Parse<sdk::DownStreamMessages>(
      creeper->Ask("pullMsg", "", SyncRequest(all.messages(0).sendtime())).body);
  ASSERT_EQ(after.messages_size(), 2);
  EXPECT_EQ(after.messages(0).content(), "{\"content\":\"two\"}");
  EXPECT_EQ(service_.Waiting("u10003"), 2u);

  auto none = Parse<sdk::DownStreamMessages>(
      creeper->Ask("pullMsg", "", SyncRequest(all.synctime())).body);
  EXPECT_EQ(none.messages_size(), 0);
  EXPECT_EQ(none.synctime(), all.synctime());
  EXPECT_EQ(service_.Waiting("u10003"), 0u);

  creeper.reset();
  auto again = LoggedIn("u10003");
  EXPECT_TRUE(again->NothingPending()) << "an empty mailbox is not announced";
}

TEST_F(MessagingServiceTest, PullAnswersFitTheBatchSizeAndAnnounceWhatRemains) {
  MessagingService::Options options = OnClock(clock_);
  options.pullBatchBytes = 200;
  MessagingService small(options);
  RawClient sender(small.port());
  sender.Login("sample-token-10002");
  for (int i = 0; i < 10; ++i) {
    sender.Publish("ppMsgP", "u10003", Text("message number " + std::to_string(i)));
    ASSERT_EQ(sender.Next().status, 0);
  }
  RawClient reader(small.port());
  reader.Login("sample-token-10003");
  reader.Next();  // the announcement

  std::vector<std::string> got;
  int64_t sync = 0;
  for (int round = 0; round < 10 && got.size() < 10; ++round) {
    Got answer = reader.Ask("pullMsg", "", SyncRequest(sync));
    EXPECT_LE(answer.body.size(), 200u);
    auto batch = Parse<sdk::DownStreamMessages>(answer.body);
    ASSERT_GT(batch.messages_size(), 0);
    for (const auto& m : batch.messages()) got.push_back(m.content());
    sync = batch.synctime();
    if (got.size() < 10) {
      Got more = reader.Next();
      EXPECT_EQ(more.topic, "s_ntf");
      EXPECT_EQ(Parse<sdk::NotifyMsg>(more.body).type(), 1);
    }
  }
  ASSERT_EQ(got.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(got[i], "{\"content\":\"message number " + std::to_string(i) + "\"}");
  EXPECT_TRUE(reader.NothingPending());
}

// A push may advance the client's sync time only when every earlier message
// of the mailbox was acknowledged: by the push's PUBACK or by the QUERYCON of
// the pull answer that carried it.
TEST_F(MessagingServiceTest, PushAdvancesTheSyncTimeOnlyWhenEveryEarlierMessageWasAcknowledged) {
  auto redstone = LoggedIn("u10002");
  auto steve = LoggedIn("u10001");
  Got a = Relay(*redstone, *steve, "u10001", "a");
  EXPECT_TRUE(Advances(a));
  Got b = Relay(*redstone, *steve, "u10001", "b");
  EXPECT_FALSE(Advances(b)) << "a is not acknowledged yet";
  steve->Ack(a.messageId);
  ASSERT_TRUE(steve->NothingPending());  // the server has read the ack
  Got c = Relay(*redstone, *steve, "u10001", "c");
  EXPECT_FALSE(Advances(c)) << "b is still open";
  steve->Ack(b.messageId);
  steve->Ack(c.messageId);
  ASSERT_TRUE(steve->NothingPending());
  Got d = Relay(*redstone, *steve, "u10001", "d");
  EXPECT_TRUE(Advances(d));

  // d is never acknowledged and the connection goes; e waits. A pull answer
  // carries both, but only its confirmation counts as their receipt.
  steve.reset();
  ASSERT_TRUE(service_.server().WaitForClosed(2));
  EXPECT_EQ(Send(*redstone, "ppMsgP", "u10001", Text("e")).status, 0);
  auto back = LoggedIn("u10001");
  EXPECT_EQ(back->Next().topic, "s_ntf");
  int64_t sync = Parse<sdk::DownStreamMessage>(c.body).sendtime();
  Got pulled = back->Ask("pullMsg", "", SyncRequest(sync));
  EXPECT_EQ(Parse<sdk::DownStreamMessages>(pulled.body).messages_size(), 2);
  Got f = Relay(*redstone, *back, "u10001", "f");
  EXPECT_FALSE(Advances(f));
  back->Ack(f.messageId);
  back->Confirm(pulled.messageId);
  ASSERT_TRUE(back->NothingPending());
  EXPECT_TRUE(Advances(Relay(*redstone, *back, "u10001", "g")));
}

// A repeat of an accepted message (same sender, target and body) is routed
// as a new message: the user sent it again ("好" twice, "在吗" again after
// the app quit and started again). Only with the resend rule a harness turns
// on is it taken as a resend, acknowledged with the first time and not
// routed, and then only when the first one's answer may have been lost: its
// connection ended soon after the answer, and the repeat came on a new
// connection soon after that.
TEST_F(MessagingServiceTest, RepeatsAreRoutedUnlessTheResendRuleTakesThemForResendsOfLostAnswers) {
  enum class End { None, ServiceDrops, ClientCloses, NewLogin };
  struct Case {
    const char* text;
    int endAfter;  // seconds from the first answer to the end of its connection
    End end;
    int repeatAfter;  // seconds from that end to the repeat
    bool resendUnderTheRule;
  } cases[] = {
      {"on the same connection (好 twice)", 2, End::None, 0, false},
      {"after a drop right after the answer", 0, End::ServiceDrops, 1, true},
      {"after the app quit 2 s after the answer and started again (在吗)", 2, End::ClientCloses, 3, true},
      {"after the client closed 10 s after the answer", 10, End::ClientCloses, 5, true},
      {"after a newer login while the old connection is open", 1, End::NewLogin, 0, true},
      {"after the old connection lived 30 s past the answer", 30, End::ClientCloses, 1, false},
      {"3 minutes after the drop", 0, End::ServiceDrops, 180, false},
  };
  for (bool rule : {false, true}) {
    SCOPED_TRACE(rule ? "resend rule on" : "by default");
    MessagingService::Options options = OnClock(clock_);
    if (rule) options.repeatsAsResends = true;  // else the default
    MessagingService service(options);
    auto pixel = LoggedIn("u10004", service);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      auto sender = LoggedIn("u10002", service);
      const int connection = service.ConnectionOf("u10002");
      Got first = Send(*sender, "ppMsgP", "u10004", Text(c.text));
      ASSERT_EQ(pixel->Next().topic, "s_msg");
      clock_->advance(std::chrono::seconds(c.endAfter));
      std::unique_ptr<RawClient> repeating;
      switch (c.end) {
        case End::None:
          repeating = std::move(sender);
          break;
        case End::ServiceDrops:
          service.DropConnection(connection);
          break;
        case End::ClientCloses:
          sender.reset();
          ASSERT_TRUE(service.server().WaitForClosed(connection));
          break;
        case End::NewLogin:
          break;
      }
      clock_->advance(std::chrono::seconds(c.repeatAfter));
      if (!repeating) repeating = LoggedIn("u10002", service);
      const int resends = service.Resends();
      const int accepted = service.Accepted();
      Got repeat = Send(*repeating, "ppMsgP", "u10004", Text(c.text));
      EXPECT_EQ(repeat.status, 0);
      const bool resend = rule && c.resendUnderTheRule;
      EXPECT_EQ(service.Resends() - resends, resend ? 1 : 0);
      EXPECT_EQ(service.Accepted() - accepted, resend ? 0 : 1);
      if (resend) {
        EXPECT_EQ(repeat.time, first.time);
        EXPECT_TRUE(pixel->NothingPending()) << "not routed";
      } else {
        EXPECT_NE(repeat.time, first.time);
        EXPECT_EQ(Parse<sdk::DownStreamMessage>(pixel->Next().body).content(),
                  "{\"content\":\"" + std::string(c.text) + "\"}");
      }
    }
  }
}

// Under the resend rule a resend's answer may be lost in turn: the client
// resends again on its next connection and the message is still routed
// once. Other bodies and targets are other messages.
TEST_F(MessagingServiceTest, AResendWhoseAnswerIsLostToo) {
  MessagingService::Options options = OnClock(clock_);
  options.repeatsAsResends = true;
  MessagingService service(options);
  auto pixel = LoggedIn("u10004", service);
  auto sender = LoggedIn("u10002", service);
  Got first = Send(*sender, "ppMsgP", "u10004", Text("only once"));
  EXPECT_EQ(pixel->Next().topic, "s_msg");
  for (int again = 0; again < 2; ++again) {
    service.DropUser("u10002");
    clock_->advance(std::chrono::seconds(3));
    sender = LoggedIn("u10002", service);
    EXPECT_EQ(Send(*sender, "ppMsgP", "u10004", Text("only once")).time, first.time);
  }
  EXPECT_EQ(service.Resends(), 2);
  EXPECT_TRUE(pixel->NothingPending());

  service.DropUser("u10002");
  sender = LoggedIn("u10002", service);
  EXPECT_NE(Send(*sender, "ppMsgP", "u10004", Text("only once", 1)).time, first.time) << "other body";
  EXPECT_EQ(Send(*sender, "ppMsgP", "u10001", Text("only once")).status, 0) << "other target";
  EXPECT_EQ(service.Resends(), 2);
  EXPECT_EQ(service.Accepted(), 3);
  EXPECT_EQ(service.Waiting("u10004"), 2u);
}

// A message that names itself (UpStreamMessage field 5, its sender's send
// identity) is known by it, with no resend rule: sent again by its sender
// to the same conversation, on its connection, on a later one or to a
// service started again over the state file, it is acknowledged with the
// first one's time and routed nowhere. The same text under another
// identity or none, the identity to another conversation or from another
// sender, and a repeat more than a week after the first, are other messages.
// An identity empty or over 128 bytes is none: sent again, it is routed
// again; one of 128 bytes names its message.
TEST_F(MessagingServiceTest, AMessageThatNamesItselfIsRoutedOnceHoweverOftenItIsSent) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  auto service = std::make_unique<MessagingService>(options);
  const std::string identity = "9c0ffee0123456789abcdef012345678";
  const std::string longest(128, 'b');
  const std::string tooLong(129, 'c');
  std::unique_ptr<RawClient> pixel = LoggedIn("u10004", *service);
  std::unique_ptr<RawClient> redstone = LoggedIn("u10002", *service);
  std::unique_ptr<RawClient> creeper = LoggedIn("u10003", *service);
  const Got first = Send(*redstone, "ppMsgP", "u10004", Named("在吗", identity));
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(pixel->Next().topic, "s_msg");
  // The answer of the first message taken under each identity.
  std::map<std::string, Got> firstOf{{identity, first}};

  struct Case {
    const char* what;
    std::function<void()> before;      // what happens first
    std::unique_ptr<RawClient>* from;  // whose connection sends it, as it is then
    std::string target;
    std::optional<std::string> identity;
    bool repeat;
  };
  const Case cases[] = {
      {"again, on its connection", {}, &redstone, "u10004", identity, true},
      {"the same text, another identity", {}, &redstone, "u10004", "another", false},
      {"the same text, no identity", {}, &redstone, "u10004", std::nullopt, false},
      {"an empty identity", {}, &redstone, "u10004", "", false},
      {"an empty identity again: it is none", {}, &redstone, "u10004", "", false},
      {"an identity of 128 bytes", {}, &redstone, "u10004", longest, false},
      {"an identity of 128 bytes again", {}, &redstone, "u10004", longest, true},
      {"an identity of 129 bytes", {}, &redstone, "u10004", tooLong, false},
      {"an identity of 129 bytes again: it is none", {}, &redstone, "u10004", tooLong, false},
      {"the identity, to another conversation", {}, &redstone, "u10003", identity, false},
      {"the identity, from another sender", {}, &creeper, "u10004", identity, false},
      {"again, on a new connection",
       [&] {
         service->DropUser("u10002");
         redstone = LoggedIn("u10002", *service);
       },
       &redstone, "u10004", identity, true},
      {"again, to the service started over its file",
       [&] {
         pixel.reset();
         redstone.reset();
         creeper.reset();
         service.reset();
         service = std::make_unique<MessagingService>(options);
         pixel = LoggedIn("u10004", *service);
         (void)pixel->Next();  // the waiting mail's notice
         redstone = LoggedIn("u10002", *service);
         creeper = LoggedIn("u10003", *service);
         (void)creeper->Next();
       },
       &redstone, "u10004", identity, true},
      {"again, more than a week later",
       [&] { clock_->advance(std::chrono::hours(7 * 24) + std::chrono::seconds(1)); }, &redstone,
       "u10004", identity, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    RawClient* to = c.target == "u10004" ? pixel.get() : creeper.get();
    const int accepted = service->Accepted();
    const int repeats = service->Resends();
    const Got ack = Send(**c.from, "ppMsgP", c.target, Named("在吗", c.identity));
    EXPECT_EQ(ack.status, 0);
    EXPECT_EQ(service->Accepted() - accepted, c.repeat ? 0 : 1);
    EXPECT_EQ(service->Resends() - repeats, c.repeat ? 1 : 0);
    if (c.identity) firstOf.try_emplace(*c.identity, ack);
    if (c.repeat) {
      EXPECT_EQ(ack.time, firstOf.at(*c.identity).time) << "acknowledged as the first was";
      EXPECT_TRUE(to->NothingPending()) << "routed nowhere";
    } else {
      EXPECT_EQ(to->Next().topic, "s_msg") << "routed";
    }
  }
}

namespace {

// What a service started over the state file `file` reads from it; null
// when it holds no state yet (a fresh start).
std::unique_ptr<MessagingService::State> SavedState(const std::string& file) {
  std::string error;
  std::unique_ptr<lmpeer::ServiceStore> store = lmpeer::ServiceStore::Open(file, error);
  EXPECT_TRUE(store) << error;
  auto state = std::make_unique<MessagingService::State>();
  if (!store || !store->Load(*state)) return nullptr;
  return state;
}

// The key the service knows a taken message by (ServiceState.h): its
// sender, a NUL, its send identity.
std::string IdentityKey(const std::string& sender, const std::string& identity) {
  return sender + '\0' + identity;
}

// What a kill of the process leaves of an SQLite file at each commit of the
// connections opened to it while this lives: SQLite calls a connection's
// commit hook just before it writes the commit, so a copy of the file and
// its log made then holds every commit before it (and perhaps pages of this
// one, which the next open drops, as it does after a kill). The hook runs
// on the committing thread; read the copies once it has stopped.
class KillAtEveryCommit {
 public:
  KillAtEveryCommit(std::filesystem::path file, std::filesystem::path copies)
      : file_(std::move(file)), copies_(std::move(copies)) {
    std::filesystem::create_directories(copies_);
    current_ = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Opened));
  }
  ~KillAtEveryCommit() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Opened));
    current_ = nullptr;
  }
  KillAtEveryCommit(const KillAtEveryCommit&) = delete;
  KillAtEveryCommit& operator=(const KillAtEveryCommit&) = delete;

  // The files as each kill left them, in commit order.
  const std::vector<std::filesystem::path>& Copies() const { return made_; }

 private:
  // Called by SQLite for every connection opened in the process.
  static int Opened(sqlite3* db, char**, const sqlite3_api_routines*) {
    const char* name = sqlite3_db_filename(db, "main");
    std::error_code error;
    if (current_ != nullptr && name != nullptr && *name != '\0' &&
        std::filesystem::equivalent(name, current_->file_, error))
      sqlite3_commit_hook(db, &Committing, current_);
    return SQLITE_OK;
  }
  static int Committing(void* self) {
    auto& kill = *static_cast<KillAtEveryCommit*>(self);
    const std::filesystem::path copy = kill.copies_ / (std::to_string(kill.made_.size()) + ".db");
    const std::filesystem::path log = kill.file_.string() + "-wal";
    std::error_code error;
    std::filesystem::copy_file(kill.file_, copy, error);
    if (!error && std::filesystem::exists(log, error))
      std::filesystem::copy_file(log, copy.string() + "-wal", error);
    if (error) ADD_FAILURE() << copy << ": " << error.message();
    kill.made_.push_back(copy);
    return 0;  // the commit goes on
  }

  static inline KillAtEveryCommit* current_ = nullptr;
  const std::filesystem::path file_;
  const std::filesystem::path copies_;
  std::vector<std::filesystem::path> made_;
};

}  // namespace

// The service takes a message that names itself, its mails and its send
// identity, in one commit: killed at any of its commits, its state file
// keeps both or neither, so a service started over it knows a repeat of
// every message it mailed (a client's resend from its failed mark reaches
// nobody twice). A private text, and a group's and a discussion's, which
// are mailed to several members.
TEST_F(MessagingServiceTest, AKillLeavesATakenMessagesMailsAndItsIdentityOrNeither) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  struct Sent {
    const char* topic;
    const char* target;
    const char* text;
    const char* identity;
  };
  const Sent sends[] = {
      {"ppMsgP", "u10004", "私聊", "00000000000000000000000000000001"},
      {"pgMsgP", "g1001", "群聊", "00000000000000000000000000000002"},
      {"pdMsgP", "d1001", "讨论组", "00000000000000000000000000000003"},
  };
  // How many of the messages a service started over `file` finds taken,
  // after checking that it finds each one's mails exactly when it knows its
  // identity; -1 when the file holds no state yet (a fresh start).
  auto taken = [&](const std::string& file) {
    std::unique_ptr<MessagingService::State> state = SavedState(file);
    if (!state) return -1;
    int count = 0;
    for (const auto& sent : sends) {
      bool mailed = false;
      for (const auto& [user, box] : state->mailboxes)
        for (const auto& mail : box.mails)
          mailed |= mail.message.content() == "{\"content\":\"" + std::string(sent.text) + "\"}";
      const bool known = state->sentIdentities.count(IdentityKey("u10002", sent.identity)) != 0;
      EXPECT_EQ(mailed, known) << file << ": " << sent.text;
      count += mailed && known;
    }
    return count;
  };

  std::vector<std::filesystem::path> killed;
  {
    KillAtEveryCommit kills(options.stateFile, dir.path() / "killed");
    {
      MessagingService service(options);
      auto redstone = LoggedIn("u10002", service);
      for (const auto& sent : sends)
        EXPECT_EQ(Send(*redstone, sent.topic, sent.target, Named(sent.text, sent.identity)).status,
                  0);
    }
    killed = kills.Copies();
  }
  std::set<int> seen;
  for (const auto& copy : killed) seen.insert(taken(copy.string()));
  EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2})) << "a kill before each message's commit";
  EXPECT_EQ(taken(options.stateFile), 3);
}

// The service knows the newest 131,072 identities. With that many in its
// state file (written in one go, as a service that ran long leaves them),
// one message more makes it forget the oldest, in the file too, and keep
// the others, across a restart: a repeat of the oldest is routed again, one
// of the next oldest or of the newest is not.
TEST_F(MessagingServiceTest, TheNewest131072IdentitiesAreKnownTheOlderForgotten) {
  constexpr int kKnown = 131072;
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  auto identity = [](int n) {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%032x", n);
    return std::string(hex);
  };
  const std::string oldest = identity(0);
  const std::string nextOldest = identity(1);
  const std::string newest = identity(kKnown);
  { MessagingService fresh(options); }  // the sample, saved
  {
    std::string error;
    std::unique_ptr<lmpeer::ServiceStore> store =
        lmpeer::ServiceStore::Open(options.stateFile, error);
    ASSERT_TRUE(store) << error;
    const int64_t now = clock_->wallMillis();
    lmsdk::SqliteTransaction scope = store->Begin();
    for (int n = 0; n < kKnown; ++n)
      store->SaveSentIdentity(IdentityKey("u10002", identity(n)),
                              {static_cast<uint32_t>(now / 1000), 1, "u10004", now - kKnown + n});
    store->Commit(scope);
  }
  // Whether the service routes redstone's text to pixel under `identity`
  // (else it takes it for a repeat).
  auto routed = [&](MessagingService& service, const std::string& identity) {
    auto redstone = LoggedIn("u10002", service);
    const int accepted = service.Accepted();
    const int repeats = service.Resends();
    EXPECT_EQ(Send(*redstone, "ppMsgP", "u10004", Named("在吗", identity)).status, 0);
    EXPECT_EQ(service.Accepted() - accepted + service.Resends() - repeats, 1);
    return service.Accepted() > accepted;
  };
  {
    MessagingService service(options);
    EXPECT_TRUE(routed(service, newest));
    EXPECT_FALSE(routed(service, newest));
  }
  {
    std::unique_ptr<MessagingService::State> saved = SavedState(options.stateFile);
    ASSERT_TRUE(saved);
    const auto& known = saved->sentIdentities;
    EXPECT_EQ(known.size(), static_cast<size_t>(kKnown));
    EXPECT_EQ(known.count(IdentityKey("u10002", oldest)), 0u) << "forgotten in the file";
    EXPECT_EQ(known.count(IdentityKey("u10002", nextOldest)), 1u);
    EXPECT_EQ(known.count(IdentityKey("u10002", newest)), 1u);
  }
  MessagingService restarted(options);
  EXPECT_FALSE(routed(restarted, nextOldest));
  EXPECT_FALSE(routed(restarted, newest));
  EXPECT_TRUE(routed(restarted, oldest));
}

TEST_F(MessagingServiceTest, ChatRoomKeepsRecentMessagesAndAnnouncesNewOnesToItsMembers) {
  auto steve = LoggedIn("u10001");
  auto creeper = LoggedIn("u10003");
  sdk::ChrmInput join;
  join.set_placeholder(0);
  auto pull = [](int64_t time, int count) {
    sdk::ChrmPullMsg m;
    m.set_time(time);
    m.set_count(count);
    return Body(m);
  };
  EXPECT_EQ(steve->Ask("chrmPull", "chatroom1", pull(0, 10)).status, 21406) << "not joined yet";
  EXPECT_EQ(steve->Ask("joinChrm", "chatroom1", Body(join)).status, 0);
  EXPECT_EQ(creeper->Ask("joinChrm", "chatroom1", Body(join)).status, 0);

  auto recent = Parse<sdk::DownStreamMessages>(steve->Ask("chrmPull", "chatroom1", pull(0, 2)).body);
  ASSERT_EQ(recent.messages_size(), 2) << "the newest two of the sample's three";
  EXPECT_EQ(recent.messages(0).senderid(), "u10003");
  EXPECT_EQ(recent.messages(1).senderid(), "u10004");
  EXPECT_EQ(recent.messages(1).type(), sdk::CHATROOM);
  EXPECT_EQ(recent.messages(1).channelid(), "chatroom1");

  EXPECT_EQ(Send(*creeper, "chatMsg", "chatroom1", Text("room text")).status, 0);
  Got ntf = steve->Next();
  EXPECT_EQ(ntf.topic, "s_ntf");
  auto notify = Parse<sdk::NotifyMsg>(ntf.body);
  EXPECT_NE(notify.type(), 1);
  auto fresh = Parse<sdk::DownStreamMessages>(
      steve->Ask("chrmPull", "chatroom1", pull(notify.time(), 0)).body);
  ASSERT_EQ(fresh.messages_size(), 1);
  EXPECT_EQ(fresh.messages(0).content(), "{\"content\":\"room text\"}");
  EXPECT_TRUE(creeper->NothingPending()) << "the sender is not told";
  EXPECT_EQ(service_.Waiting("u10001"), 0u) << "room messages are not mailed";

  EXPECT_EQ(steve->Ask("exitChrm", "chatroom1", Body(join)).status, 0);
  EXPECT_EQ(Send(*creeper, "chatMsg", "chatroom1", Text("after")).status, 0);
  EXPECT_TRUE(steve->NothingPending());
}

namespace {

sdk::GroupInput Groups(std::initializer_list<std::pair<const char*, const char*>> groups) {
  sdk::GroupInput in;
  for (const auto& [id, name] : groups) {
    auto* g = in.add_groups();
    g->set_groupid(id);
    g->set_groupname(name);
  }
  return in;
}

template <class M>
std::string UserIdBody(const std::string& user) {
  M m;
  m.set_userid(user);
  return Body(m);
}

std::string Target(const std::string& target) {
  sdk::BlockPushInput m;
  m.set_targetid(target);
  return Body(m);
}

std::string Placeholder(int value = 0) {
  sdk::ChannelInfoInput m;  // every placeholder body has this shape
  m.set_placeholder(value);
  return Body(m);
}

}  // namespace

// Group lists: the hash compare over the requester's sorted group ids, and
// the list, join and quit that change it.
TEST_F(MessagingServiceTest, GroupQueriesCompareAndChangeTheRequestersGroups) {
  auto steve = LoggedIn("u10001");
  auto compare = [&](const std::string& ids) {
    sdk::GroupHashInput in;
    in.set_userid("u10001");
    in.set_grouphash(lmsdk::MD5Hex(ids));
    Got g = steve->Ask("uGcmpr", "", Body(in));
    EXPECT_EQ(g.status, 0);
    return Parse<sdk::GroupHashOutput>(g.body).result();
  };
  EXPECT_EQ(compare("g1001g1002"), sdk::GROUP_LIST_MATCHES);
  EXPECT_EQ(compare("g1002g1001"), sdk::GROUP_LIST_DIFFERS);
  EXPECT_EQ(compare("g1001"), sdk::GROUP_LIST_DIFFERS);

  EXPECT_EQ(steve->Ask("pGrps", "", Body(Groups({{"g3000", "新群"}, {"g1001", "砖趣建筑群"}}))).status, 0);
  EXPECT_EQ(compare("g1001g3000"), sdk::GROUP_LIST_MATCHES);
  EXPECT_EQ(steve->Ask("joinGrp", "g1002", Body(Groups({{"g1002", "红石研究所"}}))).status, 0);
  EXPECT_EQ(compare("g1001g1002g3000"), sdk::GROUP_LIST_MATCHES);
  EXPECT_EQ(steve->Ask("exitGrp", "g3000", Body(Groups({{"g3000", "新群"}}))).status, 0);
  EXPECT_EQ(compare("g1001g1002"), sdk::GROUP_LIST_MATCHES);

  // The new group routes: u10001 is its only member, so u10002 may not send.
  EXPECT_EQ(steve->Ask("joinGrp", "g3000", Body(Groups({{"g3000", "新群"}}))).status, 0);
  auto redstone = LoggedIn("u10002");
  EXPECT_EQ(Send(*redstone, "pgMsgP", "g3000", Text("x")).status, 21406);
}

TEST_F(MessagingServiceTest, TheSampleMailHoldsTheTeamsTextForSteveAndTheirChannelsTextsForCreeperAndPixel) {
  MessagingService::Options options = OnClock(clock_);
  options.sampleMail = true;
  MessagingService sample(options);
  EXPECT_EQ(sample.Waiting("u10001"), 1u);
  EXPECT_EQ(sample.Waiting("u10002"), 0u);
  EXPECT_EQ(sample.Waiting("u10003"), 2u);
  EXPECT_EQ(sample.Waiting("u10004"), 2u);

  RawClient steve(sample.port());
  Got ack = steve.Login("sample-token-10001");
  ASSERT_EQ(ack.code, 0);
  Got ntf = steve.Next();  // the connect announces the waiting mail
  EXPECT_EQ(ntf.topic, "s_ntf");
  Got team = steve.Ask("dizInf", "d2001", Placeholder());
  EXPECT_EQ(team.status, 0);
  auto info = Parse<sdk::ChannelInfoOutput>(team.body);
  EXPECT_EQ(info.channelname(), "周末建筑队");
  EXPECT_EQ(info.adminid(), "u10001");
  EXPECT_EQ(std::vector<std::string>(info.memberids().begin(), info.memberids().end()),
            (std::vector<std::string>{"u10001", "u10002", "u10003"}));

  auto mails = Parse<sdk::DownStreamMessages>(steve.Ask("pullMsg", "", SyncRequest(0)).body);
  ASSERT_EQ(mails.messages_size(), 1);
  EXPECT_EQ(mails.messages(0).senderid(), "u10002");
  EXPECT_EQ(mails.messages(0).type(), sdk::DISCUSSION);
  EXPECT_EQ(mails.messages(0).channelid(), "d2001");
  EXPECT_EQ(mails.messages(0).content(), "{\"content\":\"周六下午一起盖城堡吗？\"}");

  // Pixel's: one in the building group, one in the weekend discussion he
  // is a member of, so his chat lists both.
  RawClient pixel(sample.port());
  ASSERT_EQ(pixel.Login("sample-token-10004").code, 0);
  EXPECT_EQ(pixel.Next().topic, "s_ntf");
  auto his = Parse<sdk::DownStreamMessages>(pixel.Ask("pullMsg", "", SyncRequest(0)).body);
  std::vector<std::string> channels;
  for (const auto& m : his.messages()) channels.push_back(std::to_string(static_cast<int>(m.type())) + " " + m.channelid());
  EXPECT_EQ(channels, (std::vector<std::string>{"3 g1001", "2 d1001"}));
}

TEST_F(MessagingServiceTest, SampleMailSentAtAGivenTimeIsTheSameInEveryServiceStartedWithIt) {
  constexpr int64_t kSent = 1700000000000;
  std::vector<std::string> pulled[2];
  for (auto& seen : pulled) {
    MessagingService::Options options = OnClock(clock_);
    options.sampleMailbox = true;
    options.sampleMail = true;
    options.sampleMailTime = kSent;
    MessagingService sample(options);
    RawClient steve(sample.port());
    ASSERT_EQ(steve.Login("sample-token-10001").code, 0);
    EXPECT_EQ(steve.Next().topic, "s_ntf");
    auto mails = Parse<sdk::DownStreamMessages>(steve.Ask("pullMsg", "", SyncRequest(0)).body);
    for (const auto& m : mails.messages())
      seen.push_back(std::to_string(m.sendtime() - kSent) + " " + m.senderid() + " " + m.channelid());
    // Pulled up to the last of them, nothing is left, in this service or the next.
    auto rest = Parse<sdk::DownStreamMessages>(steve.Ask("pullMsg", "", SyncRequest(kSent + 3)).body);
    EXPECT_EQ(rest.messages_size(), 0);
  }
  EXPECT_EQ(pulled[0], (std::vector<std::string>{"0 u10002 ", "1 u10003 ", "2 u10002 ", "3 u10002 d2001"}))
      << "steve's private texts, then the team's, the newest";
  EXPECT_EQ(pulled[1], pulled[0]);
}

TEST_F(MessagingServiceTest, DiscussionQueriesCreateInviteChangeAndDescribe) {
  auto steve = LoggedIn("u10001");
  auto info = [&](RawClient& c, const std::string& id) {
    Got g = c.Ask("dizInf", id, Placeholder());
    return std::make_pair(g.status, Parse<sdk::ChannelInfoOutput>(g.body));
  };
  auto [status, sample] = info(*steve, "d1001");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sample.type(), sdk::DISCUSSION);
  EXPECT_EQ(sample.channelid(), "d1001");
  EXPECT_EQ(sample.channelname(), "周末联机");
  EXPECT_EQ(sample.adminid(), "u10001");
  EXPECT_EQ(std::vector<std::string>(sample.memberids().begin(), sample.memberids().end()),
            (std::vector<std::string>{"u10001", "u10002", "u10004"}));
  EXPECT_EQ(sample.invitestatus(), 0);

  sdk::CreateDiscussionInput create;
  create.set_channelname("新讨论");
  Got created = steve->Ask("crDiz", "", Body(create));
  EXPECT_EQ(created.status, 0);
  std::string id = Parse<sdk::CreateDiscussionOutput>(created.body).channelid();
  EXPECT_EQ(id, "d1002");

  sdk::ChannelInvitationInput invite;
  invite.add_userids("u10002");
  invite.add_userids("u10003");
  sdk::RenameChannelInput rename;
  rename.set_channelname("改名");
  sdk::ModifyPermissionInput closed;
  closed.set_invitestatus(1);
  // Each change, and the notice it pushes to steve as a member.
  auto change = [&](const std::string& topic, const std::string& body) {
    EXPECT_EQ(steve->Ask(topic, id, body).status, 0) << topic;
    EXPECT_EQ(steve->Next().topic, "s_msg") << topic;
  };
  change("invtDiz", Body(invite));
  change("rename", Body(rename));
  change("pdOpen", Body(closed));
  change("evctDiz", UserIdBody<sdk::ChannelEvictionInput>("u10003"));
  auto [changedStatus, changed] = info(*steve, id);
  EXPECT_EQ(changedStatus, 0);
  EXPECT_EQ(changed.channelname(), "改名");
  EXPECT_EQ(std::vector<std::string>(changed.memberids().begin(), changed.memberids().end()),
            (std::vector<std::string>{"u10001", "u10002"}));
  EXPECT_EQ(changed.invitestatus(), 1);

  auto creeper = LoggedIn("u10003");
  EXPECT_EQ(creeper->Next().topic, "s_ntf") << "the notices of his invitation and removal wait";
  EXPECT_EQ(info(*creeper, id).first, 21406) << "evicted";
  EXPECT_EQ(creeper->Ask("rename", id, Body(rename)).status, 21406);
  EXPECT_EQ(steve->Ask("quitDiz", id, Placeholder()).status, 0);
  EXPECT_EQ(info(*steve, id).first, 21406);
}

// Each change of a discussion is told, after its answer, to the members:
// a discussion notice from the one who made it, pushed to those online and
// waiting in the mailboxes of the others. The invited and the removed are
// told too, the one who left is not; a change that changes nothing tells
// nobody.
TEST_F(MessagingServiceTest, DiscussionChangesAreToldToTheMembers) {
  std::map<std::string, std::unique_ptr<RawClient>> online;
  for (const char* u : {"u10001", "u10002", "u10003"}) online[u] = LoggedIn(u);
  sdk::ChannelInvitationInput invite;
  invite.add_userids("u10002");  // a member already
  invite.add_userids("u10004");  // offline
  sdk::RenameChannelInput rename;
  rename.set_channelname("城堡\"小队\"");
  sdk::ModifyPermissionInput closed;
  closed.set_invitestatus(1);
  struct Case {
    std::string by, topic, body;
    int type;  // 0: no notice
    std::optional<std::string> extension;
    std::vector<std::string> told;  // online members told
  };
  const Case cases[] = {
      {"u10001", "invtDiz", Body(invite), 1, "u10004", {"u10001", "u10002", "u10003"}},
      {"u10002", "rename", Body(rename), 3, "城堡\"小队\"", {"u10001", "u10002", "u10003"}},
      {"u10001", "pdOpen", Body(closed), 5, "1", {"u10001", "u10002", "u10003"}},
      {"u10001", "evctDiz", UserIdBody<sdk::ChannelEvictionInput>("u10003"), 4, "u10003",
       {"u10001", "u10002", "u10003"}},
      {"u10001", "evctDiz", UserIdBody<sdk::ChannelEvictionInput>("u10003"), 0, std::nullopt, {}},
      {"u10001", "invtDiz", Body(invite), 0, std::nullopt, {}},
      {"u10002", "quitDiz", Placeholder(), 2, std::nullopt, {"u10001"}},
  };
  size_t mailed = 0;  // notices waiting for u10004
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic + " by " + c.by);
    EXPECT_EQ(online[c.by]->Ask(c.topic, "d2001", c.body).status, 0);
    for (const auto& [user, client] : online) {
      if (std::find(c.told.begin(), c.told.end(), user) == c.told.end()) {
        EXPECT_TRUE(client->NothingPending()) << user << " is told";
        continue;
      }
      Got push = client->Next();
      EXPECT_EQ(push.topic, "s_msg") << user;
      auto m = Parse<sdk::DownStreamMessage>(push.body);
      EXPECT_EQ(m.senderid(), c.by);
      EXPECT_EQ(m.type(), sdk::DISCUSSION);
      EXPECT_EQ(m.channelid(), "d2001");
      EXPECT_EQ(m.objectname(), "LM:DizNtf");
      EXPECT_EQ(m.flags() & 0x30, 0x10) << "stored, not counted";
      auto notice = platform::JsonValue::parse(m.content());
      ASSERT_TRUE(notice && notice->isObject()) << m.content();
      EXPECT_EQ(notice->integer("type"), c.type);
      EXPECT_EQ(notice->string("operator"), c.by);
      EXPECT_EQ(notice->string("extension"), c.extension);
    }
    if (c.type != 0) ++mailed;  // u10004 a member from the first on
  }
  EXPECT_EQ(service_.Waiting("u10004"), mailed) << "the offline member's notices wait";
  EXPECT_EQ(service_.Waiting("u10003"), 4u) << "the removed member was told of his removal";
}

TEST_F(MessagingServiceTest, UserBlacklistAndNotificationQueriesAnswerFromTheSampleAndChangeIt) {
  auto steve = LoggedIn("u10001");
  Got user = steve->Ask("userInf", "u10002", Placeholder(1));
  EXPECT_EQ(user.status, 0);
  auto profile = Parse<sdk::GetUserInfoOutput>(user.body);
  EXPECT_EQ(profile.userid(), "u10002");
  EXPECT_EQ(profile.username(), "红石工程师");
  EXPECT_EQ(profile.portraiturl(), "/images/avatar_10002.png");
  EXPECT_EQ(steve->Ask("userInf", "nobody", Placeholder(1)).status, 404);

  auto blacklist = [&] {
    auto out = Parse<sdk::QueryBlackListOutput>(steve->Ask("getBlack", "u10001", Placeholder()).body);
    return std::vector<std::string>(out.userids().begin(), out.userids().end());
  };
  auto status = [&](const std::string& topic, const std::string& body) {
    return steve->Ask(topic, "u10001", body).status;
  };
  EXPECT_EQ(blacklist(), std::vector<std::string>{"u10005"});
  EXPECT_EQ(status("blackStat", UserIdBody<sdk::BlackListStatusInput>("u10005")), 1);
  EXPECT_EQ(status("blackStat", UserIdBody<sdk::BlackListStatusInput>("u10002")), 0);
  EXPECT_EQ(status("addBlack", UserIdBody<sdk::Add2BlackListInput>("u10002")), 0);
  EXPECT_EQ(status("rmBlack", UserIdBody<sdk::RemoveFromBlackListInput>("u10005")), 0);
  EXPECT_EQ(blacklist(), std::vector<std::string>{"u10002"});
  auto qq = LoggedIn("u10005");
  EXPECT_EQ(Send(*qq, "ppMsgP", "u10001", Text("now allowed")).status, 0);
  EXPECT_EQ(steve->Next().topic, "s_msg");

  struct Step {
    const char* topic;
    const char* target;
    uint16_t status;
  } steps[] = {
      {"qryDPush", "g1002", 1},   {"qryDPush", "g1001", 0},   {"qryPPush", "u10002", 0},
      {"blkPPush", "u10002", 0},  {"qryPPush", "u10002", 1},  {"qryDPush", "u10002", 0},
      {"unblkDPush", "g1002", 0}, {"qryDPush", "g1002", 0},   {"unblkPPush", "u10002", 0},
      {"qryPPush", "u10002", 0},
  };
  for (const auto& s : steps) EXPECT_EQ(status(s.topic, Target(s.target)), s.status) << s.topic << " " << s.target;

  auto quiet = [&] { return Parse<sdk::QueryUnpushPeriodOutput>(steve->Ask("qryUnpush", "", Placeholder()).body); };
  auto q = quiet();
  EXPECT_EQ(q.starttime(), "22:00:00");
  EXPECT_EQ(q.spanmins(), 480);
  EXPECT_EQ(status("delUnpush", Placeholder()), 0);
  q = quiet();
  EXPECT_FALSE(q.has_starttime());
  EXPECT_FALSE(q.has_spanmins());
  sdk::AddUnpushPeriodInput add;
  add.set_starttime("23:30:00");
  add.set_spanmins(60);
  EXPECT_EQ(status("addUnpush", Body(add)), 0);
  EXPECT_EQ(quiet().spanmins(), 60);

  Got unknown = steve->Ask("noSuchTopic", "", Placeholder());
  EXPECT_EQ(unknown.status, 400);
  EXPECT_FALSE(unknown.body.empty()) << "every answer carries a body";
}

TEST_F(MessagingServiceTest, DropsCloseConnectionsOnDemandAndAtSeededRandomFrames) {
  auto steve = LoggedIn("u10001");
  EXPECT_TRUE(service_.DropUser("u10001"));
  EXPECT_TRUE(steve->ClosedByServer());
  EXPECT_EQ(service_.ConnectionOf("u10001"), 0);
  EXPECT_FALSE(service_.DropUser("u10001"));

  // Every frame drops (mean 1) until three drops were made: each PUBLISH is
  // either lost or routed with its PUBACK lost; the repeats are routed again
  // (nothing tells them from new sends).
  auto pixel = LoggedIn("u10004");
  service_.StartRandomDrops(7, 3, 1);
  for (int i = 0; i < 3; ++i) {
    auto sender = LoggedIn("u10002");
    sender->Publish("ppMsgP", "u10004", Text("dropped " + std::to_string(i)));
    EXPECT_TRUE(sender->ClosedByServer());
  }
  EXPECT_EQ(service_.Drops(), 3);
  int routed = service_.Accepted();
  auto sender = LoggedIn("u10002");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Send(*sender, "ppMsgP", "u10004", Text("dropped " + std::to_string(i))).status, 0);
  EXPECT_EQ(service_.Resends(), 0);
  EXPECT_EQ(service_.Accepted(), routed + 3);
  EXPECT_EQ(service_.Waiting("u10004"), static_cast<size_t>(routed + 3));
}

TEST_F(MessagingServiceTest, FrameLogKeepsTheNewestFramesAndCountsThemAll) {
  service_.server().SetFrameLogLimit(3);
  auto steve = LoggedIn("u10001");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(steve->NothingPending());
  EXPECT_EQ(service_.server().FrameCount(KMTP_PINGREQ), 10u);
  EXPECT_EQ(service_.server().FrameCount(KMTP_CONNECT), 1u);
  auto frames = service_.server().Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& f : frames) EXPECT_EQ(f.type, KMTP_PINGREQ);
}

namespace {

// A client as the messaging core behaves towards the service: it keeps a sync
// time (from pull answers and from pushes flagged to advance it), pulls on
// login and on "s_ntf" type 1, acknowledges pushes and confirms pull answers,
// and after a lost connection logs in again and resends every message whose
// PUBACK it did not get.
struct SimClient {
  SimClient(int port, std::string user, std::string token, std::string peer)
      : port(port), user(std::move(user)), token(std::move(token)), peer(std::move(peer)) {}
  int port = 0;
  std::string user, token, peer;
  std::unique_ptr<RawClient> link;
  int64_t sync = 0;
  bool pulling = false;
  std::map<uint16_t, std::string> inFlight;  // publish id -> text
  std::set<std::string> have;                 // contents received
  int reconnects = 0;

  void LogIn() {
    std::vector<std::string> resend;
    for (const auto& [id, text] : inFlight) resend.push_back(text);
    inFlight.clear();
    link = std::make_unique<RawClient>(port);
    link->Send(CKmtpConnect("CONNECT", "device", "app-key", token, 2, true));
    pulling = false;
    Pull();
    for (const auto& text : resend) Publish(text);
  }
  void Pull() {
    if (pulling) return;
    pulling = true;
    link->Query("pullMsg", "", SyncRequest(sync));
  }
  void Publish(const std::string& text) { inFlight[link->Publish("ppMsgP", peer, Text(text))] = text; }
  void Store(const sdk::DownStreamMessage& m) { have.insert(m.content()); }

  // Handles what arrived within `waitMs`; false when nothing did.
  bool Pump(int waitMs) {
    std::optional<Got> g = link->Poll(waitMs);
    if (!g) {
      if (!link->closed()) return false;
      ++reconnects;
      LogIn();
      return true;
    }
    if (g->type == KMTP_CONNACK) {
      EXPECT_EQ(g->code, 0);
    }
    if (g->type == KMTP_PUBACK) {
      EXPECT_EQ(g->status, 0);
      inFlight.erase(g->messageId);
    }
    if (g->type == KMTP_PUBLISH) {
      link->Ack(g->messageId);
      if (g->topic == "s_msg") {
        auto m = Parse<sdk::DownStreamMessage>(g->body);
        Store(m);
        if (m.flags() & 1) sync = std::max(sync, m.sendtime());
      } else if (Parse<sdk::NotifyMsg>(g->body).time() > sync) {
        Pull();
      }
    }
    if (g->type == KMTP_QUERYACK) {
      if (g->qos != 0) link->Confirm(g->messageId);
      auto batch = Parse<sdk::DownStreamMessages>(g->body);
      for (const auto& m : batch.messages()) Store(m);
      sync = std::max(sync, batch.synctime());
      pulling = false;
    }
    return true;
  }
};

}  // namespace

// Two clients exchange messages while the service drops their connections at
// seeded random frames: in the end each has every message of the other, the
// service routed each once, and a sync time never skipped a message (the
// last pulls from it find everything that was missing). The clients resend
// what got no answer by themselves, so the service's resend rule is on.
TEST_F(MessagingServiceTest, ExchangeThroughRandomDropsLosesNothingAndRoutesEachMessageOnce) {
  constexpr int kMessages = 600;
  MessagingService::Options options = OnClock(clock_);
  options.pullBatchBytes = 2000;  // several batches after a drop
  options.frameLogLimit = 0;
  options.repeatsAsResends = true;  // the clients resend by themselves
  MessagingService service(options);
  SimClient a(service.port(), "u10002", "sample-token-10002", "u10003");
  SimClient b(service.port(), "u10003", "sample-token-10003", "u10002");
  a.LogIn();
  b.LogIn();
  service.StartRandomDrops(20261213, 25, 60);
  for (int i = 0; i < kMessages; ++i) {
    a.Publish("from a " + std::to_string(i));
    b.Publish("from b " + std::to_string(i));
    while (a.Pump(0) || b.Pump(0)) {
    }
    if (i % 50 == 49) clock_->advance(std::chrono::seconds(1));
  }
  auto done = [&](const SimClient& c) {
    return c.inFlight.empty() && !c.pulling && c.have.size() == static_cast<size_t>(kMessages);
  };
  // Until both are done: whatever arrives is handled; when nothing came for a
  // while both pull again (a lost message would leave them pulling in vain).
  for (int nudges = 0; nudges < 50 && !(done(a) && done(b));) {
    if (a.Pump(0) || b.Pump(0) || a.Pump(100) || b.Pump(100)) continue;
    ++nudges;
    if (!done(a)) a.Pull();
    if (!done(b)) b.Pull();
  }
  EXPECT_EQ(service.Drops(), 25);
  EXPECT_GT(a.reconnects + b.reconnects, 0);
  for (const SimClient* c : {&a, &b}) {
    std::string from = c == &a ? "from b " : "from a ";
    ASSERT_EQ(c->have.size(), static_cast<size_t>(kMessages)) << c->user;
    for (int i = 0; i < kMessages; ++i)
      EXPECT_TRUE(c->have.count("{\"content\":\"" + from + std::to_string(i) + "\"}")) << c->user << " " << i;
  }
  EXPECT_EQ(service.Accepted(), 2 * kMessages) << "each message routed once";
  std::printf("EXCHANGE %d messages %d drops %d resends (the service's resend rule is on)\n", 2 * kMessages,
              service.Drops(), service.Resends());
}

// Three runs of the service over one state file, each stopped before the
// next starts: what the first made and sent is there in the second, where
// the discussion it made is written to, renamed and left, and the third sees
// it left. A fresh file starts from the sample. The first two take repeats
// as resends (the rule's answers are kept across runs); the third does not,
// and routes a repeat of what the second answered just before it stopped.
TEST_F(MessagingServiceTest, RunsOverOneStateFileCarryOnWhereTheLastStopped) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  options.repeatsAsResends = true;
  auto create = [](RawClient& c, const std::string& name) {
    sdk::CreateDiscussionInput in;
    in.set_channelname(name);
    Got g = c.Ask("crDiz", "", Body(in));
    EXPECT_EQ(g.status, 0);
    return Parse<sdk::CreateDiscussionOutput>(g.body).channelid();
  };
  auto info = [](RawClient& c, const std::string& id) {
    Got g = c.Ask("dizInf", id, Placeholder());
    auto out = Parse<sdk::ChannelInfoOutput>(g.body);
    return std::to_string(g.status) + " " + out.channelname() + " " +
           std::to_string(out.memberids_size()) + " members";
  };
  // What waits for the client, pulled as a client does: from 0, then from
  // the answer's sync time, which drops what it passed.
  auto pulled = [](RawClient& c) {
    EXPECT_EQ(c.Next().topic, "s_ntf") << "waiting mail announced";
    auto answer = Parse<sdk::DownStreamMessages>(c.Ask("pullMsg", "", SyncRequest(0)).body);
    std::vector<std::string> texts;
    for (const auto& m : answer.messages()) texts.push_back(m.channelid() + " " + m.content());
    EXPECT_EQ(Parse<sdk::DownStreamMessages>(c.Ask("pullMsg", "", SyncRequest(answer.synctime())).body)
                  .messages_size(),
              0);
    return texts;
  };
  sdk::ChrmInput room;
  room.set_placeholder(0);
  sdk::ChannelInvitationInput invite;
  invite.add_userids("u10002");
  Got toCreeper;
  {
    MessagingService first(options);
    ASSERT_EQ(first.StateError(), "");
    auto steve = LoggedIn("u10001", first);
    EXPECT_EQ(info(*steve, "d1001"), "0 周末联机 3 members") << "the sample";
    EXPECT_EQ(create(*steve, "第一次"), "d1002");
    EXPECT_EQ(steve->Ask("invtDiz", "d1002", Body(invite)).status, 0);
    EXPECT_EQ(steve->Next().topic, "s_msg") << "the invitation's notice";
    EXPECT_EQ(Send(*steve, "pdMsgP", "d1002", Text("one")).status, 0);
    // Answered long before the run ended: it got through.
    EXPECT_EQ(Send(*steve, "ppMsgP", "u10003", Text("早")).status, 0);
    clock_->advance(std::chrono::seconds(30));
    toCreeper = Send(*steve, "ppMsgP", "u10003", Text("在吗"));
    EXPECT_EQ(steve->Ask("addBlack", "", UserIdBody<sdk::Add2BlackListInput>("u10004")).status, 0);
    EXPECT_EQ(steve->Ask("joinChrm", "chatroom2", Body(room)).status, 0);
    EXPECT_EQ(Send(*steve, "chatMsg", "chatroom2", Text("room")).status, 0);
  }
  clock_->advance(std::chrono::seconds(30));
  {
    MessagingService second(options);
    auto steve = LoggedIn("u10001", second);
    EXPECT_EQ(steve->Next().topic, "s_ntf") << "the invitation's notice waits until pulled";
    EXPECT_EQ(create(*steve, "第二次"), "d1003") << "ids go on";
    EXPECT_EQ(Send(*steve, "pdMsgP", "d1002", Text("two")).status, 0);
    sdk::RenameChannelInput rename;
    rename.set_channelname("改名");
    EXPECT_EQ(steve->Ask("rename", "d1002", Body(rename)).status, 0);
    EXPECT_EQ(steve->Next().topic, "s_msg") << "the new name's notice";
    EXPECT_EQ(info(*steve, "d1002"), "0 改名 2 members");
    EXPECT_EQ(info(*steve, "d1003"), "0 第二次 1 members");

    Got again = Send(*steve, "ppMsgP", "u10003", Text("在吗"));
    EXPECT_EQ(again.time, toCreeper.time) << "a resend of the first run's text";
    EXPECT_EQ(second.Resends(), 1);
    EXPECT_EQ(Send(*steve, "ppMsgP", "u10003", Text("早")).status, 0);
    EXPECT_EQ(second.Resends(), 1) << "said again";
    auto redstone = LoggedIn("u10002", second);
    EXPECT_EQ(pulled(*redstone),
              (std::vector<std::string>{"d1002 {\"type\":1,\"operator\":\"u10001\",\"extension\":\"u10002\"}",
                                        "d1002 {\"content\":\"one\"}", "d1002 {\"content\":\"two\"}",
                                        "d1002 {\"type\":3,\"operator\":\"u10001\",\"extension\":\"改名\"}"}));
    auto creeper = LoggedIn("u10003", second);
    EXPECT_EQ(pulled(*creeper), (std::vector<std::string>{" {\"content\":\"早\"}", " {\"content\":\"在吗\"}",
                                                          " {\"content\":\"早\"}"}))
        << "在吗 once";

    auto blacklist = Parse<sdk::QueryBlackListOutput>(steve->Ask("getBlack", "", Placeholder()).body);
    EXPECT_EQ(std::vector<std::string>(blacklist.userids().begin(), blacklist.userids().end()),
              (std::vector<std::string>{"u10005", "u10004"}));
    sdk::ChrmPullMsg recent;
    recent.set_time(0);
    recent.set_count(1);
    auto last = Parse<sdk::DownStreamMessages>(steve->Ask("chrmPull", "chatroom2", Body(recent)).body);
    ASSERT_EQ(last.messages_size(), 1);
    EXPECT_EQ(last.messages(0).content(), "{\"content\":\"room\"}");

    EXPECT_EQ(steve->Ask("quitDiz", "d1002", Placeholder()).status, 0);
    EXPECT_EQ(info(*steve, "d1002"), "21406  0 members");
    EXPECT_EQ(Send(*steve, "pdMsgP", "d1002", Text("three")).status, 21406);
  }
  options.repeatsAsResends = false;
  MessagingService third(options);
  auto steve = LoggedIn("u10001", third);
  EXPECT_EQ(steve->Next().topic, "s_ntf") << "the notices wait until pulled";
  EXPECT_EQ(info(*steve, "d1002"), "21406  0 members") << "left for good";
  auto redstone = LoggedIn("u10002", third);
  EXPECT_EQ(redstone->Next().topic, "s_ntf") << "steve's leaving was told to him";
  EXPECT_EQ(info(*redstone, "d1002"), "0 改名 1 members");
  EXPECT_EQ(create(*steve, "第三次"), "d1004");
  const int accepted = third.Accepted();
  EXPECT_EQ(Send(*steve, "ppMsgP", "u10003", Text("早")).status, 0);
  EXPECT_EQ(third.Resends(), 0);
  EXPECT_EQ(third.Accepted(), accepted + 1) << "routed";
}

// An answerer's answer to a private text: "收到：" + the text, from the
// answerer, stored and counted.
void ExpectAnswer(const Got& push, const std::string& text) {
  EXPECT_EQ(push.topic, "s_msg");
  auto m = Parse<sdk::DownStreamMessage>(push.body);
  EXPECT_EQ(m.senderid(), "u10002");
  EXPECT_EQ(m.type(), sdk::PERSON);
  EXPECT_EQ(m.objectname(), "LM:TxtMsg");
  EXPECT_EQ(m.content(), "{\"content\":\"收到：" + text + "\"}");
  EXPECT_EQ(m.flags() & 0x30, 0x30);
}

// An answerer answers a private text sent to it, after the text's answer,
// and nothing else: not a recording, not a group's text, not a text whose
// sender blacklisted it. The texts are routed to it as to anyone.
TEST_F(MessagingServiceTest, AnAnswererAnswersPrivateTextsOnly) {
  MessagingService::Options options = OnClock(clock_);
  options.answerers = {"u10002", "u10005"};  // steve blacklists u10005
  MessagingService service(options);
  auto steve = LoggedIn("u10001", service);
  sdk::UpStreamMessage voice;
  voice.set_persistentflag(3);
  voice.set_objectname("LM:VcMsg");
  voice.set_content("{\"content\":\"AAAA\",\"duration\":1}");
  EXPECT_EQ(Send(*steve, "ppMsgP", "u10002", Body(voice)).status, 0);
  EXPECT_EQ(Send(*steve, "pgMsgP", "g1001", Text("大家好")).status, 0);
  EXPECT_EQ(Send(*steve, "ppMsgP", "u10005", Text("你好")).status, 0);
  EXPECT_TRUE(steve->NothingPending()) << "no answer";

  const uint16_t id = steve->Publish("ppMsgP", "u10002", Text("他说\\\"好\\\""));
  Got ack = steve->Next();
  EXPECT_EQ(ack.type, KMTP_PUBACK);
  EXPECT_EQ(ack.messageId, id);
  EXPECT_EQ(ack.status, 0);
  ExpectAnswer(steve->Next(), "他说\\\"好\\\"");
  EXPECT_TRUE(steve->NothingPending()) << "answered once";
  EXPECT_EQ(service.Waiting("u10002"), 3u) << "the recording, the group's text and the text";
}

// A service stopped between storing a text for an answerer and answering it
// (held here) answers it when it starts again over its state file, once:
// neither the run after that nor its own later frames answer it again.
TEST_F(MessagingServiceTest, ATextStoredBeforeAStopIsAnsweredOnceWhenTheServiceStartsAgain) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = (dir.path() / "service.db").string();
  options.answerers = {"u10002"};
  // Pulls from `since` and returns the contents, confirming the answer.
  auto pull = [](RawClient& c, int64_t& since) {
    Got g = c.Ask("pullMsg", "", SyncRequest(since));
    if (g.qos != 0) c.Confirm(g.messageId);
    auto answer = Parse<sdk::DownStreamMessages>(g.body);
    std::vector<std::string> contents;
    for (const auto& m : answer.messages()) contents.push_back(m.content());
    since = answer.synctime();
    return contents;
  };
  int64_t since = 0;
  {
    MessagingService first(options);
    auto steve = LoggedIn("u10001", first);
    EXPECT_EQ(Send(*steve, "ppMsgP", "u10002", Text("在吗")).status, 0);
    Got answer = steve->Next();
    ExpectAnswer(answer, "在吗");
    since = Parse<sdk::DownStreamMessage>(answer.body).sendtime();
    first.HoldAnswers(true);
    EXPECT_EQ(Send(*steve, "ppMsgP", "u10002", Text("还在吗")).status, 0);
    EXPECT_TRUE(steve->NothingPending()) << "stored, not answered yet";
  }
  clock_->advance(std::chrono::seconds(5));
  {
    MessagingService second(options);
    auto steve = LoggedIn("u10001", second);
    EXPECT_EQ(steve->Next().topic, "s_ntf");
    EXPECT_EQ(pull(*steve, since), std::vector<std::string>{"{\"content\":\"收到：还在吗\"}"});
    EXPECT_EQ(Send(*steve, "ppMsgP", "u10002", Text("好")).status, 0);
    Got answer = steve->Next();
    ExpectAnswer(answer, "好");
    steve->Ack(answer.messageId);
    since = Parse<sdk::DownStreamMessage>(answer.body).sendtime();
    EXPECT_TRUE(steve->NothingPending());
  }
  MessagingService third(options);
  auto steve = LoggedIn("u10001", third);
  EXPECT_EQ(steve->Next().topic, "s_ntf") << "the last answer waits until a pull passes it";
  EXPECT_EQ(pull(*steve, since), std::vector<std::string>{}) << "nothing answered twice";
  EXPECT_EQ(third.Waiting("u10002"), 3u) << "redstone's mailbox holds the three texts";
}

TEST_F(MessagingServiceTest, AStateFileThatCannotBeOpenedIsReported) {
  lmtest::TempDir dir;
  MessagingService::Options options = OnClock(clock_);
  options.stateFile = dir.str();  // a directory
  MessagingService service(options);
  EXPECT_NE(service.StateError(), "");
  auto steve = LoggedIn("u10001", service);
  EXPECT_EQ(steve->Ask("dizInf", "d1001", Placeholder()).status, 0) << "serves the sample from memory";
}

// The accounts the community service registered log in with the tokens it
// gave them, read from its state file as it is written (WAL, the writer's
// connection open): the state file made after the service started, an
// account registered after the first lookup. Such a user exchanges texts
// with a sample user and is looked up by others with his name and portrait;
// a token the file does not hold, a known user's id under another token, an
// empty token and a service whose file is missing or holds no accounts
// refuse the login.
TEST_F(MessagingServiceTest, AccountsTheCommunityServiceRegisteredLogInWithTheirTokens) {
  lmtest::TempDir dir;
  const std::string accounts = (dir.path() / "community-service.db").string();
  MessagingService::Options options = OnClock(clock_);
  options.portraitOrigin = "http://127.0.0.1:8360";
  options.communityState = accounts;
  MessagingService service(options);
  auto refused = [&](const MessagingService& s, const std::string& token) {
    RawClient c(s.port());
    Got ack = c.Login(token);
    return ack.type == KMTP_CONNACK && ack.code == 4 && !ack.userId;
  };
  EXPECT_TRUE(refused(service, "sample-token-10006")) << "no state file yet";

  lmsdk::SqliteConnection community;
  ASSERT_EQ(community.open(accounts), SQLITE_OK);
  ASSERT_EQ(community.exec("PRAGMA journal_mode=WAL;"
                           "CREATE TABLE users(id INTEGER PRIMARY KEY, login_name TEXT, im_name TEXT NOT NULL,"
                           " im_token TEXT NOT NULL, nike TEXT NOT NULL, head_img TEXT NOT NULL);"
                           "INSERT INTO users VALUES(10001, 'steve', 'u10001', 'sample-token-10001', '方块小王子',"
                           " '/images/avatar_10001.png');"
                           "INSERT INTO users VALUES(10006, 'a@example.com', 'u10006', 'sample-token-10006', '新玩家',"
                           " '/images/iphone/0.png');"
                           "INSERT INTO users VALUES(10008, 'x@example.com', 'u10001', 'stolen-token', '冒名', '');"),
            SQLITE_OK);
  EXPECT_TRUE(refused(service, "sample-token-10007")) << "not registered";
  EXPECT_TRUE(refused(service, "stolen-token")) << "u10001 logs in with his own token only";
  EXPECT_TRUE(refused(service, "")) << "an empty token";
  EXPECT_TRUE(refused(service, "' OR ''='")) << "the token is a value, not SQL";

  auto steve = LoggedIn("u10001", service);
  // Looked up before his first login, by steve's client naming a sender.
  Got info = steve->Ask("userInf", "u10006", Placeholder(1));
  ASSERT_EQ(info.status, 0);
  auto profile = Parse<sdk::GetUserInfoOutput>(info.body);
  EXPECT_EQ(profile.username(), "新玩家");
  EXPECT_EQ(profile.portraiturl(), "http://127.0.0.1:8360/images/iphone/0.png");

  auto newcomer = LoggedIn("u10006", service);
  EXPECT_NE(service.ConnectionOf("u10006"), 0);
  Got push = Relay(*newcomer, *steve, "u10001", "你好，我是新来的");
  EXPECT_EQ(Parse<sdk::DownStreamMessage>(push.body).senderid(), "u10006");
  push = Relay(*steve, *newcomer, "u10006", "欢迎");
  EXPECT_EQ(Parse<sdk::DownStreamMessage>(push.body).content(), "{\"content\":\"欢迎\"}");

  // Registered while the service runs, with an avatar of his own address.
  ASSERT_EQ(community.exec("INSERT INTO users VALUES(10007, 'b@example.com', 'u10007', 'sample-token-10007',"
                           " '后来者', 'http://files.example.com/me.png');"),
            SQLITE_OK);
  auto later = LoggedIn("u10007", service);
  profile = Parse<sdk::GetUserInfoOutput>(steve->Ask("userInf", "u10007", Placeholder(1)).body);
  EXPECT_EQ(profile.username(), "后来者");
  EXPECT_EQ(profile.portraiturl(), "http://files.example.com/me.png");

  // Nicknames and avatars are the community's current ones, a sample
  // user's too, each from his own account's row.
  ASSERT_EQ(community.exec("UPDATE users SET nike = '钻石史蒂夫', head_img = '/images/iphone/3.png' WHERE id = 10001;"
                           "UPDATE users SET nike = '老玩家' WHERE id = 10006;"),
            SQLITE_OK);
  for (const auto& [id, name, portrait] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"u10001", "钻石史蒂夫", "http://127.0.0.1:8360/images/iphone/3.png"},
           {"u10006", "老玩家", "http://127.0.0.1:8360/images/iphone/0.png"},
           {"u10002", "红石工程师", "http://127.0.0.1:8360/images/avatar_10002.png"}}) {
    profile = Parse<sdk::GetUserInfoOutput>(later->Ask("userInf", id, Placeholder(1)).body);
    EXPECT_EQ(profile.username(), name) << id;
    EXPECT_EQ(profile.portraiturl(), portrait) << id;
  }

  // A nickname longer than the community service takes, kept by an older
  // one: handed out cut to the bound, never whole.
  std::string longName;
  for (int i = 0; i < 100'000; ++i) longName += "长";
  {
    lmsdk::SqliteStatement st = community.prepare("UPDATE users SET nike = ?1 WHERE id = 10006");
    st.bindText(1, longName);
    ASSERT_EQ(st.step(), SQLITE_DONE);
  }
  profile = Parse<sdk::GetUserInfoOutput>(later->Ask("userInf", "u10006", Placeholder(1)).body);
  EXPECT_EQ(profile.username(), longName.substr(0, 30 * std::string("长").size()));

  // The tokens of the file and nothing else.
  EXPECT_TRUE(refused(service, "sample-token-10008"));
  MessagingService::Options none = OnClock(clock_);
  none.communityState = (dir.path() / "missing.db").string();
  MessagingService withoutFile(none);
  EXPECT_TRUE(refused(withoutFile, "sample-token-10006")) << "a missing file";
  EXPECT_FALSE(std::filesystem::exists(none.communityState)) << "looking made no file";
  none.communityState = (dir.path() / "other.db").string();
  lmsdk::SqliteConnection other;
  ASSERT_EQ(other.open(none.communityState), SQLITE_OK);
  ASSERT_EQ(other.exec("CREATE TABLE posts(id INTEGER PRIMARY KEY);"), SQLITE_OK);
  MessagingService withoutTable(none);
  EXPECT_TRUE(refused(withoutTable, "sample-token-10006")) << "a file without accounts";
  EXPECT_EQ(withoutTable.UserById("u10006"), std::nullopt);
}

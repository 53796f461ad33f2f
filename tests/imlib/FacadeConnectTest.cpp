// Connecting through the facade: success only after the user's profile, bad
// tokens refused before any traffic, navigation and CONNACK failures as codes,
// and the connection statuses the server causes.
#include <algorithm>
#include <atomic>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using imlib::LMIMClient;

class FacadeConnectTest : public FacadeFixture {};

TEST_F(FacadeConnectTest, SuccessComesAfterTheProfileWithTheUsersName) {
  initFacade();
  client().setConnectionStatusDelegate(recorder);
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  EXPECT_EQ(log.events().back().text, "u10001");
  EXPECT_TRUE(client().isConnected());
  EXPECT_EQ(client().getCurrentConnectionstatus(), 0);

  const auto user = client().getCurrentUserInfo();
  EXPECT_EQ(user.userId(), "u10001");
  EXPECT_EQ(user.name(), service->UserById("u10001")->name);
  EXPECT_EQ(user.portraitUri(), service->UserById("u10001")->portrait);

  // The profile was asked for before success was reported.
  const auto frames = service->server().Frames();
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const lmpeer::ClientFrame& f) {
    return f.topic == "userInf" && f.targetId == "u10001";
  }));
  EXPECT_TRUE(std::filesystem::is_directory(documents + "/u10001/LMImageCache"));
}

TEST_F(FacadeConnectTest, BadTokensAreRefusedAtOnceWithoutTraffic) {
  initFacade();
  const std::optional<std::string> tokens[] = {std::string(" t"), std::string(""), std::nullopt,
                                               std::string("t\n"), std::string("\tt")};
  for (const auto& token : tokens) {
    log.clear();
    LMIMClient::connect(token, recorder);
    ASSERT_EQ(log.events().size(), 1u) << "answered before connect returned";
    EXPECT_EQ(log.events()[0].kind, "connect-error");
    EXPECT_EQ(log.events()[0].code, -1000);
  }
  EXPECT_TRUE(navi.requests().empty()) << "no navigation";
  EXPECT_EQ(service->server().Accepted(), 0) << "no TCP connection";
  // Nothing was saved for a later reconnect.
  int code = 0;
  client().reconnect([&](int c) { code = c; });
  EXPECT_EQ(code, 2004);
}

TEST_F(FacadeConnectTest, NavigationRefusalIsReportedAs2004) {
  initFacade();
  navi.setStatus(500);
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-error")));
  EXPECT_EQ(log.events().back().code, 2004);
  EXPECT_FALSE(client().isConnected());
  EXPECT_EQ(service->server().Accepted(), 0);
}

TEST_F(FacadeConnectTest, UnknownTokenIsRefusedByTheServer) {
  initFacade();
  LMIMClient::connect("no-such-token", recorder);
  ASSERT_TRUE(log.await(Is("connect-error")));
  EXPECT_EQ(log.events().back().code, 2004) << "CONNACK 4 + 2000";
  EXPECT_EQ(client().getCurrentConnectionstatus(), 9);
}

// Every CONNACK refusal code against a scripted server: 1..9 -> 2001..2009.
TEST_F(FacadeConnectTest, ConnAckRefusalsGiveTheirCodes) {
  initFacade();
  lmpeer::KmtpTestServer scripted(clock);
  navi.setNavi("127.0.0.1:" + std::to_string(scripted.port()));
  for (uint16_t code = 1; code <= 9; ++code) {
    scripted.SetConnAck(code, std::nullopt);
    log.clear();
    LMIMClient::connect("sample-token-" + std::to_string(code), recorder);
    ASSERT_TRUE(log.await(Is("connect-error"))) << code;
    EXPECT_EQ(log.events().back().code, 2000 + code);
    client().disconnect(false);
    ASSERT_TRUE(lmnet::WaitForChannelThreads());
    clock->advance(std::chrono::seconds(3));  // past the channel's reuse window
  }
}

// A profile that cannot be fetched still completes the connection: the caller
// is never left waiting, and the user's name is the "用户" + id fallback.
TEST_F(FacadeConnectTest, FailedProfileFetchStillReportsSuccessWithTheFallbackName) {
  initFacade();
  lmpeer::KmtpTestServer scripted(clock);
  scripted.SetConnAck(0, "u42");
  scripted.SetQueryReply("userInf", {404, ""});
  navi.setNavi("127.0.0.1:" + std::to_string(scripted.port()));
  LMIMClient::connect("sample-token-42", recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  EXPECT_EQ(log.events().back().text, "u42");
  EXPECT_TRUE(client().isConnected());
  const auto user = client().getCurrentUserInfo();
  EXPECT_EQ(user.userId(), "u42");
  EXPECT_EQ(user.name(), "用户u42");
  EXPECT_EQ(user.portraitUri(), "");
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
}

// A user id from the server names the image cache directory only when it is
// one plain directory name.
TEST_F(FacadeConnectTest, ServerUserIdCannotEscapeTheDocumentsDirectory) {
  initFacade();
  lmpeer::KmtpTestServer scripted(clock);
  scripted.SetConnAck(0, "../../escape");
  navi.setNavi("127.0.0.1:" + std::to_string(scripted.port()));
  LMIMClient::connect("sample-token-x", recorder);
  ASSERT_TRUE(log.await([](const Event& e) { return e.kind.rfind("connect-", 0) == 0; }));
  EXPECT_FALSE(client().imageCacheDirectory());
  // The facade's own directory for the user: nowhere, inside or outside.
  for (const auto& root : {std::filesystem::path(documents), dir.path(),
                           std::filesystem::path(documents).parent_path().parent_path()}) {
    EXPECT_FALSE(std::filesystem::exists(root / "escape" / "LMImageCache")) << root;
    EXPECT_FALSE(std::filesystem::exists(root / "../../escape/LMImageCache")) << root;
  }
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
}

// A server that breaks the framing: the connection is closed and the status
// is "any other" (-1), the code kept as the last status.
TEST_F(FacadeConnectTest, ProtocolBreachIsReportedAsUnknownStatus) {
  connectAs("u10001");
  auto frame = lmpeer::ServerPubAckFrame(1, 0, 0);
  frame[1] ^= 0x5A;  // bad checksum
  service->server().SendRaw(frame);
  ASSERT_TRUE(log.await(Is("status", -1)));
  EXPECT_EQ(client().lastConnectionStatus(), 1003);
  EXPECT_EQ(client().getCurrentConnectionstatus(), 9);
}

// An install that was never given a device token makes one of its own at
// set-up, keeps it under the token's key for its next starts, and connects
// with it as its client id: the service tells devices apart by that id, so
// two installs must not both send none.
TEST_F(FacadeConnectTest, AnInstallWithoutADeviceTokenMakesOneKeepsItAndConnectsWithIt) {
  initFacade();
  const auto made = platform::UserDefaults::standard()->string(imlib::kDeviceTokenKey);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), 64u);
  EXPECT_EQ(made->find_first_not_of("0123456789abcdef"), std::string::npos) << *made;
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  auto frames = service->server().FramesOfType(lmnet::KMTP_CONNECT);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.back().connect.clientId, *made);
}

// The push device token saved under its key is read by the set-up when it is
// given none, and travels as the CONNECT's client id; a new one is saved and
// used by the next connect. The device's description is the CONNECT's
// version text.
TEST_F(FacadeConnectTest, DeviceTokenIsKeptAndDeviceInformationReachesTheConnect) {
  platform::UserDefaults::standard()->setString(imlib::kDeviceTokenKey, "0abcff");
  initFacade();
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  auto frames = service->server().FramesOfType(lmnet::KMTP_CONNECT);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames.back().connect.clientId, "0abcff");
  std::string info = "Apple|" + imlib::LMUtilities::currentDeviceModel() + "|" +
                     imlib::LMUtilities::currentSystemVersion() + "|" +
                     imlib::LMUtilities::currentNetWork().value_or("") + "|" +
                     imlib::LMUtilities::currentCarrier();
  std::replace(info.begin(), info.end(), '-', '_');
  EXPECT_EQ(frames.back().connect.willMessage, "iOS-" + info + "-1.4.6");

  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  clock->advance(std::chrono::seconds(3));  // past the channel's reuse window
  client().setDeviceToken({0x12, 0x34});
  EXPECT_EQ(platform::UserDefaults::standard()->string(imlib::kDeviceTokenKey), "1234");
  EXPECT_EQ(client().getDeviceToken(), (std::vector<uint8_t>{0x12, 0x34}));
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), 2));
  frames = service->server().FramesOfType(lmnet::KMTP_CONNECT);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.back().connect.clientId, "1234");
}

// The facade's own attempts (reconnect with a callback) resume the
// connection the user's connect made: their CONNECT says so (flags bit 0),
// and the service never lets them take the account from a device the user
// chose since. The user's tap to connect again (the class form, with a
// delegate) is his act, as connect is.
TEST_F(FacadeConnectTest, AutomaticReconnectsResumeTheUsersReconnectIsHisAct) {
  initFacade();
  auto lastConnectFlags = [&] {
    int flags = -1;
    for (const auto& f : service->server().Frames())
      if (f.type == lmnet::KMTP_CONNECT) flags = f.connect.flags;
    return flags;
  };
  LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok")));
  EXPECT_EQ(lastConnectFlags() & lmnet::kKmtpConnectResumes, 0);

  clock->advance(std::chrono::seconds(3));  // past the channel's reuse window
  std::atomic<int> automatic{-1};
  client().reconnect([&](int code) { automatic = code; });
  ASSERT_TRUE(eventually([&] { return automatic.load() != -1; }));
  EXPECT_EQ(automatic.load(), 0);
  EXPECT_EQ(lastConnectFlags() & lmnet::kKmtpConnectResumes, lmnet::kKmtpConnectResumes);

  clock->advance(std::chrono::seconds(3));
  const size_t connected = log.count(Is("connect-ok"));
  LMIMClient::reconnect(recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), connected + 1));
  EXPECT_EQ(lastConnectFlags() & lmnet::kKmtpConnectResumes, 0);
}

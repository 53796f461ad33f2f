// Failures of one KMTP session that a well-behaved server cannot bring about
// on demand: a write the socket refuses, the socket's own time-out, a drop
// before the server answers CONNECT. The session runs alone here (no channel
// thread): the test drives its socket handler and can make its writes fail.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/Sockets/connection/KmtpWork.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "tests/connection/Recorders.h"
#include "tests/support/TempDir.h"

using namespace std::chrono_literals;
using conntest::AnyError;
using conntest::Event;
using conntest::EventLog;
using conntest::IsError;
using conntest::IsStatus;
using conntest::RecordingCallback;

namespace {

// A session whose writes the test can make the socket refuse (-2: not
// ready), as a socket does whose descriptor went away under a sender.
class RefusingSocket : public lmnet::CLmSocket {
 public:
  using CLmSocket::CLmSocket;
  std::atomic<bool> refuse{false};
  int SendBuf(const void* bytes, size_t n) override {
    return refuse ? -2 : CLmSocket::SendBuf(bytes, n);
  }
};

class SessionFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    kmtp = std::make_unique<lmpeer::KmtpTestServer>(clock);
    lmnet::SetStatusCallback([this](int code, const char* text) {
      statuses.add({"status", code, text ? text : ""});
    });
    channel = std::make_shared<lmnet::KmtpWork>("com.example.app", dir.str(), "device-1",
                                                "app-key", "token-1", connect);
    handler = std::make_shared<lmnet::MyHandler>(clock);
    socket = std::make_shared<RefusingSocket>(handler, channel, 0);
  }

  void TearDown() override {
    stop = true;
    handler->Wakeup();
    if (loop.joinable()) loop.join();
    {
      std::lock_guard lock(handler->GetMutex());
      if (socket->GetSocket() != -1) socket->Close();
    }
    socket.reset();
    handler.reset();
    lmnet::SetStatusCallback(nullptr);
    kmtp.reset();
    platform::Clock::setShared(nullptr);
  }

  // Connects the session and runs its handler on a thread of its own, as the
  // channel's network thread would (without the periodic checks).
  void start() {
    socket->Open(kmtp->host(), kmtp->port());
    handler->Add(socket.get());
    loop = std::thread([this] {
      while (!stop) handler->Select(1, 0);
    });
  }

  std::shared_ptr<RecordingCallback> caller(const std::string& name) {
    return std::make_shared<RecordingCallback>(answers, name);
  }
  static std::function<bool(const Event&)> ErrorOf(const std::string& name) {
    return [name](const Event& e) { return e.kind == "error" && e.topic == name; };
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  lmtest::TempDir dir;
  std::unique_ptr<lmpeer::KmtpTestServer> kmtp;
  EventLog connectLog;
  EventLog statuses;
  EventLog answers;
  std::shared_ptr<RecordingCallback> connect =
      std::make_shared<RecordingCallback>(connectLog, "connect");
  std::shared_ptr<lmnet::KmtpWork> channel;
  std::shared_ptr<lmnet::MyHandler> handler;
  std::shared_ptr<RefusingSocket> socket;
  std::atomic<bool> stop{false};
  std::thread loop;
};

TEST_F(SessionFailureTest, RefusedWritesAreAnsweredOnceAndPingsReport3006) {
  start();
  ASSERT_TRUE(connectLog.await(IsError(0)));
  socket->refuse = true;
  socket->SendKmtpPublish("ppMsgP", "friend-1", 1, 0, "a", 1, caller("publish"));
  socket->SendKmtpQuery("userInf", "friend-1", 0, 0, "b", 1, caller("query"));
  ASSERT_EQ(answers.events().size(), 2u) << "a refused write is answered at once";
  for (const auto& e : answers.events()) {
    EXPECT_EQ(e.code, 901) << e.topic;
    EXPECT_EQ(e.text, "send fail") << e.topic;
  }
  EXPECT_TRUE(socket->Waiting().empty()) << "nothing is left to time out";

  socket->SendPingRequest();
  ASSERT_TRUE(statuses.await(IsStatus(3006)));
  EXPECT_EQ(statuses.events().back().text, "ping error.");

  // The answer time limit passes: no second answer (900) for either caller.
  clock->advance(12s);
  socket->ScanWaittingList();
  EXPECT_EQ(answers.events().size(), 2u);
  EXPECT_EQ(kmtp->FramesOfType(lmnet::KMTP_PUBLISH).size(), 0u);

  // The same session sends again once the socket takes bytes.
  socket->refuse = false;
  socket->SendKmtpPublish("ppMsgP", "friend-1", 1, 0, "c", 1, caller("again"));
  ASSERT_TRUE(answers.await(ErrorOf("again")));
  EXPECT_EQ(answers.events().back().code, 0);
}

TEST_F(SessionFailureTest, RefusedConnectIs901ToTheConnectCallback) {
  socket->refuse = true;
  start();
  ASSERT_TRUE(connectLog.await(AnyError()));
  EXPECT_EQ(connectLog.events().front().code, 901);
  EXPECT_EQ(connectLog.events().front().text, "send fail");
  EXPECT_EQ(socket->ConnectState(), 0) << "no CONNACK is awaited for a CONNECT never sent";
}

TEST_F(SessionFailureTest, DropOrTimeOutBeforeTheServerAcceptsReachTheConnectCallback) {
  kmtp->Withhold(lmnet::KMTP_CONNECT);
  start();
  ASSERT_TRUE(kmtp->WaitForFrames(lmnet::KMTP_CONNECT, 1));
  // The socket's own time limit runs out first: 102, and the socket closes.
  {
    std::lock_guard lock(handler->GetMutex());
    socket->SetTimeout(5);
  }
  clock->advance(6s);
  handler->Wakeup();
  ASSERT_TRUE(connectLog.await(IsError(102)));
  EXPECT_EQ(connectLog.events().back().text, "send timeout");
  ASSERT_TRUE(kmtp->WaitForClosed(1));
  EXPECT_EQ(connectLog.events().size(), 1u) << "one answer per socket";
}

TEST_F(SessionFailureTest, ServerClosingBeforeItAcceptsIs103) {
  kmtp->Withhold(lmnet::KMTP_CONNECT);
  start();
  ASSERT_TRUE(kmtp->WaitForFrames(lmnet::KMTP_CONNECT, 1));
  kmtp->CloseConnection(1);
  ASSERT_TRUE(connectLog.await(AnyError()));
  EXPECT_EQ(connectLog.events().front().code, 103);
  EXPECT_EQ(connectLog.events().front().text, "socket disconnect.");
}

}  // namespace

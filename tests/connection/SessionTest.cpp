// Publishes, queries and their answers over a live connection: PUBACK and
// QUERYACK statuses, identical queries folded, the answer time limit with its
// exemption, message ids taken from several threads, server publishes,
// environment events and peers that break the protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "tests/connection/ChannelFixture.h"

using namespace std::chrono_literals;
using conntest::AnyError;
using conntest::Event;
using conntest::IsError;
using conntest::IsStatus;
using conntest::RecordingCallback;
using lmnet::KMTP_DISCONNECT;
using lmnet::KMTP_PINGREQ;
using lmnet::KMTP_PUBACK;
using lmnet::KMTP_PUBLISH;
using lmnet::KMTP_QUERY;
using lmnet::KMTP_QUERYCON;

namespace {

// Fixture for requests over a live channel. Each helper sends through the library's free functions
// and records its answers in the shared `answers` log, so a test tells its callers apart by the
// name stored in Event::topic.
class SessionTest : public conntest::ChannelFixture {
 protected:
  // A fresh recorder per request. Its name comes back as `topic` on every callme and error event
  // it records, and that is what ErrorOf matches on.
  std::shared_ptr<RecordingCallback> caller(const std::string& name) {
    return std::make_shared<RecordingCallback>(answers, name);
  }
  // The body is passed as data plus size, so the frame carries exactly `body.size()` bytes. The
  // target is always "friend-1". The callback is shared, so it stays alive until the channel
  // answers it.
  void publish(const std::shared_ptr<lmnet::KmtpWork>& channel, const std::string& body,
               std::shared_ptr<RecordingCallback> callback, const char* topic = "ppMsgP") {
    lmnet::SendPublish(channel, topic, "friend-1", 1, 0, body.data(), body.size(), callback);
  }
  // The same as publish, but as a query on the "userInf" topic. Identical query bodies are folded
  // by the channel while one is waiting.
  void query(const std::shared_ptr<lmnet::KmtpWork>& channel, const std::string& body,
             std::shared_ptr<RecordingCallback> callback) {
    lmnet::SendQuery(channel, "userInf", "friend-1", 0, 0, body.data(), body.size(), callback);
  }
  // Matches the final answer of one named caller. Success also arrives through Error, with code 0,
  // so this catches every outcome.
  static std::function<bool(const Event&)> ErrorOf(const std::string& name) {
    return [name](const Event& e) { return e.kind == "error" && e.topic == name; };
  }
  // `what` is used as the label, as the waiting publish's body and as its caller's name. `bytes`
  // is sent raw by the server while that publish waits.
  struct ViolationCase {
    const char* what;
    lmpeer::Bytes bytes;
  };
  // For each case: the peer sends `bytes` while a publish waits; the client
  // reports the violation, closes, answers the caller, reconnects, and the
  // next publish works on the new connection.
  void breakTheProtocol(const std::vector<ViolationCase>& cases) {
    // `connection` follows the server's numbering of accepted sockets. Because the logs are never
    // cleared between rounds, it also serves as the cumulative count to await in round k.
    auto channel = openAccepted();
    int connection = 1;
    for (const auto& c : cases) {
      // With its PUBACK withheld, the publish is still waiting when the bad bytes arrive, so the
      // test can check that the break answers it.
      kmtp->Withhold(KMTP_PUBLISH);
      publish(channel, c.what, caller(c.what));
      ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, static_cast<size_t>(connection)));
      // The raw bytes go out on the current connection only.
      kmtp->SendRaw(c.bytes, connection);
      // Statuses accumulate across rounds, so round k needs k events of 1003.
      ASSERT_TRUE(statuses.await(IsStatus(1003), static_cast<size_t>(connection))) << c.what;
      EXPECT_EQ(statuses.events().back().text, "protocol error.");
      ASSERT_TRUE(kmtp->WaitForClosed(connection)) << c.what;
      // The waiting caller hears 900, the same code as an answer that never came in time.
      ASSERT_TRUE(answers.await(ErrorOf(c.what))) << "the waiting caller is answered";
      EXPECT_EQ(answers.events().back().code, 900);

      // From here the server acknowledges again, so the check publish on the new socket can
      // succeed.
      kmtp->Withhold(KMTP_PUBLISH, false);
      passReconnectPause();
      // Every accepted connect adds one code-0 event, so after round k there are k+1 of them (the
      // first comes from openAccepted).
      ASSERT_TRUE(connectLog.await(IsError(0), static_cast<size_t>(connection) + 1)) << c.what;
      // Moved forward before the frame check, so that check expects the new socket's number.
      ++connection;
      publish(channel, "works", caller(std::string("after ") + c.what));
      ASSERT_TRUE(answers.await(ErrorOf(std::string("after ") + c.what)));
      EXPECT_EQ(answers.events().back().code, 0) << c.what;
      auto frames = kmtp->FramesOfType(KMTP_PUBLISH);
      EXPECT_EQ(frames.back().connection, connection);
      EXPECT_EQ(frames.back().messageId, 1) << "ids start again on every new socket";
    }
  }
};

// Per-topic PUBACK status: publishes to "pgMsgP" get 21405, and the rest get 0. Each answer
// carries the server time as its text whatever the status.
TEST_F(SessionTest, PubAckStatusAndServerTimeReachTheCaller) {
  kmtp->SetServerTime(1700000000);
  kmtp->SetPubAckStatus("pgMsgP", 21405);
  auto channel = openAccepted();
  publish(channel, "hello", caller("ok"));
  publish(channel, "to group", caller("refused"), "pgMsgP");
  // Two answers in total, one per caller, in whatever order they arrive.
  ASSERT_TRUE(answers.await(AnyError(), 2));
  for (const auto& e : answers.events()) {
    EXPECT_EQ(e.code, e.topic == "ok" ? 0 : 21405) << e.topic;
    EXPECT_EQ(e.text, "1700000000");
  }
  auto frames = kmtp->FramesOfType(KMTP_PUBLISH);
  ASSERT_EQ(frames.size(), 2u);
  // A freshly accepted socket numbers its requests 1, 2, … in send order.
  EXPECT_EQ(frames[0].messageId, 1);
  EXPECT_EQ(frames[1].messageId, 2);
  EXPECT_EQ(frames[0].targetId, "friend-1");
  EXPECT_EQ(frames[0].body, "hello");
  EXPECT_TRUE(frames[0].tagOk);
}

TEST_F(SessionTest, IdenticalQueriesAreFoldedIntoOne) {
  auto channel = openAccepted();
  // With no QUERYACK sent automatically, the first "same" is still waiting when the next two
  // arrive, so they are folded into it.
  kmtp->Withhold(KMTP_QUERY);
  query(channel, "same", caller("first"));
  query(channel, "same", caller("second"));
  query(channel, "same", caller("third"));
  query(channel, "other", caller("other"));
  // The three identical queries plus "other" yield two frames.
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_QUERY, 2));
  auto frames = kmtp->FramesOfType(KMTP_QUERY);
  ASSERT_EQ(frames.size(), 2u) << "the identical queries went out once";
  EXPECT_EQ(frames[0].body, "same");
  EXPECT_EQ(frames[1].body, "other");

  // Answers the folded request with status 99, body "answer" and qos 1. The qos 1 is what makes
  // the client send a QUERYCON.
  kmtp->SendRaw(lmpeer::QueryAckFrame(frames[0].messageId, 99, 0, "answer", 1));
  ASSERT_TRUE(answers.await(AnyError(), 3));
  std::vector<std::string> order;
  // Flattens each event to kind:topic:text, so both the delivery order and the payloads are
  // checked at once.
  for (const auto& e : answers.events()) order.push_back(e.kind + ":" + e.topic + ":" + e.text);
  // Each folded caller gets the body through Callme before any Error. The later callers are
  // answered before the one that sent the frame. The Error text carries the status, "99".
  EXPECT_EQ(order, (std::vector<std::string>{"callme:second:answer", "callme:third:answer",
                                             "callme:first:answer", "error:second:99",
                                             "error:third:99", "error:first:99"}));
  // The QUERYCON echoes the acknowledged query's message id.
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_QUERYCON, 1)) << "a QUERYACK with qos 1 is confirmed";
  EXPECT_EQ(kmtp->FramesOfType(KMTP_QUERYCON)[0].messageId, frames[0].messageId);

  // Answered, the key is free again: the same query goes out anew.
  query(channel, "same", caller("again"));
  // A third QUERY frame shows that the fold key was released once the answer came.
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_QUERY, 3));

  // A QUERYACK without a result body is 903, whatever its status.
  kmtp->SendRaw(lmpeer::QueryAckFrame(frames[1].messageId, 99, 0, ""));
  ASSERT_TRUE(answers.await(ErrorOf("other")));
  // 903 "no payload" for "other", even though its status (99) is the same as the answered one.
  EXPECT_EQ(answers.events().back().code, 903);
  EXPECT_EQ(answers.events().back().text, "no payload");
}

// The answer limit is 11 s on the virtual clock. At 10 s nothing has fired, and at 11 s the
// waiting caller gets 900.
TEST_F(SessionTest, AnswerNotComingWithinElevenSecondsIsA900) {
  auto channel = openAccepted();
  kmtp->Withhold(KMTP_PUBLISH);
  publish(channel, "lost", caller("lost"));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 1));
  // `advance` moves the fixture's clock for this channel. 10 s is still inside the limit.
  advance(channel, 10s);
  EXPECT_EQ(answers.count(AnyError()), 0u);
  advance(channel, 1s);
  ASSERT_TRUE(answers.await(ErrorOf("lost")));
  EXPECT_EQ(answers.events().back().code, 900);
  EXPECT_EQ(answers.events().back().text, "ack timeout");

  // A late PUBACK for it is ignored; the caller heard exactly one answer.
  kmtp->SendRaw(lmpeer::ServerPubAckFrame(1, 5, 0));
  // The probe's PUBACK comes later on the same connection. Once the probe is answered, the late
  // PUBACK has surely been read, so the count of 1 below is final.
  publish(channel, "probe", caller("probe"));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 2));
  kmtp->SendRaw(lmpeer::ServerPubAckFrame(2, 5, 0));
  ASSERT_TRUE(answers.await(ErrorOf("probe")));
  EXPECT_EQ(answers.count(ErrorOf("lost")), 1u);
}

TEST_F(SessionTest, AnswerAlreadyArrivingIsNotTimedOut) {
  auto channel = openAccepted();
  kmtp->Withhold(KMTP_PUBLISH);
  publish(channel, "slow", caller("slow"));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 1));
  auto ack = lmpeer::ServerPubAckFrame(1, 7, 0);
  // Frame head and the two message-id bytes now, the rest much later.
  kmtp->SendRaw(lmpeer::Bytes(ack.begin(), ack.begin() + 5));
  auto socket = channel->Socket();
  // Waits until the single waiting entry is marked as receiving, meaning the partial frame was
  // matched to it.
  ASSERT_TRUE(
      socket->AwaitWaiting([](const auto& list) { return list.size() == 1 && list[0].receiving; }));
  // 60 s is far beyond the 11 s limit. An entry whose answer is already arriving must not be timed
  // out.
  advance(channel, 60s);
  EXPECT_EQ(answers.count(AnyError()), 0u);
  // The rest of the frame completes the answer. ServerPubAckFrame(1, 7, 0) yields code 0 and text
  // "7".
  kmtp->SendRaw(lmpeer::Bytes(ack.begin() + 5, ack.end()));
  ASSERT_TRUE(answers.await(ErrorOf("slow")));
  EXPECT_EQ(answers.events().back().code, 0);
  EXPECT_EQ(answers.events().back().text, "7");
}

TEST_F(SessionTest, IdsWrapFrom65535To0AndAnAnswerArrivingForId0IsNotTimedOut) {
  auto channel = openAccepted();
  auto socket = channel->Socket();
  // The next id will be 65535, and the one after it wraps to 0.
  socket->SetLastMessageIdForTest(65534);
  publish(channel, "last id", caller("last id"));
  ASSERT_TRUE(answers.await(ErrorOf("last id")));
  EXPECT_EQ(answers.events().back().code, 0);

  kmtp->Withhold(KMTP_PUBLISH);
  publish(channel, "wrapped", caller("wrapped"));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 2));
  auto frames = kmtp->FramesOfType(KMTP_PUBLISH);
  EXPECT_EQ(frames[0].messageId, 65535);
  EXPECT_EQ(frames[1].messageId, 0);
  // Id 0 is a real id after the wrap. Its partial answer must be matched and exempted from the
  // limit like any other id.
  auto ack = lmpeer::ServerPubAckFrame(0, 8, 0);
  kmtp->SendRaw(lmpeer::Bytes(ack.begin(), ack.begin() + 5));
  ASSERT_TRUE(socket->AwaitWaiting([](const auto& list) {
    return list.size() == 1 && list[0].messageId == 0 && list[0].receiving;
  })) << "the arriving answer for id 0 was not noticed";
  advance(channel, 60s);
  EXPECT_EQ(answers.count(ErrorOf("wrapped")), 0u);
  kmtp->SendRaw(lmpeer::Bytes(ack.begin() + 5, ack.end()));
  ASSERT_TRUE(answers.await(ErrorOf("wrapped")));
  EXPECT_EQ(answers.events().back().code, 0);
  EXPECT_EQ(answers.events().back().text, "8");
}

// 8 threads × 100 publishes = 800 ids, all taken while no PUBACK frees any, so every id in flight
// must be distinct.
TEST_F(SessionTest, MessageIdsFromManyThreadsAreUniqueAndAnswersFindTheirCaller) {
  constexpr int kThreads = 8;
  constexpr int kEach = 100;
  auto channel = openAccepted();
  kmtp->Withhold(KMTP_PUBLISH);
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied per thread, and everything else is shared by reference. Names run from 0 to
    // 799 and double as bodies, so each frame can be traced back to its caller.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string name = std::to_string(t * kEach + i);
        publish(channel, name, caller(name));
      }
    });
  }
  for (auto& s : senders) s.join();
  // 800 frames: every publish reached the server despite the concurrent sends.
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, kThreads * kEach));
  auto frames = kmtp->FramesOfType(KMTP_PUBLISH);
  std::set<uint16_t> ids;
  for (const auto& f : frames) ids.insert(f.messageId);
  EXPECT_EQ(ids.size(), frames.size()) << "no two requests share an id";

  // Each PUBACK carries a status derived from the request's body.
  lmpeer::Bytes acks;
  // The status is derived from the body, so a caller can check its own answer. For example, body
  // "517" gives status 1517, and caller "517" must see code 1517.
  for (const auto& f : frames) {
    auto ack =
        lmpeer::ServerPubAckFrame(f.messageId, 1, static_cast<uint16_t>(1000 + std::stoi(f.body)));
    // All 800 PUBACKs are concatenated into one write, so the client must split many frames out of
    // large reads.
    acks.insert(acks.end(), ack.begin(), ack.end());
  }
  kmtp->SendRaw(acks);
  ASSERT_TRUE(answers.await(AnyError(), kThreads * kEach));
  for (const auto& e : answers.events())
    EXPECT_EQ(e.code, 1000 + std::stoi(e.topic)) << "answer reached the wrong caller";
}

TEST_F(SessionTest, ServerPublishIsAcknowledgedByQos) {
  auto channel = openAccepted();
  // Push takes topic, sender, body, qos, an unnamed value and the message id. Ids 41–44 make the
  // acknowledgements identifiable.
  kmtp->Push("s_msg", "sender-1", "qos one", 1, 0, 41);
  kmtp->Push("s_ntf", "sender-2", "qos zero", 0, 0, 42);
  kmtp->Push("s_msg", "sender-3", "", 2, 0, 43);
  kmtp->Push("s_msg", "sender-4", "last", 1, 0, 44);
  // The empty-bodied publish (id 43) is never handed on, so only three arrive.
  ASSERT_TRUE(publishes.await([](auto&) { return true; }, 3));
  auto events = publishes.events();
  ASSERT_EQ(events.size(), 3u) << "an empty body is acknowledged, not passed on";
  EXPECT_EQ(events[0].text, "qos one");
  EXPECT_EQ(events[0].topic, "s_msg");
  EXPECT_EQ(events[0].target, "sender-1");
  EXPECT_EQ(events[0].qos, 1);
  EXPECT_EQ(events[1].text, "qos zero");
  EXPECT_EQ(events[2].text, "last");
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBACK, 3));
  std::vector<uint16_t> acked;
  for (const auto& f : kmtp->FramesOfType(KMTP_PUBACK)) acked.push_back(f.messageId);
  // The qos-0 publish (42) gets no PUBACK, while the empty qos-2 publish (43) does.
  EXPECT_EQ(acked, (std::vector<uint16_t>{41, 43, 44}));
}

TEST_F(SessionTest, TheAcknowledgementIsOutBeforeThePublishIsHandedOn) {
  auto channel = openAccepted();
  // The handler runs on the network thread; the PUBACK must already be on
  // its way, so the server can receive it while the handler still runs.
  std::atomic<bool> ackedFirst{false};
  // Replaces the fixture's publish handler. WaitForFrames blocks the network thread, so it can
  // only succeed if the PUBACK was written before the handler was called.
  lmnet::SetPublishArrivedCallback([&](const std::shared_ptr<lmnet::KmtpWork>&, const char*,
                                       const char*, int, bool, const char* body, int length, int) {
    ackedFirst = kmtp->WaitForFrames(KMTP_PUBACK, 1);
    publishes.add({"publish", 0, std::string(body, static_cast<size_t>(length))});
  });
  kmtp->Push("s_msg", "sender-1", "hello", 1, 0, 7);
  ASSERT_TRUE(publishes.await([](auto&) { return true; }));
  EXPECT_TRUE(ackedFirst);
  EXPECT_EQ(kmtp->FramesOfType(KMTP_PUBACK).at(0).messageId, 7);
}

TEST_F(SessionTest, RequestsReachingAChannelBeingTornDownAreAnswered100) {
  auto old = openAccepted("token-1");
  // Opening with a different token makes the first channel end and marks it as destroying.
  auto replacement = openAccepted("token-2");  // tears the first one down
  ASSERT_TRUE(old->AwaitEnded());
  ASSERT_TRUE(old->destroying);
  publish(old, "to the old channel", caller("old publish"));
  query(old, "to the old channel", caller("old query"));
  // 105 is the ping event (see EnvironmentEvents). On a channel being torn down it is answered 100
  // like the requests.
  lmnet::NotifyEnvironmentChange(old, 105, nullptr, 0, caller("old ping"));

  for (const char* name : {"old publish", "old query", "old ping"}) {
    // Counted without awaiting, so each answer must have been given before its call returned. The
    // inner check sees all three 100s on every pass.
    ASSERT_EQ(answers.count(ErrorOf(name)), 1u) << name;
    EXPECT_EQ(answers.count(IsError(100)), 3u) << name;
  }
  publish(replacement, "to the new one", caller("new"));
  ASSERT_TRUE(answers.await(ErrorOf("new")));
  EXPECT_EQ(answers.events().back().code, 0);
  // Every publish the server ever received carries the new body, so nothing sent to the old
  // channel reached the wire.
  for (const auto& f : kmtp->FramesOfType(KMTP_PUBLISH)) EXPECT_EQ(f.body, "to the new one");
}

TEST_F(SessionTest, EnvironmentEvents) {
  auto channel = openAccepted();
  auto pinged = caller("ping");
  // Event 105 sends a PINGREQ, and its caller is answered 0 with "ping request complete.".
  lmnet::NotifyEnvironmentChange(channel, 105, nullptr, 0, pinged);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PINGREQ, 1));
  ASSERT_TRUE(answers.await(ErrorOf("ping")));
  EXPECT_EQ(answers.events().back().code, 0);
  EXPECT_EQ(answers.events().back().text, "ping request complete.");

  // A null callback is accepted, and the event is then reported by GetEnvEvent.
  lmnet::NotifyEnvironmentChange(channel, 102, nullptr, 0, nullptr);
  EXPECT_EQ(lmnet::GetEnvEvent(channel), 102u);

  // After this event with argument "1", a publish is refused at once with 3001 and is not sent.
  lmnet::NotifyEnvironmentChange(channel, 101, "1", 0, nullptr);
  publish(channel, "while switching", caller("switch"));
  ASSERT_TRUE(answers.await(ErrorOf("switch")));
  EXPECT_EQ(answers.events().back().code, 3001);
  EXPECT_EQ(answers.events().back().text, "net unavaliable.");

  lmnet::NotifyEnvironmentChange(channel, 107, nullptr, 0, nullptr);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_DISCONNECT, 1));
  EXPECT_EQ(kmtp->FramesOfType(KMTP_DISCONNECT)[0].messageId, 2) << "reason 2 keeps push";
}

// A PUBACK frame head with a consistent checksum and the given length bytes,
// without payload.
lmpeer::Bytes FrameHead(const lmpeer::Bytes& lengthBytes) {
  // The checksum is computed over the header and the given length bytes, so it verifies. Any
  // violation then lies in the length field itself.
  uint8_t header = lmnet::MakeHeader(lmnet::KMTP_PUBACK, 0);
  // The layout is header, then checksum, then length bytes, with no payload.
  lmpeer::Bytes frame{header, lmnet::CalcChecksum(header, lengthBytes.data(), lengthBytes.size())};
  frame.insert(frame.end(), lengthBytes.begin(), lengthBytes.end());
  return frame;
}

TEST_F(SessionTest, PeerBreakingTheProtocolIsDisconnectedAndTheNextConnectionWorks) {
  breakTheProtocol({
      {"bad checksum",
       [] {
         auto frame = lmpeer::ServerPubAckFrame(1, 0, 0);
         // Byte 1 is the checksum (see FrameHead). XOR with 0x5A corrupts it while the frame keeps
         // its shape.
         frame[1] ^= 0x5A;
         return frame;
       }()},
      {"truncated packet",
       [] {
         // A well-checksummed PUBACK with a three-byte payload. It must be reported as a
         // violation, not read past.
         uint8_t payload[3] = {0, 1, 0};
         return lmnet::BuildFrame(lmnet::MakeHeader(lmnet::KMTP_PUBACK, 0), payload,
                                  sizeof payload);
       }()},
  });
}

TEST_F(SessionTest, WellFramedPacketOfAnUnknownTypeIsDroppedAndTheConnectionKept) {
  auto channel = openAccepted();
  kmtp->Withhold(KMTP_PUBLISH);
  publish(channel, "waiting", caller("waiting"));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 1));
  // Each frame is built with a valid checksum. None of them may answer the waiting publish or
  // count as a protocol error.
  for (uint8_t type : {1, 5, 7, 9, 12, 15}) {
    uint8_t payload[2] = {0, 1};  // would read as the waiting publish's id
    kmtp->SendRaw(lmnet::BuildFrame(lmnet::MakeHeader(type, 0), payload, sizeof payload));
  }
  kmtp->Withhold(KMTP_PUBLISH, false);
  publish(channel, "after", caller("after"));
  ASSERT_TRUE(answers.await(ErrorOf("after")));
  EXPECT_EQ(answers.events().back().code, 0);
  EXPECT_EQ(answers.count(ErrorOf("waiting")), 0u) << "nothing answered the waiting publish";
  EXPECT_EQ(statuses.count(IsStatus(1003)), 0u);
  // Still a single accepted connection, so no disconnect or reconnect happened.
  EXPECT_EQ(kmtp->Accepted(), 1) << "the connection was kept";
  EXPECT_EQ(kmtp->FramesOfType(KMTP_PUBLISH).back().connection, 1);
}

// A receive callback that takes its time (a large pull pauses 10 ms per
// message) holds the network thread; a send from another thread must still
// go out and return at once, not wait for the callback to end.
TEST_F(SessionTest, SendFromAnotherThreadDoesNotWaitBehindASlowReceiveCallback) {
  auto channel = openAccepted();
  std::mutex gate;
  std::condition_variable released;
  bool release = false;
  std::atomic<bool> inCallback{false};
  lmnet::SetPublishArrivedCallback([&](const std::shared_ptr<lmnet::KmtpWork>&, const char*,
                                       const char*, int, bool, const char*, int, int) {
    inCallback = true;
    std::unique_lock lock(gate);
    // Holds the network thread for up to 20 s, until the test releases it.
    released.wait_for(lock, 20s, [&] { return release; });
  });
  // With qos 1 a PUBACK is written first (see the test above). Seeing it proves the publish was
  // read and the callback is about to run or already running.
  kmtp->Push("s_msg", "sender-1", "slow to handle", 1);
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBACK, 1));
  while (!inCallback) std::this_thread::yield();

  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool returned = false;
  // Sends from a second thread and signals when the publish call returns.
  std::thread sender([&] {
    publish(channel, "from another thread", caller("sender"));
    std::lock_guard lock(doneMutex);
    returned = true;
    doneCv.notify_all();
  });
  // The frame reaches the server while the callback still holds the thread.
  EXPECT_TRUE(kmtp->WaitForFrames(KMTP_PUBLISH, 1));
  {
    std::unique_lock lock(doneMutex);
    // If the send had waited behind the callback, `returned` would stay false past 10 s, since the
    // callback holds on for 20 s.
    EXPECT_TRUE(doneCv.wait_for(lock, 10s, [&] { return returned; }))
        << "the send waited for the receive callback";
  }
  {
    std::lock_guard lock(gate);
    // Releasing the callback lets the network thread read the PUBACK for the sender's publish.
    release = true;
  }
  released.notify_all();
  sender.join();
  ASSERT_TRUE(answers.await(ErrorOf("sender")));
  EXPECT_EQ(answers.events().back().code, 0);
}

// A caller whose answer delivers messages, as a pull's does: after its
// answer is recorded, `delivery` runs on the network thread, and "end" is
// recorded when it returns.
class DeliveringCallback final : public RecordingCallback {
 public:
  // Keeps its own log reference and name because the base members are private.
  DeliveringCallback(conntest::EventLog& log, std::string name, std::function<void()> delivery)
      : RecordingCallback(log, name), log_(log), name_(std::move(name)),
        delivery_(std::move(delivery)) {}
  bool DeliversMessages() const override { return true; }
  // Records the answer, runs the delivery, then records "end". Anything logged between this
  // caller's error and end happened during its delivery.
  void Error(int status, const char* text) override {
    RecordingCallback::Error(status, text);
    if (delivery_) delivery_();
    log_.add({"end", 0, "", name_});
  }

 private:
  conntest::EventLog& log_;
  std::string name_;
  std::function<void()> delivery_;
};

// While a pull's answer delivers its messages, the answers to a publish and
// to a plain query sent meanwhile are read and handled between two messages;
// a server publish that came before them, and the answer of another pull,
// wait until the delivery is over, in the order they came.
TEST_F(SessionTest, AnswersArrivingDuringADeliveryAreHandledBeforeItEnds) {
  auto channel = openAccepted();
  // The server sends no QUERYACKs itself. The test writes each one by hand, which controls their
  // order.
  kmtp->Withhold(KMTP_QUERY);
  bool answeredWithin = false;
  size_t publishesWithin = 0;
  size_t secondPullWithin = 0;
  // Runs inside the first pull's answer on the network thread.
  auto delivery = [&] {
    // This server publish arrives during the delivery and must be held until the delivery ends.
    kmtp->Push("s_msg", "sender-1", "pushed first", 1, 0, 41);
    query(channel, "plain", caller("plain"));
    lmnet::SendQuery(channel, "pullMsg", "", 0, 0, "second", 6,
                     std::make_shared<DeliveringCallback>(answers, "second pull", nullptr));
    // Frames in send order are the first pull, then plain, then the second pull, which gives
    // indices 0, 1 and 2.
    ASSERT_TRUE(kmtp->WaitForFrames(KMTP_QUERY, 3));
    auto queries = kmtp->FramesOfType(KMTP_QUERY);
    // The second pull's answer is sent before plain's. Plain must still be handled within the
    // delivery, while the second pull waits.
    kmtp->SendRaw(lmpeer::QueryAckFrame(queries[2].messageId, 7, 0, "next batch", 1));
    kmtp->SendRaw(lmpeer::QueryAckFrame(queries[1].messageId, 7, 0, "plain answer", 1));
    // PUBLISH is not withheld, so the server acknowledges this publish by itself.
    publish(channel, "sent meanwhile", caller("send"));
    // Messages go on being delivered until both answers are in.
    for (int message = 0; message < 2000 && !answeredWithin; ++message) {
      lmnet::CLmSocket::ReadAnswersDuringDelivery();
      answeredWithin = answers.await(ErrorOf("send"), 1, 5ms) && answers.count(ErrorOf("plain")) == 1;
    }
    // Snapshots are taken while still inside the delivery, for checking after it ends.
    publishesWithin = publishes.count([](auto&) { return true; });
    secondPullWithin = answers.count(ErrorOf("second pull"));
  };
  lmnet::SendQuery(channel, "pullMsg", "", 0, 0, "first", 5,
                   std::make_shared<DeliveringCallback>(answers, "pull", delivery));
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_QUERY, 1));
  // Answering the first pull with qos 1 starts the delivery.
  kmtp->SendRaw(lmpeer::QueryAckFrame(kmtp->FramesOfType(KMTP_QUERY)[0].messageId, 7, 0,
                                      "first batch", 1));
  auto ended = [](const std::string& name) {
    return [name](const Event& e) { return e.kind == "end" && e.topic == name; };
  };
  // The second pull's end is the last event, so both deliveries are over.
  ASSERT_TRUE(answers.await(ended("second pull")));
  EXPECT_TRUE(answeredWithin) << "the send and the plain query waited for the delivery";
  EXPECT_EQ(publishesWithin, 0u) << "the server publish was handed on during the delivery";
  EXPECT_EQ(secondPullWithin, 0u) << "a second delivery ran inside the first";

  // The send's and the plain query's answers may come in either order.
  std::vector<std::string> order;
  // Callme events are dropped, which leaves the six error and end events.
  for (const auto& e : answers.events())
    if (e.kind != "callme") order.push_back(e.kind + ":" + e.topic);
  ASSERT_EQ(order.size(), 6u);
  // Plain and send may swap. Sorting slots 1–2 puts "error:plain" before "error:send".
  std::sort(order.begin() + 1, order.begin() + 3);
  EXPECT_EQ(order, (std::vector<std::string>{"error:pull", "error:plain", "error:send", "end:pull",
                                             "error:second pull", "end:second pull"}));
  ASSERT_TRUE(publishes.await([](auto&) { return true; }));
  // The held publish is handed on after the delivery, and its id 41 was acknowledged.
  EXPECT_EQ(publishes.events()[0].text, "pushed first");
  ASSERT_TRUE(kmtp->WaitForFrames(KMTP_PUBACK, 1));
  EXPECT_EQ(kmtp->FramesOfType(KMTP_PUBACK)[0].messageId, 41);
}

// Each channel reconnects a limited number of times, so the cases are split
// over two channels.
TEST_F(SessionTest, MalformedFramesAreViolationsToo) {
  breakTheProtocol({
      {"accepting connack whose user id runs past the payload",
       [] {
         // A CONNACK built with a valid frame. Its payload is the case the label describes.
         uint8_t payload[6] = {0, 0, 0, 10, 'u', '1'};
         return lmnet::BuildFrame(lmnet::MakeHeader(lmnet::KMTP_CONNACK, 0), payload,
                                  sizeof payload);
       }()},
      {"five length bytes", FrameHead({0x80, 0x80, 0x80, 0x80, 0x01})},
      {"payload over the limit",
       [] {
         uint8_t length[5];
         // The buffer holds up to five length bytes, and `n` is how many were written. The encoded
         // value is one over the limit, so the head alone must be rejected.
         int n = lmnet::EncodeRemainingLength(lmnet::kKmtpMaxPayload + 1, length);
         return FrameHead(lmpeer::Bytes(length, length + n));
       }()},
  });
}

TEST_F(SessionTest, BodyTooLargeForOnePacketIsRefusedWithoutSending) {
  auto channel = openAccepted();
  // 8 tag + (2+6 "ppMsgP") + (2+8 "friend-1") + 2 id = 28 bytes before the body.
  std::string huge(lmnet::kKmtpMaxPayload - 27, 'x');
  // 28 bytes of fields plus kKmtpMaxPayload − 27 bytes of body is one byte over the limit. The
  // request is refused with 10002 and nothing is sent.
  publish(channel, huge, caller("huge publish"));
  ASSERT_TRUE(answers.await(ErrorOf("huge publish")));
  EXPECT_EQ(answers.events().back().code, 10002);
  EXPECT_EQ(answers.events().back().text, "Parameter error!");
  // The same body as a query is refused in the same way.
  query(channel, huge, caller("huge query"));
  ASSERT_TRUE(answers.await(ErrorOf("huge query")));
  EXPECT_EQ(answers.events().back().code, 10002);

  publish(channel, "small", caller("small"));
  ASSERT_TRUE(answers.await(ErrorOf("small")));
  EXPECT_EQ(answers.events().back().code, 0);
  auto frames = kmtp->FramesOfType(KMTP_PUBLISH);
  ASSERT_EQ(frames.size(), 1u) << "only the small publish went out";
  // A refused request leaves the connection up, so the next publish uses socket 1.
  EXPECT_EQ(frames[0].connection, 1) << "the connection was kept";
  EXPECT_TRUE(kmtp->FramesOfType(lmnet::KMTP_QUERY).empty());
}

TEST_F(SessionTest, RequestsWithoutAUsableChannel) {
  auto freedCaller = caller("no channel");
  // A null channel answers 3001 at once.
  lmnet::SendPublish(nullptr, "ppMsgP", "x", 1, 0, "b", 1, freedCaller);
  ASSERT_TRUE(answers.await(ErrorOf("no channel")));
  EXPECT_EQ(answers.events().back().code, 3001);
  EXPECT_EQ(answers.events().back().text, "net unavaliable.");

  kmtp->Withhold(lmnet::KMTP_CONNECT);
  // Opens without waiting for acceptance. With CONNECT withheld, no CONNACK arrives.
  auto channel = open();
  ASSERT_TRUE(kmtp->WaitForFrames(lmnet::KMTP_CONNECT, 1));
  // Before CONNACK the socket is ready: requests may go out already.
  publish(channel, "early", caller("early"));
  // Code 0 here means the publish went out and was acknowledged before any CONNACK.
  ASSERT_TRUE(answers.await(ErrorOf("early")));
  EXPECT_EQ(answers.events().back().code, 0);

  // Once the channel has been destroyed with DestroyChannel(2), a publish to it is answered 100.
  lmnet::DestroyChannel(2);
  auto late = caller("late");
  publish(channel, "late", late);
  ASSERT_TRUE(answers.await(ErrorOf("late")));
  EXPECT_EQ(answers.events().back().code, 100) << "no current channel any more";
}

}  // namespace

// The voice-call stand-ins: the media engine (its record, its answers
// before init, a failing transport, the loopback datagrams), a looping
// player of a ring-tone file, and the scripted network interface list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Random.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaEngine.h"
#include "platform/system/NetworkInterfaces.h"
#include "tests/support/TempDir.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

// Gives each test a fresh virtual clock and main loop installed as the shared ones, and resets the
// shared audio session and the player's play log. The shared interface list is reset after each
// test because one test changes it.
class MediaEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<VirtualClock>();
    Clock::setShared(clock);
    loop = std::make_shared<MainLoop>(clock);
    MainLoop::setShared(loop);
    AudioSession::shared().reset();
    AudioPlayer::resetPlayLog();
  }
  void TearDown() override { NetworkInterfaces::shared().reset(); }
  std::shared_ptr<VirtualClock> clock;
  std::shared_ptr<MainLoop> loop;
};

// A UDP socket on 127.0.0.1 with address reuse, as the call signalling
// keeps one on the media port; port 0 picks a free one.
class UdpSocket {
 public:
  // Opens a UDP socket, sets address reuse before binding, and binds to the given port, where 0
  // lets the system pick.
  explicit UdpSocket(uint16_t port = 0) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~UdpSocket() { ::close(fd_); }
  // Reads the bound port back with getsockname, which is how a socket bound to port 0 learns its
  // port.
  uint16_t port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  // Receives one datagram (real time, at most 10 s) and sends it back to
  // where it came from; the source port, or 0 when nothing came.
  uint16_t echoOne() {
    pollfd p{fd_, POLLIN, 0};
    // Waits up to 10000 ms of real time. A timeout or a poll error both give 0.
    if (::poll(&p, 1, 10000) != 1) return 0;
    // Datagrams longer than 64 bytes are cut to the buffer by recvfrom.
    char buffer[64];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return 0;
    ::sendto(fd_, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), n);
    return ntohs(from.sin_port);
  }

 private:
  int fd_;
};

TEST_F(MediaEngineTest, EveryCallIsRecordedAndAnswersMinusOneUntilInit) {
  MediaEngine engine;
  // Before init each call answers -1 but is still recorded, as the first entries of calls() show.
  EXPECT_EQ(engine.createLocalAudio(1), -1);
  EXPECT_EQ(engine.setMute(true), -1);
  EXPECT_EQ(engine.startTransport("127.0.0.1", 12000, "127.0.0.1", 5000, {}, ""), -1);
  EXPECT_EQ(engine.fini(), -1);
  EXPECT_FALSE(engine.isTransportRunning());

  std::vector<std::string> traced;
  MediaEngineParams params;
  params.traceLevel = 4;
  // The trace callback gets level and text, and only the first init is traced ("4 init").
  params.trace = [&](int level, const std::string& text) { traced.push_back(std::to_string(level) + " " + text); };
  EXPECT_EQ(engine.init(params), 0);
  // A second init answers 0 and is recorded again.
  EXPECT_EQ(engine.init(params), 0);  // already initialised: nothing changes
  EXPECT_EQ(engine.selectSendCodec(1, 22), 0);
  EXPECT_EQ(engine.setLoudspeaker(true), 0);
  EXPECT_TRUE(engine.isLoudspeakerOn());
  // Turning the loudspeaker on sets the shared audio session to PlayAndRecord and routes it to the
  // speaker.
  EXPECT_EQ(AudioSession::shared().category(), AudioCategory::PlayAndRecord);
  EXPECT_TRUE(AudioSession::shared().isRoutedToSpeaker());
  // Host "error" makes startTransport answer -1. The failed call is still recorded.
  EXPECT_EQ(engine.startTransport("error", 12000, "127.0.0.1", 5000, {}, ""), -1);
  EXPECT_EQ(engine.fini(), 0);
  // After fini the engine answers -1 again until the next init.
  EXPECT_EQ(engine.stopSendingLocal(1), -1);  // a later init makes a new session

  EXPECT_THAT(engine.calls(),
              ElementsAre("createLocalAudio 1", "mute 1", "startTransport 127.0.0.1:12000 -> 127.0.0.1:5000", "fini",
                          "init", "init", "selectSendCodec 1 22", "loudspeaker 1",
                          "startTransport error:12000 -> 127.0.0.1:5000", "fini", "stopSending 1"));
  EXPECT_THAT(traced, ElementsAre("4 init"));
}

TEST_F(MediaEngineTest, TransportFailureRunsTheCallbackOnAnEngineThread) {
  MediaEngine engine;
  // With no transport started there is nothing to fail, so it returns false.
  EXPECT_FALSE(engine.fireTransportFailure());
  engine.init({});
  std::thread::id ranOn;
  ASSERT_EQ(engine.startTransport("127.0.0.1", 12000, "127.0.0.1", 5000,
                                  [&] { ranOn = std::this_thread::get_id(); }, ""),
            0);
  EXPECT_TRUE(engine.isTransportRunning());
  EXPECT_TRUE(engine.fireTransportFailure());
  // ranOn is set by the time fireTransportFailure returns, and on a thread other than the test's.
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  engine.fini();
  EXPECT_FALSE(engine.isTransportRunning());
  // After fini the transport is stopped and no failure can be fired.
  EXPECT_FALSE(engine.fireTransportFailure());
}

TEST_F(MediaEngineTest, LoopbackSendsFromTheMediaPortBesideTheSignallingSocketAndCountsWhatReturns) {
  UdpSocket relay;
  UdpSocket signalling;  // keeps the media port, as the call's socket does
  // The engine sends from the port the signalling socket holds.
  const uint16_t mediaPort = signalling.port();
  MediaEngine engine;
  engine.setLoopback(true);
  engine.init({});
  ASSERT_EQ(engine.startTransport("127.0.0.1", mediaPort, "127.0.0.1", relay.port(), {}, ""), 0);

  // The first datagram leaves at startTransport, and its source port is the media port.
  EXPECT_EQ(relay.echoOne(), mediaPort);  // sent at once
  // Waits in real time up to 30 s for the echo to be counted.
  EXPECT_TRUE(engine.waitForDatagrams(1, std::chrono::seconds(30)));
  // The next datagram goes out only when the virtual clock passes one second.
  loop->advance(std::chrono::seconds(1));  // and every second
  EXPECT_EQ(relay.echoOne(), mediaPort);
  EXPECT_TRUE(engine.waitForDatagrams(2, std::chrono::seconds(30)));
  EXPECT_EQ(engine.datagramsSent(), 2u);
  EXPECT_EQ(engine.datagramsReceived(), 2u);

  engine.fini();
  // After fini, advancing three seconds sends nothing more and sendDatagram reports false.
  loop->advance(std::chrono::seconds(3));
  EXPECT_EQ(engine.datagramsSent(), 2u);
  EXPECT_FALSE(engine.sendDatagram());
}

TEST_F(MediaEngineTest, RingToneFileLoopsUntilStoppedAndIsRecorded) {
  lmtest::TempDir dir;
  // Two MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz): 2 x 1152 samples.
  std::vector<char> frame(417, 0);
  frame[0] = static_cast<char>(0xff), frame[1] = static_cast<char>(0xfb), frame[2] = static_cast<char>(0x90);
  frame[3] = static_cast<char>(0xc4);
  const auto tone = dir.path() / "ring.mp3";
  {
    std::ofstream out(tone, std::ios::binary);
    out.write(frame.data(), 417);
    out.write(frame.data(), 417);
  }
  auto player = AudioPlayer::makeWithContentsOfFile(tone);
  ASSERT_TRUE(player);
  // Two frames of 1152 samples at 44100 Hz last about 0.0522 s.
  EXPECT_NEAR(player->duration(), 2 * 1152 / 44100.0, 1e-9);
  EXPECT_EQ(player->channels(), 1);
  // -1 loops until stopped.
  player->numberOfLoops = -1;
  ASSERT_TRUE(player->play());
  loop->advance(std::chrono::seconds(3));
  EXPECT_TRUE(player->isPlaying());
  // Three seconds over a 0.0522 s tone is about 57 plays, so at least 50.
  EXPECT_GE(player->loopsPlayed(), 50);
  player->stop();
  // The second stop is not recorded: the log holds one play and one stop.
  player->stop();
  EXPECT_THAT(AudioPlayer::playLog(), ElementsAre("play ring.mp3", "stop ring.mp3"));

  EXPECT_FALSE(AudioPlayer::makeWithContentsOfFile(dir.path() / "missing.mp3"));
  const auto text = dir.path() / "text.mp3";
  std::ofstream(text) << "not a sound";
  // A file that is not an MPEG sound gives no player, like a missing one.
  EXPECT_FALSE(AudioPlayer::makeWithContentsOfFile(text));
}

TEST_F(MediaEngineTest, InterfaceListIsScriptedAndStartsWithLoopbackAsWifi) {
  auto& interfaces = NetworkInterfaces::shared();
  // After reset the list holds one entry, en0 at 127.0.0.1.
  EXPECT_EQ(interfaces.addresses(), (std::vector<InterfaceAddress>{{"en0", true, "127.0.0.1", true}}));
  interfaces.setAddresses({{"pdp_ip0", true, "10.1.2.3", true}});
  EXPECT_EQ(interfaces.addresses()->at(0).address, "10.1.2.3");
  // An unreadable list reads as no value rather than an empty list.
  interfaces.setUnreadable();
  EXPECT_FALSE(interfaces.addresses());
  interfaces.reset();
  EXPECT_EQ(interfaces.addresses()->size(), 1u);
}

TEST_F(MediaEngineTest, RandomSourceCanBeScripted) {
  setRandomSource([] { return 7u; });
  EXPECT_EQ(random32(), 7u);
  // An empty function restores the platform's source.
  setRandomSource({});
  // The platform's source again: two draws of 32 bits are not both 7.
  EXPECT_FALSE(random32() == 7u && random32() == 7u);
}

}  // namespace
}  // namespace platform

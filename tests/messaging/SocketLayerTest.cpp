// Socket layer over loopback: connect, queued send, flush on a full kernel
// buffer, peer close, connect time-out against a listener whose backlog is
// full, graceful close, sends from another thread; plus the ring buffer and
// name resolution.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpReader.h"
#include "protocol-stack/Sockets/SocketHandler.h"
#include "protocol-stack/Sockets/SocketUtils.h"
#include "protocol-stack/Sockets/TcpSocket.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "tests/support/WaitUntil.h"

using namespace lmnet;
using namespace std::chrono_literals;

namespace {

// A plain blocking listener on 127.0.0.1 with an ephemeral port.
class Listener {
 public:
  // Binding with the port left at zero lets the kernel choose a free port, and getsockname then
  // reads that port back. The backlog parameter matters only to the connect time-out test, which
  // passes 0.
  explicit Listener(int backlog = 8) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int fd() const { return fd_; }
  // Accepts one connection (blocking; a guard of 10 s real time).
  int Accept() {
    // Polling before accept turns a connection that never arrives into a -1 return after 10 s, so
    // a test fails instead of hanging in a blocking accept.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return -1;
    return ::accept(fd_, nullptr, nullptr);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads until exactly n bytes have arrived, until 10 s pass with nothing readable, or until end of
// stream or an error. Whatever arrived is returned, so callers detect failure by comparing the
// result. Asking for more than the peer sends, as the graceful-close test does with 100, returns
// early only because the peer's end of stream ends the loop.
std::string RecvAll(int fd, size_t n) {
  std::string out;
  char buf[65536];
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) break;
    // Capping each recv at the bytes still missing keeps the result from ever growing past n.
    ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

// Records each callback as a string in `events`, in the order they fire, so tests can compare
// whole sequences. Raw data is appended to `received`.
class Probe : public TcpSocket {
 public:
  using TcpSocket::TcpSocket;
  std::vector<std::string> events;
  std::string received;
  // 999 marks that OnConnect has not run yet. Once it runs, this holds the output still queued at
  // that moment.
  size_t outputAtConnect = 999;
  void OnConnect() override {
    outputAtConnect = GetOutputLength();
    events.push_back("connect");
  }
  void OnConnectFailed() override { events.push_back("connect failed"); }
  void OnDisconnect() override { events.push_back("disconnect"); }
  // This overload is recorded as "disconnect info,code". After a plain peer close it shows up as
  // "disconnect 0,0", right after the one-argument "disconnect".
  void OnDisconnect(short info, int code) override {
    events.push_back("disconnect " + std::to_string(info) + "," + std::to_string(code));
  }
  void OnDelete() override { events.push_back("delete"); }
  void OnTimeout() override { events.push_back("timeout"); }
  void OnRawData(const char* b, size_t n) override { received.append(b, n); }
  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

// Runs passes until pred holds, or fails after lmtest::kWaitLimit of real
// time. On the machine's clock a pass waits at most 20 ms for I/O; on a
// VirtualClock, whose wait for I/O ends only when time is moved, a pass only
// takes what is ready, and the thread sleeps between passes.
template <class Pred>
bool PassUntil(SocketHandler& h, Pred pred) {
  // A VirtualClock is detected by its dynamic type. Then only zero-wait passes make sense, and
  // lmtest::waitUntil does the sleeping and the real-time limit.
  if (std::dynamic_pointer_cast<platform::VirtualClock>(h.GetClock()))
    return lmtest::waitUntil(pred, [&] { h.Select(0, 0); });
  platform::RealClock real;
  const auto giveUp = real.now() + lmtest::kWaitLimit;
  while (!pred() && real.now() < giveUp) h.Select(0, 20000);
  // The condition is checked once more, so one that became true on the last pass before the limit
  // still counts as success.
  return pred();
}

// Connects `client` to `listener` through `handler`; the peer's descriptor,
// or -1 when the connection did not come.
int ConnectProbe(Listener& listener, SocketHandler& handler, Probe& client) {
  // A failed Open yields -1 before anything is added to the handler.
  if (!client.Open("127.0.0.1", listener.port())) return -1;
  handler.Add(&client);
  if (!PassUntil(handler, [&] { return client.Has("connect"); })) return -1;
  // The accept comes only after the client reports the connection, so the listener's queue already
  // holds it.
  return listener.Accept();
}

}  // namespace

TEST(SocketLayer, ConnectsSendsAndReceives) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  EXPECT_TRUE(client.IsConnected());
  int peer = listener.Accept();
  ASSERT_GE(peer, 0);

  EXPECT_EQ(client.Send("hello"), 0);
  EXPECT_EQ(RecvAll(peer, 5), "hello");
  ASSERT_EQ(::send(peer, "world", 5, 0), 5);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.received == "world"; }));
  // Both counters show 5: the byte count of "world", and the same bytes still held in the default
  // input buffer after OnRawData has seen them.
  EXPECT_EQ(client.GetBytesReceived(), 5u);
  EXPECT_EQ(client.GetInputBuffer().Queued(), 5u);  // the input buffer is on by default
  ::close(peer);
}

TEST(SocketLayer, BytesSentWhileConnectingGoOutBeforeOnConnect) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  // Sending while the connection is still in progress returns -3, yet the bytes are kept. The peer
  // still receives "early", and OnConnect finds no output left. The queued bytes are therefore
  // written before OnConnect runs.
  EXPECT_EQ(client.Send("early"), -3);
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  EXPECT_EQ(client.outputAtConnect, 0u);
  int peer = listener.Accept();
  EXPECT_EQ(RecvAll(peer, 5), "early");
  ::close(peer);
}

TEST(SocketLayer, FullKernelBufferKeepsOutputQueuedAndFlushesInOrder) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  int peer = listener.Accept();

  // The peer reads nothing yet: pieces go out until the kernel's buffers
  // (their size depends on the machine's settings) are full and the socket
  // keeps the rest, then one more piece goes behind what it keeps.
  constexpr size_t kPiece = 1024 * 1024;
  // The 256 MiB cap ends the filling loop on a machine whose kernel buffers never fill. The
  // following ASSERT then fails with the byte count.
  constexpr size_t kMostBytes = 256 * kPiece;
  std::string big;
  auto sendPiece = [&] {
    const size_t start = big.size();
    for (size_t i = start; i < start + kPiece; ++i) {
      // Each byte depends on its position in `big`, so a piece that is dropped, repeated or
      // reordered makes the final comparison fail.
      big.push_back(static_cast<char>(i * 7 + i / 4096));
    }
    return client.SendBuf(big.data() + start, kPiece);
  };
  while (!client.HasOutput() && big.size() < kMostBytes) ASSERT_EQ(sendPiece(), 0);
  ASSERT_TRUE(client.HasOutput()) << "the kernel took " << big.size() << " bytes unread";
  EXPECT_EQ(sendPiece(), 0);

  std::string got;
  // RecvAll blocks, so it runs on its own thread while this thread runs the passes that flush the
  // socket's queued output.
  std::thread reader([&] { got = RecvAll(peer, big.size()); });
  // The result is not asserted here. The checks after the join report both the leftover output and
  // how many bytes arrived.
  PassUntil(handler, [&] { return !client.HasOutput(); });
  reader.join();
  EXPECT_FALSE(client.HasOutput());
  EXPECT_TRUE(got == big) << "received " << got.size() << " of " << big.size();
  ::close(peer);
}

TEST(SocketLayer, PeerCloseReportsDisconnectThenDelete) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  ::close(listener.Accept());
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("delete"); }));
  // A close by the peer is expected to produce both disconnect callbacks and then delete, in
  // exactly this order, with nothing else.
  EXPECT_EQ(client.events,
            (std::vector<std::string>{"connect", "disconnect", "disconnect 0,0", "delete"}));
  EXPECT_TRUE(client.Lost());
  // After the delete, the handler holds no entry for the descriptor.
  EXPECT_EQ(handler.MappedCount(), 0u);
}

TEST(SocketLayer, WritingToAResetPeerIsAnErrorNotASignal) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  int peer = ConnectProbe(listener, handler, client);
  ASSERT_GE(peer, 0);
  // A linger time of zero makes close send a reset instead of an orderly end of stream.
  linger hard{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(peer);  // RST
  // The reset reaches the socket when the kernel gets to it: sends go on
  // until the client hears of it.
  std::string chunk(4096, 'x');
  platform::RealClock real;
  const auto giveUp = real.now() + lmtest::kWaitLimit;
  // Each round writes 4 KiB and runs a 10 ms pass. A write into a reset TCP connection can raise
  // SIGPIPE, which ends the process by default. Reaching the checks below shows the reset surfaced
  // as a lost connection instead.
  while (!client.Lost() && real.now() < giveUp) {
    client.SendBuf(chunk.data(), chunk.size());
    handler.Select(0, 10000);
  }
  EXPECT_TRUE(client.Lost());  // and the process is still alive
  // Once the connection is lost, SendBuf returns -2.
  EXPECT_EQ(client.SendBuf("x", 1), -2);
}

TEST(SocketLayer, ConnectTimesOutAgainstAFullBacklogOnVirtualTime) {
  Listener listener(0);
  // Fill the accept queue so that further handshakes get no answer.
  std::vector<int> fillers;
  // Four non-blocking connects that are never accepted fill the listener's queue. Their
  // descriptors stay open until the end so the queue stays full.
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(listener.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  auto clock = std::make_shared<platform::VirtualClock>();
  SocketHandler handler(clock);
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  ASSERT_TRUE(client.Connecting());
  handler.Add(&client);
  // A first zero-wait pass registers the connecting socket before virtual time moves.
  handler.Select(0, 0);
  clock->advance(5s);
  handler.Select(0, 0);
  EXPECT_TRUE(client.events.empty()) << "5 s are not more than the 5 s limit";
  clock->advance(1s);
  handler.Select(0, 0);
  // Once 6 s of virtual time have passed, the failure is reported and the socket deleted. There is
  // no disconnect in between, because no connection was ever made.
  EXPECT_EQ(client.events, (std::vector<std::string>{"connect failed", "delete"}));
  EXPECT_FALSE(client.Connecting());
  for (int f : fillers) ::close(f);
}

TEST(SocketLayer, GracefulCloseShutsTheWriteSideThenCloses) {
  Listener listener;
  auto clock = std::make_shared<platform::VirtualClock>();
  SocketHandler handler(clock);
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  // Accept can come before the handler's first pass, because the kernel completes the loopback
  // handshake without it.
  int peer = listener.Accept();
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));

  client.Send("bye");
  client.SetCloseAndDelete(true);
  handler.Select(0, 0);  // shuts the write side
  EXPECT_FALSE(client.Has("delete"));
  // RecvAll stops after 3 of the 100 bytes asked for, because end of stream follows "bye". This
  // shows the queued data was written before the write side was shut.
  EXPECT_EQ(RecvAll(peer, 100), "bye");  // then end of stream
  handler.Select(0, 0);
  // The second pass sees the shutdown completed, deletes the socket and leaves its descriptor at
  // -1.
  EXPECT_TRUE(client.Has("delete"));
  EXPECT_EQ(client.GetSocket(), -1);
  ::close(peer);
}

TEST(SocketLayer, CloseWithStuckOutputGivesUpAfterFiveSeconds) {
  Listener listener;
  auto clock = std::make_shared<platform::VirtualClock>();
  SocketHandler handler(clock);
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  int peer = listener.Accept();
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  std::string big(16 * 1024 * 1024, 'z');
  // The peer never reads, so most of the 16 MiB stays queued in the socket, and the close cannot
  // finish by flushing.
  client.SendBuf(big.data(), big.size());
  ASSERT_TRUE(client.HasOutput());
  client.SetCloseAndDelete(true);
  handler.Select(0, 0);
  clock->advance(4s);
  handler.Select(0, 0);
  EXPECT_FALSE(client.Has("delete"));
  clock->advance(1s);
  handler.Select(0, 0);
  // 4 s plus 1 s makes 5 s since the close began, and this already ends it. The connect time-out
  // test, by contrast, needs more than 5 s.
  EXPECT_TRUE(client.Has("delete"));
  ::close(peer);
}

TEST(SocketLayer, ADescriptorClosedBehindTheHandlerIsDroppedNextPass) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  // Close is called outside the handler. The next pass finds the entry without a valid socket,
  // deletes it and unmaps it.
  client.Close();
  handler.Select(0, 0);
  EXPECT_TRUE(client.Has("delete"));
  EXPECT_EQ(handler.MappedCount(), 0u);
}

TEST(SocketLayer, SendsFromAnotherThreadWhileTheLoopRuns) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  std::atomic<bool> stop{false};
  std::atomic<bool> connected{false};
  std::thread loop([&] {
    while (!stop) {
      // Each pass may wait up to one second. Wakeup below cuts that wait short, so the join does
      // not stall.
      handler.Select(1, 0);
      // The flag is atomic because the sender thread reads what this loop thread writes.
      if (client.IsConnected()) connected = true;
    }
  });
  int peer = listener.Accept();
  std::string expected;
  std::thread sender([&] {
    // A connection that never comes fails the test.
    if (!lmtest::waitUntil([&] { return connected.load(); })) return;
    // These 200 sends come from a thread other than the loop. The peer is expected to receive them
    // whole and in order.
    for (int i = 0; i < 200; ++i) client.Send("m" + std::to_string(i) + ";");
  });
  for (int i = 0; i < 200; ++i) expected += "m" + std::to_string(i) + ";";
  sender.join();
  EXPECT_TRUE(connected) << "the client never connected";
  if (connected) {
    EXPECT_EQ(RecvAll(peer, expected.size()), expected);
  }
  stop = true;
  handler.Wakeup();
  loop.join();
  ::close(peer);
}

// A thread that queues its writes for the loop (a run of publishes) may wait
// inside that scope for the peer's answer: the loop writes what it queued,
// in order, without the scope ending.
TEST(SocketLayer, WritesQueuedForTheLoopLeaveInOrderWhileTheirThreadWaits) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  int peer = ConnectProbe(listener, handler, client);
  ASSERT_GE(peer, 0);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    while (!stop) handler.Select(1, 0);
  });
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "m" + std::to_string(i) + ";";
  std::string received;
  std::thread sender([&] {
    // Writes made while this object exists are queued for the loop thread instead of going out on
    // this thread. RecvAll inside the scope succeeds only if the loop writes them in the meantime.
    // Otherwise it gives up after 10 s and `received` comes out short.
    TcpSocket::QueueWritesOnThisThread queued;
    for (int i = 0; i < 200; ++i) client.Send("m" + std::to_string(i) + ";");
    received = RecvAll(peer, expected.size());
  });
  sender.join();
  EXPECT_EQ(received, expected);
  // Outside the scope a write goes out at once again.
  stop = true;
  handler.Wakeup();
  loop.join();
  // With the loop stopped, this write can only go out directly on the calling thread.
  EXPECT_EQ(client.Send("direct"), 0);
  EXPECT_EQ(RecvAll(peer, 6), "direct");
  ::close(peer);
}

TEST(SocketLayer, AdmissionKeepsOneEntryPerDescriptor) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  // The handler keeps one entry per descriptor, so the second Add of the same socket leaves the
  // counts at 1.
  handler.Add(&client);  // queued twice: kept once
  handler.Select(0, 0);
  EXPECT_EQ(handler.MappedCount(), 1u);
  EXPECT_EQ(handler.GetCount(), 1u);

  Probe unopened(handler);  // no descriptor: refused and told
  handler.Add(&unopened);
  handler.Select(0, 0);
  // A socket without a descriptor gets only the delete callback, and the handler's count is
  // unchanged.
  EXPECT_EQ(unopened.events, std::vector<std::string>{"delete"});
  EXPECT_EQ(handler.GetCount(), 1u);
}

namespace {
// Stores received bytes into its input buffer itself and cuts frames out of
// it, as the KMTP connection does.
class FrameProbe : public Probe {
 public:
  // With the socket's own storing turned off, OnRawData writes into the buffer itself. Each byte
  // is then stored once.
  explicit FrameProbe(ISocketHandler& h) : Probe(h) { DisableInputBuffer(true); }
  std::vector<uint32_t> lengths;
  int refusedWrites = 0;
  void OnRawData(const char* b, size_t n) override {
    // An all-or-nothing write that does not fit is refused whole. Counting refusals lets the test
    // tell lost bytes from slow ones.
    if (!GetInputBuffer().Write(b, n)) ++refusedWrites;
    for (;;) {
      std::unique_ptr<KmtpRecvPackage> p;
      std::optional<uint16_t> id;
      // Whole frames are taken out until none is complete. A partial frame's head stays buffered
      // for the next read.
      if (ReadKmtpPackage(GetInputBuffer(), p, id) != KmtpRead::kPacket) break;
      lengths.push_back(p->length);
    }
  }
};
}  // namespace

TEST(SocketLayer, MoreThanTheReceiveBufferAtOnceLosesNoBytes) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  FrameProbe client(handler);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.Has("connect"); }));
  int peer = listener.Accept();

  // Sent in one go; the first frame is 20478 bytes, so the second one's head
  // straddles the end of the first full read and stays buffered.
  std::string stream;
  std::vector<uint32_t> sizes;
  for (uint32_t i = 0; i < 40; ++i) {
    // Payload sizes run 20473 first, then cycle through 20475, 24475 and 28475. For example, i = 1
    // gives 20475 + 1 × 4000 = 24475.
    uint32_t size = i == 0 ? 20473 : 20475 + (i % 3) * 4000;
    std::vector<uint8_t> payload(size, static_cast<uint8_t>(i));
    auto frame = BuildFrame(MakeHeader(KMTP_PUBLISH, 1), payload.data(), payload.size());
    stream.append(frame.begin(), frame.end());
    sizes.push_back(size);
  }
  // A blocking send of the whole stream can stall until the client reads, so it runs on its own
  // thread while this one runs passes.
  std::thread writer([&] {
    size_t at = 0;
    while (at < stream.size()) {
      ssize_t n = ::send(peer, stream.data() + at, stream.size() - at, 0);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
  });
  // Stopping at the first refused write keeps a failure from waiting out the whole limit.
  PassUntil(handler,
            [&] { return client.lengths.size() == sizes.size() || client.refusedWrites > 0; });
  writer.join();
  EXPECT_EQ(client.refusedWrites, 0);
  // Each decoded length is expected to equal the payload size it was built from, in sending order.
  EXPECT_EQ(client.lengths, sizes);
  ::close(peer);
}

TEST(SocketLayer, RetryFlagClosesTheFirstAttemptAndConnectsAgain) {
  Listener listener;
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe client(handler);
  client.SetRetryClientConnect(true);
  ASSERT_TRUE(client.Open("127.0.0.1", listener.port()));
  handler.Add(&client);
  // With the retry flag set, one pass ends the first attempt and opens a new connection. The
  // listener therefore sees two connections.
  handler.Select(0, 0);  // closes the first attempt and starts the second
  EXPECT_FALSE(client.IsConnected());  // whatever the first attempt reached
  int first = listener.Accept();
  int second = listener.Accept();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(PassUntil(handler, [&] { return client.IsConnected() && handler.MappedCount() == 1; }));
  // An empty result means the first connection ended without data. The "x" sent next arrives only
  // on the second connection.
  EXPECT_EQ(RecvAll(first, 1), "");  // the first attempt was closed
  client.Send("x");
  EXPECT_EQ(RecvAll(second, 1), "x");
  EXPECT_TRUE(client.Has("connect"));
  // The retry is expected to report neither a delete nor a failed connect, and to leave one mapped
  // entry.
  EXPECT_FALSE(client.Has("delete"));
  EXPECT_FALSE(client.Has("connect failed"));
  ::close(first);
  ::close(second);
}

TEST(SocketLayer, ANewerSocketOnAMappedDescriptorReplacesTheOlder) {
  SocketHandler handler(std::make_shared<platform::RealClock>());
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Probe older(handler);
  Probe newer(handler);
  older.Attach(fds[0]);
  handler.Add(&older);
  handler.Select(0, 0);
  newer.Attach(fds[0]);
  handler.Add(&newer);
  // Adding a newer socket on the same descriptor displaces the older one. Adding the older one
  // again is refused. Each of the two steps gives it one delete, with no disconnect.
  handler.Add(&older);  // the older one again: refused
  handler.Select(0, 0);
  EXPECT_EQ(older.events, (std::vector<std::string>{"delete", "delete"}));
  EXPECT_TRUE(newer.events.empty());
  EXPECT_TRUE(handler.Valid(&newer));
  EXPECT_FALSE(handler.Valid(&older));
  older.Attach(-1);  // the descriptor belongs to `newer`
  ::close(fds[1]);
}

TEST(SocketLayer, ErrorsAreLoggedOnlyWhenVerbose) {
  std::vector<std::string> lines;
  // The sink and the verbose flag are global. Both are restored before the first ASSERT, so an
  // early return cannot leave them changed for later tests.
  lmsdk::SetLogSink([&](const std::string& l) { lines.push_back(l); });
  SocketHandler handler(std::make_shared<platform::RealClock>());
  Probe idle(handler);
  idle.Close();
  // Without verbose logging, closing a socket that has no descriptor writes nothing.
  EXPECT_TRUE(lines.empty());
  lmsdk::SetVerboseLogging(true);
  idle.Close();
  EXPECT_EQ(idle.SendBuf("x", 1), -2);
  lmsdk::SetVerboseLogging(false);
  lmsdk::SetLogSink(nullptr);
  // Three lines come out: one from the verbose Close and two from the single SendBuf.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("]   fd -1 :: Socket::Close: 0 file descriptor invalid\n\n"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("SendBuf: -1 Attempt to write to a non-ready socket"), std::string::npos);
  EXPECT_NE(lines[2].find("SendBuf: 0  * GetSocket() == INVALID_SOCKET"), std::string::npos);
}

TEST(InputBuffer, AllOrNothingWritesAndShortReads) {
  // Eight bytes of room: 6 fit, but 6 + 3 = 9 does not, and none of the 3 are stored.
  InputBuffer b(8);
  EXPECT_TRUE(b.Write("abcdef", 6));
  EXPECT_FALSE(b.Write("xyz", 3));  // 9 > 8: nothing stored
  EXPECT_EQ(b.Queued(), 6u);
  char out[16] = {};
  size_t n = 4;
  // Read returns false when it got all it asked for, here 4 of the 6 queued bytes. It returns true
  // when fewer came.
  EXPECT_FALSE(b.Read(out, n));
  EXPECT_EQ(std::string(out, n), "abcd");
  EXPECT_TRUE(b.Write("ghijkl", 6));  // wraps around the end
  n = 10;
  // "ef" remained and 6 more made 8, so a request for 10 gets 8 and sets n to 8.
  EXPECT_TRUE(b.Read(out, n));  // fewer than asked
  EXPECT_EQ(std::string(out, n), "efghijkl");
  // After 4 + 8 bytes read, a plain wrap of 8 would leave the position at 4. The test instead
  // expects 0 once the buffer is empty.
  EXPECT_EQ(b.ReadPosition(), 0u);
  n = 0;
  // Asking for zero bytes is not reading fewer than asked, so this returns false.
  EXPECT_FALSE(b.Read(out, n));
}

TEST(NameResolution, NumericQuadsAreReadWithoutLookup) {
  // Names go to a stub in place of the system's name service.
  std::vector<std::string> looked;
  // The stub records every name it is asked for and resolves only "chat.test", to the loopback
  // address.
  SetNameLookup([&](const std::string& host, in_addr& address) {
    looked.push_back(host);
    return host == "chat.test" && inet_pton(AF_INET, "127.0.0.1", &address) == 1;
  });
  // The destructor clears the stub even when an ASSERT below returns early, so later tests use the
  // default lookup again.
  struct Restore {
    ~Restore() { SetNameLookup(nullptr); }
  } restore;
  struct Case {
    std::string host;
    bool ok;
    std::string dotted;
  } cases[] = {
      {"10.0.0.1", true, "10.0.0.1"},
      {"300.1.1.1", true, "44.1.1.1"},
      {"127.0.0.1", true, "127.0.0.1"},
      {"chat.test", true, "127.0.0.1"},
      {"no-such-host.invalid", false, ""},
  };
  for (const auto& c : cases) {
    in_addr a{};
    // Numeric quads are parsed here without the stub. The test expects 300 in the first place to
    // come back as 44, that is 300 minus 256.
    ASSERT_EQ(u2ip(c.host, a), c.ok) << c.host;
    if (c.ok) {
      EXPECT_EQ(Ipv4Address(a, 80).Convert(true), c.dotted + ":80") << c.host;
    }
  }
  EXPECT_TRUE(IsIpv4("1.2.3.4"));
  EXPECT_FALSE(IsIpv4("10.0.0"));
  EXPECT_FALSE(IsIpv4("a.b.c.d"));
  EXPECT_FALSE(Ipv4Address(std::string("no-such-host.invalid"), 1).IsValid());
  // The unknown name is looked up twice, once by u2ip and once by the Ipv4Address built from the
  // string. None of the numeric hosts appear.
  EXPECT_EQ(looked, (std::vector<std::string>{"chat.test", "no-such-host.invalid",
                                              "no-such-host.invalid"}))
      << "dotted quads never reach the lookup";
}

TEST(SocketText, HelpersOfTheNavigationCode) {
  std::string host;
  int port = 0;
  SplitHostPort("chat.example.org:8090", &host, &port);
  EXPECT_EQ(host, "chat.example.org");
  EXPECT_EQ(port, 8090);
  port = 7;
  // Without a colon, the whole text becomes the host and the port keeps its earlier value of 7.
  SplitHostPort("plain", &host, &port);
  EXPECT_EQ(host, "plain");
  EXPECT_EQ(port, 7);

  EXPECT_EQ(TextToNumber("12345"), 12345);
  EXPECT_EQ(NumberToText(-42), "-42");
  std::string s = "iPhone-7-1";
  StrReplace(s, "-", '_');
  EXPECT_EQ(s, "iPhone_7_1");

  // Leading and trailing spaces are dropped, both separators split words, and an empty string
  // marks the end.
  Tokenizer t("  a, b;c ", ",;");
  EXPECT_EQ(t.GetWord(), "a");
  EXPECT_EQ(t.GetWord(), "b");
  EXPECT_EQ(t.GetWord(), "c");
  EXPECT_EQ(t.GetWord(), "");

  uint8_t storage[4];
  ByteHolder holder{4, 2, storage};
  // According to these two results, 2 more bytes still fit in the 4 bytes of storage, and 3 more
  // after them do not.
  EXPECT_TRUE(AppendBytes(holder, "ab", 2));
  EXPECT_FALSE(AppendBytes(holder, "abc", 3));
}

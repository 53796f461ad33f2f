/*
 * Runs a loopback KMTP server on its own thread, with one poll loop that accepts clients, reads
 * and decodes their frames, records them under mutex_ and answers each one from the script or a
 * FrameHandler. Test threads never touch sockets: they queue closures through RunOnServer, which
 * writes a wake byte and blocks until the loop has run that closure. As a result connections_ and
 * every Connection are used only on the server thread. Output goes through SendTo, which writes at
 * once when nothing is queued and appends otherwise, and Flush drains that queue on POLLOUT.
 * Counters, the frame log and the script live under mutex_, and changed_ wakes every waiter when
 * they change.
 */
#include "testpeers/messaging/KmtpTestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol-stack/Sockets/InputBuffer.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpReader.h"

namespace lmpeer {

using namespace lmnet;

namespace {
// A client that lets this much output pile up is dropped.
constexpr size_t kMaxQueuedOutput = 64u << 20;
}  // namespace

// Per-client state, used only on the server thread. out holds bytes not yet sent from outAt on, so
// out.size() - outAt is what is still queued.
struct KmtpTestServer::Connection {
  int id = 0;
  int fd = -1;
  // Both Push and Link pre-increment this counter, so a fresh connection's first id is 1. As a
  // uint16_t it wraps from 65535 to 0.
  uint16_t nextMessageId = 0;
  // ReadFrom never reads more than this buffer's free room, so a partial frame plus new bytes
  // always fit.
  InputBuffer input{1 << 20};
  Bytes out;             // written from outAt on when the socket takes it
  size_t outAt = 0;
  bool holdOutput = false;  // while the frames of one read are answered
  bool closing = false;     // CloseWhenSent: no more output, input dropped
  bool outputEnded = false; // its sending side is shut
};

// Gives frame handlers and RunWithLink access to the connections, always on the server thread,
// where connections_ needs no lock. Unlike the test actions, connection 0 names no connection
// here.
class KmtpTestServer::Link final : public KmtpLink {
 public:
  explicit Link(KmtpTestServer& server) : server_(server) {}
  void Send(int connection, const Bytes& frame) override {
    if (connection == 0) return;
    if (Connection* c = server_.Pick(connection)) server_.SendTo(*c, frame);
  }
  void Close(int connection) override {
    if (connection == 0) return;
    if (Connection* c = server_.Pick(connection)) server_.Drop(*c);
  }
  void CloseWhenSent(int connection) override {
    if (connection == 0) return;
    Connection* c = server_.Pick(connection);
    // A second CloseWhenSent is ignored. The write side shuts now if nothing is queued or held,
    // and otherwise once Flush empties the queue.
    if (c == nullptr || c->closing) return;
    c->closing = true;
    server_.EndOutputIfClosing(*c);
  }
  uint16_t NextMessageId(int connection) override {
    // Returns 0 for connection 0 or a connection that is gone.
    Connection* c = connection == 0 ? nullptr : server_.Pick(connection);
    return c ? ++c->nextMessageId : 0;
  }
  uint32_t ServerTime() override {
    // The public ServerTime takes the lock itself; the private one expects its caller to hold it
    // because serverTime_ is set from other threads.
    std::lock_guard lock(server_.mutex_);
    return server_.ServerTime();
  }

 private:
  KmtpTestServer& server_;
};

// Script mode: with no handler, Answer builds replies from the Set* values.
KmtpTestServer::KmtpTestServer(std::shared_ptr<platform::Clock> clock)
    : KmtpTestServer(std::move(clock), nullptr) {}

KmtpTestServer::KmtpTestServer(std::shared_ptr<platform::Clock> clock, FrameHandler* handler,
                               uint16_t port)
    : clock_(clock ? std::move(clock) : platform::Clock::shared()),
      handler_(handler),
      link_(std::make_unique<Link>(*this)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Bound to loopback only, so only local clients can connect.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  // Unbound, listen() would pick a port of its own: 0 says it failed.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(listenFd_, 16) == 0 &&
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
  // The wake pipe lets other threads break poll(). It is non-blocking so a full pipe never stalls
  // a writer, and Loop can read it dry until EAGAIN.
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
  // Started last, once every member Loop reads has been set.
  thread_ = std::thread([this] { Loop(); });
}

// Setting stop_ releases any RunOnServer waiter, the wake byte breaks poll, and Loop returns at
// its next stop_ check. Sockets are closed only after join, so the loop never polls a closed
// descriptor. Connections still open here never reach OnClosed.
KmtpTestServer::~KmtpTestServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  char b = 1;
  (void)!::write(wakeWrite_, &b, 1);
  thread_.join();
  for (auto& [id, c] : connections_) ::close(c->fd);
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

void KmtpTestServer::SetConnAck(uint16_t code, std::optional<std::string> userId) {
  std::lock_guard lock(mutex_);
  connAckCode_ = code;
  connAckUser_ = std::move(userId);
}

void KmtpTestServer::SetPubAckStatus(const std::string& topic, uint16_t status) {
  std::lock_guard lock(mutex_);
  pubAckStatus_[topic] = status;
}

void KmtpTestServer::SetQueryReply(const std::string& topic, Reply reply) {
  SetQueryHandler(topic, [reply](const ClientFrame&) { return reply; });
}

void KmtpTestServer::SetQueryHandler(const std::string& topic, QueryHandler handler) {
  std::lock_guard lock(mutex_);
  queryHandlers_[topic] = std::move(handler);
}

void KmtpTestServer::SetServerTime(uint32_t seconds) {
  std::lock_guard lock(mutex_);
  serverTime_ = seconds;
}

// Record reads withheld_ under the same lock, so a frame counted after this call returns is not
// answered.
void KmtpTestServer::Withhold(int type, bool on) {
  std::lock_guard lock(mutex_);
  if (on) {
    withheld_.insert(type);
  } else {
    withheld_.erase(type);
  }
}

// Caller holds mutex_. Without a fixed time the result is whole seconds of wall time, for example
// 1234567890123 ms gives 1234567890.
uint32_t KmtpTestServer::ServerTime() const {
  if (serverTime_) return *serverTime_;
  return static_cast<uint32_t>(clock_->wallMillis() / 1000);
}

// Each action gets a ticket equal to the number queued so far. Loop bumps actionsDone_ once per
// action, in queue order, so the wait ends when this action has run. Once stop_ is set it returns
// whether or not the action ran.
void KmtpTestServer::RunOnServer(std::function<void()> action) {
  std::unique_lock lock(mutex_);
  actions_.push_back(std::move(action));
  uint64_t ticket = ++actionsQueued_;
  char b = 1;
  (void)!::write(wakeWrite_, &b, 1);
  changed_.wait(lock, [&] { return actionsDone_ >= ticket || stop_; });
}

// Ids only grow with accepts, so connection 0 picks the newest connection still open. Null when
// nothing matches.
KmtpTestServer::Connection* KmtpTestServer::Pick(int connection) {
  if (connection == 0) return connections_.empty() ? nullptr : connections_.rbegin()->second.get();
  auto it = connections_.find(connection);
  return it == connections_.end() ? nullptr : it->second.get();
}

void KmtpTestServer::Push(const std::string& topic, const std::string& targetId,
                          const std::string& body, int qos, int connection, uint16_t messageId) {
  RunOnServer([=, this] {
    if (Connection* c = Pick(connection)) {
      // A nonzero messageId is sent as given and leaves the connection's counter unchanged.
      uint16_t id = messageId != 0 ? messageId : ++c->nextMessageId;
      uint32_t time;
      {
        std::lock_guard lock(mutex_);
        time = ServerTime();
      }
      SendTo(*c, ServerPublishFrame(topic, targetId, id, time, body, qos));
    }
  });
}

void KmtpTestServer::SendDisconnect(uint16_t reason, int connection) {
  SendRaw(ServerDisconnectFrame(reason), connection);
}

void KmtpTestServer::SendRaw(const Bytes& bytes, int connection) {
  RunOnServer([=, this] {
    if (Connection* c = Pick(connection)) SendTo(*c, bytes);
  });
}

// With an empty queue each byte becomes its own send(). Once any byte queues, the rest are simply
// appended behind it.
void KmtpTestServer::SendOneByteAtATime(const Bytes& bytes, int connection) {
  RunOnServer([=, this] {
    if (Connection* c = Pick(connection))
      for (uint8_t b : bytes) SendTo(*c, Bytes{b});
  });
}

void KmtpTestServer::CloseConnection(int connection) {
  RunOnServer([=, this] {
    if (Connection* c = Pick(connection)) Drop(*c);
  });
}

void KmtpTestServer::RunWithLink(std::function<void(KmtpLink&)> action) {
  RunOnServer([this, action = std::move(action)] { action(*link_); });
}

// Trims the oldest frames at once. With a limit of 0 the log empties and Record logs nothing more,
// while frameCounts_ keeps counting.
void KmtpTestServer::SetFrameLogLimit(size_t frames) {
  std::lock_guard lock(mutex_);
  frameLogLimit_ = frames;
  while (frames_.size() > frameLogLimit_) frames_.pop_front();
}

std::vector<ClientFrame> KmtpTestServer::Frames() const {
  std::lock_guard lock(mutex_);
  return {frames_.begin(), frames_.end()};
}

uint64_t KmtpTestServer::FrameCount(int type) const {
  std::lock_guard lock(mutex_);
  // Types outside 0..15 have no counter and read as 0.
  return type >= 0 && type < 16 ? frameCounts_[type] : 0;
}

std::vector<ClientFrame> KmtpTestServer::FramesOfType(int type) const {
  std::lock_guard lock(mutex_);
  std::vector<ClientFrame> out;
  for (const auto& f : frames_)
    if (f.type == type) out.push_back(f);
  return out;
}

int KmtpTestServer::Accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int KmtpTestServer::Open() const {
  std::lock_guard lock(mutex_);
  return accepted_ - static_cast<int>(closed_.size());
}

int KmtpTestServer::BadFrames() const {
  std::lock_guard lock(mutex_);
  return badFrames_;
}

int KmtpTestServer::BadTags() const {
  std::lock_guard lock(mutex_);
  return badTags_;
}

// pred runs with mutex_ held on every wake, so it must not call back into the server's locking
// methods.
bool KmtpTestServer::WaitFor(const std::function<bool(const std::deque<ClientFrame>&)>& pred,
                             Limit limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return pred(frames_); });
}

bool KmtpTestServer::WaitForFrames(int type, size_t count, Limit limit) {
  if (type < 0 || type >= 16) return false;
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return frameCounts_[type] >= count; });
}

bool KmtpTestServer::WaitForAccepted(int n, Limit limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return accepted_ >= n; });
}

bool KmtpTestServer::WaitForClosed(int connection, Limit limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return closed_.count(connection) > 0; });
}

// Resets the buffer once every queued byte has gone, so out does not grow without end. While
// holdOutput is set, bytes only queue and ReadFrom flushes them after the read. Drop destroys c,
// so callers re-pick the id before touching it again.
void KmtpTestServer::SendTo(Connection& c, const Bytes& bytes) {
  // After CloseWhenSent nothing more is queued.
  if (c.closing) return;
  if (c.outAt == c.out.size()) {
    c.out.clear();
    c.outAt = 0;
  }
  if (c.out.empty() && !c.holdOutput) {
    // Nothing queued: write straight away (each call its own send()).
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(c.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else if (n == -1 && errno == EINTR) {
        continue;
      } else if (n == -1 && errno == EAGAIN) {
        // Socket buffer full: the unsent tail is queued below, and Loop then asks for POLLOUT.
        break;
      } else {
        return;  // the client is gone; the read side notices
      }
    }
    c.out.insert(c.out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  } else {
    c.out.insert(c.out.end(), bytes.begin(), bytes.end());
  }
  // For example, 67108865 unsent bytes (64 MiB plus one) drops the client.
  if (c.out.size() - c.outAt > kMaxQueuedOutput) Drop(c);
}

// Sends from outAt until the queue is empty or the socket is full. On EAGAIN outAt keeps its place
// until the next POLLOUT. Only a full drain reaches EndOutputIfClosing.
void KmtpTestServer::Flush(Connection& c) {
  while (c.outAt < c.out.size()) {
    ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
    if (n > 0) {
      c.outAt += static_cast<size_t>(n);
    } else if (n == -1 && errno == EINTR) {
      continue;
    } else if (n == -1 && errno == EAGAIN) {
      return;
    } else {
      c.out.clear();  // the client is gone; the read side notices
      c.outAt = 0;
      return;
    }
  }
  c.out.clear();
  c.outAt = 0;
  EndOutputIfClosing(c);
}

void KmtpTestServer::EndOutputIfClosing(Connection& c) {
  // Waits while a read's answers are held or bytes are still queued. SHUT_WR lets the client read
  // the queue and then the end of the stream, while the descriptor stays readable until the client
  // closes.
  if (!c.closing || c.outputEnded || c.holdOutput || c.outAt < c.out.size()) return;
  c.outputEnded = true;
  ::shutdown(c.fd, SHUT_WR);
}

// Erasing the map entry destroys c, so the id is copied first.
void KmtpTestServer::Drop(Connection& c) {
  int id = c.id;
  ::close(c.fd);
  connections_.erase(id);
  // The handler hears of it first: once WaitForClosed returns, what the
  // close changes in a service has been done (at the clock's time then).
  if (handler_) handler_->OnClosed(*link_, id);
  std::lock_guard lock(mutex_);
  closed_.insert(id);
  changed_.notify_all();
}

// The log is a ring of frameLogLimit_ entries: with a limit of 2, frames A, B, C leave B, C. Tag
// mismatches count only for PUBLISH and QUERY.
bool KmtpTestServer::Record(const ClientFrame& f) {
  std::lock_guard lock(mutex_);
  if (f.type >= 0 && f.type < 16) ++frameCounts_[f.type];
  if (frameLogLimit_ > 0) {
    if (frames_.size() >= frameLogLimit_) frames_.pop_front();
    frames_.push_back(f);
  }
  if ((f.type == KMTP_PUBLISH || f.type == KMTP_QUERY) && !f.tagOk) ++badTags_;
  changed_.notify_all();
  return withheld_.count(f.type) == 0;
}

// Ids come from accepted_, so they start at 1 and are never reused. A failed accept is ignored.
// TCP_NODELAY lets small answers leave at once.
void KmtpTestServer::AcceptOne() {
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd == -1) return;
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  std::lock_guard lock(mutex_);
  c->id = ++accepted_;
  connections_[c->id] = std::move(c);
  changed_.notify_all();
}

void KmtpTestServer::ReadFrom(Connection& c) {
  // Reading no more than the free room means Write below always fits. readBuffer_ only ever grows.
  size_t room = c.input.Free();
  if (readBuffer_.size() < room) readBuffer_.resize(room);
  ssize_t n = ::recv(c.fd, readBuffer_.data(), room, 0);
  // 0 is the client's end of stream. Any error other than EAGAIN or EINTR also drops the
  // connection.
  if (n == 0 || (n == -1 && errno != EAGAIN && errno != EINTR)) {
    Drop(c);
    return;
  }
  if (n <= 0) return;
  if (c.closing) return;  // read only to see the client close
  c.input.Write(readBuffer_.data(), static_cast<size_t>(n));
  int id = c.id;
  // Answers to every frame of this read queue up and leave in one Flush at the end.
  c.holdOutput = true;
  for (;;) {
    std::unique_ptr<KmtpRecvPackage> packet;
    std::optional<uint16_t> ackId;
    KmtpRead r = ReadKmtpPackage(c.input, packet, ackId);
    // A partial frame stays in input until more bytes arrive.
    if (r == KmtpRead::kIncomplete) break;
    if (r != KmtpRead::kPacket) {
      {
        std::lock_guard lock(mutex_);
        ++badFrames_;
        changed_.notify_all();
      }
      // After a bad length the next frame cannot be found, so the connection is dropped. Other
      // refused frames are only counted, and reading goes on.
      if (r == KmtpRead::kBadLength) {
        Connection* self = Pick(id);
        if (self) Drop(*self);
        return;
      }
      continue;
    }
    ClientFrame f = DecodeClientFrame(*packet, id);
    // Withheld or not as the frame is counted: a test that sees it counted
    // and then lifts the withholding must not get it answered.
    if (Record(f)) Answer(c, f);
    if (Pick(id) != &c) return;  // the answer closed the connection
    if (c.closing) break;        // the rest is not handled
  }
  // Reached only while c is still open, since every drop path above returns.
  c.holdOutput = false;
  Flush(c);
}

// In service mode the handler gets every frame Record let through, and the script is not used. In
// script mode the values are read under mutex_, and frame types with no case get no reply.
void KmtpTestServer::Answer(Connection& c, const ClientFrame& f) {
  Bytes reply;
  QueryHandler handler;
  if (handler_) {
    handler_->OnFrame(*link_, f);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    switch (f.type) {
      case KMTP_CONNECT:
        reply = ConnAckFrame(connAckCode_, connAckUser_);
        break;
      case KMTP_PINGREQ:
        reply = PingRespFrame();
        break;
      case KMTP_PUBLISH: {
        auto it = pubAckStatus_.find(f.topic);
        // A topic with no scripted status is acknowledged with status 0.
        reply = ServerPubAckFrame(f.messageId, ServerTime(), it == pubAckStatus_.end() ? 0 : it->second);
        break;
      }
      case KMTP_QUERY: {
        // The handler runs below, outside the lock: it may call back into
        // the server.
        auto it = queryHandlers_.find(f.topic);
        handler = it != queryHandlers_.end() ? it->second : [](const ClientFrame&) {
          return Reply{0, std::string("\x08\x00", 2)};
        };
        break;
      }
      default:
        return;
    }
  }
  if (handler) {
    Reply r = handler(f);
    // An empty handler body is replaced with the same default body the unscripted handler returns.
    if (r.body.empty()) r.body = std::string("\x08\x00", 2);
    uint32_t time;
    {
      std::lock_guard lock(mutex_);
      time = ServerTime();
    }
    reply = QueryAckFrame(f.messageId, time, r.status, r.body);
  }
  SendTo(c, reply);
}

// Each turn rebuilds the poll set from connections_, asking POLLOUT only where bytes are queued.
// It waits with no timeout, so only the wake pipe, the listener or a client ends the wait.
void KmtpTestServer::Loop() {
  for (;;) {
    std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    std::vector<int> ids;
    for (auto& [id, c] : connections_) {
      short events = POLLIN;
      if (c->outAt < c->out.size()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      ids.push_back(id);
    }
    ::poll(fds.data(), fds.size(), -1);
    // The wake bytes go before the actions are taken: a byte written after
    // the take (with its action) then stays for the next poll.
    if (fds[0].revents) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      // Checked after the drain, so queued actions are abandoned on stop; their callers leave
      // RunOnServer's wait through stop_.
      if (stop_) return;
      actions.swap(actions_);
    }
    if (fds[1].revents & POLLIN) AcceptOne();
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Connection* c = Pick(ids[i - 2]);
      // Skips an id dropped earlier in this turn, for example by another client's handler. Because
      // ids are never reused, a stale entry cannot match a newer connection.
      if (c == nullptr || c->id != ids[i - 2]) continue;
      if (fds[i].revents & POLLOUT) Flush(*c);
      // Any other event, including POLLHUP and POLLERR, goes to ReadFrom, whose recv reports the
      // end or error and drops the connection.
      if (fds[i].revents & ~POLLOUT) ReadFrom(*c);
    }
    // Actions run after the socket events, each marked done once it returns, in the order they
    // were queued.
    for (auto& action : actions) {
      action();
      std::lock_guard lock(mutex_);
      ++actionsDone_;
      changed_.notify_all();
    }
  }
}

}  // namespace lmpeer

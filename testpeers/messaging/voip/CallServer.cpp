/*
 * Runs a loopback UDP call server and relay for tests. "call" and "end" requests come in on the
 * server socket, which opens sessions and replies with the session id and the relay's address.
 * Session and accept requests come in on the relay socket, which then forwards media between the
 * two parties of a live session. Scripted sockets stand in for a party the test plays, echoing
 * media back. One loop thread polls every socket, sends delayed replies and ends unanswered or
 * quiet sessions; each datagram reaching the server or relay is logged, and `logged_` wakes the
 * waiters. Per-step knobs can drop requests or change, delay, silence, malform or duplicate
 * replies.
 */
#include "testpeers/messaging/voip/CallServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "protocol-stack/Voip/VoipPacket.h"

namespace testpeers {

namespace {

constexpr uint32_t kOk = 200;
constexpr uint32_t kBadRequest = 400;
constexpr uint32_t kOffline = 401;
constexpr uint32_t kBusy = 404;
constexpr uint32_t kSessionNotValid = 403;
constexpr uint32_t kServerBusy = 503;
// Pending replies and session expiry are only checked at the top of a loop round, so with no
// traffic they run at most about one slice late.
constexpr int kPollSliceMs = 20;
// How long a scripted caller lets it ring (the caller's screen gives up
// after 61 s).
constexpr auto kScriptedRingLimit = std::chrono::seconds(61);
// A session no datagram of which (call, session, accept, media either way)
// has reached the server or the relay for this long on the clock has ended:
// its "end" will never come (a party killed mid-call, a session request that
// failed after the call's 200). A call's media flows many times a second and
// a ringing call gives up after 61 s, so only dead sessions are this quiet.
constexpr auto kSessionIdleLimit = std::chrono::seconds(120);
// How long (real time) a scripted callee waits for the relay to handle its
// accept request (a loopback datagram: at once unless the machine stalls).
constexpr auto kScriptedAcceptWait = std::chrono::seconds(10);

// Binds `port` (0: any free one) and sets it to the port bound.
int BindLoopback(int& port) {
  // Non-blocking, because Loop drains a readable socket with recvfrom until it fails; a blocking
  // socket would stall the loop on the last read.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("call server: no socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof a;
  // getsockname reads back the port the kernel chose when `port` was 0. The fd is closed before
  // the throw, and main's Listening turns the runtime_error into a "cannot listen" line.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("call server: cannot bind");
  }
  port = ntohs(a.sin_port);
  return fd;
}

void SendTo(int fd, const std::string& bytes, const std::string& ip, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // A destination that is not a dotted IPv4 address is silently not sent to.
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
  (void)::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// A reply that is only the 4-byte status; Handle recognises such replies on scripted sockets by
// that size alone.
std::string Status(uint32_t status) {
  lmvoip::VoipPacketWriter w;
  w.PutU32(status);
  return std::string(w.bytes());
}

// The strings of a request (four zero bytes first), or none when the bytes
// are no request: a short or non-zero head, or strings that do not fill the
// datagram exactly.
std::optional<std::vector<std::string>> RequestStrings(const std::string& bytes) {
  // After the four zero bytes, each string is a 2-byte big-endian length and then its bytes. For
  // example, 00 00 00 00 00 04 "call" gives {"call"}. The head alone gives an empty list, not
  // nullopt.
  if (bytes.size() < 4 || bytes.compare(0, 4, std::string(4, '\0')) != 0) return std::nullopt;
  std::vector<std::string> out;
  size_t at = 4;
  while (at < bytes.size()) {
    // A single stray byte where a length should be makes the whole datagram invalid.
    if (bytes.size() - at < 2) return std::nullopt;
    size_t n = (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
    at += 2;
    if (bytes.size() - at < n) return std::nullopt;
    out.push_back(bytes.substr(at, n));
    at += n;
  }
  return out;
}

}  // namespace

// A reply held back by a delay knob; `fd` is the socket it leaves from (the reply socket or
// otherFd_), and `due` is read on clock_.
struct CallServer::Pending {
  int fd;
  std::string bytes, ip;
  int port;
  platform::Clock::TimePoint due;
};

// Injecting a clock lets tests drive the delays and the idle and ring limits. The server port may
// be fixed, while the relay and other sockets always take free ports. The thread starts last, so
// every fd exists before Loop polls.
CallServer::CallServer(std::shared_ptr<platform::Clock> clock, int port)
    : clock_(clock ? std::move(clock) : platform::Clock::shared()) {
  port_ = port;
  serverFd_ = BindLoopback(port_);
  relayFd_ = BindLoopback(relayPort_);
  otherFd_ = BindLoopback(otherPort_);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Loop(); });
}

// Wake makes poll return now instead of after its slice. Joining before closing ensures the loop
// never polls or reads a closed descriptor.
CallServer::~CallServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  for (int fd : {serverFd_, relayFd_, otherFd_, wakeFd_}) ::close(fd);
  for (int fd : scriptedFds_) ::close(fd);
}

std::string CallServer::address() const { return host() + ":" + std::to_string(port_); }

// Each write adds to the eventfd counter; Loop's read resets it so poll stops reporting it
// readable.
void CallServer::Wake() {
  uint64_t one = 1;
  (void)::write(wakeFd_, &one, sizeof one);
}

void CallServer::setConnected(const std::string& userId, bool connected) {
  std::lock_guard lock(mutex_);
  if (connected)
    connected_.insert(userId);
  else
    connected_.erase(userId);
}

void CallServer::setKnob(Step step, Knob knob) {
  std::lock_guard lock(mutex_);
  knobs_[step] = knob;
}

void CallServer::clearKnobs() {
  std::lock_guard lock(mutex_);
  knobs_.clear();
}

std::vector<CallServer::Datagram> CallServer::datagrams() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// A null `match` counts every datagram. The count is redone on each notify, and the call returns
// false if `limit` passes with fewer than `n`.
bool CallServer::awaitDatagrams(size_t n, const std::function<bool(const Datagram&)>& match,
                                std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, limit, [&] {
    size_t count = 0;
    for (const auto& d : log_)
      if (!match || match(d)) ++count;
    return count >= n;
  });
}

std::vector<CallServer::Session> CallServer::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

std::optional<CallServer::Session> CallServer::session(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : sessions_)
    if (s.id == id) return s;
  return std::nullopt;
}

// An unknown session id never satisfies the wait, so the call returns false after `limit`.
bool CallServer::awaitEnded(const std::string& sessionId, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, limit, [&] {
    for (const auto& s : sessions_)
      if (s.id == sessionId) return s.ended;
    return false;
  });
}

size_t CallServer::forwarded() const {
  std::lock_guard lock(mutex_);
  return forwarded_;
}

CallServer::Session* CallServer::Find(const std::string& id) {
  for (auto& s : sessions_)
    if (s.id == id) return &s;
  return nullptr;
}

// Called with mutex_ held. The loop builds its poll list only at the top of a round, so Wake makes
// that next round come at once. The destructor closes these fds.
int CallServer::ScriptedSocket() {
  int port = 0;
  int fd = BindLoopback(port);
  scriptedFds_.push_back(fd);
  Wake();  // the loop polls it from its next round
  return port;
}

// calleePort stays 0 until an accept arrives, so the relay forwards no media yet. answerBy lets
// the loop hang up after the ring limit.
std::string CallServer::openScriptedSession(const std::string& caller, const std::string& callee) {
  std::lock_guard lock(mutex_);
  Session s;
  s.id = "s" + std::to_string(nextSession_++);
  s.caller = caller;
  s.callee = callee;
  s.callerIp = host();
  s.callerPort = ScriptedSocket();
  s.scriptedCaller = true;
  s.answerBy = clock_->now() + kScriptedRingLimit;
  s.lastTraffic = clock_->now();
  sessions_.push_back(s);
  return s.id;
}

// The accept holds three strings (appKey, caller, id) and comes from a port other than the
// caller's, so the relay classes it as Accept. The lock is released before sending because the
// loop thread needs it to handle the datagram. A dropped accept is still logged, which ends the
// wait, but no callee port is recorded, so the call returns false.
bool CallServer::answerScripted(const std::string& sessionId) {
  int fd = -1, port = 0;
  std::string accept;
  {
    std::lock_guard lock(mutex_);
    Session* s = Find(sessionId);
    if (s == nullptr || s->ended) return false;
    port = ScriptedSocket();
    fd = scriptedFds_.back();
    lmvoip::VoipPacketWriter w;
    w.PutU32(0);
    w.PutString(s->appKey);
    w.PutString(s->caller);
    w.PutString(s->id);
    accept = std::string(w.bytes());
  }
  // The accept request goes to the relay like any callee's (knobs and log
  // included); the relay's reply ends at the scripted socket.
  SendTo(fd, accept, host(), relayPort_);
  std::unique_lock lock(mutex_);
  logged_.wait_for(lock, kScriptedAcceptWait, [&] {
    for (const auto& d : log_)
      if (d.to == "relay" && d.fromPort == port && d.step == Step::Accept) return true;
    return false;
  });
  Session* s = Find(sessionId);
  return s != nullptr && !s->ended && s->calleePort == port;
}

void CallServer::endSession(const std::string& sessionId) {
  std::lock_guard lock(mutex_);
  if (Session* s = Find(sessionId)) s->ended = true;
}

// Each copy is taken before the session is marked, so the returned sessions still show `ended`
// false.
std::vector<CallServer::Session> CallServer::endCallsOf(const std::string& userId) {
  std::lock_guard lock(mutex_);
  std::vector<Session> ended;
  for (auto& s : sessions_) {
    if (s.ended || (s.caller != userId && s.callee != userId)) continue;
    ended.push_back(s);
    s.ended = true;
    s.answerBy.reset();
  }
  if (!ended.empty()) logged_.notify_all();
  return ended;
}

size_t CallServer::endScriptedCalls(const std::string& caller, const std::string& callee) {
  std::lock_guard lock(mutex_);
  size_t ended = 0;
  for (auto& s : sessions_) {
    if (s.ended || !s.scriptedCaller || s.caller != caller || s.callee != callee) continue;
    s.ended = true;
    s.answerBy.reset();
    ++ended;
  }
  if (ended > 0) logged_.notify_all();
  return ended;
}

// Each round does its bookkeeping under the lock, then polls without it; fds[0] is always wakeFd_.
void CallServer::Loop() {
  char buffer[65536];
  while (true) {
    std::vector<pollfd> fds;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Replies whose delay has passed on the clock.
      const auto now = clock_->now();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if ((*it)->due <= now) {
          SendTo((*it)->fd, (*it)->bytes, (*it)->ip, (*it)->port);
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
      // A scripted caller hangs up when nobody answered in time; a session
      // gone quiet for too long has ended.
      for (auto& session : sessions_) {
        if (session.ended) continue;
        // Only scripted callers get answerBy, and an accepted call clears it, so only unanswered
        // scripted rings time out this way.
        const bool unanswered = session.answerBy && *session.answerBy <= now;
        if (unanswered || now - session.lastTraffic >= kSessionIdleLimit) {
          session.ended = true;
          session.answerBy.reset();
          logged_.notify_all();
        }
      }
      for (int fd : {wakeFd_, serverFd_, relayFd_}) fds.push_back({fd, POLLIN, 0});
      for (int fd : scriptedFds_) fds.push_back({fd, POLLIN, 0});
    }
    // A timeout or error starts a new round, so the pending and expiry checks run at least once
    // per slice.
    if (::poll(fds.data(), fds.size(), kPollSliceMs) <= 0) continue;
    if (fds[0].revents) {
      uint64_t n;
      (void)::read(wakeFd_, &n, sizeof n);
    }
    // Starts at 1 to skip the wake fd, and reads until recvfrom fails (EAGAIN on these
    // non-blocking sockets). Handle takes the lock itself.
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      while (true) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        Handle(fds[i].fd, std::string(buffer, static_cast<size_t>(n)), ip, ntohs(from.sin_port));
      }
    }
  }
}

void CallServer::Handle(int fd, const std::string& bytes, const std::string& fromIp, int fromPort) {
  // The relay's media comes back through it to the other party. The relay's 4-byte status replies
  // (such as the 200 to an accept) are not echoed, which would otherwise loop back and forth.
  if (fd != serverFd_ && fd != relayFd_) {
    // A scripted party: media goes back where it came from; status replies
    // (four bytes) end there.
    if (bytes.size() != 4) SendTo(fd, bytes, fromIp, fromPort);
    return;
  }
  if (fd == relayFd_) return Relay(bytes, fromIp, fromPort);

  std::lock_guard lock(mutex_);
  // Every datagram is logged before knobs apply, so dropped requests still appear in the log and
  // wake the waiters.
  Datagram d{"server", fromIp, fromPort, bytes, {}, std::nullopt};
  auto strings = RequestStrings(bytes);
  if (strings) d.strings = *strings;
  // A call holds exactly four strings ("call", app key, caller, callee); an end holds "end" and
  // the session id first.
  if (strings && !strings->empty() && (*strings)[0] == "call" && strings->size() == 4) d.step = Step::Call;
  if (strings && !strings->empty() && (*strings)[0] == "end" && strings->size() >= 2) d.step = Step::End;
  log_.push_back(d);
  logged_.notify_all();
  if (!d.step) {
    // Requests of no known step get 400 directly, with no knob applied.
    SendTo(fd, Status(kBadRequest), fromIp, fromPort);
    return;
  }
  Knob& knob = knobs_[*d.step];
  // Each dropped request uses up one unit of `drop` and gets no reply at all.
  if (knob.drop > 0) {
    --knob.drop;
    return;
  }
  const auto& s = *strings;
  if (*d.step == Step::End) {
    // An unknown session id still gets the end reply.
    if (Session* session = Find(s[1])) {
      session->ended = true;
      logged_.notify_all();
    }
    return Reply(fd, Step::End, Status(knob.status.value_or(kOk)), fromIp, fromPort);
  }
  const std::string& caller = s[2];
  const std::string& callee = s[3];
  uint32_t status = kOk;
  // Offline is checked before busy, and the callee is busy while in any live session on either
  // side. A knob status overrides both, so a knob of 200 opens a session even to an offline
  // callee.
  if (!connected_.count(callee)) {
    status = kOffline;
  } else {
    for (const auto& other : sessions_)
      if (!other.ended && (other.caller == callee || other.callee == callee)) status = kBusy;
  }
  if (knob.status) status = *knob.status;
  if (status != kOk) return Reply(fd, Step::Call, Status(status), fromIp, fromPort);
  Session session;
  session.id = "s" + std::to_string(nextSession_++);
  session.caller = caller;
  session.callee = callee;
  session.appKey = s[1];
  session.callerIp = fromIp;
  session.callerPort = fromPort;
  session.lastTraffic = clock_->now();
  sessions_.push_back(session);
  lmvoip::VoipPacketWriter w;
  w.PutU32(kOk);
  w.PutString(session.id);
  // Replies with the session id, relay host and relay port, all as strings. Malformed knobs swap
  // in an address or port no client can use.
  w.PutString(knob.malformed == Malformed::BadRelayAddress ? "300.1.2.3" : host());
  w.PutString(knob.malformed == Malformed::BadRelayPort ? "70000" : std::to_string(relayPort_));
  Reply(fd, Step::Call, std::string(w.bytes()), fromIp, fromPort);
}

void CallServer::Relay(const std::string& bytes, const std::string& fromIp, int fromPort) {
  std::lock_guard lock(mutex_);
  Datagram d{"relay", fromIp, fromPort, bytes, {}, std::nullopt};
  auto strings = RequestStrings(bytes);
  Session* session = nullptr;
  // Strings are (app key, caller, session id). The request is Session only from the session's
  // recorded caller address; from anywhere else, including for an unknown session, it is Accept.
  if (strings && strings->size() == 3) {
    d.strings = *strings;
    session = Find((*strings)[2]);
    const bool fromCaller = session && session->callerIp == fromIp && session->callerPort == fromPort;
    d.step = fromCaller ? Step::Session : Step::Accept;
  }
  log_.push_back(d);
  logged_.notify_all();
  if (!d.step) {
    // Media: to the other party of the sender's live session.
    for (auto& s : sessions_) {
      if (s.ended || s.calleePort == 0) continue;
      if (s.callerIp == fromIp && s.callerPort == fromPort) {
        s.lastTraffic = clock_->now();
        SendTo(relayFd_, bytes, s.calleeIp, s.calleePort);
        ++forwarded_;
        return;
      }
      if (s.calleeIp == fromIp && s.calleePort == fromPort) {
        s.lastTraffic = clock_->now();
        SendTo(relayFd_, bytes, s.callerIp, s.callerPort);
        ++forwarded_;
        return;
      }
    }
    return;
  }
  Knob& knob = knobs_[*d.step];
  if (knob.drop > 0) {
    --knob.drop;
    return;
  }
  // A missing or ended session gets 403.
  uint32_t status = session && !session->ended ? kOk : kSessionNotValid;
  if (status == kOk) session->lastTraffic = clock_->now();
  // Each accepted request re-points the callee to the sender, so a later accept replaces an
  // earlier one.
  if (status == kOk && *d.step == Step::Accept) {
    session->answerBy.reset();
    session->calleeIp = fromIp;
    session->calleePort = fromPort;
  }
  // The knob status only changes the reply: an accept answered with an error status has still
  // recorded its callee.
  if (knob.status) status = *knob.status;
  Reply(relayFd_, *d.step, Status(status), fromIp, fromPort);
}

// Sends (or holds, or shapes) the reply of one request, under the lock.
void CallServer::Reply(int fd, Step step, std::string reply, const std::string& toIp, int toPort) {
  const Knob& knob = knobs_[step];
  // A silent knob sends nothing, though the caller has already updated session state.
  if (knob.silent) return;
  // The bad relay address and port are shaped in Handle, so they fall to the default case here.
  switch (knob.malformed) {
    case Malformed::ShortReply:
      reply = std::string("\x00\xC8", 2);
      break;
    case Malformed::LengthOverrun:
      // The string's length field promises 256 bytes, but only three follow.
      reply = Status(kOk) + std::string("\x01\x00", 2) + "abc";
      break;
    case Malformed::NoStrings:
      reply = Status(kOk);
      break;
    default:
      break;
  }
  std::vector<std::pair<int, std::string>> out;
  // None sends only the reply and Only sends only a 503 from otherFd_; any other setting sends
  // both, the 503 first.
  if (knob.otherPort != OtherPort::None) out.emplace_back(otherFd_, Status(kServerBusy));
  if (knob.otherPort != OtherPort::Only) out.emplace_back(fd, reply);
  for (auto& [from, bytes] : out) {
    // A positive delay queues both datagrams with the same due time, and Loop sends them once the
    // clock reaches it.
    if (knob.delay > platform::Clock::Duration::zero())
      pending_.push_back(std::make_unique<Pending>(Pending{from, bytes, toIp, toPort, clock_->now() + knob.delay}));
    else
      SendTo(from, bytes, toIp, toPort);
  }
}

}  // namespace testpeers

// CallServer: the local call server and media relay for tests and local runs.
//
// Two UDP sockets on 127.0.0.1 with ephemeral ports, served by one thread:
// the call server (port()) answers call and end requests, the relay
// (relayPort()) answers the caller's session request and the callee's accept
// request and forwards every other datagram between the two parties of a
// session. Requests are four zero bytes and 16-bit-length strings; replies a
// 32-bit big-endian status (200 success), the call reply followed by the
// session id, the relay address and the relay port as text.
//
// Default answers:
//   call ("call", app key, caller, callee): 401 when the callee is not
//     connected (setConnected), 404 when the callee is a party of a live
//     session, else 200 with a new session "s<n>", "127.0.0.1" and the
//     relay port;
//   end ("end", session, relay port text): 200 (a known session ends);
//   a session none of whose datagrams (call, session, accept, media) arrived
//   for 120 s on the clock ends by itself: an "end" that never comes (the
//   app killed mid-call) does not leave its users busy (404) for good;
//   session / accept (app key, caller, session) at the relay: from the
//     address the call request came from it is the caller's session request,
//     from any other the callee's accept request (that address becomes the
//     callee's); 200 for a live session, 403 for an unknown or ended one;
//   anything else at the call server: 400.
// Knobs per step (setKnob) change the answer: another status, silence (the
// request is handled, no reply), a delay on the Clock, dropping the next n
// requests (not handled, no reply), malformed replies, or a reply sent from a
// third socket (otherPort(): a source the client must ignore), alone or
// before the real one.
//
// Scripted parties (the messaging service's scripted users): a scripted
// caller's session (openScriptedSession) or a scripted callee's answer
// (answerScripted) gives that party a UDP socket of its own inside the
// server; it sends every media datagram it gets back to the relay, so the
// other party's datagrams return to it. A scripted caller is registered with
// the relay directly; a scripted callee sends a real accept request (the
// call's app key, the caller, the session) from its socket to the relay and
// is the callee once the relay has accepted it, so the accept shows in the
// datagram log and follows the accept knob like any callee's. A scripted
// caller's session that nobody answers within 61 s on the clock ends, and
// one whose callee sent its finish message ends at once (endScriptedCalls),
// as a caller's app ends its session then.
//
// Every datagram that reaches the call server or the relay is logged with
// its source address and port.
//
// Thread safety: every method may be called from any thread; none calls out
// while holding the server's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"

namespace testpeers {

class CallServer {
 public:
  enum class Step { Call, Session, Accept, End };
  enum class Malformed {
    None,
    ShortReply,       // two bytes: no whole status
    LengthOverrun,    // 200, then a string whose length runs past the datagram
    NoStrings,        // 200 alone
    BadRelayAddress,  // 200 with the relay address "300.1.2.3"
    BadRelayPort,     // 200 with the relay port "70000"
  };
  enum class OtherPort { None, Only, First };
  struct Knob {
    std::optional<uint32_t> status;
    bool silent = false;
    platform::Clock::Duration delay{};
    int drop = 0;
    Malformed malformed = Malformed::None;
    // First: a 503 from otherPort() goes ahead of the real reply.
    OtherPort otherPort = OtherPort::None;
  };
  struct Datagram {
    std::string to;  // "server" or "relay"
    std::string fromIp;
    int fromPort = 0;
    std::string bytes;
    // The request's strings after the four zero bytes (empty for media).
    std::vector<std::string> strings;
    std::optional<Step> step;  // none: media (relay) or not understood
  };
  struct Session {
    std::string id, caller, callee;
    std::string appKey;  // from the call request (empty for a scripted caller)
    bool ended = false;
    std::string callerIp, calleeIp;
    int callerPort = 0;  // where the call request came from
    int calleePort = 0;  // 0 until the callee accepted
    // Opened by openScriptedSession: the caller is a scripted party.
    bool scriptedCaller = false;
    // A scripted caller's session ends unanswered at this time.
    std::optional<platform::Clock::TimePoint> answerBy;
    // The session's latest datagram at the server or the relay (clock time).
    platform::Clock::TimePoint lastTraffic{};
  };

  // Times of delays: `clock`, else the shared Clock. The call server on
  // `port` (0: any free one; the relay always on a free one). Throws
  // std::runtime_error when a port cannot be bound.
  explicit CallServer(std::shared_ptr<platform::Clock> clock = nullptr, int port = 0);
  ~CallServer();
  CallServer(const CallServer&) = delete;
  CallServer& operator=(const CallServer&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  int relayPort() const { return relayPort_; }
  int otherPort() const { return otherPort_; }
  // "127.0.0.1:<port>", what navigation names as "voipServer".
  std::string address() const;

  void setConnected(const std::string& userId, bool connected);
  void setKnob(Step step, Knob knob);
  void clearKnobs();

  std::vector<Datagram> datagrams() const;
  // Blocks (real time, up to `limit`) until `n` logged datagrams match.
  bool awaitDatagrams(size_t n, const std::function<bool(const Datagram&)>& match = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  std::vector<Session> sessions() const;
  std::optional<Session> session(const std::string& id) const;
  // Blocks (real time, up to `limit`) until the session has ended.
  bool awaitEnded(const std::string& sessionId, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Media datagrams the relay passed on.
  size_t forwarded() const;

  std::string openScriptedSession(const std::string& caller, const std::string& callee);
  // Sends the scripted callee's accept request and waits (real time,
  // bounded) until the relay handled it; true when the relay took it as the
  // session's callee.
  bool answerScripted(const std::string& sessionId);
  void endSession(const std::string& sessionId);
  // Ends every live session `userId` is a party of, ringing or running (his
  // device was put off: it can neither end them nor tell the other party);
  // the sessions as they were before they ended.
  std::vector<Session> endCallsOf(const std::string& userId);
  // Ends every live session that the scripted caller `caller` opened to
  // `callee` (the callee's finish message reached the caller); how many.
  size_t endScriptedCalls(const std::string& caller, const std::string& callee);

 private:
  struct Pending;
  void Loop();
  void Handle(int fd, const std::string& bytes, const std::string& fromIp, int fromPort);
  void Relay(const std::string& bytes, const std::string& fromIp, int fromPort);
  void Reply(int fd, Step step, std::string reply, const std::string& toIp, int toPort);
  Session* Find(const std::string& id);
  int ScriptedSocket();
  void Wake();

  std::shared_ptr<platform::Clock> clock_;
  int serverFd_ = -1, relayFd_ = -1, otherFd_ = -1, wakeFd_ = -1;
  int port_ = 0, relayPort_ = 0, otherPort_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  bool stopping_ = false;
  std::set<std::string> connected_;
  std::map<Step, Knob> knobs_;
  std::vector<Datagram> log_;
  std::vector<Session> sessions_;
  std::vector<int> scriptedFds_;
  std::vector<std::unique_ptr<Pending>> pending_;
  size_t forwarded_ = 0;
  int nextSession_ = 1;
  std::thread thread_;
};

}  // namespace testpeers

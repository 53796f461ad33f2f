// The call signalling: the client of the call server and its media relay.
//
// An outgoing call (StartVoip) finds the call server through the messaging
// service's navigation (once per VoipCall: host and port are kept; a server
// named without a port is tried at port 0 and not kept, so the next call
// navigates again), asks it
// for a call between two users (UDP, from the media port), and registers the
// caller with the relay the reply names. The callee answers (AcceptVoip) by
// registering with the relay named in the invitation; either side hangs up
// with EndVoip, which tells the relay's address at the call server's port.
// Datagrams are VoipPacket requests (four zero bytes, then strings); each is
// sent once and waits at most kVoipWait on the process-wide Clock for one
// reply from the address it was sent to (datagrams from any other address or
// port are ignored). Nothing is retried.
//
// Each operation runs on a thread of its own and reports exactly one result
// on that thread through its IVoipCallback, which the thread holds until it
// has called back:
//   StartVoip  OnData("<session>|<relay ip>|<relay port>|<server port>"), or
//              OnError(status, "fail") for a call reply that is not 200,
//              OnError(status, "status code wrong") for a session reply that
//              is not 200, or a local code below;
//   AcceptVoip, EndVoip  OnError(status, "status code") for any reply, 200
//              (success) included, or a local code below.
// Local codes (text: the system's error text unless quoted):
//   -1 navigation failed ("GetNav fail"): no reply, status not 200, no
//      "voipServer", or a host that is not a dotted IPv4 address or a port
//      outside 1..65535;
//   -2 no UDP socket; -3 bind failed; -4 send failed;
//   -5 no reply within kVoipWait, the receive failed, or the call's socket was
//      closed by EndVoip meanwhile ("socket closed");
//   -6 a reply that cannot be read: a 200 call reply without its three
//      strings, a relay address that is not dotted IPv4 or a relay port text
//      outside 1..65535 ("bad reply");
//   -7 a request that cannot be made: an argument missing, a string longer
//      than 65535 bytes, a request larger than one datagram, an address or
//      port out of range ("bad request"); a call request that cannot be made
//      (no app key, caller or callee, or too long) is reported at once on the
//      calling thread, before any navigation or thread;
//   -8 the operation's thread could not be started ("thread not started").
// Callers interpret the server statuses 401 (callee offline), 404 (callee in
// a call), 503 (server busy) and 403 (session not valid).
//
// Call state: a VoipCall holds the server found by navigation, the relay and
// local port of the current call and the call's socket (kept open from a
// successful call or accept until EndVoip closes it: it holds the media port
// towards the relay). The process has one default VoipCall, used by the free
// functions; tests may make more (a caller and a callee in one process). The
// state is guarded: each operation copies what it needs when it starts and
// writes back under the lock; overlapping operations never see half a value.
//
// Console: diagnostics go to standard output (lmsdk::PrintText); the app key
// and the token never appear there (navigation's line and the printed HTTP
// request show them masked).
//
// Tests end only once no operation thread is left: WaitForVoipThreads().
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "protocol-stack/Sockets/connection/NavHttpPost.h"

namespace lmvoip {

class IVoipCallback {
 public:
  virtual ~IVoipCallback() = default;
  // `data` holds `length` bytes (no terminator); valid only during the call.
  virtual void OnData(const char* data, int length) = 0;
  // `text` is valid only during the call.
  virtual void OnError(int code, const char* text) = 0;
};

enum VoipLocalCode : int {
  kVoipNavFailed = -1,
  kVoipNoSocket = -2,
  kVoipBindFailed = -3,
  kVoipSendFailed = -4,
  kVoipReceiveFailed = -5,
  kVoipBadReply = -6,
  kVoipBadRequest = -7,
  kVoipNotStarted = -8,
};

inline constexpr int kVoipOk = 200;
inline constexpr std::chrono::seconds kVoipWait{30};
// The largest datagram received; a request must fit one too.
inline constexpr size_t kVoipMaxDatagram = 1024;
// The end request leaves from the call's local port plus this.
inline constexpr int kVoipEndPortOffset = 10;
// The app's identification on the navigation request.
inline constexpr const char* kVoipUserAgent = "Lumora.VOIP";

class UdpEndpoint;
class VoipReporter;

class VoipCall : public std::enable_shared_from_this<VoipCall> {
 public:
  struct Options {
    // The navigation URL; unset: the messaging client's (its "setting" file,
    // else the built-in one).
    std::function<std::string()> navigationUrl;
    // Starts `work` on a new detached thread; false when none could be
    // started (the operation then reports -8). Unset: std::thread.
    std::function<bool(std::function<void()> work)> startThread;
    // For the navigation post (resolver, waits); the user agent is set here.
    lmnet::NavHttpOptions http;
  };

  // What the call state holds now (for tests and diagnostics).
  struct Snapshot {
    std::string serverHost;  // empty until a navigation succeeded
    int serverPort = 0;
    std::string relayIp;
    int relayPort = 0;
    int localPort = 0;
    bool socketOpen = false;  // a call or accept socket is kept
  };

  static std::shared_ptr<VoipCall> Make(Options options = {});
  // The process's call state, made on first use; replaceable by tests.
  static std::shared_ptr<VoipCall> ProcessDefault();
  static void SetProcessDefault(std::shared_ptr<VoipCall> call);

  ~VoipCall();

  void Start(const std::string& appKey, const std::string& token, const std::string& userId,
             const std::string& targetId, int localPort, std::shared_ptr<IVoipCallback> callback);
  void Accept(const std::string& appKey, const std::string& sessionId, const std::string& withId,
              const std::string& remoteIp, int remotePort, int localPort, int controlPort,
              std::shared_ptr<IVoipCallback> callback);
  void End(const std::string& appKey, const std::string& sessionId, const std::string& withId,
           std::shared_ptr<IVoipCallback> callback);

  Snapshot State() const;

  explicit VoipCall(Options options);  // use Make()

 private:
  struct CallRecord;
  struct SignalRecord;
  void Run(std::shared_ptr<IVoipCallback> callback, std::function<void(VoipReporter&)> work);
  void CallThread(const CallRecord& record, VoipReporter& reporter);
  void SignalThread(const SignalRecord& record, VoipReporter& reporter);
  bool Navigate(const CallRecord& record, std::string& host, int& port);

  Options options_;
  mutable std::mutex mutex_;
  std::string serverHost_;
  int serverPort_ = 0;
  std::string relayIp_;
  int relayPort_ = 0;
  int localPort_ = 0;
  std::shared_ptr<UdpEndpoint> callSocket_;
};

// Runs `work` on a new detached, counted thread; false when none could be
// started. The default thread seam of every VoipCall.
bool StartVoipThread(std::function<void()> work);

// Waits (real time, up to `limit`) until no operation thread is running;
// false when some still are.
bool WaitForVoipThreads(std::chrono::milliseconds limit = std::chrono::seconds(10));

// The entry points of the process's call state (VoipCall::ProcessDefault()).
// Null texts count as missing.
void StartVoip(const char* appKey, const char* token, const char* userId, const char* targetId, int localPort,
               std::shared_ptr<IVoipCallback> callback);
void AcceptVoip(const char* appKey, const char* sessionId, const char* withId, const char* remoteIp, int remotePort,
                int localPort, int controlPort, std::shared_ptr<IVoipCallback> callback);
void EndVoip(const char* appKey, const char* sessionId, const char* withId, std::shared_ptr<IVoipCallback> callback);

}  // namespace lmvoip

/*
 * Runs call signalling over UDP. Start finds the call server through navigation when none is kept,
 * sends the call request and then registers with the relay the reply names; Accept and End each
 * send one request to a given relay address. Each public method copies its inputs into a
 * CallRecord or SignalRecord, and Run hands that record to a new thread along with a VoipReporter
 * that passes on at most one result. Server, relay, local port and the kept call socket live in
 * the VoipCall and are touched only under mutex_. The free functions forward to the process
 * default VoipCall.
 */
#include "protocol-stack/Voip/Voip.h"

#include <errno.h>
#include <string.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/Digest.h"
#include "protocol-stack/Sockets/connection/HeaderList.h"
#include "protocol-stack/Sockets/connection/NavResponse.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/connection/UrlEncode.h"
#include "protocol-stack/Sockets/connection/XmlParser.h"
#include "protocol-stack/Voip/UdpEndpoint.h"
#include "protocol-stack/Voip/VoipPacket.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace lmvoip {

namespace {

// Printed in place of the app key, the token and the appId header value.
constexpr const char* kMask = "***";

void Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first vsnprintf measures the length and the second writes into a
// string of exactly that size. A negative length (a format error) prints an empty text.
void Print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  // The measuring pass uses up the copy, so `ap` is still unread for the writing pass.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // size()+1 lets vsnprintf put its terminator in the string's own trailing null, so all n
  // characters fit.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
  va_end(ap);
  lmsdk::PrintText(text);
}

// The bytes of a received datagram in hexadecimal between two rules.
void Dump(const std::string& datagram, char rule, int width) {
  const std::string line(static_cast<size_t>(width), rule);
  std::string text = line + "\n";
  // Each byte becomes two lowercase hex digits and a space; for example, the bytes 0x00 0x0A print
  // as "00 0a ".
  for (char c : datagram) text += platform::hexLower(std::string_view(&c, 1)) + " ";
  text += "\n" + line + "\n";
  lmsdk::PrintText(text);
}

// The navigation request as printed: the "appId" header's value and the
// form body (the token) masked.
std::string MaskedRequest(const std::string& request) {
  std::string out = request;
  // The leading CRLF makes only a header at the start of a line match.
  static const std::string kAppId = "\r\nappId: ";
  size_t header = out.find(kAppId);
  if (header != std::string::npos) {
    size_t start = header + kAppId.size();
    size_t end = out.find("\r\n", start);
    // When the header is the last line and has no CRLF, the mask runs to the end of the text.
    out.replace(start, (end == std::string::npos ? out.size() : end) - start, kMask);
  }
  size_t body = out.find("\r\n\r\n");
  // Everything after the blank line is replaced, whatever the body held.
  if (body != std::string::npos) out.replace(body + 4, std::string::npos, "token=" + std::string(kMask));
  return out;
}

// Reads errno at the moment of the call, so the text reflects whatever call ran last.
std::string ErrnoText() { return SystemErrorText(errno); }

// A request: four zero bytes, then the strings. False when a string or the
// whole would not fit.
bool BuildRequest(std::initializer_list<std::string_view> strings, VoipPacketWriter& writer) {
  writer.PutU32(0);
  for (auto s : strings)
    if (!writer.PutString(s)) return false;
  // The size is checked only after writing, because the writer grows as needed. For example, three
  // 400-byte strings give 4 + 3×402 = 1210 bytes, which is over kVoipMaxDatagram, so the result is
  // false.
  return writer.size() <= kVoipMaxDatagram;
}

std::shared_ptr<VoipCall>& DefaultSlot() {
  // Allocated once and never deleted, so the slot stays usable during static destruction.
  static auto* slot = new std::shared_ptr<VoipCall>();
  return *slot;
}
std::mutex& DefaultMutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

// Reports an operation's one result: the first report goes to the callback,
// later ones are dropped; the callback is let go once it has been called.
class VoipReporter {
 public:
  explicit VoipReporter(std::shared_ptr<IVoipCallback> callback) : callback_(std::move(callback)) {}
  void Data(const std::string& text) {
    if (auto cb = Take()) cb->OnData(text.data(), static_cast<int>(text.size()));
  }
  void Error(int code, const std::string& text) {
    if (auto cb = Take()) cb->OnError(code, text.c_str());
  }

 private:
  // The exchange under the lock hands the callback to the first caller only; later Data or Error
  // calls get null and do nothing. The callback itself runs outside the lock.
  std::shared_ptr<IVoipCallback> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(callback_, nullptr);
  }
  std::mutex mutex_;
  std::shared_ptr<IVoipCallback> callback_;
};

// The copies a call thread works from, so the caller's strings may go away once Start returns.
struct VoipCall::CallRecord {
  std::string appKey, token, userId, targetId;
  int localPort = 0;
  std::string request;  // the call request's bytes, built before the thread starts
};

// Serves both accept and end. End fills remoteIp and remotePort from the kept relay ip and server
// port.
struct VoipCall::SignalRecord {
  std::string command;  // "accept" or "end"
  std::string appKey, sessionId, remoteIp;
  int remotePort = 0;
  std::string withId;
  int localPort = 0;
  int controlPort = 0;
  int relayPort = 0;  // "end": the relay's port, sent as text
};

std::shared_ptr<VoipCall> VoipCall::Make(Options options) { return std::make_shared<VoipCall>(std::move(options)); }

VoipCall::VoipCall(Options options) : options_(std::move(options)) {
  // Overwrites any user agent given in Options.http.
  options_.http.userAgent = kVoipUserAgent;
}

VoipCall::~VoipCall() = default;

// Makes the default lazily under DefaultMutex; after SetProcessDefault(nullptr), the next call
// makes a fresh one.
std::shared_ptr<VoipCall> VoipCall::ProcessDefault() {
  std::lock_guard lock(DefaultMutex());
  auto& slot = DefaultSlot();
  if (!slot) slot = Make();
  return slot;
}

void VoipCall::SetProcessDefault(std::shared_ptr<VoipCall> call) {
  std::lock_guard lock(DefaultMutex());
  DefaultSlot() = std::move(call);
}

VoipCall::Snapshot VoipCall::State() const {
  std::lock_guard lock(mutex_);
  // socketOpen is true only while a socket is kept and has not been closed.
  return {serverHost_, serverPort_, relayIp_, relayPort_, localPort_, callSocket_ && !callSocket_->closed()};
}

// The thread body holds shared_from_this(), so the VoipCall outlives the operation even if every
// caller lets go of it; the work lambdas capture a raw `this` and rely on that. Requires this
// VoipCall to be owned by a shared_ptr, as Make() ensures.
void VoipCall::Run(std::shared_ptr<IVoipCallback> callback, std::function<void(VoipReporter&)> work) {
  auto reporter = std::make_shared<VoipReporter>(std::move(callback));
  auto self = shared_from_this();
  auto body = [self, reporter, work = std::move(work)] { work(*reporter); };
  bool started = options_.startThread ? options_.startThread(body) : StartVoipThread(body);
  // A thread that cannot start reports on the calling thread.
  if (!started) reporter->Error(kVoipNotStarted, "thread not started");
}

void VoipCall::Start(const std::string& appKey, const std::string& token, const std::string& userId,
                     const std::string& targetId, int localPort, std::shared_ptr<IVoipCallback> callback) {
  // A call that cannot be asked for fails here, before any navigation or
  // thread: nothing leaves the process.
  VoipPacketWriter call;
  // The token is not checked; an empty token is still posted to navigation.
  if (appKey.empty() || userId.empty() || targetId.empty() ||
      !BuildRequest({"call", appKey, userId, targetId}, call)) {
    Print("voip: call request cannot be made\n");
    VoipReporter(std::move(callback)).Error(kVoipBadRequest, "bad request");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Written before the thread starts, so an End issued right after Start already sends from this
    // port plus the offset.
    localPort_ = localPort;
  }
  CallRecord record{appKey, token, userId, targetId, localPort, std::string(call.bytes())};
  Run(std::move(callback), [this, record](VoipReporter& r) { CallThread(record, r); });
}

void VoipCall::Accept(const std::string& appKey, const std::string& sessionId, const std::string& withId,
                      const std::string& remoteIp, int remotePort, int localPort, int controlPort,
                      std::shared_ptr<IVoipCallback> callback) {
  {
    std::lock_guard lock(mutex_);
    localPort_ = localPort;
    // The control port is kept as the server port and the remote address as the relay, so a later
    // End reaches the relay IP at the control port.
    serverPort_ = controlPort;
    relayPort_ = remotePort;
    relayIp_ = remoteIp;
  }
  SignalRecord record{"accept", appKey, sessionId, remoteIp, remotePort, withId, localPort, controlPort, 0};
  Run(std::move(callback), [this, record](VoipReporter& r) { SignalThread(record, r); });
}

void VoipCall::End(const std::string& appKey, const std::string& sessionId, const std::string& withId,
                   std::shared_ptr<IVoipCallback> callback) {
  SignalRecord record;
  {
    std::lock_guard lock(mutex_);
    // The end request leaves from localPort_ + kVoipEndPortOffset; with local port 5000 and the
    // offset at 10, that is 5010, not the port the kept call socket holds. It goes to
    // relayIp_:serverPort_ and carries relayPort_ as text.
    record = {"end",   appKey,      sessionId, relayIp_, serverPort_, withId, localPort_ + kVoipEndPortOffset,
              serverPort_, relayPort_};
  }
  Run(std::move(callback), [this, record](VoipReporter& r) { SignalThread(record, r); });
}

// Posts the URL-encoded token as a form with the app key in an appId header, then reads
// navi/voipServer from the XML body. host and port are written only on success, and port is left
// as it was when the text has no colon.
bool VoipCall::Navigate(const CallRecord& record, std::string& host, int& port) {
  const std::string url =
      options_.navigationUrl ? options_.navigationUrl() : lmnet::NavigationUrl(lmsdk::ClientLocalPath());
  // The app key and the token are secrets: the console sees them masked.
  Print("enter GetNavData: %s ， appId is %s, token is %s \n", url.c_str(), kMask, kMask);
  lmnet::CHeaderList headers;
  headers.Add("appId", record.appKey);
  lmnet::NavHttpOptions http = options_.http;
  http.requestSent = [](const std::string& request) { Print("%s\n", MaskedRequest(request).c_str()); };
  lmnet::NavHttpReply reply;
  std::string address;
  if (lmnet::SimpleNavHttpPost(url, "token=" + lmnet::UrlEncode(record.token), headers, reply, address, http) !=
      lmnet::kNavOk)
    return false;
  Print("%s\n", reply.text.c_str());
  lmnet::CNavResponse response(reply.status, reply.body);
  if (response.status() != 200 || !response.body()) return false;
  lmnet::XmlNode root;
  const std::string& body = *response.body();
  if (lmnet::JabberXmlParse(root, body.data(), body.size()) == 0) return false;
  const lmnet::XmlNode* server = lmnet::JabberXmlGetChild(lmnet::JabberXmlGetChild(&root, "navi"), "voipServer");
  if (server == nullptr || server->text.empty()) return false;
  const std::string& text = server->text;
  const size_t colon = text.find(':');
  // With no colon, substr(0, npos) takes the whole text as the host.
  const std::string name = text.substr(0, colon);
  // Only a usable address is kept: a dotted IPv4 host and a port in range.
  if (!IsDottedIpv4(name)) return false;
  if (colon != std::string::npos) {
    auto p = PortOfText(std::string_view(text).substr(colon + 1));
    if (!p) return false;
    port = *p;
  }
  host = name;
  return true;
}

void VoipCall::CallThread(const CallRecord& record, VoipReporter& reporter) {
  std::string host;
  int port = 0;
  {
    std::lock_guard lock(mutex_);
    host = serverHost_;
    port = serverPort_;
  }
  // A host kept from an earlier navigation skips navigation entirely.
  if (host.empty()) {
    if (!Navigate(record, host, port)) {
      Print("GetNav fail.\n");
      reporter.Error(kVoipNavFailed, "GetNav fail");
      return;
    }
    // A server named without a port is tried as it is (port 0), but not
    // kept: the next call asks navigation again instead of failing for good.
    if (port != 0) {
      std::lock_guard lock(mutex_);
      serverHost_ = host;
      serverPort_ = port;
    }
  }

  Print("voip: create socket\n");
  auto socket = std::make_shared<UdpEndpoint>();
  Print("voip: bind to local port %d\n", record.localPort);
  // Open returns 0 or a local code; kVoipNoSocket and kVoipBindFailed get their own console lines.
  if (int code = socket->Open(record.localPort); code != 0) {
    if (code == kVoipNoSocket) Print("create sokcet fail.(%s)\n", ErrnoText().c_str());
    if (code == kVoipBindFailed) Print("bind eror: %s\n", ErrnoText().c_str());
    reporter.Error(code, ErrnoText());
    return;
  }
  std::shared_ptr<UdpEndpoint> replaced;
  {
    std::lock_guard lock(mutex_);
    // The new socket takes over from any kept call socket; the old one is closed outside the lock.
    replaced = std::exchange(callSocket_, socket);
  }
  if (replaced) replaced->Close();
  auto fail = [&](int code, const std::string& text) {
    socket->Close();
    {
      std::lock_guard lock(mutex_);
      // Clears the slot only if it still holds this socket, so a socket installed meanwhile by an
      // accept or another call is left in place.
      if (callSocket_ == socket) callSocket_.reset();
    }
    reporter.Error(code, text);
  };

  Print("voip: send to remote %s:%d\n", host.c_str(), port);
  auto clock = platform::Clock::shared();
  // The deadline is taken before the send, so kVoipWait covers the send and the wait for the
  // reply.
  auto deadline = clock->now() + kVoipWait;
  if (socket->SendTo(host, port, record.request) != 0) {
    Print("sokcet sendto fail(%ld).(%s)\n", -1L, ErrnoText().c_str());
    return fail(kVoipSendFailed, ErrnoText());
  }
  Print("voip: receive from remote\n");
  std::string error;
  // Waits for a reply from host:port only, until the deadline.
  auto reply = socket->ReceiveFrom(host, port, deadline, error);
  if (!reply) {
    Print("sokcet recvfrom fail(%ld).(%s)\n", -1L, error.c_str());
    return fail(kVoipReceiveFailed, error);
  }
  Dump(*reply, 'H', 60);
  VoipPacketReader reader(reply->data(), reply->size());
  auto status = reader.GetU32();
  if (!status) return fail(kVoipBadReply, "bad reply");
  Print("status code is: %d\n", static_cast<int>(*status));
  // A server status other than kVoipOk becomes the error code itself, for example 401.
  if (*status != kVoipOk) return fail(static_cast<int>(*status), "fail");
  auto sessionId = reader.GetString();
  auto relayIp = reader.GetString();
  auto relayPortText = reader.GetString();
  Print("voip sessionId is: %s, ip is: %s, port is: %s\n", sessionId.value_or("").c_str(),
        relayIp.value_or("").c_str(), relayPortText.value_or("").c_str());
  // A missing or out-of-range port text leaves parsedPort empty, which makes the reply bad.
  const std::optional<int> parsedPort = relayPortText ? PortOfText(*relayPortText) : std::nullopt;
  if (!sessionId || !relayIp || !IsDottedIpv4(*relayIp) || !parsedPort) return fail(kVoipBadReply, "bad reply");
  // The checked port as a plain value from here on.
  const int relayPort = *parsedPort;
  {
    std::lock_guard lock(mutex_);
    relayIp_ = *relayIp;
    relayPort_ = relayPort;
  }

  VoipPacketWriter session;
  // Registers with the relay: app key, caller and the session the server handed out.
  if (!BuildRequest({record.appKey, record.userId, *sessionId}, session)) return fail(kVoipBadRequest, "bad request");
  deadline = clock->now() + kVoipWait;
  if (socket->SendTo(*relayIp, relayPort, session.bytes()) != 0) {
    Print("sokcet sendto fail(%ld).(%s)\n", -1L, ErrnoText().c_str());
    return fail(kVoipSendFailed, ErrnoText());
  }
  reply = socket->ReceiveFrom(*relayIp, relayPort, deadline, error);
  if (!reply) {
    Print("sokcet recvfrom fail(%ld).(%s)\n", -1L, error.c_str());
    return fail(kVoipReceiveFailed, error);
  }
  Dump(*reply, 'Y', 62);
  // Reuses the reader on the second reply, with the cursor reset to its start.
  reader.Attach(reply->data(), reply->size());
  status = reader.GetU32();
  if (!status) return fail(kVoipBadReply, "bad reply");
  if (*status != kVoipOk) {
    Print("voip connect status code error: %d\n", static_cast<int>(*status));
    return fail(static_cast<int>(*status), "status code wrong");
  }
  char text[kVoipMaxDatagram * 2];
  std::snprintf(text, sizeof text, "%s|%s|%s|%d", sessionId->c_str(), relayIp->c_str(), relayPortText->c_str(),
                port);
  Print("callme data: %s\n", text);
  reporter.Data(text);
}

void VoipCall::SignalThread(const SignalRecord& record, VoipReporter& reporter) {
  // Any command other than "accept" is handled as an end.
  const bool accept = record.command == "accept";
  auto socket = std::make_shared<UdpEndpoint>();
  // An end leaves no call socket behind, whatever happens; an accept keeps
  // its socket once answered and closes it after a local failure.
  auto finish = [&](int code, const std::string& text) {
    std::shared_ptr<UdpEndpoint> kept;
    {
      std::lock_guard lock(mutex_);
      // An end closes whatever call socket is kept, whatever the outcome. An accept gives up the
      // kept socket only after a local failure (code < 0), and only if the slot holds its own
      // socket; any server status, 200 included, keeps it.
      if (!accept || (code < 0 && callSocket_ == socket)) kept = std::exchange(callSocket_, nullptr);
    }
    if (kept) kept->Close();
    // The end socket is never stored, so it is always closed here.
    if (!accept || code < 0) socket->Close();
    reporter.Error(code, text);
  };

  VoipPacketWriter request;
  const bool built = accept ? BuildRequest({record.appKey, record.withId, record.sessionId}, request)
                            : BuildRequest({"end", record.sessionId, std::to_string(record.relayPort)}, request);
  // An end before any call or accept has an empty relayIp_, which fails IsDottedIpv4 and ends as
  // kVoipBadRequest; it still closes any kept call socket.
  if (!built || record.sessionId.empty() || (accept && (record.appKey.empty() || record.withId.empty())) ||
      !IsDottedIpv4(record.remoteIp) || !IsPort(record.remotePort))
    return finish(kVoipBadRequest, "bad request");

  Print("voip: create socket\n");
  Print("voip: bind to local port: %d\n", record.localPort);
  if (int code = socket->Open(record.localPort); code != 0) {
    Print(code == kVoipNoSocket ? "create sokcet fail.(%s)\n" : "bind eror: %s\n", ErrnoText().c_str());
    return finish(code, ErrnoText());
  }
  // Only an accept's socket becomes the call socket, replacing and closing any earlier one.
  if (accept) {
    std::shared_ptr<UdpEndpoint> replaced;
    {
      std::lock_guard lock(mutex_);
      replaced = std::exchange(callSocket_, socket);
    }
    if (replaced) replaced->Close();
  }
  Print("voip: send to remote %s:%d\n", record.remoteIp.c_str(), record.remotePort);
  auto clock = platform::Clock::shared();
  const auto deadline = clock->now() + kVoipWait;
  if (socket->SendTo(record.remoteIp, record.remotePort, request.bytes()) != 0) {
    Print("sokcet sendto fail(%ld).(%s)\n", -1L, ErrnoText().c_str());
    return finish(kVoipSendFailed, ErrnoText());
  }
  Print("voip: receive from remote\n");
  std::string error;
  auto reply = socket->ReceiveFrom(record.remoteIp, record.remotePort, deadline, error);
  if (!reply) {
    Print("sokcet recvfrom fail(%ld).(%s)\n", -1L, error.c_str());
    return finish(kVoipReceiveFailed, error);
  }
  Dump(*reply, 'Y', 62);
  VoipPacketReader reader(reply->data(), reply->size());
  auto status = reader.GetU32();
  if (!status) return finish(kVoipBadReply, "bad reply");
  Print("status code is: %d\n", static_cast<int>(*status));
  // Every readable status goes out through Error, success included.
  finish(static_cast<int>(*status), "status code");
}

void StartVoip(const char* appKey, const char* token, const char* userId, const char* targetId, int localPort,
               std::shared_ptr<IVoipCallback> callback) {
  // Null texts become empty strings, which the checks then report as bad requests.
  auto t = [](const char* s) { return std::string(s ? s : ""); };
  VoipCall::ProcessDefault()->Start(t(appKey), t(token), t(userId), t(targetId), localPort, std::move(callback));
}

void AcceptVoip(const char* appKey, const char* sessionId, const char* withId, const char* remoteIp, int remotePort,
                int localPort, int controlPort, std::shared_ptr<IVoipCallback> callback) {
  auto t = [](const char* s) { return std::string(s ? s : ""); };
  VoipCall::ProcessDefault()->Accept(t(appKey), t(sessionId), t(withId), t(remoteIp), remotePort, localPort,
                                     controlPort, std::move(callback));
}

void EndVoip(const char* appKey, const char* sessionId, const char* withId, std::shared_ptr<IVoipCallback> callback) {
  auto t = [](const char* s) { return std::string(s ? s : ""); };
  VoipCall::ProcessDefault()->End(t(appKey), t(sessionId), t(withId), std::move(callback));
}

}  // namespace lmvoip

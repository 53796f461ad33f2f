/*
 * Implements a recording media engine: the operations of the flat interface each append a text
 * line to calls_, all but init through record(), which also answers -1 until init has run. init
 * and fini switch the session state kept under mutex_. startTransport replaces any running
 * Transport. In loopback mode the Transport owns a bound UDP socket, a wake pipe, a receive thread
 * and a main-loop timer, and it shares a Counts block with the engine, so the counters outlive
 * either side. Trace and failure callbacks are copied out under mutex_ and run after it is
 * released, and the free MediaEngine* functions forward to the shared engine, which is created
 * lazily under a separate static mutex.
 */
#include "platform/media/MediaEngine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/media/AudioSession.h"

namespace platform {

namespace {

// Both the threshold that params.traceLevel must reach and the level passed to the trace callback:
// with traceLevel 3 nothing is traced, and with 4 or more both init and transport starts are.
constexpr int kTraceLevel = 4;
// Serves as both the first delay and the period of the repeating timer, so the second datagram
// goes out one interval after the one sent at start.
constexpr auto kDatagramInterval = std::chrono::seconds(1);
// What a loopback transport sends: a marker and a sequence number.
constexpr char kDatagramMarker[] = "LMAV";

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // A move leaves the source at -1, so only one object ever closes a given descriptor.
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // Closes any descriptor already held before taking the other's; a self-move changes nothing.
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// inet_pton returns 1 only for valid dotted IPv4 text; its 0 and -1 both map to false, so host
// names and IPv6 text are rejected.
bool parseIpv4(const std::string& text, in_addr& out) { return inet_pton(AF_INET, text.c_str(), &out) == 1; }

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation.
std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<MediaEngine>& sharedSlot() {
  static std::shared_ptr<MediaEngine> engine;
  return engine;
}

}  // namespace

// Members are destroyed in reverse order after the destructor body, so the timer is cancelled and
// the receiver joined before any Fd closes; the thread therefore never polls a closed descriptor.
struct MediaEngine::Transport {
  Fd socket;
  Fd wakeRead;
  Fd wakeWrite;
  sockaddr_in remote{};
  // Atomic because send() runs both from the main-loop timer and from sendDatagram() on any
  // thread.
  std::atomic<uint32_t> sequence{0};
  std::shared_ptr<Counts> counts;
  std::thread receiver;
  ScopedTimer timer;

  ~Transport() {
    // Stops the main loop from firing the repeating send again.
    timer.cancel();
    if (receiver.joinable()) {
      // One byte on the pipe makes the receiver's poll report the wake end, and the thread then
      // returns; the join waits for it.
      const char byte = 1;
      (void)::write(wakeWrite.get(), &byte, 1);
      receiver.join();
    }
  }

  // Builds 8 bytes: the first four marker characters, then the sequence number in network byte
  // order (the third send carries 2 as 00 00 00 02). Only a complete sendto increments sent; a
  // short or failed send returns false and leaves the counts unchanged.
  bool send() {
    char datagram[8];
    std::memcpy(datagram, kDatagramMarker, 4);
    const uint32_t n = htonl(sequence.fetch_add(1));
    std::memcpy(datagram + 4, &n, 4);
    const ssize_t r = ::sendto(socket.get(), datagram, sizeof datagram, 0,
                               reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    if (r != static_cast<ssize_t>(sizeof datagram)) return false;
    std::lock_guard lock(counts->mutex);
    ++counts->sent;
    return true;
  }
};

MediaEngine::MediaEngine() = default;

// Drops any transport, which joins its receive thread before the engine's members are destroyed.
MediaEngine::~MediaEngine() { stopTransport(); }

// If setShared(nullptr) has emptied the slot, the next call here fills it with a new engine.
std::shared_ptr<MediaEngine> MediaEngine::shared() {
  std::lock_guard lock(sharedMutex());
  if (!sharedSlot()) sharedSlot() = std::make_shared<MediaEngine>();
  return sharedSlot();
}

// The previous engine lives on for anyone still holding its shared_ptr.
void MediaEngine::setShared(std::shared_ptr<MediaEngine> engine) {
  std::lock_guard lock(sharedMutex());
  sharedSlot() = std::move(engine);
}

// Appends even when not initialised, so calls() also lists rejected operations; the result only
// reports whether init has run.
int MediaEngine::record(const std::string& call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(call);
  return initialised_ ? 0 : -1;
}

// A second init is recorded but keeps the first params. The trace callback is copied under the
// lock and called after the lock is released, so it may call back into the engine.
int MediaEngine::init(const MediaEngineParams& params) {
  std::function<void(int, const std::string&)> trace;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("init");
    if (initialised_) return 0;
    initialised_ = true;
    params_ = params;
    if (params_.traceLevel >= kTraceLevel) trace = params_.trace;
  }
  if (trace) trace(kTraceLevel, "init");
  return 0;
}

// Before init, fini is recorded and answers -1 with no other effect. Otherwise the transport is
// stopped before mutex_ is taken, because stopTransport locks mutex_ itself; then the flags and
// params return to their defaults, while calls_ and loopback_ are kept.
int MediaEngine::fini() {
  if (record("fini") != 0) return -1;
  stopTransport();
  std::lock_guard lock(mutex_);
  initialised_ = false;
  loudspeaker_ = false;
  muted_ = false;
  params_ = {};
  return 0;
}

// Channel operations only record their arguments; createLocalAudio(1) logs "createLocalAudio 1".
int MediaEngine::createLocalAudio(int channel) { return record("createLocalAudio " + std::to_string(channel)); }

int MediaEngine::selectSendCodec(int channel, int codecIndex) {
  return record("selectSendCodec " + std::to_string(channel) + " " + std::to_string(codecIndex));
}

int MediaEngine::createRemoteAudio(int channel) { return record("createRemoteAudio " + std::to_string(channel)); }
int MediaEngine::startSendingLocal(int channel) { return record("startSending " + std::to_string(channel)); }
int MediaEngine::stopSendingLocal(int channel) { return record("stopSending " + std::to_string(channel)); }
int MediaEngine::startReceivingRemote(int channel) { return record("startReceiving " + std::to_string(channel)); }
int MediaEngine::stopReceivingRemote(int channel) { return record("stopReceiving " + std::to_string(channel)); }
int MediaEngine::deleteLocalAudio(int channel) { return record("deleteLocalAudio " + std::to_string(channel)); }
int MediaEngine::deleteRemoteAudio(int channel) { return record("deleteRemoteAudio " + std::to_string(channel)); }

// Rejects the call before init, or on bad IPv4 text, without touching a running transport. Past
// that point the old transport is gone; a later socket, pipe or bind failure returns -1 with no
// transport running but with the new failure callback and a fresh Counts installed.
int MediaEngine::startTransport(const std::string& localIp, uint16_t localPort, const std::string& remoteIp,
                                uint16_t remotePort, FailureCallback onFailure, const std::string& userId) {
  (void)userId;
  if (record("startTransport " + localIp + ":" + std::to_string(localPort) + " -> " + remoteIp + ":" +
             std::to_string(remotePort)) != 0)
    return -1;
  in_addr local{}, remote{};
  if (!parseIpv4(localIp, local) || !parseIpv4(remoteIp, remote)) return -1;
  // Releases the old transport, and with it its socket, before the new one is bound on what may be
  // the same local port.
  stopTransport();
  auto t = std::make_shared<Transport>();
  std::function<void(int, const std::string&)> trace;
  bool loopback = false;
  {
    std::lock_guard lock(mutex_);
    onFailure_ = std::move(onFailure);
    // A new block per start, so sent and received restart at 0 while readers of the old block keep
    // their own reference.
    counts_ = std::make_shared<Counts>();
    t->counts = counts_;
    loopback = loopback_;
    if (params_.traceLevel >= kTraceLevel) trace = params_.trace;
  }
  if (trace) trace(kTraceLevel, "transport " + localIp + ":" + std::to_string(localPort));
  if (loopback) {
    Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    int pipeFds[2];
    // Returning here lets the Fd objects close whatever was opened; the pipe ends are wrapped only
    // after pipe2 succeeded.
    if (sock.get() < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    Fd wakeRead(pipeFds[0]), wakeWrite(pipeFds[1]);
    const int on = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_addr = local;
    bindTo.sin_port = htons(localPort);
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) != 0) return -1;
    t->socket = std::move(sock);
    t->wakeRead = std::move(wakeRead);
    t->wakeWrite = std::move(wakeWrite);
    t->remote.sin_family = AF_INET;
    t->remote.sin_addr = remote;
    t->remote.sin_port = htons(remotePort);
    // Plain descriptors are captured rather than the Transport, so the thread holds no reference
    // that keeps the Transport alive; the join in its destructor keeps the descriptors open for
    // the thread's lifetime.
    const int fd = t->socket.get(), wake = t->wakeRead.get();
    std::shared_ptr<Counts> counts = t->counts;
    t->receiver = std::thread([fd, wake, counts] {
      for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        // A timeout of -1 blocks with no time limit; an error such as an interrupted call just
        // polls again.
        if (::poll(fds, 2, -1) < 0) continue;
        // Any event on the wake end, hang-up included, ends the thread even if datagrams are
        // pending.
        if (fds[1].revents != 0) return;
        char buffer[1500];
        // MSG_DONTWAIT keeps a spurious readiness from blocking the thread where it can no longer
        // see the wake pipe; every datagram read counts, whatever its content or sender.
        if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) < 0) continue;
        std::lock_guard lock(counts->mutex);
        ++counts->received;
        // Wakes waitForDatagrams, whose predicate rereads received under this same mutex.
        counts->changed.notify_all();
      }
    });
    // The first datagram goes out at once, ahead of any timer.
    t->send();
    // Without a main loop, only this first datagram and explicit sendDatagram() calls are sent.
    if (auto loop = MainLoop::shared()) {
      // The timer holds only a weak pointer, so it never keeps a stopped transport alive, and a
      // firing after the transport is gone does nothing.
      std::weak_ptr<Transport> weak = t;
      t->timer = ScopedTimer(loop, loop->schedule(
                                       kDatagramInterval,
                                       [weak] {
                                         if (auto live = weak.lock()) live->send();
                                       },
                                       kDatagramInterval));
    }
  }
  std::lock_guard lock(mutex_);
  // The transport is published only here, so isTransportRunning and sendDatagram never see a
  // half-built one.
  transport_ = std::move(t);
  return 0;
}

void MediaEngine::stopTransport() {
  std::shared_ptr<Transport> t;
  {
    std::lock_guard lock(mutex_);
    t = std::move(transport_);
    // Cleared together with the transport, so a later fireTransportFailure finds nothing to run.
    onFailure_ = nullptr;
  }
  // The receive thread is joined here, outside the lock.
}

// The audio session is changed outside the engine's lock, and the category is set to
// play-and-record before every override, whether the override turns the speaker on or off.
int MediaEngine::setLoudspeaker(bool on) {
  if (record(std::string("loudspeaker ") + (on ? "1" : "0")) != 0) return -1;
  {
    std::lock_guard lock(mutex_);
    loudspeaker_ = on;
  }
  auto& session = AudioSession::shared();
  session.setCategory(AudioCategory::PlayAndRecord);
  session.overrideOutputToSpeaker(on);
  return 0;
}

int MediaEngine::setMute(bool on) {
  if (record(std::string("mute ") + (on ? "1" : "0")) != 0) return -1;
  std::lock_guard lock(mutex_);
  muted_ = on;
  return 0;
}

std::vector<std::string> MediaEngine::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void MediaEngine::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

bool MediaEngine::isInitialised() const {
  std::lock_guard lock(mutex_);
  return initialised_;
}

bool MediaEngine::isLoudspeakerOn() const {
  std::lock_guard lock(mutex_);
  return loudspeaker_;
}

bool MediaEngine::isMuted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

bool MediaEngine::isTransportRunning() const {
  std::lock_guard lock(mutex_);
  return transport_ != nullptr;
}

// The callback is copied under the lock, then run on a new thread that is joined at once: it runs
// off the caller's thread, but this returns only after it ends. A transport with no callback still
// answers true.
bool MediaEngine::fireTransportFailure() {
  FailureCallback callback;
  {
    std::lock_guard lock(mutex_);
    if (!transport_) return false;
    callback = onFailure_;
  }
  if (callback) std::thread(callback).join();
  return true;
}

void MediaEngine::setLoopback(bool on) {
  std::lock_guard lock(mutex_);
  loopback_ = on;
}

// Callers then lock only the block's own mutex, never mutex_, while reading or waiting.
std::shared_ptr<MediaEngine::Counts> MediaEngine::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

// Before any start, counts_ is the block made at construction, so this reads 0.
size_t MediaEngine::datagramsSent() const {
  auto c = counts();
  std::lock_guard lock(c->mutex);
  return c->sent;
}

size_t MediaEngine::datagramsReceived() const {
  auto c = counts();
  std::lock_guard lock(c->mutex);
  return c->received;
}

// Bound to the Counts that is current at the call; datagrams counted in a block installed by a
// later startTransport do not satisfy this wait.
bool MediaEngine::waitForDatagrams(size_t n, Clock::Duration limit) {
  auto c = counts();
  std::unique_lock lock(c->mutex);
  return Clock::shared()->waitFor(lock, c->changed, limit, [&] { return c->received >= n; });
}

bool MediaEngine::sendDatagram() {
  std::shared_ptr<Transport> t;
  {
    std::lock_guard lock(mutex_);
    t = transport_;
  }
  // A transport started without loopback holds no socket (-1), so this answers false for it just
  // as it does when no transport runs.
  return t && t->socket.get() >= 0 && t->send();
}

// Each flat function reaches the engine through shared(), so calling one creates a default engine
// if the slot is empty.
int MediaEngineInit(const MediaEngineParams& params) { return MediaEngine::shared()->init(params); }
int MediaEngineFini() { return MediaEngine::shared()->fini(); }
int MediaEngineCreateLocalAudio(int channel) { return MediaEngine::shared()->createLocalAudio(channel); }
int MediaEngineSelectSendCodec(int channel, int codecIndex) {
  return MediaEngine::shared()->selectSendCodec(channel, codecIndex);
}
int MediaEngineCreateRemoteAudio(int channel) { return MediaEngine::shared()->createRemoteAudio(channel); }
int MediaEngineStartSendingLocal(int channel) { return MediaEngine::shared()->startSendingLocal(channel); }
int MediaEngineStopSendingLocal(int channel) { return MediaEngine::shared()->stopSendingLocal(channel); }
int MediaEngineStartReceivingRemote(int channel) { return MediaEngine::shared()->startReceivingRemote(channel); }
int MediaEngineStopReceivingRemote(int channel) { return MediaEngine::shared()->stopReceivingRemote(channel); }
int MediaEngineDeleteLocalAudio(int channel) { return MediaEngine::shared()->deleteLocalAudio(channel); }
int MediaEngineDeleteRemoteAudio(int channel) { return MediaEngine::shared()->deleteRemoteAudio(channel); }
int MediaEngineStartTransport(const std::string& localIp, uint16_t localPort, const std::string& remoteIp,
                              uint16_t remotePort, MediaEngine::FailureCallback onFailure,
                              const std::string& userId) {
  return MediaEngine::shared()->startTransport(localIp, localPort, remoteIp, remotePort, std::move(onFailure),
                                               userId);
}
int MediaEngineSetLoudspeaker(bool on) { return MediaEngine::shared()->setLoudspeaker(on); }
int MediaEngineSetMute(bool on) { return MediaEngine::shared()->setMute(on); }

}  // namespace platform

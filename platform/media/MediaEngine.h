// MediaEngine: the stand-in for the platform's voice-call media engine. The
// real engine is reached through a flat function interface (audio channels,
// codecs, the UDP media transport, loudspeaker and mute); the functions below
// (MediaEngineInit ... MediaEngineSetMute) are that interface and act on the
// process's engine, MediaEngine::shared(). Nothing is heard.
//
// What the stand-in does:
//  - Every call is recorded with its arguments, in call order (calls()), also
//    the ones that fail. Every operation but init answers -1 while the engine
//    is not initialised; init answers 0, also when it already is. Other
//    operations answer 0.
//  - fireTransportFailure() plays a media connection that fails: the failure
//    callback of the running transport runs on a thread of the engine's own.
//  - Loopback mode (setLoopback(true)): start transport binds a UDP socket to
//    the local address and port (address reuse on, so the call signalling's
//    socket on the same port may stay), sends a small datagram to the remote
//    address and port at once and then every second of the shared clock (a
//    main-loop timer), and counts the datagrams that come back on a receive
//    thread. Without loopback the transport is only recorded.
//  - The trace callback given to init hears "init" and each transport start,
//    at level 4, on the caller's thread.
//
// Life cycle: created -> init -> channels, transport ... -> fini (drops the
// channels, stops the transport) -> init again makes a new session.
//
// Thread safety: every method may be called from any thread; the main-loop
// timer of a loopback transport runs on the main loop. The failure callback
// and the trace callback are never called under the engine's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct MediaEngineParams {
  bool conference = false;        // false: one single-party session
  bool externalTransport = false; // false: the engine owns the UDP media socket
  int traceLevel = 0;
  std::function<void(int level, const std::string& text)> trace;
  // Only the external transport modes hand audio data out; never called here.
  std::function<void(const uint8_t* data, size_t length)> data;
};

class MediaEngine {
 public:
  using FailureCallback = std::function<void()>;

  MediaEngine();
  ~MediaEngine();  // stops a running transport
  MediaEngine(const MediaEngine&) = delete;
  MediaEngine& operator=(const MediaEngine&) = delete;

  // The process's engine (created on first use); tests may replace it.
  static std::shared_ptr<MediaEngine> shared();
  static void setShared(std::shared_ptr<MediaEngine> engine);

  int init(const MediaEngineParams& params);
  int fini();
  int createLocalAudio(int channel);
  // `codecIndex` names an entry of the engine's codec list (22: the speech
  // codec with voice activity detection and discontinuous transmission).
  int selectSendCodec(int channel, int codecIndex);
  int createRemoteAudio(int channel);
  int startSendingLocal(int channel);
  int stopSendingLocal(int channel);
  int startReceivingRemote(int channel);
  int stopReceivingRemote(int channel);
  int deleteLocalAudio(int channel);
  int deleteRemoteAudio(int channel);
  // Media from localIp:localPort to remoteIp:remotePort over UDP. -1 also
  // when an address is not dotted IPv4 text or (in loopback mode) the socket
  // cannot be bound.
  int startTransport(const std::string& localIp, uint16_t localPort, const std::string& remoteIp,
                     uint16_t remotePort, FailureCallback onFailure, const std::string& userId);
  int setLoudspeaker(bool on);
  int setMute(bool on);

  // --- the device side: what tests and runs read or do ---
  // "init", "fini", "createLocalAudio 1", "selectSendCodec 1 22",
  // "createRemoteAudio 1", "startSending 1", "stopSending 1",
  // "startReceiving 1", "stopReceiving 1", "deleteLocalAudio 1",
  // "deleteRemoteAudio 1", "startTransport 10.0.0.2:12000 -> 10.0.0.9:5000",
  // "loudspeaker 1" / "loudspeaker 0", "mute 1" / "mute 0".
  std::vector<std::string> calls() const;
  void clearCalls();
  bool isInitialised() const;
  bool isLoudspeakerOn() const;
  bool isMuted() const;
  bool isTransportRunning() const;
  // Runs the running transport's failure callback on a thread of the
  // engine's own and waits for it; false when no transport runs.
  bool fireTransportFailure();

  void setLoopback(bool on);
  // Datagrams of the current loopback transport (reset by each start).
  size_t datagramsSent() const;
  size_t datagramsReceived() const;
  // Sends one more datagram now; false when no loopback transport runs.
  bool sendDatagram();
  // Waits on the shared clock, at most `limit`, until the current transport
  // has received at least `n` datagrams; their number then holds.
  bool waitForDatagrams(size_t n, std::chrono::steady_clock::duration limit);

 private:
  struct Transport;
  struct Counts {
    std::mutex mutex;
    std::condition_variable_any changed;
    size_t sent = 0;
    size_t received = 0;
  };
  int record(const std::string& call);  // -1 before init, else 0
  std::shared_ptr<Counts> counts() const;
  void stopTransport();

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  bool initialised_ = false;
  bool loudspeaker_ = false;
  bool muted_ = false;
  bool loopback_ = false;
  MediaEngineParams params_;
  FailureCallback onFailure_;
  std::shared_ptr<Transport> transport_;
  // Shared with the transport's threads, which may end after the engine.
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// The flat interface of the process's engine (MediaEngine::shared()).
int MediaEngineInit(const MediaEngineParams& params);
int MediaEngineFini();
int MediaEngineCreateLocalAudio(int channel);
int MediaEngineSelectSendCodec(int channel, int codecIndex);
int MediaEngineCreateRemoteAudio(int channel);
int MediaEngineStartSendingLocal(int channel);
int MediaEngineStopSendingLocal(int channel);
int MediaEngineStartReceivingRemote(int channel);
int MediaEngineStopReceivingRemote(int channel);
int MediaEngineDeleteLocalAudio(int channel);
int MediaEngineDeleteRemoteAudio(int channel);
int MediaEngineStartTransport(const std::string& localIp, uint16_t localPort, const std::string& remoteIp,
                              uint16_t remotePort, MediaEngine::FailureCallback onFailure,
                              const std::string& userId);
int MediaEngineSetLoudspeaker(bool on);
int MediaEngineSetMute(bool on);

}  // namespace platform

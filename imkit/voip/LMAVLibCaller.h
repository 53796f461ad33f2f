// LMAVLibCaller: the one object through which the call screens drive a
// call's audio, over the platform's media engine (platform/media/
// MediaEngine.h, its flat interface). It fixes how the engine is used: one
// single-party session, one local and one remote audio channel (id 1), the
// send codec (codec-list entry 22), the local address and port the media
// leaves from, and the order of the engine calls when a call starts and ends.
// It also holds the call's local media port, which the call signalling binds
// to as well.
//
// The engine's results are ignored except where an operation returns them.
// Without a local IPv4 address the transport is not started at all (the
// engine would get the text "error" as its address); the console says so.
//
// Thread safety: the call screens use it on the main loop; the local port is
// atomic, so the call manager may read it anywhere. The engine's callbacks
// (trace, transport failure) run on the engine's threads and only write to
// the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace imkit {

class LMAVLibCaller {
 public:
  static LMAVLibCaller& sharedAVLibCaller();

  // Local UDP port of the current call's media (used as a 16-bit port).
  int32_t voipLocalPort() const { return voipLocalPort_.load(); }
  void setVoipLocalPort(int32_t port) { voipLocalPort_.store(port); }

  // Engine init: single party, internal transport, trace level 4, the
  // console trace.
  void InitAVSDK();
  // DeleteChannel, then engine fini.
  void UnInitAVSDK();
  // Local audio 1 with the send codec.
  void CreateLocalChannel();
  // Remote audio 1; receiving, then sending on channel 1.
  void CreateRemoteAudio();
  // Stop sending, delete local, stop receiving, delete remote (channel 1).
  void DeleteChannel();
  // Media from getIPAddress():voipLocalPort to remoteIp:remotePort; the
  // engine's result, or -1 without a local IPv4 address (nothing started).
  int CreateTransferTunnel(const std::string& userId, const std::string& remoteIp, uint16_t remotePort);
  // A call's whole media start: init, local channel, loudspeaker off,
  // transport to the relay (the port's low 16 bits), remote audio. The user
  // and session ids take no part.
  void createAvLibLinkWithUserId(const std::string& userId, const std::string& audioSessionId,
                                 const std::string& remoteIP, int32_t port);
  int SetLoudSpeakerEnable(bool on);
  // On: stop sending, then mute; off: start sending, then unmute.
  int setAudioMute(bool on);
  // The device's IPv4 address as dotted text: the last "en0" (Wi-Fi) entry,
  // else the last "pdp_ip0" (cellular) one, else "error".
  std::string getIPAddress() const;

 private:
  LMAVLibCaller() = default;
  std::atomic<int32_t> voipLocalPort_{0};
};

}  // namespace imkit

/*
 * Drives the platform media engine for one voice call through a single process-wide instance.
 * InitAVSDK sets up the engine with console-logging callbacks; CreateLocalChannel,
 * CreateTransferTunnel and CreateRemoteAudio then build channel 1 and its network path;
 * UnInitAVSDK tears the channel down before shutting the engine down. createAvLibLinkWithUserId
 * runs the setup steps in that order. The local port comes from the atomic that the call screen
 * sets, and the local address is picked from the device's interfaces when the transport starts.
 */
#include "imkit/voip/LMAVLibCaller.h"

#include <cstdio>

#include "platform/core/Console.h"
#include "platform/media/MediaEngine.h"
#include "platform/system/NetworkInterfaces.h"

namespace imkit {

namespace {

constexpr int kChannel = 1;
constexpr int kSendCodec = 22;  // the speech codec, voice activity detection on
constexpr int kTraceLevel = 4;
constexpr const char* kNoAddress = "error";

// Engine trace sink. It prefixes the text with its level, so level 4 gives "level:[4]-" followed
// by the text; snprintf keeps the prefix inside the 64-byte buffer.
void trace(int level, const std::string& text) {
  char line[64];
  std::snprintf(line, sizeof line, "level:[%d]-", level);
  platform::consoleLog(line + text + "\r");
}

// Engine audio-data sink: it logs the length and never the bytes.
void audioData(const uint8_t*, size_t length) {
  platform::consoleLog("audio data: (binary) \r\n length: " + std::to_string(length));
}

}  // namespace

LMAVLibCaller& LMAVLibCaller::sharedAVLibCaller() {
  // A function-local static, so it is constructed once on first use and construction is
  // thread-safe.
  static LMAVLibCaller caller;
  return caller;
}

void LMAVLibCaller::InitAVSDK() {
  platform::MediaEngineParams params;
  params.conference = false;
  params.externalTransport = false;
  params.traceLevel = kTraceLevel;
  params.trace = trace;
  params.data = audioData;
  platform::MediaEngineInit(params);
}

void LMAVLibCaller::UnInitAVSDK() {
  DeleteChannel();
  platform::MediaEngineFini();
}

void LMAVLibCaller::CreateLocalChannel() {
  platform::MediaEngineCreateLocalAudio(kChannel);
  platform::MediaEngineSelectSendCodec(kChannel, kSendCodec);
}

void LMAVLibCaller::CreateRemoteAudio() {
  platform::MediaEngineCreateRemoteAudio(kChannel);
  platform::MediaEngineStartReceivingRemote(kChannel);
  platform::MediaEngineStartSendingLocal(kChannel);
}

// Sending stops before the local channel is deleted, and receiving stops before the remote one is
// deleted.
void LMAVLibCaller::DeleteChannel() {
  platform::MediaEngineStopSendingLocal(kChannel);
  platform::MediaEngineDeleteLocalAudio(kChannel);
  platform::MediaEngineStopReceivingRemote(kChannel);
  platform::MediaEngineDeleteRemoteAudio(kChannel);
}

int LMAVLibCaller::CreateTransferTunnel(const std::string& userId, const std::string& remoteIp,
                                        uint16_t remotePort) {
  const std::string local = getIPAddress();
  // getIPAddress reports failure with the kNoAddress text rather than an empty string, so the
  // check compares against that text.
  if (local == kNoAddress) {
    platform::consoleLog("audio transport not started: no local IPv4 address");
    return -1;
  }
  return platform::MediaEngineStartTransport(
      local, static_cast<uint16_t>(voipLocalPort()), remoteIp, remotePort,
      [] { platform::consoleLog("audio connect failed\r"); }, userId);
}

void LMAVLibCaller::createAvLibLinkWithUserId(const std::string& userId, const std::string& audioSessionId,
                                              const std::string& remoteIP, int32_t port) {
  (void)userId;
  (void)audioSessionId;
  InitAVSDK();
  CreateLocalChannel();
  SetLoudSpeakerEnable(false);
  // Only the port's low 16 bits are kept, so 70000 becomes 4464 and -1 becomes 65535. The user id
  // is not passed on.
  CreateTransferTunnel("", remoteIP, static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xffffu));
  CreateRemoteAudio();
}

int LMAVLibCaller::SetLoudSpeakerEnable(bool on) { return platform::MediaEngineSetLoudspeaker(on); }

int LMAVLibCaller::setAudioMute(bool on) {
  // Muting stops the outgoing stream as well as setting the engine's mute flag, and unmuting
  // restarts the stream.
  if (on)
    platform::MediaEngineStopSendingLocal(kChannel);
  else
    platform::MediaEngineStartSendingLocal(kChannel);
  return platform::MediaEngineSetMute(on);
}

std::string LMAVLibCaller::getIPAddress() const {
  auto entries = platform::NetworkInterfaces::shared().addresses();
  // No interface list at all yields the same failure text as having no matching interface.
  if (!entries) return kNoAddress;
  std::string wifi = kNoAddress, cellular = kNoAddress;
  for (const auto& e : *entries) {
    if (!e.ipv4) continue;
    // A later matching entry overwrites an earlier one, so the last IPv4 address per interface
    // wins; IPv6 entries are skipped above.
    if (e.name == "en0") wifi = e.address;
    if (e.name == "pdp_ip0") cellular = e.address;
  }
  // Wi-Fi takes precedence. With neither interface present, cellular still holds kNoAddress, and
  // that text is returned.
  return wifi != kNoAddress ? wifi : cellular;
}

}  // namespace imkit

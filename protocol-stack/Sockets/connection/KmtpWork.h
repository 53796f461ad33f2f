// KmtpWork: a channel, the client core's handle on the messaging server, and
// MyHandler, the socket handler of its network thread.
//
// A channel keeps the identity texts of its connection (application name =
// CONNECT will topic, app key = user name and navigation "appId", token =
// password and navigation token, device id = client id), the server address
// that navigation found, one handler and one CLmSocket at a time, and the
// flags that steer its network thread (see Channel.h for the thread).
//
// Ownership: channels live in std::shared_ptr. The network thread, a teardown
// in progress, the process-wide current channel and every sender hold one
// each, so a channel, its handler and its socket are freed once, after the
// last of them is done.
//
// Thread safety: the flags are atomic; the socket and handler are swapped and
// read under the channel lock; the texts are fixed at creation; host and port
// are written by the network thread only (before it connects).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/SocketHandler.h"
#include "protocol-stack/lmsdk/ICallback.h"

namespace lmnet {

class CLmSocket;

class MyHandler final : public SocketHandler {
 public:
  using SocketHandler::SocketHandler;
  size_t MaxCount() const override { return 1024; }
  size_t MaxTcpLineSize() const override { return 8192; }
};

class KmtpWork : public std::enable_shared_from_this<KmtpWork> {
 public:
  KmtpWork(std::string applicationName, std::string localPath, std::string deviceId,
           std::string appKey, std::string token,
           std::shared_ptr<lmsdk::ICallback> connectCallback);
  ~KmtpWork();
  KmtpWork(const KmtpWork&) = delete;
  KmtpWork& operator=(const KmtpWork&) = delete;

  const std::string& ApplicationName() const { return applicationName_; }
  const std::string& LocalPath() const { return localPath_; }
  const std::string& DeviceId() const { return deviceId_; }
  const std::string& AppKey() const { return appKey_; }
  const std::string& Token() const { return token_; }
  const std::shared_ptr<lmsdk::ICallback>& ConnectCallback() const { return connectCallback_; }

  // The current socket (may be null); a copy, safe to use after the lock.
  std::shared_ptr<CLmSocket> Socket() const;
  std::shared_ptr<MyHandler> Handler() const;
  // Closes and lets go of socket and handler, then makes new ones whose
  // socket carries `reconnectMarker` (network thread).
  void RecreateSocket(uint32_t reconnectMarker);
  // Closes and lets go of socket and handler (network thread, at its end).
  void FreeSocketObject();

  std::atomic<bool> reconnect{true};
  std::atomic<bool> inMainLoop{false};
  std::atomic<bool> renavigate{false};
  std::atomic<bool> destroying{false};
  // Let go by its set (replaced or destroyed): requests are refused with 100,
  // and nothing it still reads is reported as a status (the service putting
  // off a connection this one has replaced is not news for the client).
  std::atomic<bool> released{false};
  // Whether its CONNECTs carry kKmtpConnectResumes (an automatic
  // reconnection): set at creation for an automatic reconnection that follows
  // a connection accepted since the user's last own connect, and by the
  // channel's own accepted CONNACK, so that its own reconnections after a
  // drop resume that connection rather than move the account.
  std::atomic<bool> resumes{false};
  // Made for an automatic reconnection (fixed at creation): a user's connect
  // never joins it, since its CONNECT may have gone out as a resumption.
  bool madeResuming = false;
  // The set that made the channel (its callbacks, its current channel).
  std::weak_ptr<class ChannelSet> set;
  std::atomic<uint32_t> environmentEvent{0};
  std::atomic<uint32_t> attempts{0};
  // Reconnections made since the last accepted login while renavigating
  // (network thread; an accepted CONNACK resets it).
  std::atomic<uint32_t> renavigationsWithoutLogin{0};
  platform::Clock::TimePoint created{};

  // Messaging server, from navigation.
  std::string host;
  uint32_t port = 0;

  // Ends a wait of the network thread (a pass or the pause before a
  // reconnection) early; used by teardown.
  void WakeUp();
  // The network thread's pause before reconnecting: returns early when
  // teardown begins.
  void PauseBeforeReconnect(platform::Clock::Duration d);

  // For diagnostics and tests: the clock time at which the network thread
  // last finished its periodic checks, and a wait (real time, up to `limit`)
  // until it has finished them at `t` or later.
  void NoteChecksDone(platform::Clock::TimePoint t);
  bool AwaitChecksAt(platform::Clock::TimePoint t,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the network thread has ended.
  bool Ended() const { return ended_; }
  void MarkEnded();
  bool AwaitEnded(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  const std::string applicationName_;
  const std::string localPath_;
  const std::string deviceId_;
  const std::string appKey_;
  const std::string token_;
  const std::shared_ptr<lmsdk::ICallback> connectCallback_;

  mutable std::mutex lock_;  // the channel lock
  std::shared_ptr<MyHandler> handler_;
  std::shared_ptr<CLmSocket> socket_;

  std::mutex waitMutex_;
  std::condition_variable_any waitCv_;
  bool checked_ = false;
  platform::Clock::TimePoint lastChecks_{};
  std::atomic<bool> ended_{false};
};

}  // namespace lmnet

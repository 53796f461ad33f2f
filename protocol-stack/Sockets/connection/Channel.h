// Channels and their network threads: the client core's entry to the
// messaging server.
//
// CreateAChannel makes a channel and starts its network thread, which
// navigates, connects, runs the socket's event loop in passes of one second
// with the keep-alive and time-limit checks after each, sends a PINGREQ every
// kPingInterval, and after a drop pauses one second and reconnects, at most
// kMaxReconnects times in the channel's life; the next drop tells the connect
// callback 3001 "net_unavaliable". Once the server has redirected (CONNACK 6)
// every reconnection navigates again first and does not count as one of
// those; instead kMaxRedirectsWithoutLogin such reconnections in a row without
// an accepted login end the channel the same way, so a server that redirects
// forever cannot keep it busy.
// A server DISCONNECT (kick) clears the reconnect flag, so the thread ends.
//
// A ChannelSet has at most one current channel. A Create within 2 s of the
// previous one with the same token returns that channel (unless the user's
// connect finds one made for an automatic reconnection); otherwise (later, or
// another token) the current channel is torn down with DISCONNECT reason 3 and
// a new one replaces it. `resumes` makes the new channel's CONNECTs carry
// kKmtpConnectResumes (see KmtpWork::resumes). A channel let go (replaced or
// destroyed) reports no status any more: the service's put-off of a
// connection that a newer one of the same client replaced is not the
// user's. Teardown runs on its own thread, which holds the channel; no step
// relies on a pause for memory safety. The process has one
// default set (the free functions CreateAChannel, DestroyChannel and
// CurrentChannel); a client core may own a set of its own, whose channels
// report their publishes and statuses to that set's callbacks instead of the
// process-wide ones (so two clients can run side by side in one process).
//
// Requests (SendPublish, SendQuery) are answered once even when they cannot
// go out: no channel or no socket 3001 "net unavaliable.", a channel that was
// let go (replaced, destroyed or being torn down) 100 "channel was freed!".
//
// Thread safety: every function here may be called from any thread. Callbacks
// (connect callback, process-wide publish and status callbacks, waiting
// callers) run on the network thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "protocol-stack/Sockets/connection/KmtpWork.h"
#include "protocol-stack/lmsdk/ICallback.h"

namespace lmnet {

inline constexpr int64_t kPingInterval = 181;
inline constexpr uint32_t kMaxReconnects = 4;
// The pause after a drop before the next connection attempt.
inline constexpr std::chrono::seconds kReconnectPause{1};
inline constexpr uint32_t kMaxRedirectsWithoutLogin = 5;
inline constexpr int64_t kChannelReuseSeconds = 2;

// Process-wide callbacks of every channel (registered once by the client core).
using PublishArrivedCallback = std::function<void(
    const std::shared_ptr<KmtpWork>& channel, const char* topic, const char* targetId, int qos,
    bool flag, const char* body, int length, int reserved)>;
using StatusCallback = std::function<void(int code, const char* text)>;
// After the session has handled the packets of one read (network thread).
using DispatchedCallback = std::function<void()>;
bool SetPublishArrivedCallback(PublishArrivedCallback callback);
bool SetStatusCallback(StatusCallback callback);
// Calls the callback of the channel's set when it has one, else the
// process-wide callback, if any.
void NotifyPublishArrived(const std::shared_ptr<KmtpWork>& channel, const char* topic,
                          const char* targetId, int qos, const char* body, int length);
void NotifyStatus(const std::shared_ptr<KmtpWork>& channel, int code, const char* text);
void NotifyStatus(int code, const char* text);
// Calls the dispatched callback of the channel's set, if any.
void NotifyDispatched(const std::shared_ptr<KmtpWork>& channel);

class ChannelSet : public std::enable_shared_from_this<ChannelSet> {
 public:
  // The process's set (its callbacks are the process-wide ones).
  static const std::shared_ptr<ChannelSet>& Default();
  // A set of its own; null callbacks fall back to the process-wide ones.
  static std::shared_ptr<ChannelSet> Make(PublishArrivedCallback publish, StatusCallback status,
                                          DispatchedCallback dispatched = nullptr);

  std::shared_ptr<KmtpWork> Create(const std::string& applicationName,
                                   const std::string& localPath, const std::string& deviceId,
                                   const std::string& appKey, const std::string& token,
                                   std::shared_ptr<lmsdk::ICallback> connectCallback,
                                   bool resumes = false);
  void Destroy(uint16_t reason);
  std::shared_ptr<KmtpWork> Current() const;
  // Network thread at its end: the channel stops being current.
  void Forget(const std::shared_ptr<KmtpWork>& channel);

  const PublishArrivedCallback& PublishCallback() const { return publish_; }
  const StatusCallback& StatusCallbackOfSet() const { return status_; }
  const DispatchedCallback& DispatchedCallbackOfSet() const { return dispatched_; }

 private:
  // REQUIRES: mutex_ held.
  void DestroyLocked(uint16_t reason);

  PublishArrivedCallback publish_;
  StatusCallback status_;
  DispatchedCallback dispatched_;
  mutable std::mutex mutex_;
  std::shared_ptr<KmtpWork> current_;
  std::string localPath_;
};

std::shared_ptr<KmtpWork> CreateAChannel(const std::string& applicationName,
                                         const std::string& localPath, const std::string& deviceId,
                                         const std::string& appKey, const std::string& token,
                                         std::shared_ptr<lmsdk::ICallback> connectCallback);
// Tears the current channel down (reason 2 or 4 from the client's disconnect,
// 3 when a new channel replaces it). The current channel is none at once.
void DestroyChannel(uint16_t reason);
std::shared_ptr<KmtpWork> CurrentChannel();

void SendPublish(const std::shared_ptr<KmtpWork>& channel, const char* topic, const char* targetId,
                 int qos, int reserved, const char* body, size_t length,
                 std::shared_ptr<lmsdk::ICallback> callback);
void SendQuery(const std::shared_ptr<KmtpWork>& channel, const char* topic, const char* targetId,
               int qos, int reserved, const char* body, size_t length,
               std::shared_ptr<lmsdk::ICallback> callback);
void NotifyEnvironmentChange(const std::shared_ptr<KmtpWork>& channel, int event, const char* text,
                             int reserved, std::shared_ptr<lmsdk::ICallback> callback);
uint32_t GetEnvEvent(const std::shared_ptr<KmtpWork>& channel);

// The device information of every later CONNECT: the five texts joined with
// "|", each "-" turned into "_".
void SetDevInfo(const std::string& manufacturer, const std::string& model,
                const std::string& osVersion, const std::string& network,
                const std::string& carrier);

// The channel's navigation (network thread): true when host and port are set;
// on false the connect callback has heard Error(code, "nav error.").
bool GetNavData(KmtpWork& channel);

// Network and teardown threads still running (for orderly test and process
// ends): waits in real time up to `limit` until none is left.
bool WaitForChannelThreads(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace lmnet

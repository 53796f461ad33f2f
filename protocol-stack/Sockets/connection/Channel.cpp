/*
 * Runs each channel on its own detached network thread: navigation finds host and port, one socket
 * is opened per attempt, a main loop pumps the handler and runs the socket's periodic checks, and
 * after a drop the thread pauses and reconnects until a limit is reached. ChannelSet keeps one
 * current channel per set; a new request reuses it only when the request comes soon after, with
 * the same token, otherwise the old one is let go with reason 3 and replaced. Free functions route
 * sends through SocketForCall and pass arrivals and status to the set's callbacks, else to the
 * process-wide ones. A count of running threads lets WaitForChannelThreads wait for all of them to
 * finish.
 */
#include "protocol-stack/Sockets/connection/Channel.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/SocketUtils.h"
#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

using namespace std::chrono_literals;

// KmtpThread counts drops, not reconnects: if kMaxReconnects were 3, drops 1 to 3 each lead to a
// reconnect and the 4th drop gives up, so exactly kMaxReconnects reconnections are made.
constexpr uint32_t kMaxDrops = kMaxReconnects + 1;
// DISCONNECT reason sent when Create replaces the current channel.
constexpr uint16_t kReasonReplaced = 3;
// The environment event after which a channel reconnects even though reconnect was cleared.
constexpr uint32_t kEventBackground = 102;

// Guards only the two process-wide callbacks; they are copied under it and called outside it, so a
// callback may replace them without deadlock.
std::mutex g_callbackMutex;
PublishArrivedCallback g_publishArrived;
StatusCallback g_status;

// Threads of channels still running.
std::mutex g_threadMutex;
// Signalled each time g_threads drops; WaitForChannelThreads waits for it to reach zero.
std::condition_variable g_threadCv;
int g_threads = 0;

void ThreadDone() {
  std::lock_guard lock(g_threadMutex);
  --g_threads;
  g_threadCv.notify_all();
}

// Runs `work` on a detached thread. Everything `work` holds (the channel) and
// the thread's digest state are let go before the thread counts itself out.
template <class Work>
bool StartDetached(Work work) {
  {
    // Counted before the thread exists, so a waiter never sees zero while a thread is about to
    // start.
    std::lock_guard lock(g_threadMutex);
    ++g_threads;
  }
  try {
    std::thread([work = std::move(work)]() mutable {
      {
        // Moving `work` into a local in an inner scope destroys its captures (the channel) before
        // ThreadDone, so once the count reaches zero these threads keep no channel alive.
        Work local = std::move(work);
        local();
      }
      lmsdk::ReleaseThreadDigestState();
      ThreadDone();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    LM_DEBUG("std::exception: %s", e.what());
    ThreadDone();
    return false;
  }
}

// Passes that read what arrived during a long pass before the time limits
// are judged (each reads at most one block).
constexpr int kDrainPasses = 256;

// Loops until the handler holds no socket or the channel is destroying; the first Select(0, 0)
// only polls, each later pass waits up to one second, then pings when due and runs the three
// checks, always in the order ping response, connect, waiting list.
void RunMainLoop(KmtpWork& channel, CLmSocket& socket, MyHandler& handler) {
  auto clock = platform::Clock::shared();
  auto lastPing = clock->now();
  LM_DEBUG(">>> Enter mainloop");
  channel.inMainLoop = true;
  handler.Select(0, 0);
  while (true) {
    if (handler.GetCount() == 0) break;
    if (channel.destroying) {
      LM_DEBUG("will be destroy, exit select thread");
      break;
    }
    const auto passStart = clock->now();
    handler.Select(1, 0);
    auto now = clock->now();
    // A long pass (a pull delivering its messages 10 ms apart) may have left
    // answers unread: what has arrived is read first, and only then may a
    // request, the ping or the connect count as unanswered.
    if (now - passStart > std::chrono::seconds(1)) {
      // Example: a pass that took 3 s is followed by up to 256 zero-wait selects while input is
      // still waiting, and `now` is read again, so the checks judge time only after the pending
      // answers were handled.
      for (int pass = 0; pass < kDrainPasses && socket.InputWaiting(); ++pass) handler.Select(0, 0);
      now = clock->now();
    }
    // lastPing moves only when a ping is sent, so pings stay kPingInterval apart whatever the pass
    // length.
    if (now - lastPing >= std::chrono::seconds(kPingInterval)) {
      socket.SendPingRequest();
      lastPing = now;
    }
    socket.CheckPingResp();
    socket.CheckKmtpConnectState();
    socket.ScanWaittingList();
    channel.NoteChecksDone(now);
  }
  channel.inMainLoop = false;
}

// Ends the channel when its network thread ends: socket and handler closed
// and let go, the current channel cleared when it is this one.
class ChannelDeleter {
 public:
  explicit ChannelDeleter(std::shared_ptr<KmtpWork> channel) : channel_(std::move(channel)) {}
  // inMainLoop is cleared first so a ReleaseSocket racing with teardown sends no DISCONNECT on the
  // socket being freed; Forget clears the set's current channel only if it is still this one.
  ~ChannelDeleter() {
    channel_->inMainLoop = false;
    channel_->FreeSocketObject();
    if (auto set = channel_->set.lock()) set->Forget(channel_);
    channel_->MarkEnded();
  }

 private:
  std::shared_ptr<KmtpWork> channel_;
};

// Exits by return in every failure case; the deleter then frees socket and handler. An exception
// is logged and swallowed, and the deleter still runs.
void KmtpThread(std::shared_ptr<KmtpWork> channel) {
  if (!channel) {
    LM_DEBUG("channel is null, exit");
    return;
  }
  ChannelDeleter deleter(channel);
  try {
    channel->attempts = 0;
    bool navigate = true;
    while (true) {
      if (navigate) {
        LM_DEBUG("GetNavData()....");
        if (!GetNavData(*channel)) {
          LM_DEBUG("==!!== nav response is incorrect ==!!==");
          return;
        }
        navigate = false;
      }
      // Cleared by ReleaseSocket, so a channel released during navigation never opens a socket.
      if (!channel->reconnect) {
        LM_DEBUG("GetReconnect is false, exit");
        return;
      }
      auto socket = channel->Socket();
      auto handler = channel->Handler();
      // Local shared copies keep socket and handler alive for the whole main loop even if the
      // channel swaps them.
      if (!socket || !handler) return;
      // One connection attempt per connect: no retry of the first attempt.
      socket->SetTimeout(25);
      LM_DEBUG(">>> Socket.Open: %s:%d", channel->host.c_str(), static_cast<int>(channel->port));
      socket->Open(channel->host, static_cast<int>(channel->port));
      handler->Add(socket.get());
      RunMainLoop(*channel, *socket, *handler);
      // Both copies are dropped before the pause so RecreateSocket can free the old socket and
      // handler.
      socket.reset();
      handler.reset();

      LM_DEBUG(">>> Leaving mainloop");
      uint32_t event = channel->environmentEvent;
      LM_DEBUG("current environment: %d", static_cast<int>(event));
      if (channel->destroying) return;
      // Ends unless reconnect is still set, the last environment event was 102, or a new
      // navigation was asked for.
      if (!channel->reconnect && event != kEventBackground && !channel->renavigate) return;
      LM_DEBUG("need reconnect to server, sleep %d seconds",
               static_cast<int>(kReconnectPause.count()));
      channel->PauseBeforeReconnect(kReconnectPause);
      if (channel->destroying) return;
      // Marker 1: sockets made after a drop report "1" in the accepted CONNACK.
      channel->RecreateSocket(1);
      if (channel->renavigate) {
        // Redirects are counted apart from drops and do not raise attempts; only redirects without
        // a login reach this limit.
        if (++channel->renavigationsWithoutLogin >= kMaxRedirectsWithoutLogin) {
          LM_DEBUG("redirected %u times without a login, give up",
                   static_cast<unsigned>(kMaxRedirectsWithoutLogin));
          if (auto callback = channel->ConnectCallback())
            callback->Error(kStatusNetUnavailable, "net_unavaliable");
          return;
        }
        navigate = true;
        continue;
      }
      if (++channel->attempts >= kMaxDrops) {
        if (auto callback = channel->ConnectCallback())
          callback->Error(kStatusNetUnavailable, "net_unavaliable");
        return;
      }
    }
  } catch (const std::exception& e) {
    LM_DEBUG("std::exception: %s", e.what());
    lmsdk::PrintText(std::string(e.what()) + "\n");
  }
}

void StartKmtpThread(const std::shared_ptr<KmtpWork>& channel) {
  bool started = StartDetached([channel] { KmtpThread(channel); });
  // Logs whether the thread started, not a thread id.
  LM_DEBUG("this: %p created theadId is: %d", static_cast<void*>(channel.get()),
           static_cast<int>(started));
}

void ReleaseSocket(KmtpWork& channel, uint16_t reason) {
  auto socket = channel.Socket();
  LM_DEBUG("prepare release sockets %p, %p(%d)", static_cast<void*>(&channel),
           static_cast<void*>(socket.get()), static_cast<int>(reason));
  // Clearing reconnect stops KmtpThread from opening another connection; the DISCONNECT is only
  // written while the main loop runs, since only then is the socket being pumped.
  channel.reconnect = false;
  if (socket && channel.inMainLoop) socket->SendKmtpDisconnect(reason);
}

// The DISCONNECT goes out while the network thread still runs its loop; then
// the thread is told to end, and it closes and frees socket and handler
// itself. Nothing here waits.
void DestoryWork(const std::shared_ptr<KmtpWork>& channel, uint16_t reason) {
  LM_DEBUG("DestroyWork");
  ReleaseSocket(*channel, reason);
  // Set after the DISCONNECT is written, so the main loop is still running when it goes out; the
  // loop then breaks on this flag.
  channel->destroying = true;
  channel->WakeUp();
}

// Common guard of the calls that reach a channel from the client core: a
// request that cannot go out is answered at once, never dropped.
std::shared_ptr<CLmSocket> SocketForCall(const std::shared_ptr<KmtpWork>& channel,
                                         const std::shared_ptr<lmsdk::ICallback>& callback) {
  // Checks run in this order: no channel or no socket answers kStatusNetUnavailable, a released or
  // destroying channel answers kStatusChannelFreed; with a null callback the caller just gets
  // null.
  if (!channel) {
    if (callback) callback->Error(kStatusNetUnavailable, "net unavaliable.");
    return nullptr;
  }
  if (channel->released || channel->destroying) {
    LM_DEBUG("instance was freed");
    if (callback) callback->Error(kStatusChannelFreed, "channel was freed!");
    return nullptr;
  }
  auto socket = channel->Socket();
  if (!socket && callback) callback->Error(kStatusNetUnavailable, "net unavaliable.");
  return socket;
}

std::string WithoutTrailingSlash(std::string path) {
  // Removes at most one trailing slash and keeps a lone "/": "a/b/" gives "a/b", "a//" gives "a/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

const std::shared_ptr<ChannelSet>& ChannelSet::Default() {
  // A function-local static, built once on first use even when several threads call it.
  static const std::shared_ptr<ChannelSet> set = std::make_shared<ChannelSet>();
  return set;
}

std::shared_ptr<ChannelSet> ChannelSet::Make(PublishArrivedCallback publish, StatusCallback status,
                                             DispatchedCallback dispatched) {
  auto set = std::make_shared<ChannelSet>();
  set->publish_ = std::move(publish);
  set->status_ = std::move(status);
  set->dispatched_ = std::move(dispatched);
  return set;
}

// REQUIRES: mutex_ held. Marking the channel released makes SocketForCall refuse it and
// NotifyStatus mute it at once; the DISCONNECT runs on a detached thread so the lock holder never
// waits on the socket.
void ChannelSet::DestroyLocked(uint16_t reason) {
  LM_DEBUG("DestroyChannel for %d", static_cast<int>(reason));
  std::shared_ptr<KmtpWork> channel = std::move(current_);
  current_.reset();
  localPath_.clear();
  // Even with no channel, localPath_ has been cleared, so the next Create takes its path anew.
  if (!channel) return;
  channel->released = true;
  StartDetached([channel, reason] {
    LM_DEBUG("destroy channel at %p, for %d", static_cast<void*>(channel.get()),
             static_cast<int>(reason));
    DestoryWork(channel, reason);
  });
}

void ChannelSet::Destroy(uint16_t reason) {
  std::lock_guard lock(mutex_);
  DestroyLocked(reason);
}

std::shared_ptr<KmtpWork> ChannelSet::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

// Compares before clearing so a replaced channel ending late never clears its successor.
void ChannelSet::Forget(const std::shared_ptr<KmtpWork>& channel) {
  std::lock_guard lock(mutex_);
  if (current_ == channel) current_.reset();
}

std::shared_ptr<KmtpWork> ChannelSet::Create(const std::string& applicationName,
                                             const std::string& localPath,
                                             const std::string& deviceId,
                                             const std::string& appKey, const std::string& token,
                                             std::shared_ptr<lmsdk::ICallback> connectCallback,
                                             bool resumes) {
  LM_DEBUG("LocalPath is: %s", localPath.c_str());
  auto now = platform::Clock::shared()->now();
  std::lock_guard lock(mutex_);
  // The first non-empty path sticks; a later call with another path changes it only when the
  // channel is replaced.
  if (localPath_.empty() && !localPath.empty()) localPath_ = WithoutTrailingSlash(localPath);
  if (current_ && !current_->destroying) {
    auto age = std::chrono::duration_cast<std::chrono::seconds>(now - current_->created);
    // A new token is another user's connection: never hand out the old one.
    if (age.count() <= kChannelReuseSeconds && current_->Token() == token &&
        (resumes || !current_->madeResuming)) {
      LM_DEBUG("Create channel time interval is: %ld s", static_cast<long>(age.count()));
      return current_;
    }
    DestroyLocked(kReasonReplaced);
    if (!localPath.empty()) localPath_ = WithoutTrailingSlash(localPath);
  }
  auto channel = std::make_shared<KmtpWork>(applicationName, localPath_, deviceId, appKey, token,
                                            std::move(connectCallback));
  channel->set = weak_from_this();
  channel->resumes = resumes;
  channel->madeResuming = resumes;
  // Marker 0: the first socket of a channel.
  channel->RecreateSocket(0);
  channel->created = now;
  // Published as current under the lock before its thread starts, so a concurrent Create sees it
  // and does not start a second one.
  current_ = channel;
  StartKmtpThread(channel);
  LM_DEBUG("create channel new at %p", static_cast<void*>(channel.get()));
  return channel;
}

bool SetPublishArrivedCallback(PublishArrivedCallback callback) {
  std::lock_guard lock(g_callbackMutex);
  g_publishArrived = std::move(callback);
  return true;
}

bool SetStatusCallback(StatusCallback callback) {
  std::lock_guard lock(g_callbackMutex);
  g_status = std::move(callback);
  return true;
}

void NotifyPublishArrived(const std::shared_ptr<KmtpWork>& channel, const char* topic,
                          const char* targetId, int qos, const char* body, int length) {
  // A set with its own callback takes the arrival and the global callback is skipped; the retained
  // flag and the last argument are always false and 0 here.
  if (auto set = channel ? channel->set.lock() : nullptr; set && set->PublishCallback()) {
    set->PublishCallback()(channel, topic, targetId, qos, false, body, length, 0);
    return;
  }
  PublishArrivedCallback callback;
  {
    std::lock_guard lock(g_callbackMutex);
    callback = g_publishArrived;
  }
  if (callback) callback(channel, topic, targetId, qos, false, body, length, 0);
}

void NotifyStatus(const std::shared_ptr<KmtpWork>& channel, int code, const char* text) {
  // Status from a channel already let go is dropped, so a destroyed channel's teardown never
  // reaches the app.
  if (channel && channel->released) {
    LM_DEBUG("status %d of a channel let go, not reported", code);
    return;
  }
  if (auto set = channel ? channel->set.lock() : nullptr; set && set->StatusCallbackOfSet()) {
    set->StatusCallbackOfSet()(code, text);
    return;
  }
  // No channel, no set, or a set without a status callback: the process-wide callback is used.
  NotifyStatus(code, text);
}

void NotifyDispatched(const std::shared_ptr<KmtpWork>& channel) {
  if (auto set = channel ? channel->set.lock() : nullptr; set && set->DispatchedCallbackOfSet())
    set->DispatchedCallbackOfSet()();
}

void NotifyStatus(int code, const char* text) {
  StatusCallback callback;
  {
    std::lock_guard lock(g_callbackMutex);
    callback = g_status;
  }
  if (callback) callback(code, text);
}

std::shared_ptr<KmtpWork> CreateAChannel(const std::string& applicationName,
                                         const std::string& localPath, const std::string& deviceId,
                                         const std::string& appKey, const std::string& token,
                                         std::shared_ptr<lmsdk::ICallback> connectCallback) {
  return ChannelSet::Default()->Create(applicationName, localPath, deviceId, appKey, token,
                                       std::move(connectCallback));
}

void DestroyChannel(uint16_t reason) { ChannelSet::Default()->Destroy(reason); }

std::shared_ptr<KmtpWork> CurrentChannel() { return ChannelSet::Default()->Current(); }

void SendPublish(const std::shared_ptr<KmtpWork>& channel, const char* topic, const char* targetId,
                 int qos, int reserved, const char* body, size_t length,
                 std::shared_ptr<lmsdk::ICallback> callback) {
  if (auto socket = SocketForCall(channel, callback))
    socket->SendKmtpPublish(topic ? topic : "", targetId ? targetId : "", qos, reserved, body,
                            length, std::move(callback));
}

void SendQuery(const std::shared_ptr<KmtpWork>& channel, const char* topic, const char* targetId,
               int qos, int reserved, const char* body, size_t length,
               std::shared_ptr<lmsdk::ICallback> callback) {
  if (auto socket = SocketForCall(channel, callback))
    socket->SendKmtpQuery(topic ? topic : "", targetId ? targetId : "", qos, reserved, body, length,
                          std::move(callback));
}

void NotifyEnvironmentChange(const std::shared_ptr<KmtpWork>& channel, int event, const char* text,
                             int reserved, std::shared_ptr<lmsdk::ICallback> callback) {
  if (!channel || channel->released) {
    LM_DEBUG("instance was freed");
    if (callback) callback->Error(kStatusChannelFreed, "channel was freed!");
    return;
  }
  if (channel->destroying) {
    LM_DEBUG("will be destroy, not allow call");
    return;
  }
  // Recorded even when there is no socket, so KmtpThread still sees the event when it decides
  // whether to reconnect.
  channel->environmentEvent = static_cast<uint32_t>(event);
  if (auto socket = channel->Socket())
    socket->NotifyEnvironmentChange(event, text, reserved, std::move(callback));
}

uint32_t GetEnvEvent(const std::shared_ptr<KmtpWork>& channel) {
  uint32_t event = channel ? channel->environmentEvent.load() : 0;
  LM_DEBUG("current environment: %d", static_cast<int>(event));
  return event;
}

void SetDevInfo(const std::string& manufacturer, const std::string& model,
                const std::string& osVersion, const std::string& network,
                const std::string& carrier) {
  LM_DEBUG("manufacturer:%s,model:%s,osVersion:%s,network:%s,operator:%s", manufacturer.c_str(),
           model.c_str(), osVersion.c_str(), network.c_str(), carrier.c_str());
  std::string info = manufacturer + "|" + model + "|" + osVersion + "|" + network + "|" + carrier;
  StrReplace(info, "-", '_');
  LM_DEBUG("devinfo is :%s", info.c_str());
  SetDevInfoText(info);
}

// host and port go in as the channel's current values and come back possibly changed; on failure
// the connect callback hears the navigation code and the channel keeps its old host and port.
bool GetNavData(KmtpWork& channel) {
  NavRequest request;
  request.localPath = channel.LocalPath();
  request.appKey = channel.AppKey();
  request.token = channel.Token();
  std::string host = channel.host;
  uint32_t port = channel.port;
  int code = GetNavData(request, host, port);
  if (code != kNavOk) {
    if (auto callback = channel.ConnectCallback()) callback->Error(code, "nav error.");
    return false;
  }
  channel.host = host;
  channel.port = port;
  return true;
}

bool WaitForChannelThreads(std::chrono::milliseconds limit) {
  std::unique_lock lock(g_threadMutex);
  // False when `limit` passed with threads still running.
  return g_threadCv.wait_for(lock, limit, [] { return g_threads == 0; });
}

}  // namespace lmnet

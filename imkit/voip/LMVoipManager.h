// LMVoipManager: the call screens' front of the call signalling. It holds
// the three values every signalling request needs (the app key, the connect
// token, the current user's id; the kit facade sets them), turns the
// screens' requests into the signalling's start, accept and end operations,
// keeps the screen awake while a call is set up or running, and hands each
// operation's one result back to the screen on the main loop through an
// LMVoipListener.
//
// Results: the data receiver gets the bytes of "<session id>|<relay
// address>|<relay port>|<call server port>" (start only); the error receiver
// gets (code, text): the reply's status ("status code" for accept and end,
// 200 meaning success) or a local negative code. A start that cannot be made
// (no target id, or no current user id because the kit has not connected)
// answers kLMVoipNotConnected on the error receiver, so the screen says the
// network is unavailable instead of ringing into nothing. An accept or end
// without its strings sends nothing and answers nothing.
//
// The signalling itself is reached through LMVoipSignalling, the process's
// call signalling unless a test puts a scripted one in its place.
//
// Thread safety: the screens call the operations on the main loop; the
// three values may be set from any thread (the facade sets the user id on
// the messaging thread). Receivers always run on the main loop, never on the
// signalling's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace imkit {

// The error code of a start that cannot be made (no user id or target).
inline constexpr int32_t kLMVoipNotConnected = -9;

using LMVoipDataReceiver = std::function<void(const std::vector<uint8_t>& data)>;
using LMVoipErrorReceiver = std::function<void(int32_t code, const std::string& text)>;

// What the voice calls have in flight: signalling operations whose result
// has not reached the main loop yet, and call messages whose send has not
// ended. The terminal device acts on the screen only when nothing is.
class LMVoipActivity {
 public:
  static void begin();
  static void end();
  static int pending();
};

// The result of one signalling operation: the first of OnData and OnError
// copies what it got and posts the matching receiver to the main loop;
// later calls are ignored. Called on the signalling's thread. A `counted`
// operation counts as in flight (LMVoipActivity) from the listener's making
// until its receiver has run, or until it goes away unanswered; one that
// nothing on screen waits for (the end request) is not counted.
class LMVoipListener {
 public:
  LMVoipListener(LMVoipDataReceiver data, LMVoipErrorReceiver error, bool counted = true);
  virtual ~LMVoipListener();
  LMVoipListener(const LMVoipListener&) = delete;
  LMVoipListener& operator=(const LMVoipListener&) = delete;
  void OnData(const char* data, int length);
  void OnError(int code, const char* text);
  bool delivered() const { return delivered_.load(); }

 private:
  LMVoipDataReceiver data_;
  LMVoipErrorReceiver error_;
  bool counted_;
  std::atomic<bool> delivered_{false};
};

// The call signalling's three operations. Each runs on a thread of its own
// and calls its listener exactly once; the signalling holds the listener
// until then.
struct LMVoipSignalling {
  std::function<void(const std::string& appKey, const std::string& token, const std::string& userId,
                     const std::string& targetId, int32_t localPort, std::shared_ptr<LMVoipListener> listener)>
      startVoip;
  std::function<void(const std::string& appKey, const std::string& sessionId, const std::string& withId,
                     const std::string& remoteIp, int32_t remotePort, int32_t localPort, int32_t controlPort,
                     std::shared_ptr<LMVoipListener> listener)>
      acceptVoip;
  std::function<void(const std::string& appKey, const std::string& sessionId, const std::string& withId,
                     std::shared_ptr<LMVoipListener> listener)>
      endVoip;

  // The process's call signalling.
  static LMVoipSignalling process();
};

class LMVoipManager {
 public:
  static LMVoipManager& sharedVoipManager();

  std::string currentAppKey() const;
  void setCurrentAppKey(const std::string& appKey);
  std::string connectToken() const;
  void setConnectToken(const std::string& token);
  std::string currentUserId() const;
  void setCurrentUserId(const std::string& userId);

  // An outgoing call to `targetId` from the local media port; the screen
  // stays on.
  void startVoipWith(const std::string& targetId, LMVoipDataReceiver data, LMVoipErrorReceiver error);
  // Joins the caller's call at the relay; the screen stays on.
  void acceptVoipWith(const std::string& callerId, const std::string& sessionId, const std::string& remoteIP,
                      int32_t remotePort, int32_t remoteControlPort, LMVoipDataReceiver data,
                      LMVoipErrorReceiver error);
  // The screen may sleep again; then the end request, when both strings are
  // there. The call screen has closed by then: its answer (up to the
  // signalling's 30 s wait) only reaches the receivers and is no activity
  // anyone waits for.
  void endVoipWith(const std::string& otherId, const std::string& sessionId, LMVoipDataReceiver data,
                   LMVoipErrorReceiver error);

  // Tests: the signalling the manager uses from now on (empty members: the
  // process's).
  void setSignalling(LMVoipSignalling signalling);

 private:
  LMVoipManager();
  LMVoipSignalling signalling() const;

  mutable std::mutex mutex_;
  std::string appKey_;
  std::string token_;
  std::string userId_;
  LMVoipSignalling signalling_;
};

}  // namespace imkit

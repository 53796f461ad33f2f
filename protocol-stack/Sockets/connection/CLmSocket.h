// CLmSocket: one KMTP connection to the messaging server, used for one
// connection attempt.
//
// Once TCP is up it sends CONNECT with the channel's device id, app key and
// token; it cuts the received bytes into packets and acts on each (CONNACK
// result to the connect callback, PUBLISH acknowledged and handed to the
// publish-arrived callback, PUBACK and QUERYACK to the waiting caller,
// PINGRESP, server DISCONNECT); it keeps a waiting list of callers by message
// id and folds identical queries into one; it watches three time limits on
// the platform clock: CONNACK within kConnackTimeout, each answer within
// kAckTimeout (unless it has begun to arrive) and PINGRESP within
// kPingRespTimeout. A publish whose caller TakesLateAnswer() (ICallback.h)
// and whose time ran out is kept, up to kMaxLateAnswers of them: a PUBACK
// that still comes for it on this connection reaches its LateError. Those
// kept go, unanswered, when the connection ends or its id is given to a
// new request; the oldest goes first when too many are kept. A pull
// delivers its messages from within the handling of its answer, 10 ms
// apart; between two of them it calls ReadAnswersDuringDelivery, which
// reads what the socket holds and handles the answers to this session's
// own frames at once (PUBACK, PINGRESP, and
// QUERYACK unless its caller delivers messages too), so a send made during a
// long delivery is answered as it would be otherwise. Every other packet
// read then waits, in arrival order, until the packet being handled is done.
// A peer that breaks the framing (bad checksum, bad length,
// overflow, a packet shorter than its fields) gets the connection closed and
// the status callback hears kStatusProtocolError; a well-framed packet of an
// unknown type is logged and dropped, the connection kept.
//
// Ownership: the channel holds the socket in a shared_ptr; senders on other
// threads take a copy for the length of their call. The socket keeps its
// handler alive, so either may be let go first.
//
// Thread safety: socket events, OnRawData, ReadAnswersDuringDelivery and the
// three checks run on the channel's network thread; SendKmtpPublish, SendKmtpQuery,
// SendKmtpDisconnect, SendPingRequest and NotifyEnvironmentChange may be
// called from any thread. A send takes only the waiting-list lock and the
// socket's send lock (TcpSocket), never the handler's mutex or the input
// lock, so it never waits behind a receive callback. No answer is delivered
// while the waiting-list lock is held, so a callback may send again on the
// same socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpRecvPackage.h"
#include "protocol-stack/Sockets/TcpSocket.h"
#include "protocol-stack/Sockets/connection/KmtpSendWaitting.h"
#include "protocol-stack/lmsdk/ICallback.h"
#include "protocol-stack/lmsdk/StatusCodes.h"

namespace lmnet {

class KmtpWork;
class CKmtpPackage;
class CKmtpReader;

// Time limits, in seconds of the platform clock.
inline constexpr int64_t kConnackTimeout = 10;
inline constexpr int64_t kAckTimeout = 11;
inline constexpr int64_t kPingRespTimeout = 30;
// Publishes whose time ran out kept for a late answer, at most, per socket.
inline constexpr size_t kMaxLateAnswers = 1024;

// Status codes of the session: the library's one table.
using enum lmsdk::StatusCode;

// Holds the handler for as long as the socket lives (the socket's destructor
// still talks to it); a base, so it is destroyed after the socket layer's part.
class HandlerKeeper {
 protected:
  explicit HandlerKeeper(std::shared_ptr<ISocketHandler> handler)
      : keptHandler_(std::move(handler)) {}
  std::shared_ptr<ISocketHandler> keptHandler_;
};

class CLmSocket : private HandlerKeeper, public TcpSocket {
 public:
  // `reconnectMarker`: 0 for a channel's first socket, 1 for those made after
  // a drop; the accepted CONNACK reports it as "0" or "1".
  CLmSocket(std::shared_ptr<ISocketHandler> handler, std::shared_ptr<KmtpWork> channel,
            uint32_t reconnectMarker);
  ~CLmSocket() override;

  // Socket layer events (network thread).
  void OnDelete() override;
  void OnConnect() override;
  void OnConnectFailed() override;
  void OnDisconnect() override;
  void OnTimeout() override;
  void OnRawData(const char* bytes, size_t n) override;

  // Registers the package's callback under its message id and writes it.
  // Returns false when the socket refused the bytes (the callback has then
  // heard 901).
  virtual bool SendPackage(CKmtpPackage& package, uint16_t messageId, const std::string& key);

  // `resumes`: the CONNECT carries kKmtpConnectResumes (an automatic
  // reconnection, see KmtpWork::resumes).
  void SendKmtpConnect(const std::string& clientId, const std::string& userName,
                       const std::string& password, bool resumes = false);
  // A body that would put the payload over kKmtpMaxPayload is not sent: the
  // callback hears kKmtpParameterError "Parameter error!" at once.
  void SendKmtpPublish(const std::string& topic, const std::string& targetId, int qos, int reserved,
                       const char* body, size_t length, std::shared_ptr<lmsdk::ICallback> callback);
  void SendKmtpQuery(const std::string& topic, const std::string& targetId, int qos, int reserved,
                     const char* body, size_t length, std::shared_ptr<lmsdk::ICallback> callback);
  void SendKmtpPublishAck(uint16_t messageId, const char* data, size_t length);
  void SendKmtpQueryConfirm(uint16_t messageId);
  void SendKmtpDisconnect(uint16_t reason);
  void SendPingRequest();
  // Events 101 to 107 of the app's environment.
  void NotifyEnvironmentChange(int event, const char* text, int reserved,
                               std::shared_ptr<lmsdk::ICallback> callback);

  // Between two messages a pull delivers: on the network thread, while a
  // session of this kind is handling what it received, reads what has
  // arrived since and handles the answers among it (see the header
  // comment); on any other thread, or nested in such a read, nothing.
  static void ReadAnswersDuringDelivery();
  // While this thread is the network thread handling what a read brought
  // (OnRawData or ReadAnswersDuringDelivery), keeps `task` to run, in the
  // order given, once every packet of that read is handled, and returns
  // true; on any other thread returns false and keeps nothing. An answer
  // handled there must not wait for anything slow (a store commit), or the
  // reads stall; answers of one read that need one shared step (a commit of
  // what they queued) take it once that way.
  static bool AfterThisRead(std::function<void()> task);

  // Bytes have arrived that the network thread has not read yet: answers
  // may wait among them, so no time limit may be judged now.
  bool InputWaiting() const;
  // The periodic checks, run by the network thread after every pass.
  void CheckPingResp();
  void CheckKmtpConnectState();
  void ScanWaittingList();

  // The MD5 (hex) of topic, target id and body: the key that folds queries.
  static std::string GetKmtpQueryMd5(const std::string& topic, const std::string& targetId,
                                     const char* body, size_t length);

  // For diagnostics and tests.
  // The next request takes id `last` + 1 (wrapping from 65535 to 0).
  void SetLastMessageIdForTest(uint16_t last) { counter_ = last; }
  int ConnectState() const { return connectState_; }
  bool IsReady() const { return ready_; }
  struct WaitingInfo {
    uint16_t messageId;
    bool receiving;
    int64_t sentSeconds;  // monotonic clock seconds when the request was filed
  };
  std::vector<WaitingInfo> Waiting() const;
  // Blocks (real time, up to `limit`) until `pred` holds for the waiting list.
  bool AwaitWaiting(const std::function<bool(const std::vector<WaitingInfo>&)>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Drops every waiting entry, telling each 900 (the channel's teardown),
  // and every publish kept for a late answer, telling it nothing.
  void EraseWaittingList();

 private:
  // The packets read during a delivery wait for the packet being handled;
  // beyond this many bytes of them, the rest stays in the kernel until then.
  static constexpr size_t kMaxDeferredBytes = kKmtpMaxPayload;

  // Takes the next whole packet out of the input buffer. False when there is
  // none: more bytes are needed (a partly received answer is then marked
  // receiving), or the framing broke, which `broken` then names (the buffer
  // was cleared). With `borrow` the payload may lie in the buffer (see
  // ReadKmtpPackage). REQUIRES: inputMutex_ held.
  bool NextPacket(std::unique_ptr<KmtpRecvPackage>& packet, bool borrow, const char*& broken);
  // REQUIRES: inputMutex_ held by this thread, within OnRawData.
  void ReadAnswersNow();
  // Whether the packet answers one of our own frames and may be handled in
  // the middle of a delivery.
  bool AnswersDuringDelivery(const KmtpRecvPackage& package) const;
  void ProcessKmtpPackage(KmtpRecvPackage& package);
  bool ProcessConnack(CKmtpReader& reader);
  bool ProcessPublish(const KmtpRecvPackage& package, CKmtpReader& reader);
  bool ProcessPubAck(CKmtpReader& reader);
  bool ProcessQueryAck(const KmtpRecvPackage& package, CKmtpReader& reader);
  bool ProcessDisconnect(CKmtpReader& reader);
  // The peer broke the protocol: report and close.
  void ProtocolViolation(const char* what);

  // REQUIRES: waitMutex_ held.
  std::vector<WaitingInfo> WaitingLocked() const;
  std::shared_ptr<CKmtpSendWaitting> FindAndEraseWaittingPackage(uint16_t messageId);
  // The publish kept for a late answer under the id, taken out; null when
  // none is kept.
  std::shared_ptr<CKmtpSendWaitting> TakeLate(uint16_t messageId);
  // REQUIRES: waitMutex_ held. Keeps `entry` for a late answer.
  void KeepLateLocked(uint16_t messageId, std::shared_ptr<CKmtpSendWaitting> entry);
  void MarkWaittingReceiving(uint16_t messageId);
  // REQUIRES: waitMutex_ held. An entry already filed under the id (sent
  // 65536 ids ago and never answered) is handed back in `displaced`.
  std::shared_ptr<CKmtpSendWaitting> FileEntryLocked(uint16_t messageId,
                                                     std::shared_ptr<lmsdk::ICallback> callback,
                                                     const std::string& key,
                                                     std::shared_ptr<CKmtpSendWaitting>& displaced);
  // Writes the frame; on refusal takes `entry` back out and tells it 901.
  bool WritePackage(CKmtpPackage& package, uint16_t messageId,
                    const std::shared_ptr<CKmtpSendWaitting>& entry);
  uint16_t NextMessageId() { return ++counter_; }
  int WriteFrame(const void* bytes, size_t n) { return SendBuf(bytes, n); }
  bool CanSend() const;
  // Answers `callback` and returns true when a publish or query cannot go
  // out: a body too large for one packet (parameter error) or no usable
  // connection (3001).
  bool RefuseSend(const char* kind, const std::string& topic, const std::string& targetId,
                  size_t length, const std::shared_ptr<lmsdk::ICallback>& callback);
  int64_t NowSeconds() const;
  // Closes the descriptor at once and ends the handler's current wait.
  void CloseNow();

  std::weak_ptr<KmtpWork> channel_;
  std::shared_ptr<CConnectCallbackProxy> proxy_;
  const uint32_t reconnectMarker_;

  std::atomic<int64_t> lastSent_{0};
  std::atomic<bool> pingAnswered_{true};
  std::atomic<int> connectState_{0};
  std::atomic<bool> ready_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> violated_{false};
  // The clock second of the last walk of the waiting list.
  std::atomic<int64_t> lastScan_{INT64_MIN};
  // Message ids: shared by PUBLISH and QUERY, 1, 2, ... 65535, 0, ...
  std::atomic<uint16_t> counter_{0};

  std::mutex inputMutex_;
  // Guarded by inputMutex_: packets read during a delivery and not handled
  // yet (payloads owned), their size, the framing fault met behind them,
  // whether such a read runs, and its scratch space.
  std::deque<std::unique_ptr<KmtpRecvPackage>> deferred_;
  size_t deferredBytes_ = 0;
  const char* brokenBehindDeferred_ = nullptr;
  bool readingAnswers_ = false;
  std::vector<char> answerBytes_;
  mutable std::mutex waitMutex_;
  mutable std::condition_variable waitChanged_;
  std::map<uint16_t, std::shared_ptr<CKmtpSendWaitting>> waiting_;
  // Guarded by waitMutex_: publishes whose time ran out and whose callers
  // take a late answer, by message id, with the order they were kept in.
  struct Late {
    uint64_t order = 0;
    std::shared_ptr<CKmtpSendWaitting> entry;
  };
  std::map<uint16_t, Late> late_;
  uint64_t lateKept_ = 0;
};

}  // namespace lmnet

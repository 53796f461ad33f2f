/*
 * Carries KMTP packets for one channel over a TcpSocket whose own input buffer is turned off.
 * OnRawData stores each read into the input buffer and takes packets out one at a time, and
 * ProcessKmtpPackage hands each one to a handler by type. Answers are matched by message id to the
 * waiting list; waitMutex_ guards it, and every change to it wakes AwaitWaiting. While a packet is
 * being delivered, a callback can call ReadAnswersDuringDelivery to read and handle acks and ping
 * answers at once; any other packet it meets is deferred and handled later by OnRawData, in order.
 * The Check and Scan methods close the session or fail entries whose time limits have passed, and
 * results reach the caller through proxy_, NotifyStatus or each entry's callback.
 */
#include "protocol-stack/Sockets/connection/CLmSocket.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/KmtpPackage.h"
#include "protocol-stack/Sockets/KmtpReader.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/Sockets/connection/KmtpWork.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/lmsdk/Md5.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

namespace {

struct ConnackResult {
  const char* log;
  const char* text;
};

// Refusal codes 1 to 9 of CONNACK: the log line and the text the connect
// callback hears with 2000 + code.
const ConnackResult kConnackRefusals[] = {
    {"version is incorrect", "version is incorrect"},
    {"id reject", "id reject"},
    {"server unavaliable", "server unavaliable"},
    {"username or password error", "username or password error"},
    {"not authorized", "not authorized"},
    {"--!-- redirect --!--", "request redirected"},
    {"package name is invalid!", "package name is invalid"},
    {"APP is blocked or deleted", "APP is blocked or deleted"},
    {"current user is blocked", "current user is blocked"},
};
// The redirect row of the table: ProcessConnack also drops the navigation cache, asks the channel
// to navigate again and closes the socket for it.
constexpr uint16_t kConnackRedirect = 6;

// The session whose OnRawData runs on this thread (not owned; set for the
// length of that call).
thread_local CLmSocket* tReceiving = nullptr;

// Tasks kept by AfterThisRead for the end of the read being handled.
thread_local std::vector<std::function<void()>> tAfterRead;

// Marks the socket whose OnRawData runs on this thread, so ReadAnswersDuringDelivery and
// AfterThisRead can find it from inside callbacks. The outermost scope runs the tasks kept for the
// end of the read.
class ReceivingOnThisThread {
 public:
  explicit ReceivingOnThisThread(CLmSocket* socket) : previous_(tReceiving) { tReceiving = socket; }
  ~ReceivingOnThisThread() {
    tReceiving = previous_;
    // Whatever ended the read (a violation too), nothing kept is left
    // behind; a nested read leaves its tasks to the outer one's end.
    if (previous_ != nullptr) return;
    // The tasks are swapped out before they run, so a task never walks a vector that is growing;
    // the loop repeats until nothing is left.
    while (!tAfterRead.empty()) {
      std::vector<std::function<void()>> tasks;
      tasks.swap(tAfterRead);
      for (auto& task : tasks) task();
    }
  }
  ReceivingOnThisThread(const ReceivingOnThisThread&) = delete;
  ReceivingOnThisThread& operator=(const ReceivingOnThisThread&) = delete;

 private:
  CLmSocket* const previous_;
};

}  // namespace

// HandlerKeeper comes first among the bases, so keptHandler_ already owns the handler when
// TcpSocket is built with a reference to it. The proxy wraps the channel's connect callback, or
// null when there is no channel.
CLmSocket::CLmSocket(std::shared_ptr<ISocketHandler> handler, std::shared_ptr<KmtpWork> channel,
                     uint32_t reconnectMarker)
    : HandlerKeeper(std::move(handler)),
      TcpSocket(*keptHandler_),
      channel_(channel),
      proxy_(
          std::make_shared<CConnectCallbackProxy>(channel ? channel->ConnectCallback() : nullptr)),
      reconnectMarker_(reconnectMarker) {
  // OnRead no longer stores into the input buffer: OnRawData stores the bytes itself, so it can
  // report an overflow as a violation and parse under inputMutex_.
  DisableInputBuffer(true);
}

CLmSocket::~CLmSocket() = default;

// Whole seconds from the handler's clock. Every time limit and waiting-entry stamp in this file is
// measured with it.
int64_t CLmSocket::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(
             keptHandler_->GetClock()->now().time_since_epoch())
      .count();
}

// Close runs under the handler's mutex. The wake-up comes after the lock is let go, and only when
// the handler is a SocketHandler.
void CLmSocket::CloseNow() {
  {
    std::lock_guard handlerLock(keptHandler_->GetMutex());
    Close();
  }
  if (auto* handler = dynamic_cast<SocketHandler*>(keptHandler_.get())) handler->Wakeup();
}

// ready_ is set once the connect packet has been attempted in OnConnect, and cleared by OnDelete,
// a violation or a network switch (event 101).
bool CLmSocket::CanSend() const {
  return IsConnected() && !CloseAndDelete() && ready_;
}

// REQUIRES: waitMutex_ held. Returns a copy of each entry's id, receiving flag and creation
// second.
std::vector<CLmSocket::WaitingInfo> CLmSocket::WaitingLocked() const {
  std::vector<WaitingInfo> out;
  for (const auto& [id, entry] : waiting_)
    out.push_back({id, entry->Receiving(), entry->Created()});
  return out;
}

std::vector<CLmSocket::WaitingInfo> CLmSocket::Waiting() const {
  std::lock_guard lock(waitMutex_);
  return WaitingLocked();
}

// Tests pred on a fresh snapshot each time the waiting list changes, and returns its last result,
// which is false if the limit passed first.
bool CLmSocket::AwaitWaiting(const std::function<bool(const std::vector<WaitingInfo>&)>& pred,
                             std::chrono::milliseconds limit) const {
  std::unique_lock lock(waitMutex_);
  return waitChanged_.wait_for(lock, limit, [&] { return pred(WaitingLocked()); });
}

// ---- socket events -------------------------------------------------------

void CLmSocket::OnConnect() {
  // Entries left from an earlier connection fail with "ack timeout" before the new session's
  // connect packet is written.
  NotifyStatus(channel_.lock(), 0, "all ready now.");
  EraseWaittingList();
  auto channel = channel_.lock();
  if (!channel) return;
  SendKmtpConnect(channel->DeviceId(), channel->AppKey(), channel->Token(), channel->resumes);
  ready_ = true;
}

// Marks the socket for deletion and reports the failure twice: to the connect callback and as a
// status on the channel.
void CLmSocket::OnConnectFailed() {
  SetCloseAndDelete(true);
  proxy_->Error(kStatusServerUnavailable, "server unavaliable");
  NotifyStatus(channel_.lock(), kStatusServerUnavailable, "connect failed.");
}

void CLmSocket::OnDisconnect() {
  proxy_->Error(kStatusSocketDisconnect, "socket disconnect.");
}

void CLmSocket::OnTimeout() {
  SetCloseAndDelete(true);
  proxy_->Error(kStatusSendTimeout, "send timeout");
}

// Resets the per-connection state, so a later connection starts with no pending ping, no CONNACK
// wait and sends refused.
void CLmSocket::OnDelete() {
  EraseWaittingList();
  counter_ = 0;
  pingAnswered_ = true;
  connectState_ = 0;
  ready_ = false;
}

// ---- receiving -----------------------------------------------------------

void CLmSocket::OnRawData(const char* bytes, size_t n) {
  // inputMutex_ keeps parsing to one thread at a time. After a violation, every later read is
  // dropped here.
  std::lock_guard lock(inputMutex_);
  if (violated_) return;
  InputBuffer& input = GetInputBuffer();
  // A refused Write means the bytes did not fit in the buffer; the stream cannot be
  // resynchronised, so the connection ends.
  if (!input.Write(bytes, n)) {
    ProtocolViolation("input buffer overflow");
    return;
  }
  ReceivingOnThisThread receiving(this);
  bool handled = false;
  // Packets come from three places, in this order: those a nested ReadAnswersNow deferred, then
  // the broken-framing report queued behind them, then the buffer.
  while (!violated_) {
    std::unique_ptr<KmtpRecvPackage> packet;
    // What a delivery read comes before what the buffer still holds.
    if (!deferred_.empty()) {
      packet = std::move(deferred_.front());
      deferred_.pop_front();
      // Keeps deferredBytes_ in step with what ReadAnswersNow added for the same packet.
      deferredBytes_ -= sizeof(KmtpRecvPackage) + packet->length;
    } else if (brokenBehindDeferred_ != nullptr) {
      ProtocolViolation(std::exchange(brokenBehindDeferred_, nullptr));
      break;
    } else {
      // Each packet is handled before the buffer is touched again: its
      // payload may be borrowed from the buffer.
      const char* broken = nullptr;
      if (!NextPacket(packet, true, broken)) {
        if (broken != nullptr) ProtocolViolation(broken);
        break;
      }
    }
    // Once SendKmtpDisconnect has set closing_, packets are still taken out of the buffer, so
    // framing stays in step, but they are no longer acted on.
    if (!closing_) {
      ProcessKmtpPackage(*packet);
      handled = true;
    }
  }
  // A normal exit has already drained the deferred queue; only a violation leaves packets behind,
  // and they are dropped here.
  deferred_.clear();  // left only by a violation
  deferredBytes_ = 0;
  brokenBehindDeferred_ = nullptr;
  // The answers of one read are all out: what they wrote may be committed.
  if (handled) NotifyDispatched(channel_.lock());
}

// With borrow set, the packet's payload may point into the input buffer; without it the payload is
// copied. Returns true only for a whole packet. On bad framing it sets broken and returns false.
bool CLmSocket::NextPacket(std::unique_ptr<KmtpRecvPackage>& packet, bool borrow,
                           const char*& broken) {
  std::optional<uint16_t> messageId;  // 0 is an id like any other
  switch (ReadKmtpPackage(GetInputBuffer(), packet, messageId, borrow)) {
    case KmtpRead::kPacket:
      return true;
    case KmtpRead::kChecksum:
      broken = "bad checksum";
      return false;
    case KmtpRead::kBadLength:
      broken = "bad length";
      return false;
    case KmtpRead::kIncomplete:
      break;
  }
  // A partial packet whose id is already known marks its waiting entry as receiving, so
  // ScanWaittingList does not expire a large answer while it is still arriving.
  if (messageId) {
    LM_DEBUG("message id is %d", *messageId);
    MarkWaittingReceiving(*messageId);
  }
  return false;
}

// Does nothing outside an OnRawData on this thread; inside one, it reads and handles answers
// before the current delivery returns.
void CLmSocket::ReadAnswersDuringDelivery() {
  if (tReceiving != nullptr) tReceiving->ReadAnswersNow();
}

// readingAnswers_ blocks re-entry when a handled answer's own callback asks for more answers.
void CLmSocket::ReadAnswersNow() {
  if (readingAnswers_ || violated_ || closing_) return;
  readingAnswers_ = true;
  InputBuffer& input = GetInputBuffer();
  bool handled = false;
  // Stops once deferredBytes_ reaches kMaxDeferredBytes, so a delivery that keeps reading cannot
  // make the deferred queue grow without limit.
  while (!violated_ && !closing_ && brokenBehindDeferred_ == nullptr &&
         deferredBytes_ < kMaxDeferredBytes) {
    // Packets are copied out: the next read writes to the buffer.
    std::unique_ptr<KmtpRecvPackage> packet;
    const char* broken = nullptr;
    if (NextPacket(packet, false, broken)) {
      if (AnswersDuringDelivery(*packet)) {
        ProcessKmtpPackage(*packet);
        handled = true;
      } else {
        deferredBytes_ += sizeof(KmtpRecvPackage) + packet->length;
        deferred_.push_back(std::move(packet));
      }
      continue;
    }
    // Bad framing is not reported here: the deferred packets that came before it are handled
    // first, and OnRawData reports it when it reaches it.
    if (broken != nullptr) {
      // Reported in its place, after the packets that came before it.
      brokenBehindDeferred_ = broken;
      break;
    }
    // Never more than the buffer has room for, so Write cannot refuse.
    size_t room = std::min(TcpSocket::kBlockSize, input.Free());
    // The scratch buffer grows once to a full block and is reused. With 3000 bytes free, room is
    // 3000 and recv reads at most that.
    if (answerBytes_.size() < room) answerBytes_.resize(TcpSocket::kBlockSize);
    size_t got = ReceiveNow(answerBytes_.data(), room);
    // A return of 0 means nothing is there now, the stream ended or it failed; OnRead meets the
    // last two again on its next pass.
    if (got == 0 || !input.Write(answerBytes_.data(), got)) break;
  }
  readingAnswers_ = false;
  if (handled) NotifyDispatched(channel_.lock());
}

// Returns false outside a read on this thread; the caller must then run the task itself.
bool CLmSocket::AfterThisRead(std::function<void()> task) {
  if (tReceiving == nullptr) return false;
  tAfterRead.push_back(std::move(task));
  return true;
}

// Chooses what may be handled in the middle of a delivery: ping answers, publish acks, and query
// acks whose entry does not deliver messages or is not waiting at all.
bool CLmSocket::AnswersDuringDelivery(const KmtpRecvPackage& package) const {
  // Message id, server time and status: a packet shorter than that is
  // reported broken in its turn, not in the middle of a delivery.
  constexpr uint32_t kAckFieldBytes = 8;
  switch (package.type) {
    case KMTP_PINGRESP:
      return true;
    case KMTP_PUBACK:
      return package.length >= kAckFieldBytes;
    case KMTP_QUERYACK: {
      // A short query ack is deferred, so its truncation is reported in stream order and not in
      // the middle of a delivery.
      if (package.length < kAckFieldBytes) return false;
      CKmtpReader reader(package);
      uint16_t messageId = reader.ReadU16();
      std::lock_guard lock(waitMutex_);
      auto it = waiting_.find(messageId);
      return it == waiting_.end() || !it->second->DeliversMessages();
    }
    default:
      return false;
  }
}

// exchange makes the report and the close happen once, even if several paths hit a violation in
// the same read.
void CLmSocket::ProtocolViolation(const char* what) {
  if (violated_.exchange(true)) return;
  LM_DEBUG("protocol violation (%s), close it", what);
  ready_ = false;
  connectState_ = 0;
  proxy_->Error(kStatusSocketDisconnect, "socket disconnect.");
  NotifyStatus(channel_.lock(), kStatusProtocolError, "protocol error.");
  CloseNow();
}

// Each handler returns false when a read ran past the payload; a packet with intact framing but a
// short body still ends the connection.
void CLmSocket::ProcessKmtpPackage(KmtpRecvPackage& package) {
  CKmtpReader reader(package);
  bool wellFormed = true;
  switch (package.type) {
    case KMTP_CONNACK:
      wellFormed = ProcessConnack(reader);
      break;
    case KMTP_PUBLISH:
      wellFormed = ProcessPublish(package, reader);
      break;
    case KMTP_PUBACK:
      wellFormed = ProcessPubAck(reader);
      break;
    case KMTP_QUERYACK:
      wellFormed = ProcessQueryAck(package, reader);
      break;
    case KMTP_PINGRESP:
      pingAnswered_ = true;
      break;
    case KMTP_DISCONNECT:
      wellFormed = ProcessDisconnect(reader);
      break;
    default:
      // Its framing held (length and checksum), so the stream is still in
      // step: drop the packet, keep the connection.
      LM_DEBUG("----!!!---- unknown type %d ----!!!---", package.type);
      return;
  }
  if (!wellFormed) ProtocolViolation("truncated packet");
}

bool CLmSocket::ProcessConnack(CKmtpReader& reader) {
  // Set before the code is read, so even a refusal stops the CONNACK time limit and allows pings.
  connectState_ = 2;
  uint16_t code = reader.ReadU16();
  if (reader.Overrun()) return false;
  if (code == 0) {
    std::optional<std::string> userId = reader.GetUtf8String();
    // A user id that runs past the payload is a broken packet, not a login.
    if (reader.Overrun()) return false;
    LM_DEBUG("userId is: %s", userId ? userId->c_str() : "");
    LM_DEBUG("notify biz %s", userId ? userId->c_str() : "");
    if (auto channel = channel_.lock()) {
      channel->renavigationsWithoutLogin = 0;
      // From here on the channel's own reconnections resume this connection.
      channel->resumes = true;
    }
    if (userId) proxy_->Callme(userId->data(), static_cast<int>(userId->size()));
    proxy_->Error(0, std::to_string(reconnectMarker_).c_str());
    return true;
  }
  // Codes above 9 are accepted with no callback. Code 0 returned above, so code - 1 never goes
  // below zero: code 4 picks "username or password error" and the callback hears 2004.
  if (code > 9) return true;
  const ConnackResult& refusal = kConnackRefusals[code - 1];
  LM_DEBUG("%s", refusal.log);
  if (code == kConnackRedirect) {
    if (auto channel = channel_.lock()) {
      DeleteNavCache(channel->LocalPath());
      channel->renavigate = true;
    }
    SetCloseAndDelete(true);
  }
  proxy_->Error(2000 + code, refusal.text);
  return true;
}

bool CLmSocket::ProcessPublish(const KmtpRecvPackage& package, CKmtpReader& reader) {
  // Payload order: 8 skipped bytes, 32-bit time, topic, target id, 16-bit message id, then the
  // body. One Overrun check covers all the reads.
  reader.Skip(8);    // tag, not checked
  reader.ReadU32();  // server time
  std::optional<std::string> topic = reader.GetUtf8String();
  std::optional<std::string> targetId = reader.GetUtf8String();
  uint16_t messageId = reader.ReadU16();
  if (reader.Overrun()) return false;
  std::string body = reader.Rest();
  // A publish with non-zero QoS is acked before its body is delivered, and it is acked even when
  // the body is empty and nothing is delivered.
  if (package.qos != 0) SendKmtpPublishAck(messageId, nullptr, 0);
  if (!body.empty()) {
    NotifyPublishArrived(channel_.lock(), topic ? topic->c_str() : "",
                         targetId ? targetId->c_str() : "", package.qos, body.data(),
                         static_cast<int>(body.size()));
  }
  return true;
}

bool CLmSocket::ProcessPubAck(CKmtpReader& reader) {
  uint16_t messageId = reader.ReadU16();
  uint32_t time = reader.ReadU32();
  uint16_t status = reader.ReadU16();
  if (reader.Overrun()) return false;
  // A publish ack is removed from the waiting list before its callback runs; if the id is not
  // waiting, the late list gets a chance.
  auto entry = FindAndEraseWaittingPackage(messageId);
  if (!entry) {
    // The answer to a publish whose time ran out: late, but the server's
    // word on it all the same.
    if (auto late = TakeLate(messageId)) {
      LM_DEBUG("late answer %d to message id %d", status, messageId);
      // The server time reaches the callback as decimal text.
      late->LateError(status, std::to_string(time).c_str());
      return true;
    }
    LM_DEBUG("not found in map");
    LM_DEBUG("pPackage is null");
    return true;
  }
  entry->Error(status, std::to_string(time).c_str());
  return true;
}

bool CLmSocket::ProcessQueryAck(const KmtpRecvPackage& package, CKmtpReader& reader) {
  uint16_t messageId = reader.ReadU16();
  uint32_t time = reader.ReadU32();
  uint16_t status = reader.ReadU16();
  if (reader.Overrun()) return false;
  // An ack for an id not in the waiting list is dropped without a confirm, even with non-zero QoS.
  auto entry = FindAndEraseWaittingPackage(messageId);
  if (!entry) {
    LM_DEBUG("pPackage is null");
    return true;
  }
  if (package.qos != 0) SendKmtpQueryConfirm(messageId);
  std::string result = reader.Rest();
  if (result.empty()) {
    entry->Error(kStatusNoPayload, "no payload");
    return true;
  }
  // The payload is not read after this point: the caller's answer may
  // deliver messages and read further input (ReadAnswersDuringDelivery),
  // which overwrites a payload borrowed from the input buffer.
  entry->Callme(result.data(), static_cast<int>(result.size()));
  // The status and time come after the payload has been handed over, so the callback hears Callme
  // first and Error second.
  entry->Error(status, std::to_string(time).c_str());
  return true;
}

bool CLmSocket::ProcessDisconnect(CKmtpReader& reader) {
  connectState_ = 0;
  uint16_t reason = reader.ReadU16();
  if (reader.Overrun()) return false;
  // Reason 1 is reported as a kick and reason 2 as a server exception. Any reason turns off
  // reconnecting.
  if (reason == 1) NotifyStatus(channel_.lock(), kStatusKick, "server disconnect kick");
  if (reason == 2) NotifyStatus(channel_.lock(), kStatusServerException, "server disconnect exception");
  if (auto channel = channel_.lock()) channel->reconnect = false;
  return true;
}

// ---- the waiting list ----------------------------------------------------

std::shared_ptr<CKmtpSendWaitting> CLmSocket::FindAndEraseWaittingPackage(uint16_t messageId) {
  // Removes and returns the entry, so only the caller runs its callback. Waiters in AwaitWaiting
  // are woken.
  std::lock_guard lock(waitMutex_);
  auto it = waiting_.find(messageId);
  if (it == waiting_.end()) return nullptr;
  auto entry = std::move(it->second);
  waiting_.erase(it);
  waitChanged_.notify_all();
  return entry;
}

std::shared_ptr<CKmtpSendWaitting> CLmSocket::TakeLate(uint16_t messageId) {
  std::lock_guard lock(waitMutex_);
  auto it = late_.find(messageId);
  if (it == late_.end()) return nullptr;
  auto entry = std::move(it->second.entry);
  late_.erase(it);
  return entry;
}

// REQUIRES: waitMutex_ held. Each entry is stamped with a rising counter; once more than
// kMaxLateAnswers are kept, the one with the smallest stamp is found by a linear scan and dropped.
void CLmSocket::KeepLateLocked(uint16_t messageId, std::shared_ptr<CKmtpSendWaitting> entry) {
  late_[messageId] = {++lateKept_, std::move(entry)};
  if (late_.size() <= kMaxLateAnswers) return;
  auto oldest = std::min_element(late_.begin(), late_.end(), [](const auto& a, const auto& b) {
    return a.second.order < b.second.order;
  });
  late_.erase(oldest);
}

// Waiters are woken even when the id is not waiting.
void CLmSocket::MarkWaittingReceiving(uint16_t messageId) {
  std::lock_guard lock(waitMutex_);
  auto it = waiting_.find(messageId);
  if (it != waiting_.end()) it->second->SetReceiving();
  waitChanged_.notify_all();
}

// Both lists are swapped out under the lock, and the callbacks run after it is released, so a
// callback can send again without deadlock. Late entries are dropped without a callback.
void CLmSocket::EraseWaittingList() {
  std::map<uint16_t, std::shared_ptr<CKmtpSendWaitting>> entries;
  std::map<uint16_t, Late> late;
  {
    std::lock_guard lock(waitMutex_);
    entries.swap(waiting_);
    late.swap(late_);  // let go outside the lock
    waitChanged_.notify_all();
  }
  for (auto& [id, entry] : entries) entry->Error(kStatusAckTimeout, "ack timeout");
}

// REQUIRES: waitMutex_ held. The caller gets the entry that held this id before and must fail it
// after letting the lock go.
std::shared_ptr<CKmtpSendWaitting> CLmSocket::FileEntryLocked(
    uint16_t messageId, std::shared_ptr<lmsdk::ICallback> callback, const std::string& key,
    std::shared_ptr<CKmtpSendWaitting>& displaced) {
  auto entry = std::make_shared<CKmtpSendWaitting>(NowSeconds(), std::move(callback), key);
  // The id names this request from now on: an answer under it is its own.
  late_.erase(messageId);
  auto& slot = waiting_[messageId];
  displaced = std::move(slot);  // an id 65536 sends old; rare, but answered
  slot = entry;
  waitChanged_.notify_all();
  return entry;
}

// Writes the finished packet. On failure, the entry is removed and failed only if it is still the
// one under the id, so an answer or a later filing that got there first is not failed twice.
bool CLmSocket::WritePackage(CKmtpPackage& package, uint16_t messageId,
                             const std::shared_ptr<CKmtpSendWaitting>& entry) {
  package.Finish();
  if (WriteFrame(package.GetData(), package.GetLength()) >= 0) return true;
  if (entry) {
    bool mine = false;
    {
      std::lock_guard lock(waitMutex_);
      auto it = waiting_.find(messageId);
      if (it != waiting_.end() && it->second == entry) {
        waiting_.erase(it);
        waitChanged_.notify_all();
        mine = true;
      }
    }
    if (mine) entry->Error(kStatusSendFail, "send fail");
  }
  return false;
}

// Without a callback nothing is filed, and the server's answer ends in the "not found" branch.
bool CLmSocket::SendPackage(CKmtpPackage& package, uint16_t messageId, const std::string& key) {
  std::shared_ptr<CKmtpSendWaitting> entry;
  std::shared_ptr<CKmtpSendWaitting> displaced;
  if (auto callback = package.GetCallback()) {
    std::lock_guard lock(waitMutex_);
    entry = FileEntryLocked(messageId, std::move(callback), key, displaced);
  } else {
    LM_DEBUG("callback is null!!!!!!");
  }
  if (displaced) displaced->Error(kStatusAckTimeout, "ack timeout");
  return WritePackage(package, messageId, entry);
}

// ---- sending -------------------------------------------------------------

void CLmSocket::SendKmtpConnect(const std::string& clientId, const std::string& userName,
                                const std::string& password, bool resumes) {
  if (!IsConnected() || CloseAndDelete()) {
    LM_DEBUG("IsConnected() return false, retry later.");
    return;
  }
  auto channel = channel_.lock();
  // The will text is the application name, or "CONNECT" when there is none or the channel is gone.
  std::string will =
      channel && !channel->ApplicationName().empty() ? channel->ApplicationName() : "CONNECT";
  CKmtpConnect package(will, clientId, userName, password, 2, true, resumes);
  // The time limit runs from before the write: the answer may come at once.
  lastSent_ = NowSeconds();
  // State 1 starts the CONNACK wait that CheckKmtpConnectState enforces; ProcessConnack moves it
  // to 2.
  connectState_ = 1;
  // Cleared so packets are acted on again after an earlier disconnect request on this session.
  closing_ = false;
  if (WriteFrame(package.GetData(), package.GetLength()) < 0) {
    connectState_ = 0;
    proxy_->Error(kStatusSendFail, "send fail");
  }
}

// Returns true when the send is refused, after telling the callback why. The size test comes
// first, so an oversized body gets a parameter error even while offline.
bool CLmSocket::RefuseSend(const char* kind, const std::string& topic, const std::string& targetId,
                           size_t length, const std::shared_ptr<lmsdk::ICallback>& callback) {
  if (!KmtpPublishFits(topic.size(), targetId.size(), length)) {
    LM_DEBUG("%s body of %zu bytes too large", kind, length);
    if (callback) callback->Error(kKmtpParameterError, kKmtpParameterErrorText);
    return true;
  }
  if (!CanSend()) {
    LM_DEBUG("--- send %s (%ld bytes) (%d)", kind, static_cast<long>(length),
             static_cast<int>(IsConnected()));
    if (callback) callback->Error(kStatusNetUnavailable, "net unavaliable.");
    return true;
  }
  return false;
}

void CLmSocket::SendKmtpPublish(const std::string& topic, const std::string& targetId, int qos,
                                int /*reserved*/, const char* body, size_t length,
                                std::shared_ptr<lmsdk::ICallback> callback) {
  if (RefuseSend("publish", topic, targetId, length, callback)) return;
  uint16_t messageId = NextMessageId();
  CKmtpPublish package(messageId, body, length, topic, targetId, qos, std::move(callback));
  SendPackage(package, messageId, "");
}

void CLmSocket::SendKmtpQuery(const std::string& topic, const std::string& targetId, int qos,
                              int /*reserved*/, const char* body, size_t length,
                              std::shared_ptr<lmsdk::ICallback> callback) {
  if (RefuseSend("query", topic, targetId, length, callback)) return;
  // The key is the MD5 of topic, target id and body; a null or empty body adds nothing to it.
  std::string key = GetKmtpQueryMd5(topic, targetId, body, length);
  uint16_t messageId = 0;
  std::shared_ptr<CKmtpSendWaitting> entry;
  std::shared_ptr<CKmtpSendWaitting> displaced;
  {
    // Look-up and filing under one hold: two identical queries never both go out.
    std::lock_guard lock(waitMutex_);
    // A query with a callback that matches one still waiting goes out no second time: its callback
    // is joined to the one already waiting. Queries without a callback are never matched and never
    // filed.
    if (callback) {
      for (auto& [id, waiting] : waiting_) {
        if (waiting->Key() == key) {
          LM_DEBUG("last query not response!!!!");
          waiting->Combine(std::move(callback));
          return;
        }
      }
    }
    messageId = NextMessageId();
    if (callback) entry = FileEntryLocked(messageId, callback, key, displaced);
  }
  if (displaced) displaced->Error(kStatusAckTimeout, "ack timeout");
  CKmtpQuery package(messageId, body, length, topic, targetId, qos, std::move(callback));
  WritePackage(package, messageId, entry);
}

// Acks are written without checking CanSend or the result.
void CLmSocket::SendKmtpPublishAck(uint16_t messageId, const char* data, size_t length) {
  CKmtpPublishAck package(messageId, data, length);
  WriteFrame(package.GetData(), package.GetLength());
}

void CLmSocket::SendKmtpQueryConfirm(uint16_t messageId) {
  CKmtpSimpleAck package(KMTP_QUERYCON, messageId);
  WriteFrame(package.GetData(), package.GetLength());
}

void CLmSocket::SendKmtpDisconnect(uint16_t reason) {
  if (!IsConnected() || CloseAndDelete()) return;
  CKmtpSimpleAck package(KMTP_DISCONNECT, reason);
  WriteFrame(package.GetData(), package.GetLength());
  // Set after the write, so OnRawData and ReadAnswersNow stop acting on packets still arriving.
  closing_ = true;
}

void CLmSocket::SendPingRequest() {
  // Pings go out only after CONNACK (state 2).
  if (connectState_ != 2) return;
  lastSent_ = NowSeconds();
  // lastSent_ and pingAnswered_ start the wait that CheckPingResp enforces.
  pingAnswered_ = false;
  int result = WriteFrame(kKmtpPingReq, sizeof kKmtpPingReq);
  // Only results -2 and -3 are reported as a ping error; other negative results are not reported
  // here.
  if (result == -2 || result == -3) NotifyStatus(channel_.lock(), kStatusPingError, "ping error.");
}

void CLmSocket::NotifyEnvironmentChange(int event, const char* text, int /*reserved*/,
                                        std::shared_ptr<lmsdk::ICallback> callback) {
  switch (event) {
    case 101:
      LM_DEBUG("Environment: switch network, %s", text && *text ? text : "-");
      // A network switch makes CanSend false until a new OnConnect.
      ready_ = false;
      break;
    case 102:
      LM_DEBUG("Environment: enter background");
      break;
    case 103:
      LM_DEBUG("Environment: enter foreground");
      break;
    case 104:
      LM_DEBUG("Environment: screen locked");
      break;
    case 105:
      LM_DEBUG("Environment: heartbeat for android");
      SendPingRequest();
      // The callback hears success whether or not the ping was written.
      if (callback) callback->Error(0, "ping request complete.");
      break;
    case 106:
      LM_DEBUG("Environment: screen unlocked");
      break;
    case 107:
      LM_DEBUG("Environment: enter background delay timeout");
      // Reason 2 disconnect after the background delay; this also sets closing_.
      SendKmtpDisconnect(2);
      break;
    default:
      break;
  }
}

// ---- time limits ---------------------------------------------------------

bool CLmSocket::InputWaiting() const {
  // A zero-timeout poll that tests for readable input without waiting; a negative descriptor gives
  // false.
  pollfd fd{GetSocket(), POLLIN, 0};
  return GetSocket() >= 0 && ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void CLmSocket::CheckPingResp() {
  // pingAnswered_ is set again so one missing answer closes the session once, not on every check.
  if (pingAnswered_ || NowSeconds() - lastSent_ < kPingRespTimeout) return;
  LM_DEBUG("no ping response, close it");
  pingAnswered_ = true;
  connectState_ = 0;
  CloseNow();
  NotifyStatus(channel_.lock(), kStatusNetUnavailable, "ping no response.");
}

void CLmSocket::CheckKmtpConnectState() {
  // Acts only while in state 1, once kConnackTimeout seconds have passed since the connect packet.
  if (connectState_ != 1 || NowSeconds() - lastSent_ < kConnackTimeout) return;
  LM_DEBUG("timeout for waiting connect ack , close it");
  connectState_ = 0;
  proxy_->Error(kStatusAckTimeout, "ack timeout");
  CloseNow();
}

void CLmSocket::ScanWaittingList() {
  std::vector<std::shared_ptr<CKmtpSendWaitting>> expired;
  int64_t now = NowSeconds();
  // Entries are stamped under the waiting-list lock after this clock read of
  // any earlier scan, so within one second a new scan finds nothing the last
  // one did not: the network thread's busy passes skip the walk and leave the
  // lock to senders.
  if (lastScan_.exchange(now) == now) return;
  {
    std::lock_guard lock(waitMutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      // An entry that is receiving never expires here. Any other expires once kAckTimeout whole
      // seconds have passed since it was created; one that takes a late answer moves to the late
      // list first.
      if (!it->second->Receiving() && now - it->second->Created() >= kAckTimeout) {
        // The server may still take it and say so on this connection.
        if (it->second->TakesLateAnswer()) KeepLateLocked(it->first, it->second);
        expired.push_back(std::move(it->second));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
    waitChanged_.notify_all();
  }
  // Callbacks run after the lock is let go, as in EraseWaittingList.
  for (auto& entry : expired) {
    LM_DEBUG("!error: waitting ack timeout!");
    entry->Error(kStatusAckTimeout, "ack timeout");
  }
}

// Builds the key SendKmtpQuery uses to spot a repeated query still waiting for its answer.
std::string CLmSocket::GetKmtpQueryMd5(const std::string& topic, const std::string& targetId,
                                       const char* body, size_t length) {
  lmsdk::Md5 md5;
  md5.Update(topic.data(), topic.size());
  md5.Update(targetId.data(), targetId.size());
  if (body && length) md5.Update(body, length);
  return md5.HexDigest();
}

}  // namespace lmnet

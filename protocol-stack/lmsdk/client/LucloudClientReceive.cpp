// LucloudClient: server publishes, received messages and the sync pulls.
#include <algorithm>

#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/MessageCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

constexpr int64_t kFlagAdvancesSync = 1;
constexpr int kChatRoom = 4;

}  // namespace

void LucloudClient::OnPublishArrived(const std::string& topic, const char* body, int length) {
  LogLine(__LINE__, "Method:%s\n", topic.c_str());
  if (topic == topics::kSMsg) {
    OnServerMessage(body, length);
  } else if (topic == topics::kSNtf) {
    pb::NotifyMsg notify;
    notify.ParsePartialFromArray(body, length);
    OnNotify(notify.type(), notify.time());
  }
}

void LucloudClient::OnServerMessage(const char* body, int length) {
  pb::DownStreamMessage message;
  if (!message.ParsePartialFromArray(body, length)) {
    LogLine(__LINE__, "s_msg body does not parse (%d bytes), dropped\n", length);
    return;
  }
  ReceivedMessage r = ConvertMessage(message, false);
  if (!r.valid) return;
  std::lock_guard lock(receiveMutex_);
  ReceiveStateForUserLocked();
  if (pushesWait_) {
    // Older messages may still come with the pull: this one waits for it.
    LogLine(__LINE__, "s_msg held until the pull has caught up\n");
    heldPushes_.push_back(std::move(r));
    return;
  }
  HandPushLocked(r);
}

void LucloudClient::ReceiveStateForUserLocked() {
  std::string user = UserId();
  if (user == receiveUser_) return;
  receiveUser_ = std::move(user);
  handed_.Clear();
  heldPushes_.clear();
}

void LucloudClient::HandPushLocked(ReceivedMessage& r) {
  auto advance = [&] {
    if (!r.advancesSync) return;
    lastPullTime_ = NowSeconds();
    store_->SetSyncTime(r.sendTime);
  };
  if (handed_.Contains(r.key)) {
    // Handed on already (a pull brought it, or an earlier push).
    advance();
    return;
  }
  if (r.store) {
    // Texts travel whole (one with a NUL is refused, never cut).
    std::vector<int64_t> ids = store_->InsertMessages({r.row});
    int64_t id = ids.empty() ? kMessageInsertFailed : ids.front();
    if (id == kMessageInsertFailed) {
      // Not stored: the sync time stays where it was, so a pull brings it.
      LogLine(__LINE__, "s_msg not stored, left for the next pull\n");
      return;
    }
    if (id == kMessageRefused) {
      // Never storable: dropped as a malformed one is; the sync time may
      // pass it, or every pull would bring it again.
      LogLine(__LINE__, "s_msg can never be stored, dropped\n");
      handed_.Add(r.key);
      advance();
      return;
    }
    r.info.messageId = id;
  }
  handed_.Add(r.key);
  // Stored, or found already stored: the sync time may pass it now.
  advance();
  if (r.info.messageId != kMessageDuplicate) DeliverMessage(r.info, 0);
}

bool LucloudClient::ReceivePulled(const std::string& replyBody, bool syncPull,
                                  const std::atomic<bool>* cancelled, uint64_t epoch) {
  std::lock_guard lock(receiveMutex_);
  PulledBatch batch;
  {
    auto current = LockEpoch(epoch);
    if (!current) {
      // Another connection's now (a logout, another user): what waited for
      // this one comes by its own pulls.
      LogLine(__LINE__, "pull of an ended connection: nothing stored or handed on\n");
      return false;
    }
    ReceiveStateForUserLocked();
    batch = StoreBatch(*this, replyBody, handed_);
    // Every message the new sync time covers is in the store by now.
    if (syncPull && batch.allStored && batch.syncTimeRead) store_->SetSyncTime(batch.syncTime);
    if (syncPull) PrependUntoldLocked(batch);
  }
  if (!syncPull) {
    LogLine(__LINE__, "chrmPull DownStreamMessages result:%d\n",
            static_cast<int>(batch.fresh.size()));
    DeliverBatch(*this, batch, handed_, cancelled, epoch);
    return false;
  }
  const size_t delivered = DeliverBatch(*this, batch, handed_, nullptr, epoch);
  if (delivered < batch.fresh.size()) {
    // The connection ended between two of them: stored, with the sync time
    // past them, so no later pull brings them. The same user's next
    // connection is told them before anything it pulls itself.
    untoldUser_ = receiveUser_;
    const auto from = static_cast<std::ptrdiff_t>(delivered);
    untold_.assign(std::make_move_iterator(batch.fresh.begin() + from),
                   std::make_move_iterator(batch.fresh.end()));
    untoldKeys_.assign(batch.freshKeys.begin() + from, batch.freshKeys.end());
    LogLine(__LINE__, "connection ended during a delivery: %d stored messages kept untold\n",
            static_cast<int>(untold_.size()));
  }
  const bool whole = batch.allStored && batch.syncTimeRead;
  auto current = LockEpoch(epoch);
  if (!current || !pushesWait_ || !whole) return false;
  ReleaseHeldPushesLocked(batch.pulledKeys.empty(), batch.pulledKeys);
  return pushesWait_;
}

void LucloudClient::PrependUntoldLocked(PulledBatch& batch) {
  std::vector<CMessageInfo> untold;
  std::vector<MessageKey> keys;
  untold.swap(untold_);
  keys.swap(untoldKeys_);
  if (untold.empty()) return;
  if (untoldUser_ != receiveUser_) {
    // Another user's session: nothing of the last user's is its to hear.
    LogLine(__LINE__, "%d untold messages of the last user dropped\n",
            static_cast<int>(untold.size()));
    return;
  }
  LogLine(__LINE__, "%d untold messages of the last connection handed on first\n",
          static_cast<int>(untold.size()));
  // Older than anything this pull brings (the sync time had passed them).
  untold.insert(untold.end(), std::make_move_iterator(batch.fresh.begin()),
                std::make_move_iterator(batch.fresh.end()));
  keys.insert(keys.end(), batch.freshKeys.begin(), batch.freshKeys.end());
  batch.fresh = std::move(untold);
  batch.freshKeys = std::move(keys);
}

bool LucloudClient::DeliverInEpoch(CMessageInfo& info, int32_t left, uint64_t epoch) {
  auto current = LockEpoch(epoch);
  if (!current) return false;
  DeliverMessage(info, left);
  return true;
}

void LucloudClient::ReleaseHeldPushesLocked(bool batchEmpty,
                                            const std::set<MessageKey>& pulledKeys) {
  const bool held = !heldPushes_.empty();
  // Held pushes some pull has handed on are done with.
  auto firstNew = std::find_if(heldPushes_.begin(), heldPushes_.end(),
                               [&](const ReceivedMessage& r) { return !handed_.Contains(r.key); });
  heldPushes_.erase(heldPushes_.begin(), firstNew);
  // Caught up: the pull reached the held pushes (nothing older can come
  // after them), or the server had nothing more past the sync time. A held
  // push an empty pull did not bring (the sync time already covers it)
  // would otherwise be waited for by pull after empty pull, for ever.
  const bool caughtUp =
      batchEmpty || (held && (heldPushes_.empty() || pulledKeys.count(heldPushes_.front().key) != 0));
  if (!caughtUp) return;
  LogLine(__LINE__, "pull caught up, %d held pushes follow\n",
          static_cast<int>(heldPushes_.size()));
  std::vector<ReceivedMessage> release;
  release.swap(heldPushes_);
  pushesWait_ = false;
  for (auto& r : release) HandPushLocked(r);
}

void LucloudClient::OnNotify(int type, int64_t time) {
  if (type == 1) {
    int64_t syncTime = 0;
    store_->GetSyncTime(syncTime);
    LogLine(__LINE__, "s_ntf NtfTime[%lld] SyncTime[%lld]\n", static_cast<long long>(time),
            static_cast<long long>(syncTime));
    if (time <= syncTime) return;
    if (pullInFlight_) {
      // One pull fetches everything after the sync time: the newest time
      // is all that needs remembering.
      std::lock_guard lock(notifyMutex_);
      queuedNotifyTime_ = std::max(queuedNotifyTime_, time);
      // The pull may have ended meanwhile; then nobody would look.
      if (pullInFlight_) return;
    }
    StartSync(false);
    return;
  }
  auto pull = std::make_shared<CChatMessageCommand>();
  pull->SetChannel(shared_from_this());
  pull->SetArgs({ChatRoomId(), time, 0});
  pull->Encode();
}

ReceivedMessage LucloudClient::ConvertMessage(const pb::DownStreamMessage& message,
                                              bool fromPull) {
  ReceivedMessage r;
  // What a message cannot do without: the rest has defaults that mean
  // something.
  if (!message.has_senderid() || !message.has_objectname() || !message.has_content() ||
      !message.has_sendtime()) {
    LogLine(__LINE__, "message without sender, object name, content or send time, dropped\n");
    return r;
  }
  r.valid = true;
  int type = message.type();
  std::string target =
      (type == 2 || type == 3 || type == 4) ? message.channelid() : message.senderid();
  r.sendTime = message.sendtime();
  r.advancesSync = !fromPull && (message.flags() & kFlagAdvancesSync) != 0;

  uint32_t flags = IsRegistered(message.objectname())
                       ? RegisteredFlags(message.objectname())
                       : static_cast<uint32_t>((message.flags() >> 4) & 3);
  r.store = (flags & 1) != 0;
  bool counted = (flags & 2) != 0;

  bool received = true;
  if (type == kChatRoom && message.senderid() == UserId()) {
    received = false;
    r.info.sentStatus = 30;
  }
  r.row.target = target;
  r.row.category = type;
  r.row.objectName = message.objectname();
  r.row.senderId = message.senderid();
  r.row.content = message.content();
  r.row.direction = received ? 1 : 0;
  r.row.unreadFlag = counted ? 0 : 1;
  r.row.sendStatus = 30;
  r.row.receiveTime = 0;
  r.row.sendTime = r.sendTime;

  r.info.targetId.Set(target);
  r.info.messageId = 0;
  r.info.conversationType = type;
  r.info.objectName.Set(message.objectname());
  r.info.content.Set(message.content());
  r.info.received = received;
  r.info.receivedStatus = 1;
  r.info.receivedTime = NowMilliseconds();
  r.info.senderUserId.Set(message.senderid());
  r.info.sentStatus = 30;
  r.info.sentTime = r.sendTime;
  r.key = KeyOfMessage(message.senderid(), type, message.channelid(), message.objectname(),
                       message.sendtime(), message.content());
  return r;
}

void LucloudClient::DeliverMessage(CMessageInfo& info, int32_t left) {
  MessageListener* listener = messageListener_;
  if (listener == nullptr || !connected_) return;
  LogLine(__LINE__,
          "[RM]:targetId:[%s] categoryId:[%d] messageType:[%s] senderId:[%s] sendTime:[%lld] "
          "messageId:[%ld] Direction [%s]\n",
          info.targetId.Str().c_str(), info.conversationType, info.objectName.Str().c_str(),
          info.senderUserId.Str().c_str(), static_cast<long long>(info.sentTime),
          static_cast<long>(info.messageId), info.received ? "t" : "f");
  listener->OnReceive(&info, left);
}

void LucloudClient::StartSync(bool force) {
  if (force) {
    pullInFlight_ = true;
  } else if (bool idle = false; !pullInFlight_.compare_exchange_strong(idle, true)) {
    lastPullTime_ = NowSeconds();
    return;
  }
  lastPullTime_ = NowSeconds();
  pullRetryAt_ = 0;
  auto pull = std::make_shared<CSyncMessageCommand>();
  pull->SetChannel(shared_from_this());
  pull->Encode();
}

bool LucloudClient::EndSync(uint64_t epoch) {
  // Under the epoch lock: the next connect's acceptance, and so its pull
  // and its catch-up, come after this or see the epoch ended.
  auto current = LockEpoch(epoch);
  if (!current) return false;
  pullInFlight_ = false;
  // One lock: a connect begun meanwhile keeps its own hold.
  std::lock_guard lock(catchUpMutex_);
  if (catchUpAccepted_) {
    catchUpAccepted_ = false;
    catchUp_.reset();
  }
  return true;
}

int64_t LucloudClient::PopNotifyTime() {
  std::lock_guard lock(notifyMutex_);
  int64_t t = queuedNotifyTime_;
  queuedNotifyTime_ = 0;
  return t;
}

void LucloudClient::ResumeQueuedSync() {
  int64_t syncTime = 0;
  store_->GetSyncTime(syncTime);
  int64_t queued = PopNotifyTime();
  if (queued > syncTime) StartSync(false);
}

void LucloudClient::AddChatCommand(const std::shared_ptr<CChatMessageCommand>& command) {
  LogLine(__LINE__, "[XX]AddChatCommand::CChatMessageCommand:%p\n",
          static_cast<void*>(command.get()));
  std::lock_guard lock(chatMutex_);
  chatCommands_.push_back(command);
}

void LucloudClient::CancelChatCommand() {
  LogLine(__LINE__, "[XX]Enter CancelChatCommand()\n");
  std::vector<std::weak_ptr<CChatMessageCommand>> listed;
  {
    std::lock_guard lock(chatMutex_);
    listed.swap(chatCommands_);
  }
  for (auto& weak : listed) {
    if (auto command = weak.lock()) {
      LogLine(__LINE__, "[XX]CancelChatCommand[0]::CChatMessageCommand:%p canceled\n",
              static_cast<void*>(command.get()));
      command->Cancel();
    }
  }
}

void LucloudClient::CancelChatCommand(const CChatMessageCommand* command) {
  LogLine(__LINE__, "[XX]Enter CancelChatCommand(cmd)\n");
  std::lock_guard lock(chatMutex_);
  for (auto it = chatCommands_.begin(); it != chatCommands_.end();) {
    auto listed = it->lock();
    if (listed.get() == command) {
      chatCommands_.erase(it);
      LogLine(__LINE__, "CancelChatCommand[1]::CChatMessageCommand:%p canceled\n",
              static_cast<const void*>(command));
      return;
    }
    it = listed ? it + 1 : chatCommands_.erase(it);
  }
}

}  // namespace lmsdk

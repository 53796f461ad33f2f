#include "protocol-stack/lmsdk/client/MessageCommands.h"

#include <functional>

#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/TimeUtil.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

// Server results that still count as sent.
bool SentDespiteStatus(int status) {
  return status == 0 || status == 21405 || status == 22405 || status == 23405;
}

// Runs `tell` once the send result of `ticket` (0: none queued) is
// committed, while the store file `file` (CMessageStore::Generation) it was
// queued under is still the open one: the file is held, so that Open and
// Close wait, until `tell` returns. A logout, and maybe another user's
// login, may come between the commit and this turn; the row id may name his
// message by then, so once `file` has closed, `closed` runs instead (with
// nothing held). The results of one network read share a commit, called for
// once the read is handled, and the telling then runs on the store's teller
// thread; an answer given on another thread waits for the commit and tells.
void TellOnceCommitted(const std::shared_ptr<CMessageStore>& store, uint64_t ticket, uint64_t file,
                       std::function<void()> tell, std::function<void()> closed) {
  // Not an owner: a task the store keeps must not keep the store. It runs
  // on this thread, which holds `store`, or on the store's teller, which
  // the store outlives.
  auto inFile = [raw = store.get(), file, tell = std::move(tell), closed = std::move(closed)] {
    if (CMessageStore::FileHold held = raw->HoldFile(file)) {
      tell();
    } else if (closed) {
      closed();
    }
  };
  if (ticket != 0 && lmnet::CLmSocket::AfterThisRead([store] { store->CommitQueuedResults(); })) {
    store->AfterResults(ticket, std::move(inFile), false);
    return;
  }
  if (ticket != 0) store->AwaitResults(ticket);
  inFile();
}

}  // namespace

// ---- sending a message ---------------------------------------------------

void CMessageCommand::SetArgs(CMessageArgs&& args) {
  targetId_ = std::move(args.targetId);
  conversationType_ = args.conversationType;
  topic_ = std::move(args.topic);
  qos_ = args.qos;
  objectName_ = std::move(args.objectName);
  content_ = std::move(args.content);
  pushContent_ = std::move(args.pushContent);
  persistentFlag_ = args.persistentFlag;
  messageId_ = args.messageId;
  listener_ = args.listener;
  sendKey_ = std::move(args.sendKey);
  if (args.storeGeneration && !BelongToFile(*args.storeGeneration)) fileClosed_ = true;
}

void CMessageCommand::ReadSendKey() {
  if (sendKey_ || messageId_ < 1) return;
  CMessageStore::FileHold file = HoldStoreFile();
  std::string key;
  if (file && client_->StorePtr()->GetSendKey(messageId_, key)) sendKey_ = std::move(key);
}

void CMessageCommand::Encode() {
  // Saved in a file that has closed since (a logout): the message is no
  // message of the user connected now and never goes out under his
  // connection.
  if (fileClosed_) {
    LogLine(__LINE__, "message %lld not sent: its store closed\n",
            static_cast<long long>(messageId_));
    if (listener_ != nullptr) listener_->OnResponse(kStatusStoreClosed);
    return;
  }
  ReadSendKey();
  // The texts leave the command: the sending thread frees them, and the
  // command that waits for its acknowledgement stays small.
  pb::UpStreamMessage body;
  body.set_persistentflag(persistentFlag_);
  body.set_objectname(objectName_);
  body.set_content(std::move(content_));
  body.set_pushcontent(std::move(pushContent_));
  // Field 5: the same on every send of the message, so that the service
  // acknowledges a repeat of what it took without routing it again.
  if (sendKey_) body.set_field5(*sendKey_);
  Publish(topic_, targetId_, qos_, body.SerializeAsString());
}

void CMessageCommand::OnResult() {
  // Past the time limit the session keeps the command for a late answer
  // (TakesLateAnswer), and nothing else holds it: the client is held
  // weakly from here on, so that the session holds no client alive.
  struct WaitsForALateAnswer {
    CMessageCommand& command;
    ~WaitsForALateAnswer() {
      if (command.status_ != kStatusAckTimeout || !command.TakesLateAnswer()) return;
      command.lateClient_ = command.client_;
      command.client_.reset();
      command.port_.reset();
    }
  } waits{*this};
  int64_t sendTime = 0;
  if (SentDespiteStatus(status_)) sendTime = serverTime_ != 0 ? serverTime_ : NowMilliseconds();
  std::shared_ptr<CMessageStore> store = client_->StorePtr();
  if (const auto& step = client_->BeforeSendResultForTest()) step();
  // The result joins the store's next commit (a closed store marks
  // nothing); the listener hears only once it is committed, so a send told
  // sent never reads failed after a crash. The network thread never waits
  // for that commit: the store's writer makes it, with the messages and
  // results waiting, and the listener hears from the store's teller thread.
  // An answer given on another thread waits for the commit and tells.
  //
  // It belongs to the file the message was sent from: after a logout (and
  // the next user's login) the same row id names another user's message,
  // so an answer that comes once that file has closed changes nothing, and
  // its listener hears kStatusStoreClosed rather than a status for a row;
  // so does one whose file closes between its commit and its telling.
  uint64_t ticket = 0;
  {
    CMessageStore::FileHold file = HoldStoreFile();
    if (file && messageId_ >= 1) ticket = store->QueueSendResult(messageId_, sendTime);
    if (file && (status_ == kStatusNotAMember || status_ == kStatusMemberRemoved))
      store->LeaveGroup(targetId_.c_str(), conversationType_);
  }
  TellOnceCommitted(
      store, ticket, storeGeneration_,
      [listener = listener_, status = status_] {
        if (listener != nullptr) listener->OnResponse(status);
      },
      [listener = listener_, status = status_, id = messageId_] {
        LogLine(__LINE__, "answer %d of message %lld told after its store closed\n", status,
                static_cast<long long>(id));
        if (listener != nullptr) listener->OnResponse(kStatusStoreClosed);
      });
}

void CMessageCommand::OnLateResult() {
  auto client = lateClient_.lock();
  if (!client) return;
  // Failed it reads already; a late refusal changes nothing.
  if (!SentDespiteStatus(status_)) {
    LogLine(__LINE__, "late answer %d of message %lld: it stays failed\n", status_,
            static_cast<long long>(messageId_));
    return;
  }
  const int64_t sendTime = serverTime_ != 0 ? serverTime_ : NowMilliseconds();
  std::shared_ptr<CMessageStore> store = client->StorePtr();
  if (const auto& step = client->BeforeSendResultForTest()) step();
  uint64_t ticket = 0;
  {
    // As for the answer in time: the row of the file it was sent from, or
    // nothing (a logout since; the id may name another user's message).
    CMessageStore::FileHold file = store->HoldFile(storeGeneration_);
    if (!file) {
      LogLine(__LINE__, "late answer %d of message %lld came after its store closed\n", status_,
              static_cast<long long>(messageId_));
      return;
    }
    ticket = store->QueueSendResult(messageId_, sendTime);
  }
  LogLine(__LINE__, "late answer %d of message %lld: sent\n", status_,
          static_cast<long long>(messageId_));
  // Told only once the row reads sent in the file, and only while that
  // file is the open one.
  TellOnceCommitted(
      store, ticket, storeGeneration_,
      [weak = lateClient_, id = messageId_, status = status_, type = conversationType_,
       target = targetId_, file = storeGeneration_] {
        if (auto c = weak.lock()) c->TellLateSend(id, status, type, target, file);
      },
      [id = messageId_] {
        LogLine(__LINE__, "late answer of message %lld: its store closed before it was told\n",
                static_cast<long long>(id));
      });
}

// ---- pulled batches ------------------------------------------------------

PulledBatch StoreBatch(LucloudClient& client, const std::string& replyBody,
                       const HandedMessages& handed) {
  PulledBatch batch;
  pb::DownStreamMessages reply;
  bool whole = reply.ParsePartialFromArray(replyBody.data(), static_cast<int>(replyBody.size()));
  // A reply cut short may hold a sync time past what it delivers: only a
  // whole reply moves it.
  batch.syncTimeRead = whole && reply.has_synctime();
  batch.syncTime = reply.synctime();
  LogLine(__LINE__, "syncTime[%lld] DownStreamMessages size %d\n",
          static_cast<long long>(batch.syncTime), reply.messages_size());

  std::vector<ReceivedMessage> received;
  std::vector<NewMessage> rows;
  // In a reply cut short the last element read may be cut too: it goes.
  int usable = reply.messages_size() - (whole ? 0 : 1);
  for (int i = 0; i < usable; ++i) {
    ReceivedMessage r = client.ConvertMessage(reply.messages(i), true);
    if (!r.valid) continue;
    batch.pulledKeys.insert(r.key);
    if (handed.Contains(r.key)) continue;
    if (r.store) rows.push_back(r.row);
    received.push_back(std::move(r));
  }
  std::vector<int64_t> ids;
  if (!rows.empty()) ids = client.Store().InsertMessages(rows);
  size_t next = 0;
  for (auto& r : received) {
    if (r.store) {
      int64_t id = next < ids.size() ? ids[next] : kMessageInsertFailed;
      ++next;
      if (id == kMessageDuplicate) {
        batch.settledKeys.push_back(r.key);
        continue;
      }
      if (id == kMessageRefused) {
        batch.settledKeys.push_back(r.key);
        // It would be refused on every pull: dropped, as a malformed one is,
        // so that the sync time moves past it.
        LogLine(__LINE__, "message of %s at %lld can never be stored, dropped\n",
                r.info.senderUserId.Str().c_str(), static_cast<long long>(r.sendTime));
        continue;
      }
      if (id < 1) {
        batch.allStored = false;
        LogLine(__LINE__, "message of %s at %lld not stored; pulled again later\n",
                r.info.senderUserId.Str().c_str(), static_cast<long long>(r.sendTime));
        continue;
      }
      r.info.messageId = id;
    }
    batch.fresh.push_back(std::move(r.info));
    batch.freshKeys.push_back(r.key);
  }
  return batch;
}

size_t DeliverBatch(LucloudClient& client, PulledBatch& batch, HandedMessages& handed,
                    const std::atomic<bool>* cancelled, uint64_t epoch) {
  for (const auto& key : batch.settledKeys) handed.Add(key);
  int32_t n = static_cast<int32_t>(batch.fresh.size());
  for (int32_t i = 0; i < n; ++i) {
    const auto done = static_cast<size_t>(i);
    if (cancelled != nullptr && *cancelled) return done;
    // The connection may have ended during the pause: the rest is the
    // caller's to keep or leave.
    if (!client.DeliverInEpoch(batch.fresh[done], n - 1 - i, epoch)) return done;
    handed.Add(batch.freshKeys[done]);
    SleepMilliseconds(kDeliveryPauseMs);
    // Answers to sends made meanwhile are not kept waiting for the end.
    lmnet::CLmSocket::ReadAnswersDuringDelivery();
  }
  return batch.fresh.size();
}

// ---- the sync pull -------------------------------------------------------

void CSyncMessageCommand::Encode() {
  int64_t syncTime = 0;
  client_->Store().GetSyncTime(syncTime);
  LogLine(__LINE__, "Pull syncTime[%lld] \n", static_cast<long long>(syncTime));
  pb::SyncRequestMsg body;
  body.set_synctime(syncTime);
  body.set_field2(false);
  Query(topics::kPullMsg, "", 0, body);
}

void CSyncMessageCommand::Decode() {
  std::string reply = TakeReply();
  pullAgain_ = client_->ReceivePulled(reply, true, nullptr, epoch_);
}

void CSyncMessageCommand::OnResult() {
  // A pull sent before a logout or another user's connect: the pulls of
  // the connection now decide what follows (its end leaves their in-flight
  // mark and catch-up alone). A teardown answers such a pull 900.
  if (!client_->IsCurrentEpoch(epoch_)) {
    LogLine(__LINE__, "pull of an ended connection ended (%d)\n", status_);
    return;
  }
  if (status_ == 900 && client_->IsConnected()) {
    // A new pull at once; one that cannot be sent ends with 3001 or 100.
    client_->StartSync(true);
    return;
  }
  if (!client_->EndSync(epoch_)) return;
  client_->ResumeQueuedSync();
  if (!client_->IsConnected()) return;
  // Pushes still wait for a pull that catches up (they are not handed on
  // before it, whatever the outcome): after a batch read and stored whole
  // the next goes at once; after a failure, the retry's pause later, rather
  // than at the 180-s rule.
  if (status_ == 0 && pullAgain_) {
    client_->StartSync(false);
  } else if (client_->PushesWaitForPull()) {
    client_->RetryPullLater();
  }
}

// ---- the chat-room pull --------------------------------------------------

void CChatMessageCommand::SetArgs(const CChatMessageArgs& args) {
  time_ = args.time;
  chatRoomId_ = args.chatRoomId;
  count_ = args.count;
}

void CChatMessageCommand::Encode() {
  LogLine(__LINE__, "CChatMessageCommand:%p Encode\n", static_cast<void*>(this));
  client_->AddChatCommand(std::static_pointer_cast<CChatMessageCommand>(shared_from_this()));
  pb::ChrmPullMsg body;
  body.set_time(time_);
  body.set_count(count_);
  LogLine(__LINE__, "Send chrmPull time:%lld count:%d\n", static_cast<long long>(time_), count_);
  Query(topics::kChrmPull, client_->ChatRoomId(), 0, body);
}

void CChatMessageCommand::Cancel() {
  LogLine(__LINE__, "CChatMessageCommand:%p canceled\n", static_cast<void*>(this));
  cancelled_ = true;
}

void CChatMessageCommand::Decode() {
  LogLine(__LINE__, "CChatMessageCommand:%p Decode\n", static_cast<void*>(this));
  if (client_->ChatRoomId().empty() || cancelled_) return;
  LmLockGuard lock(client_->ClientLock());
  std::string reply = TakeReply();
  client_->ReceivePulled(reply, false, &cancelled_, epoch_);
}

void CChatMessageCommand::OnResult() { client_->CancelChatCommand(this); }

}  // namespace lmsdk

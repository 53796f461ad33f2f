// The three commands that move messages: CMessageCommand publishes one sent
// message and records its outcome in the store file it was sent from, and
// its listener hears only once that outcome is committed, while that file
// is still the open one, held open until the listener returns (after that
// file has closed, a logout, nothing is recorded and the listener hears
// kStatusStoreClosed; so it does when the file closes between the commit
// and the telling; a message saved in a file that had closed before the
// send is not published at all and is answered the same). A stored message
// carries its send identity (UpStreamMessage field 5, NewMessage::sendKey),
// by which the service knows a repeat of it. An answer that comes after the
// send's time ran out (its listener heard kStatusAckTimeout and the row
// reads failed), on the connection it went out on, still counts: when it
// says sent, the row is committed sent and the client's LateSendListener
// hears it by the same step, while that file is still the open one; after
// its store file closed it changes nothing, and once the file has closed
// between the commit and the telling, nobody hears it.
// CSyncMessageCommand pulls the messages that wait for the user
// ("pullMsg"); CChatMessageCommand pulls the joined chat room's messages
// ("chrmPull").
//
// A pull stores its batch in one transaction and delivers each new message
// (one the client has not handed on before) to the message listener, 10 ms
// apart (clock time), under the client's receive lock; between two messages
// the session handles the answers to sends and requests that have arrived
// (everything else the server sent waits until the delivery ends). The sync time moves to
// the reply's only when every message of the batch is stored or found
// already stored; when the store fails part of a batch the sync time stays,
// those messages are not delivered and the next pull fetches them again.
// Every end of a sync pull clears the core's in-flight mark; a 900 while
// connected pulls again at once. While pushes wait for a pull that catches
// up, a pull that did not (any other status, or a batch not stored whole) is
// tried again kPullRetryPause later by the core's worker. A pull belongs to
// the client's connection epoch it was sent in (see LucloudClient): once a
// logout or another connect has ended that, its answer stores and hands on
// nothing more, and its end changes nothing and starts no pull.
//
// Thread safety: see CCommand. The chat-room pull holds the client lock while
// it stores and delivers; Cancel may come from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/client/CCommand.h"
#include "protocol-stack/lmsdk/client/CommandArgs.h"
#include "protocol-stack/lmsdk/client/HandedMessages.h"

namespace lmsdk {

class CMessageCommand final : public CCommand {
 public:
  // Takes the texts over (the message's content is not copied again).
  void SetArgs(CMessageArgs&& args);
  void Encode() override;
  // A stored message's late answer still settles its row.
  bool TakesLateAnswer() const override { return messageId_ >= 1 && !fileClosed_; }

 protected:
  void Decode() override {}
  void OnResult() override;
  void OnLateResult() override;

 private:
  // Reads the stored row's send identity when none was given (the file
  // held for the read; it may have closed since, then none).
  void ReadSendKey();

  std::string targetId_;
  int32_t conversationType_ = 0;
  std::string topic_;
  int qos_ = 0;
  std::string objectName_;
  std::string content_;      // let go by Encode
  std::string pushContent_;  // let go by Encode
  int32_t persistentFlag_ = 0;
  int64_t messageId_ = 0;
  bool fileClosed_ = false;  // saved in a file closed before the send
  std::optional<std::string> sendKey_;
  PublishAckListener* listener_ = nullptr;
  // After a timeout the command waits, held by the session, for a late
  // answer only: it holds its client weakly then, so that it keeps nothing
  // of the client alive.
  std::weak_ptr<LucloudClient> lateClient_;
};

class LucloudClient;

// A pulled batch after storing: the messages to deliver, in reply order.
struct PulledBatch {
  std::vector<CMessageInfo> fresh;     // stored now, or not a stored type
  std::vector<MessageKey> freshKeys;   // their keys, in the same order
  std::vector<MessageKey> settledKeys; // found stored already, or never storable
  std::set<MessageKey> pulledKeys;     // every readable message of the reply
  bool allStored = true;               // false: the store failed part of it for now
  bool syncTimeRead = false;
  int64_t syncTime = 0;
};
// Reads a "DownStreamMessages" reply and stores it in one transaction.
// Malformed elements and those the store can never take are dropped (and
// logged); duplicates, and messages `handed` names, are left out.
PulledBatch StoreBatch(LucloudClient& client, const std::string& replyBody,
                       const HandedMessages& handed);
// Delivers each message (left = how many follow), 10 ms apart, reading the
// answers that arrived after each; stops when `cancelled` becomes true or
// the connection `epoch` has ended (LucloudClient::DeliverInEpoch). Each key
// is recorded in `handed` as its message is delivered. Returns how many of
// `fresh` were delivered (its size when none was left).
size_t DeliverBatch(LucloudClient& client, PulledBatch& batch, HandedMessages& handed,
                    const std::atomic<bool>* cancelled, uint64_t epoch);

class CSyncMessageCommand final : public CCommand {
 public:
  void Encode() override;
  bool DeliversMessages() const override { return true; }

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  bool pullAgain_ = false;  // pushes still wait after a readable batch
};

class CChatMessageCommand final : public CCommand {
 public:
  void SetArgs(const CChatMessageArgs& args);
  void Encode() override;
  void Cancel();
  bool Cancelled() const { return cancelled_; }
  bool DeliversMessages() const override { return true; }

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  int64_t time_ = 0;
  std::string chatRoomId_;
  int32_t count_ = 0;
  std::atomic<bool> cancelled_{false};
};

}  // namespace lmsdk

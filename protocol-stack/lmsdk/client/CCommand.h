// CCommand: one request of the client core to the messaging server.
//
// Life cycle, always in this order: made (std::make_shared), SetChannel(client)
// (takes the client's port with its connection epoch, the current user id
// and the generation of the store's open file), the subclass's SetArgs
// (copies the argument holder), Encode() (builds the body and sends it through
// the port). The answer comes as Callme (a reply body, kept as a copy) and one
// Error(status, text): the status is kept, the text's leading number is the
// server time in seconds (kept in milliseconds), Decode() runs when the status
// is 0, then OnResult() (store changes, the listener's answer). A command with
// a second phase sends again from OnResult.
//
// A request belongs to the store file open when it was made (or to the one
// named by BelongToFile): what its answer writes lands there, under
// HoldStoreFile, or nowhere. An answer that comes after that file has closed
// (a logout, and maybe the next user's login) writes nothing, and a listener
// that would have heard of a change hears kStatusStoreClosed instead. Nothing but the port's waiting
// caller holds a command after Encode (the core also lists chat-room pulls,
// weakly), so a command is freed after its last answer; no command is ever
// left unanswered, because the port answers every request once.
//
// Thread safety: one thread at a time works on a command: the sender until the
// send, then the answering thread (the network thread, or the sender itself
// when the send fails at once). The answer may arrive before Encode returns;
// Encode touches nothing after the send.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "protocol-stack/lmsdk/ICallback.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"

namespace google::protobuf {
class MessageLite;
}

namespace lmsdk {

class KmtpPort;
class LucloudClient;

// The wire bytes of a body.
std::string EncodeBody(const google::protobuf::MessageLite& body);

class CCommand : public ICallback, public std::enable_shared_from_this<CCommand> {
 public:
  CCommand() = default;
  ~CCommand() override = default;
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;

  // Keeps a copy of a non-empty reply body; 1 when kept, else 0.
  int Callme(const char* data, int length) override;
  // Ends the current phase (see the header comment).
  void Error(int status, const char* text) override;
  // An answer that came after the request's time ran out (ICallback.h):
  // status and server time are kept as Error keeps them, then
  // OnLateResult() runs. Only a command that TakesLateAnswer() hears one.
  void LateError(int status, const char* text) override;

  // With a null client nothing changes.
  void SetChannel(const std::shared_ptr<LucloudClient>& client);
  virtual void Encode() = 0;

  int Status() const { return status_; }
  int64_t ServerTime() const { return serverTime_; }

 protected:
  virtual void Decode() = 0;
  virtual void OnResult() = 0;
  virtual void OnLateResult() {}

  // Send `body` on `topic`; the answer reaches this command. Without a port
  // the command hears 3001 at once. A publish takes the body's bytes (the
  // sent message encodes its own).
  void Publish(const std::string& topic, const std::string& targetId, int qos, std::string body);
  void Query(const std::string& topic, const std::string& targetId, int qos,
             const google::protobuf::MessageLite& body);
  // A body encoded already.
  void Query(const std::string& topic, const std::string& targetId, int qos, std::string body);
  // Ends the current phase without a request (answers from the store).
  void AnswerNow(int status);

  // The request belongs to the store file of `generation` (a message saved
  // before it is sent) rather than the one open at SetChannel. False when
  // that file had closed by SetChannel: the request must not be sent, as
  // the port it took may be the next user's connection.
  bool BelongToFile(uint64_t generation);
  // A hold of the store file the request belongs to, for the answer's
  // writes; empty (false) once that file has closed. Let go of it before
  // answering the listener (a sent message's answer is told under a hold of
  // its own, see CMessageCommand), and never send a request of this
  // command's own while holding it.
  CMessageStore::FileHold HoldStoreFile() const;

  void FreeReply() {
    reply_.clear();
    hasReply_ = false;
  }
  bool HasReply() const { return hasReply_; }
  const std::string& Reply() const { return reply_; }
  // The reply, moved out (the command keeps none).
  std::string TakeReply() {
    hasReply_ = false;
    return std::exchange(reply_, std::string());
  }

  std::shared_ptr<LucloudClient> client_;
  std::shared_ptr<KmtpPort> port_;
  uint64_t epoch_ = 0;  // the client's connection epoch of port_
  // The store file the request belongs to (CMessageStore::Generation): its
  // answer writes there or nowhere.
  uint64_t storeGeneration_ = 0;
  std::string currentUserId_;
  int status_ = 0;
  int64_t serverTime_ = 0;

 private:
  void Send(bool publish, const std::string& topic, const std::string& targetId, int qos,
            std::string body);

  std::string reply_;
  bool hasReply_ = false;
};

// Answers a listener with an OnError(status) for failures: `ok` runs with
// the listener on status 0. Nothing happens without a listener.
template <class Listener, class Ok>
void AnswerOrError(Listener* listener, int status, Ok&& ok) {
  if (listener == nullptr) return;
  if (status == 0)
    ok(*listener);
  else
    listener->OnError(status);
}

}  // namespace lmsdk

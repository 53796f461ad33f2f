// ServiceStore: the state file of the local messaging service (an SQLite file
// of its own), so that a service started again over the same file carries on
// where the last one stopped: groups, discussions, chat rooms with their
// recent messages, users' settings, the messages waiting in mailboxes, the
// texts waiting for an answerer's answer, the accepted messages a resend may still repeat, the
// messages taken by their send identities, each user's chosen device and the counters (next
// discussion id, newest message time). Users come from the options and connections from the running
// service; neither is kept.
//
// The small tables (groups, discussions, rooms, settings) are written whole
// after a query changed one of them; mails, accepted messages (answers) and
// room messages one by one as they come and go. Writes outside Begin()'s scope
// commit each statement. A failed write is reported on standard error once
// and the service goes on from memory.
//
// Thread safety: none; the service's server thread owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "testpeers/messaging/service/MessagingService.h"

namespace lmpeer {

struct Mail;
struct SentIdentity;
struct UnansweredText;

class ServiceStore {
 public:
  // Opens (creating when missing) the state file at `path`. Null with
  // `error` set when it cannot be opened or read as a state file.
  static std::unique_ptr<ServiceStore> Open(const std::string& path, std::string& error);

  // Reads the saved state into `s` (its tables must be empty); false when
  // the file holds none yet (a fresh file).
  bool Load(MessagingService::State& s);
  // Replaces everything the file holds by `s`.
  void SaveAll(const MessagingService::State& s);
  // The small tables and the counters.
  void SaveDirectory(const MessagingService::State& s);

  void AddMail(const std::string& user, const Mail& mail);
  // Forgets the user's mails sent at or before `time`.
  void DropMails(const std::string& user, int64_t time);
  // Forgets the user's one mail sent at `time`.
  void DropMail(const std::string& user, int64_t time);
  // Records the answer to an accepted message (`key`, see ServiceState.h):
  // its first server time and when the answer was written (ms); replaces
  // an earlier answer to the same key.
  void SaveAnswer(const std::string& key, uint32_t seconds, int64_t answeredAt);
  // The answer's connection ended at `lostAt` (ms) with it maybe unread.
  void MarkAnswerLost(const std::string& key, int64_t lostAt);
  void ForgetAnswer(const std::string& key);
  // A message taken, by its key (sender and send identity, see
  // ServiceState.h); forgotten.
  void SaveSentIdentity(const std::string& key, const SentIdentity& sent);
  void ForgetSentIdentity(const std::string& key);
  // A text routed to an answerer waits for its answer; it was answered.
  void AddUnanswered(const UnansweredText& text);
  void DropUnanswered(int64_t time);
  // Records a room's message, keeping its newest `keep`.
  void AddRoomMessage(const std::string& room, const std::string& message, size_t keep);
  void SaveLastTime(int64_t time);
  // The device (client id) the user chose (see ServiceState.h).
  void SaveChosenDevice(const std::string& user, const std::string& clientId);

  // A scope whose writes commit together (see SqliteTransaction).
  lmsdk::SqliteTransaction Begin() { return lmsdk::SqliteTransaction(db_); }
  // Commits `scope`, reporting a failure.
  void Commit(lmsdk::SqliteTransaction& scope);

 private:
  ServiceStore() = default;
  // Runs one statement with text and integer values bound in order.
  template <class... Values>
  void Run(const char* sql, const Values&... values);
  void Check(int rc, const char* what);
  void SaveCounter(const char* name, int64_t value);

  lmsdk::SqliteConnection db_;
  bool failed_ = false;  // a failure was reported
};

}  // namespace lmpeer

// CMessageStore: the messaging client's per-user store, one SQLite file
// "<base>/<user id>/storage" holding the user's conversations, messages,
// cached users and groups, the message-sync time and the session row.
//
// There is one store per process (Instance()); tests may make their own. It
// keeps the connection to the current user's file until another user is set.
// Every query answers with plain values or the JSON rows of StoreJson.h.
//
// Durability: the file runs in WAL journal mode with synchronous=NORMAL. A
// committed write survives a crash of the process; after a power cut the file
// is intact and holds a prefix of the commits (the sync time lives in the same
// file, so a lost tail is pulled again). Batches of received messages are
// stored in one transaction (InsertMessages). Commits only append to the log
// (no sync); checkpoints, which sync, run on the store's checkpoint thread
// (WalCheckpointer), never on a caller's, and keep the log near
// kWalLimitBytes at most.
//
// Every value that comes from a caller or a peer is bound as a statement
// parameter, lists for IN clauses included. Texts that hold a NUL byte (which
// would be cut wherever they travel as C strings) are refused at the door:
// InsertMessage(s), SaveUserInfo and SaveGroupInfo report failure and store
// nothing of them.
//
// Thread safety: every public operation may be called from any thread. The
// store lock (a non-recursive LmMutex) serialises every statement: a public
// operation takes it once. Operations with a `takeLock` flag run as inner
// operations when it is false; the caller then REQUIRES the store lock.
// Open and Close change the file under the file lock, which a FileHold
// shares: a write that belongs to one file never lands in the next.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "protocol-stack/lmsdk/DataBuffer.h"
#include "protocol-stack/lmsdk/LmMutex.h"
#include "protocol-stack/lmsdk/Records.h"
#include "protocol-stack/lmsdk/store/Conversation.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "protocol-stack/lmsdk/store/SqliteTransaction.h"
#include "protocol-stack/lmsdk/store/WalCheckpointer.h"

namespace lmsdk {

// Results of InsertMessage besides a new id (>= 1).
inline constexpr int64_t kMessageDuplicate = -1;     // already stored; nothing written
inline constexpr int64_t kMessageInsertFailed = -2;  // not stored: the file refused the write
// Not stored, and it never will be: a text of it holds a NUL byte. Another
// try fails the same way, whereas kMessageInsertFailed (a full disk, an I/O
// error) may pass.
inline constexpr int64_t kMessageRefused = -3;

// The id of the conversation that stands for all groups together.
inline constexpr char kAggregateGroupTarget[] = "2764D3FE-5E9F-43D1-A81E-8751EF3F352C";

// One message to store (see InsertMessage for the meaning of each field);
// the defaults are those of a received private message.
struct NewMessage {
  std::string target;
  int32_t category = 1;
  std::string objectName;
  std::string senderId;
  std::optional<std::string> content;
  std::optional<std::string> push;
  int32_t direction = 1;
  int32_t unreadFlag = 0;
  int32_t sendStatus = 30;
  int64_t receiveTime = 0;
  int64_t sendTime = 0;
  // An own message's identity at the messaging service (NewSendKey): every
  // send of it carries it, a send again after a failure or a restart too,
  // so the service takes a repeat for the message it has already. Handed
  // to InsertMessage or InsertMessageThen, an own message (direction 0)
  // without one gets a fresh one. Kept in the row (extra_column5).
  std::optional<std::string> sendKey;
};

// A fresh send identity: 32 lower-case hexadecimal digits of 128 random
// bits, so that no two messages of any user or device share one.
std::string NewSendKey();

class CMessageStore {
 public:
  // The process-wide store, made on first use.
  static CMessageStore& Instance();

  // A store to share (a client and whoever else holds it). The store's own
  // threads run callers' tasks (the `then` of InsertMessageThen, the tasks
  // of AfterResults), and a task may hold, or lock from a weak_ptr, the last
  // owner of the store or of something that owns it (a client). The store
  // cannot end on those threads (its destructor joins them): when the last
  // owner lets go on one, the store ends on a new detached thread instead,
  // once the task has returned, committing and telling everything handed
  // over first as the destructor always does. Anywhere else it ends on the
  // thread that lets go. `ended`, when set, runs once the store has ended
  // (its threads joined, its file let go), on the thread it ended on: a
  // caller that must know (a test about to remove the directory) waits for
  // it. A store shared any other way (std::make_shared) must never be let
  // go on its own threads.
  static std::shared_ptr<CMessageStore> Make(std::function<void()> ended = nullptr);
  // Owned on a stack or as a member, a store ends on its owner's thread,
  // never on one of its own; to share one, see Make().
  CMessageStore() = default;
  // Commits (and tells) every message handed over and every queued result
  // first. REQUIRES: not on one of the store's own threads.
  ~CMessageStore();
  CMessageStore(const CMessageStore&) = delete;
  CMessageStore& operator=(const CMessageStore&) = delete;

  // ---- Files, connection and layout ----

  // Opens the store of `userId` below `baseDirectory` (an empty or null base
  // gives a private in-memory store). Open for the user already open does
  // nothing. A file without a recorded version gets the current layout; a
  // file at another version is used as it is (upgrades are CDatabase's). Sends
  // still marked "sending" become failed. False when the id cannot name a
  // directory ("/", "\\", NUL, ".", "..", empty, over 63 bytes) or the file
  // cannot be opened or read (its version included); then no connection is
  // held. A file that is not a readable store (not a database, a damaged
  // page: every page is checked) is never taken for an empty one: it is
  // kept aside unchanged, with its write-ahead log, as "storage.damaged"
  // (else "storage.damaged.2", ...), and TakeKeptDamagedFile() names it.
  bool Open(const char* baseDirectory, const char* userId);
  // The path the last Open kept a damaged file at, once; "" when none.
  std::string TakeKeptDamagedFile();
  // Gives up the open file, its waiting writes committed first (a logout):
  // nothing reaches it again until the next Open. False when the file would
  // not close (it then stays open).
  bool Close();
  bool IsOpen();

  // ---- Which file a late write belongs to ----

  // The generation of the open file: it changes whenever the file open
  // changes (Open of another user's file, Close, a failed Open) and never
  // comes back. Open of the user already open keeps it. A write that starts
  // with one file and lands later (the answer to a send) takes it at the
  // start and lands under HoldFile, so that nothing of it reaches the file
  // opened after.
  uint64_t Generation() const { return generation_; }
  // Keeps the file of one generation open while it lives: Open and Close
  // wait until it is let go, and they commit what was queued under it to
  // that file before they change it. Move-only.
  class FileHold {
   public:
    FileHold() = default;
    // True when the generation asked for is still the store's.
    explicit operator bool() const { return lock_.owns_lock(); }

   private:
    friend class CMessageStore;
    explicit FileHold(std::shared_lock<std::shared_mutex> lock) : lock_(std::move(lock)) {}
    std::shared_lock<std::shared_mutex> lock_;
  };
  // A hold of the file of `generation`; an empty one (false, holding
  // nothing) when the store has changed files since. While it is held, the
  // holding thread may call the store's other operations, never Open or
  // Close (they would wait for it).
  FileHold HoldFile(uint64_t generation);
  std::string Path();
  std::string UserId();
  // Runs the whole text (several statements may be joined by ";").
  bool Execute(const std::string& sql, bool takeLock = true);
  bool TableExists(const char* name);
  // The recorded version, "" when none.
  std::string GetDatabaseVersion();

  // ---- Messages ----

  // Stores a message. A sent message (direction 0) is stored with the current
  // user as sender and never counts as unread; chat-room messages (category 4)
  // never count. Times of 0 mean now. Makes the conversation row when missing
  // (for a group also the aggregate group conversation "我的群组").
  // Returns the new id, kMessageDuplicate when the same message (content, send
  // time, sender, direction) is already stored, kMessageRefused when it can
  // never be stored (see there), kMessageInsertFailed when the write (the
  // conversation rows included) failed for any other reason (a full disk, an
  // I/O error, a lock held too long); then nothing of it is stored.
  //
  // Group commit: the message is committed to the file (see Durability)
  // before its id is returned, so an id that reached a caller is never lost
  // by a crash of the process, nor handed out again. Callers that arrive
  // while another caller's commit runs wait and share the next commit: the
  // first of them to wake (or a caller awaiting a send result) writes every
  // waiting message and queued send result in one transaction, at once
  // after the previous commit ends.
  //
  // A message belongs to the file open when it is handed in (Generation()):
  // when the store has changed files before its commit (a logout, another
  // user's Open), it is written nowhere and fails (kMessageInsertFailed).
  // `file`, when given, receives the generation of the file it went to.
  // `sendKey`: the own message's send identity (see NewMessage), none for a
  // fresh one.
  int64_t InsertMessage(const char* target, int32_t category, const char* objectName,
                        const char* senderId, const char* content, const char* push,
                        int32_t direction, int32_t unreadFlag, int32_t sendStatus,
                        int64_t receiveTime, int64_t sendTime, uint64_t* file = nullptr,
                        const char* sendKey = nullptr);
  // What InsertMessageThen tells: the message's result, as InsertMessage's,
  // and the message as stored (times filled in).
  using InsertDone = std::function<void(int64_t result, const NewMessage& message)>;
  // Hands a message (fields as InsertMessage's; times of 0 mean now) to the
  // group commit and returns at once, without waiting for any commit. The
  // store's writer thread commits every message handed over meanwhile (and
  // every queued send result) together; `then` runs once the commit that
  // took the message has ended, so an id it is given is in the file. It
  // runs on the store's teller thread while the writer goes on with the
  // next commit (on the writer itself when nothing more waits), under no
  // lock of the store, in the order the messages were handed over; it may
  // call the store. The store's destruction waits for every message handed
  // over and its `then`; a `then` may let go of the last owner of a store
  // made by Make() (see there), never of one shared any other way. As for
  // InsertMessage, the message is written only into the file open when it
  // is handed over: Open and Close wait for what was handed over before
  // them, except on the writer thread (a `then` that logs out), where what
  // it handed over first fails rather than reach the next file.
  void InsertMessageThen(NewMessage message, InsertDone then);
  // As InsertDone, with the generation of the file the commit wrote to (see
  // Generation()): the one the message's send answers belong to.
  using InsertDoneInFile =
      std::function<void(int64_t result, const NewMessage& message, uint64_t generation)>;
  void InsertMessageThen(NewMessage message, InsertDoneInFile then);
  // Stores a batch (a sync pull) in one transaction; one result per message,
  // as InsertMessage. A message that fails alone is left out whole while the
  // others are stored. When the transaction cannot commit, or the file gives it
  // up part-way (full, I/O error), nothing of the batch is stored and every
  // message is reported kMessageInsertFailed.
  std::vector<int64_t> InsertMessages(const std::vector<NewMessage>& messages);
  bool IsDuplicateMessage(int32_t direction, const char* content, int64_t sendTime,
                          const char* senderId);
  // Every message still marked sending (10) becomes failed (20); no stored
  // send is believed in progress any more.
  void ResetSendingMessages();
  // Records a send's outcome: with a server time, sent (30) at that time;
  // with 0, failed (20). Queues it (QueueSendResult) and returns once it is
  // committed (AwaitResults). Returns true.
  bool SetSendResult(int64_t id, int64_t sendTime);
  // Queues a send's outcome for the next commit, without the store lock,
  // and returns its ticket. A result shares the commit of the messages
  // waiting or being written then; it takes a commit of its own only when
  // none waits and its caller awaits it. Until it is committed its message
  // must not be told sent: a crash would leave it failed.
  uint64_t QueueSendResult(int64_t id, int64_t sendTime);
  // Returns once the result of `ticket`, and every one queued before it, has
  // been through a commit: when no commit runs, the caller commits what
  // waits (messages included); otherwise it waits for the commit that takes
  // it. A result the file refused (a closed store, a full disk) is not in
  // it; its message reads failed after the next open. REQUIRES: not the
  // store lock.
  void AwaitResults(uint64_t ticket);
  // Runs `then` once the result of `ticket`, and every one queued before it,
  // has been through a commit, without waiting for it: at once on the
  // calling thread when it has; otherwise the store's writer commits it
  // (with whatever else waits) and `then` runs on the teller thread (see
  // InsertMessageThen), in the order of the tickets. A result the file
  // refused counts as through, as for AwaitResults.
  //
  // With `commitNow` false the writer is not called for this result alone:
  // a caller that queues several results in a row (the answers of one
  // network read) calls CommitQueuedResults() after the last, so that they
  // share one commit. Messages handed over meanwhile take them anyway.
  void AfterResults(uint64_t ticket, std::function<void()> then, bool commitNow = true);
  // Calls the writer to commit the queued send results (see AfterResults).
  void CommitQueuedResults();
  // Runs around each run of the teller's tasks (the `then` of
  // InsertMessageThen, the tasks of AfterResults), on the thread that runs
  // them, with how many there are: a client may batch what they send. It
  // must call `tasks` once. Set before the first hand-over.
  using TellAround = std::function<void(size_t count, const std::function<void()>& tasks)>;
  void SetTellAround(TellAround around);
  bool SetSendStatus(int64_t id, int32_t status);
  // The send identity of the stored message `id` (see NewMessage); false
  // when there is no such message or it has none (a row of an earlier build).
  bool GetSendKey(int64_t id, std::string& out);
  bool SetReadStatus(int64_t id, int32_t status);
  bool SetTextMessageExtra(int64_t id, const char* extra);
  bool UpdateContent(int64_t id, const char* content);
  bool DeleteMessages(const int64_t* ids, int32_t count);
  bool ClearMessages(const char* target, int32_t category);
  // A page of a conversation, newest first, of messages older than `beforeId`
  // (-1: from the newest), as JSON rows into `out`. The first page marks the
  // whole conversation read and no longer unread, unless `marksRead` is false
  // (for a reader that marks in steps, see MarkReadStep). A negative count has
  // no limit.
  bool GetPagedMessage(const char* target, int32_t category, int64_t beforeId, int32_t count,
                       CDataBuffer& out, bool marksRead = true);
  // As GetPagedMessage, limited to messages of one object name.
  bool GetHistoryMessages(const char* target, int32_t category, const char* objectName,
                          int64_t beforeId, int32_t count, CDataBuffer& out);
  bool ClearUnread(const char* target, int32_t category);
  // One bounded step of marking a conversation read, as its first page does:
  // at most `limit` of its messages with ids up to `upToId` become read and no
  // longer unread, those still counted as unread first, newest first. One
  // commit, so what a step marked stays marked whatever comes after. Returns
  // how many it marked (fewer than `limit`: none is left), -1 on a failure.
  int32_t MarkReadStep(const char* target, int32_t category, int64_t upToId, int32_t limit);
  // Unread messages outside chat rooms (4) and reception (5); with `atMost`
  // of 0 or more, no more than that many (the count stops there instead of
  // reading every unread message: a badge with one text for 100 or more
  // needs no more).
  int32_t GetTotalUnreadCount(int32_t atMost = -1);
  int32_t GetUnreadCount(const char* target, int32_t category);
  int32_t GetCateUnreadCount(const int32_t* categories, int32_t count);

  // ---- Conversations ----

  bool ConversationExists(const char* target, int32_t category, bool takeLock = true);
  bool AddConversation(const char* target, int32_t category, bool takeLock = true);
  // Sets the title, making the conversation when it is missing; a row the
  // draft alone made (see SetTextMessageDraft) is the title's too from then.
  bool SetConversationTitle(const char* target, int32_t category, const char* title,
                            bool takeLock = true);
  bool SetIsTop(const char* target, int32_t category, int32_t top);
  // The draft of the conversation ("" for none) into `out`; false (out
  // untouched) when the conversation has no row.
  bool GetTextMessageDraft(const char* target, int32_t category, CDataBuffer& out);
  // Keeps `draft` as the conversation's draft; true only once it is
  // committed. A non-empty draft makes the conversation's row when it is
  // missing (last_time now), so that it is listed; such a row is marked
  // (extra_column2: the first message id newer than every message the
  // conversation held then). An empty (or null) draft clears it, and takes
  // away a marked row that nothing else holds: no message stored into it
  // since, no pin, no title set since (SetConversationTitle takes the mark
  // away; a user's name from SaveUserInfo does not). An empty draft for a
  // missing row writes nothing and is true. Earlier builds never mark a row,
  // and ignore the mark.
  bool SetTextMessageDraft(const char* target, int32_t category, const char* draft);
  // Deletes the row; its messages stay but stop counting as unread.
  bool RemoveConversation(const char* target, int32_t category, bool takeLock = true);
  // Deletes the conversations and messages of the given types.
  bool ClearConversations(const int32_t* categories, int32_t count);
  // The conversations of the given types, in list order, as JSON rows into
  // `out`. False without types (out untouched) or without rows.
  bool GetConversationList(const int32_t* categories, int32_t count, CDataBuffer& out);
  // The same conversations as rows, for readers that need no JSON text: the
  // texts as stored (not made valid UTF-8). True when the rows were read
  // (none included); false without types or without an open store.
  bool GetConversations(const int32_t* categories, int32_t count, ConversationRows& out);
  // One conversation (the aggregate group conversation too) as JSON rows.
  bool GetConversation(const char* target, int32_t category, CDataBuffer& out);

  // ---- Users ----

  bool UserExists(const char* userId);
  // Fills `out` when the user is known; true also when unknown (out untouched).
  bool GetUserInfo(const char* userId, StoredUserInfo* out);
  // Saves name and portrait; a private conversation with the user takes the
  // name as its title.
  bool SaveUserInfo(const char* userId, const StoredUserInfo& info);
  // Push blocking as stored (0 never set, 1 not blocked, 100 blocked): the
  // user's for private (1) and reception (5), else the group's.
  bool GetBlockPush(const char* target, int32_t category, int32_t& out);
  bool SetBlockPush(const char* target, int32_t category, int32_t value);

  // ---- Groups, discussions and members ----

  bool GroupExists(const char* groupId, int32_t category, bool takeLock = true);
  // Saves the name (making the group) and titles its conversation.
  bool SaveGroupName(const char* groupId, int32_t category, const char* name,
                     bool takeLock = true);
  // Deletes the group and removes its conversation.
  bool DeleteGroup(const char* groupId, int32_t category, bool takeLock = true);
  bool SaveGroupInfo(const char* groupId, int32_t category, const StoredGroupInfo& info);
  bool SaveDiscussionInfo(const char* discussionId, const StoredGroupInfo& info) {
    return SaveGroupInfo(discussionId, 2, info);
  }
  bool GetGroupInfo(const char* groupId, int32_t category, StoredGroupInfo& out);
  bool GetDiscussionInfo(const char* discussionId, StoredGroupInfo& out) {
    return GetGroupInfo(discussionId, 2, out);
  }
  bool SetInviteStatus(const char* discussionId, int32_t status);
  bool SetGroupName(const char* groupId, int32_t category, const char* name);
  bool RenameDiscussion(const char* discussionId, const char* name) {
    return SetGroupName(discussionId, 2, name);
  }
  std::vector<std::string> GetMemberIds(const char* groupId, int32_t category,
                                        bool takeLock = true);
  // Appends the ids not yet members, in the given order.
  bool AddMembers(const char* groupId, int32_t category, const std::vector<std::string>& ids);
  bool AddDiscussionMembers(const char* discussionId, const std::vector<std::string>& ids) {
    return AddMembers(discussionId, 2, ids);
  }
  // Removes the ids; the remaining members are kept sorted by their bytes.
  bool RemoveMembers(const char* groupId, int32_t category, const std::vector<std::string>& ids);
  bool RemoveMember(const char* groupId, int32_t category, const char* userId);
  bool RemoveDiscussionMembers(const char* discussionId, const std::vector<std::string>& ids) {
    return RemoveMembers(discussionId, 2, ids);
  }
  bool LeaveGroup(const char* groupId, int32_t category);
  // The server's complete list of the user's groups (category 3): groups not
  // in it are deleted, the listed ones saved with their names.
  bool SyncGroups(const std::vector<TargetEntry>& groups);
  bool JoinGroups(const std::vector<TargetEntry>& groups);
  bool QuitGroups(const std::vector<TargetEntry>& groups);

  // ---- Sync time and session ----

  // The time of the newest message pulled from the server (0 and true without
  // a connection; false when none is stored).
  bool GetSyncTime(int64_t& out);
  // Stores a newer sync time; false (nothing written) when it is not newer.
  bool SetSyncTime(int64_t time);
  // The user's session row (LMT_SESSION), written only when its session id
  // differs from the one stored.
  bool SaveSession(const char* sessionId);

  // ---- Commits ----

  // Writes the send results still queued (see QueueSendResult) when no
  // commit of messages runs; that commit writes them otherwise.
  void CommitPending();
  // Commits of InsertMessage and SetSendResult so far (each may hold many
  // callers' writes), and the messages waiting for the next one.
  uint64_t CommitCount();
  size_t WaitingCallers();
  // Returns once the checkpoint thread has nothing to do (at once without
  // a file); its checkpoints so far, and those that held the commits back.
  void AwaitCheckpoints();
  uint64_t CheckpointCount();
  uint64_t HeldCheckpointCount();

 private:
  using Guard = std::unique_lock<LmMutex>;
  static bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }
  static bool HoldsNul(const CDataBuffer& text) {
    return text.Data() != nullptr && HoldsNul(std::string_view(text.Data(), text.Length()));
  }
  // Whether any text of the message holds a NUL byte (it is refused whole).
  static bool HoldsNul(const NewMessage& m) {
    return HoldsNul(m.target) || HoldsNul(m.objectName) || HoldsNul(m.senderId) ||
           (m.content && HoldsNul(*m.content)) || (m.push && HoldsNul(*m.push));
  }
  // The store lock, after which the queued send results are written (see
  // CommitPending): what every operation takes. `haveTurn`: the caller holds
  // the commit turn (lockForWrite), so the results are written in it.
  Guard lockStore(bool haveTurn = false);
  Guard lockIf(bool takeLock);
  // What a write outside the group commit holds: the commit turn (no
  // commit of messages and no held checkpoint runs meanwhile, so the log's
  // bound holds against every writer), then the store lock; both let go at
  // its end. An empty one (an inner operation's) holds nothing.
  class WriteGuard {
   public:
    WriteGuard() = default;
    WriteGuard(CMessageStore* turnOf, Guard guard) : turnOf_(turnOf), guard_(std::move(guard)) {}
    WriteGuard(WriteGuard&& other) noexcept
        : turnOf_(std::exchange(other.turnOf_, nullptr)), guard_(std::move(other.guard_)) {}
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (guard_.owns_lock()) guard_.unlock();
      if (turnOf_ != nullptr) turnOf_->endTurn();
    }

   private:
    CMessageStore* turnOf_ = nullptr;  // not owned; null: no turn held
    Guard guard_;
  };
  // The commit turn (waiting while a commit or a held checkpoint runs),
  // then the store lock as lockStore takes it. REQUIRES: neither lock.
  WriteGuard lockForWrite();
  // lockForWrite for an operation that writes outside the commits of
  // messages (the own-send record is rebuilt after it); nothing when
  // `takeLock` is false (the caller holds it).
  WriteGuard lockToWrite(bool takeLock = true);
  // A page read: lockToWrite when it marks the conversation read (`marks`),
  // else the store lock alone.
  WriteGuard lockToReadPage(bool marks) {
    return marks ? lockToWrite() : WriteGuard(nullptr, lockStore());
  }
  // Ends a commit turn held outside a commit (a WriteGuard's, the store
  // lock already let go; a held checkpoint's): waiters and the writer wake.
  void endTurn();

  // Inner operations; REQUIRE the store lock.
  bool executeLocked(const std::string& sql);
  bool tableExistsLocked(const char* name);
  std::string versionLocked();  // "" when none or unreadable
  // False when the file could not be read; "" when it holds no version.
  bool readVersionLocked(std::string& version);
  // How the file just opened reads, before anything is written to it.
  enum class FileCheck { kReadable, kDamaged, kUnreadable };
  FileCheck checkFileLocked();
  // Closes the damaged file without a checkpoint and renames it (and its
  // log) aside; false when it would not close.
  bool keepDamagedFileLocked();
  // True when every table has exactly the current layout.
  bool layoutIsCurrentLocked();
  // `knownNew`: the caller has shown that no stored message matches it, so
  // the duplicate lookup is skipped.
  int64_t insertLocked(const NewMessage& message, bool knownNew = false);

  // ---- Group commit (InsertMessage, SetSendResult) ----
  // One message waiting for its commit: a caller of InsertMessage waits on
  // the stack for `done`; one of InsertMessageThen left `then` behind.
  struct InsertRequest {
    NewMessage message;  // times filled in
    InsertDoneInFile then;  // empty for a waiting caller
    int64_t result = kMessageInsertFailed;
    uint64_t file = 0;        // the generation open when it was handed in
    uint64_t generation = 0;  // of the file its commit wrote to
    bool settled = false;  // failed for good within its commit
    bool done = false;     // GUARDED_BY(intake_)
  };
  using Requests = std::vector<std::shared_ptr<InsertRequest>>;
  struct QueuedResult {
    int64_t id;
    int64_t time;     // server time, 0: failed
    uint64_t ticket;  // see QueueSendResult
  };
  static uint64_t LastTicket(const std::vector<QueuedResult>& results) {
    return results.empty() ? 0 : results.back().ticket;
  }
  // REQUIRES intake_ held by `intake` and no commit running. Runs one commit
  // of every waiting message and queued result (the intake lock is let go
  // meanwhile) and wakes the waiting callers.
  void leadCommit(std::unique_lock<std::mutex>& intake);
  // REQUIRES intake_. A commit that took the results up to `lastTicket`
  // (0: none) has ended: its waiters wake. With `keepTurn` its caller goes
  // on holding the commit turn (a write that committed queued results).
  void endCommitLocked(uint64_t lastTicket, bool keepTurn = false);
  // REQUIRES intake_. Calls the writer to commit the queued results.
  void callForResultsLocked() {
    resultsCalled_ = true;
    if (!committing_) writerWake_.notify_one();
  }
  // REQUIRES the store lock. One transaction for all of them: each request
  // gets its id or its failure; a write that fails alone leaves the others
  // standing, and one that makes SQLite give the transaction up is left
  // out while the rest are made again. A commit the file refuses is tried
  // once more; then every request still unsettled fails.
  void commitLocked(Requests& requests, std::vector<QueuedResult>& results);
  // The writer thread (InsertMessageThen): leads a commit whenever messages
  // handed over wait and none runs.
  void runWriter();
  // The teller thread: runs the `then` of the messages handed over once
  // committed, and the AfterResults tasks, in order, while the writer goes
  // on with the next commit.
  void runTeller();
  // REQUIRES intake_ held by `intake`, and no one telling. Runs the tasks of
  // finished_ and resultsTold_, in order, the intake lock let go meanwhile.
  void tellLocked(std::unique_lock<std::mutex>& intake);
  // Returns once every message handed over so far is committed (at once on
  // the writer thread). REQUIRES: neither lock.
  void awaitHandedOver();
  // REQUIRES intake_. Starts the writer and the teller when not yet running.
  void startWriterLocked();
  // Whether the calling thread is the writer or the teller. REQUIRES: not
  // intake_.
  bool onOwnThread();
  // REQUIRES intake_. Whether the writer has a commit to lead: messages
  // handed over, or results someone waits for (AfterResults) once their
  // commit is called for (or the store ends).
  bool writerHasWorkLocked() const {
    return handedOver_ > 0 || ((resultsCalled_ || writerStopping_) && !resultWaiters_.empty() &&
                               !queuedResults_.empty());
  }
  // REQUIRES the store lock, not intake_: writes the queued results when no
  // commit runs (a running one writes them in order), or when the caller
  // holds the commit turn (`haveTurn`, which it keeps).
  void writeQueuedResultsLocked(bool haveTurn = false);

  // ---- Own-send record (the *OwnLocked functions REQUIRE intake_) ----
  // An own message (direction 0, times filled in) that no stored message
  // can match, by the record alone; false when a lookup is needed.
  bool isNewOwnLocked(int64_t sendTime, uint64_t contentKey) const;
  // A message of the user's own (direction 0) now has send time `time`;
  // `content` is its content key when known.
  void noteOwnSendTimeLocked(int64_t time, std::optional<uint64_t> content);
  // A message just stored under `id`: when it is the user's own,
  // its send is pending and its time goes to the own-send record.
  void notePendingSendOwnLocked(int64_t id, const NewMessage& message, uint64_t contentKey);
  // A send result: a server time (not 0) goes to the own-send record, with
  // the message's content key when its send was pending.
  void noteSendResultTimeOwnLocked(int64_t id, int64_t sendTime);
  // The duplicate lookup's key of a content (none: no content).
  static uint64_t ContentKey(std::optional<std::string_view> content);
  // REQUIRES the store lock, not intake_. The own-send record is rebuilt on
  // the next need.
  void forgetOwnSendsLocked();
  // REQUIRES the store lock (taking it wrote what waited). Lets go of the
  // open file (see Close).
  bool closeLocked();
  // REQUIRES the store lock. Starts the checkpoint thread of the file just
  // opened / ends it.
  void startCheckpointsLocked();
  void stopCheckpointsLocked();
  std::shared_ptr<WalCheckpointer> checkpointer();
  // REQUIRES the store lock, not intake_. Whether an own message (times
  // filled in) is new by the record, loading it from the file first when
  // needed; false when a lookup is needed. REQUIRES a transaction of this
  // connection (no other connection writes then).
  bool ownMessageIsNewLocked(const NewMessage& message);
  // Loads the own-send record from the file (store lock, not intake_);
  // false when a query failed.
  bool loadOwnSendsLocked();
  // Forgets the own-send record when another connection wrote to the file
  // since this one last looked. REQUIRES a transaction just begun.
  void noticeOtherWritersLocked();
  bool setSendResultLocked(int64_t id, int64_t sendTime);
  bool setSyncTimeLocked(int64_t time);
  // true/false, or nullopt when the lookup itself failed.
  std::optional<bool> isDuplicateLocked(int32_t direction, const char* content,
                                        int64_t sendTime, const char* senderId);
  bool conversationExistsLocked(const char* target, int32_t category);
  // conversationExistsLocked for the inserts of messages, answered from
  // knownConversations_ when it holds the conversation.
  bool conversationKnownLocked(const std::string& target, int32_t category);
  bool addConversationLocked(const char* target, int32_t category);
  bool setConversationTitleLocked(const char* target, int32_t category, const char* title);
  bool removeConversationLocked(const char* target, int32_t category);
  bool groupExistsLocked(const char* groupId, int32_t category);
  bool saveGroupNameLocked(const char* groupId, int32_t category, const char* name);
  bool deleteGroupLocked(const char* groupId, int32_t category);
  bool userExistsLocked(const char* userId);
  std::vector<std::string> memberIdsLocked(const char* groupId, int32_t category);
  bool writeMembersLocked(const char* groupId, int32_t category,
                          const std::vector<std::string>& ids);
  std::vector<std::string> groupIdsLocked();
  bool getSyncTimeLocked(int64_t& out);
  void resetSendingLocked();
  // One page; with `byObjectName` the statement has a parameter for the
  // object name before the limit.
  bool readPageLocked(const std::string& sql, const char* target, int32_t category,
                      bool byObjectName, const char* objectName, int64_t beforeId, int32_t count,
                      CDataBuffer& out, bool marksRead = true);
  int32_t countLocked(const std::string& sql, const char* target, int32_t category,
                      const std::vector<int32_t>& categories);
  bool runUpdateLocked(const char* sql, int64_t id, const char* text, int32_t value,
                       bool textFirst);
  // Appends the rows of the conversation query narrowed by `where`, binding
  // target and category (when target is set), then the categories.
  bool loadConversationsLocked(const char* where, const std::vector<int32_t>& categories,
                               const char* target, int32_t category, bool withGroupStatus,
                               ConversationRows& out);
  int32_t reportedSendStatus(int64_t id, int32_t stored);

  // The file lock: Open and Close hold it exclusively (before the commit
  // turn and the store lock), a FileHold shares it. generation_ changes
  // only under it (exclusive) and the store lock.
  std::shared_mutex fileMutex_;
  std::atomic<uint64_t> generation_{1};

  LmMutex lock_;
  SqliteConnection connection_;
  std::string path_;
  std::string userId_;
  std::string keptDamaged_;  // see TakeKeptDamagedFile

  // The intake lock: what callers hand over without the store lock. Taken
  // after the store lock when both are held, and never held across SQL.
  std::mutex intake_;
  // Ids of the user's own messages stored since the last open or reset,
  // until their send result, with their content keys; a stored "sending"
  // status is believed only for these.
  std::unordered_map<int64_t, uint64_t> pendingSends_;  // GUARDED_BY(intake_)
  // Messages waiting for the next commit, in arrival order.
  Requests waiting_;  // GUARDED_BY(intake_)
  // Of waiting_, those handed over without a waiting caller.
  size_t handedOver_ = 0;  // GUARDED_BY(intake_)
  // Handed-over messages committed (or failed), whose `then` is still to run.
  Requests finished_;  // GUARDED_BY(intake_)
  // AfterResults: tasks waiting for their ticket, in ticket order, and those
  // whose ticket is through, for the teller.
  std::vector<std::pair<uint64_t, std::function<void()>>> resultWaiters_;  // GUARDED_BY(intake_)
  std::vector<std::function<void()>> resultsTold_;                         // GUARDED_BY(intake_)
  // A commit of the queued results was called for since a commit last took
  // them (AfterResults, CommitQueuedResults).
  bool resultsCalled_ = false;  // GUARDED_BY(intake_)
  bool writerStopping_ = false;  // GUARDED_BY(intake_)
  bool tellerStopping_ = false;  // GUARDED_BY(intake_)
  bool telling_ = false;         // GUARDED_BY(intake_): the writer or the teller runs tasks
  TellAround tellAround_;        // GUARDED_BY(intake_)
  // Wake the writer (a message handed over, a result awaited, a commit
  // ended) and the teller (tasks to run).
  std::condition_variable writerWake_;
  std::condition_variable tellerWake_;
  // Both started by the first InsertMessageThen or AfterResults (under
  // intake_).
  std::thread writer_;
  std::thread teller_;
  // Send results waiting for the next commit, in arrival order.
  std::vector<QueuedResult> queuedResults_;  // GUARDED_BY(intake_)
  uint64_t resultsQueued_ = 0;               // GUARDED_BY(intake_): the last ticket given
  uint64_t resultsDone_ = 0;                 // GUARDED_BY(intake_): tickets committed up to
  bool committing_ = false;                  // GUARDED_BY(intake_)
  uint64_t commits_ = 0;                     // GUARDED_BY(intake_)
  // Signalled when a commit ends.
  std::condition_variable commitEnded_;

  // What the duplicate lookup of a new own message may rely on: no stored
  // own message (nor one whose result is queued) has a send time past
  // `top`, and when `complete`, `contents` holds the content key of every
  // one at `top` (stale keys may stay: a key present only costs a lookup).
  // Rebuilt from the file when not `known`: after open, any write outside
  // the commits of messages, and a write by another connection (data_version).
  struct OwnSends {
    bool known = false;
    int64_t top = 0;
    bool complete = false;
    std::unordered_set<uint64_t> contents;
  };
  OwnSends ownSends_;  // GUARDED_BY(intake_)
  int64_t dataVersion_ = -1;

  // Conversations ("<target>\0<category>") that the inserts of messages
  // found or made, so that the next message to them looks up nothing.
  // GUARDED_BY(lock_). Emptied by every other operation (any may remove a
  // conversation: each takes the store lock through lockStore), by a commit
  // that fails (it may have made some) and whenever another connection
  // wrote (forgetOwnSendsLocked).
  std::unordered_set<std::string> knownConversations_;
  static constexpr size_t kKnownConversationsMax = 1024;

  // The checkpoint thread of the open file (none in memory); its gate holds
  // the commits back as a commit of its own would (committing_), and gives
  // up when `checkpointsStopping_`. Set and reset under the store lock.
  std::shared_ptr<WalCheckpointer> checkpointer_;
  bool checkpointsStopping_ = false;  // GUARDED_BY(intake_)
};

}  // namespace lmsdk

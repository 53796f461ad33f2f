// Store entries of the flat interface: synchronous reads and writes of the
// process's store on the caller's thread.
#include <string>

#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"

namespace lmsdk {

namespace {

// Every entry works on the process's single store, with or without a client.
CMessageStore& Store() { return ProcessStore(); }

// The entries that test this refuse while no user's store is open, answering false, -1 or 0
// without touching the store.
bool Open() { return Store().IsOpen(); }

const char* Text(const char* s) { return s ? s : ""; }

// Clamps a list size to INT32_MAX for the store's int32 count, so a larger vector gives INT32_MAX
// instead of a wrapped, negative count.
int32_t ListSize(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

}  // namespace

int64_t SaveMessage(const char* targetId, int32_t conversationType, const char* objectName,
                    const char* senderId, const char* content, const char* pushContent,
                    StoreFile* file, const char* sendKey) {
  // Content is not checked here; it and pushContent go to the store as given.
  if (!targetId || !objectName || !Open()) return -1;
  // Pictures are left out of the line: their content is a long base64 text.
  if (std::string(objectName) == "LM:ImgMsg") {
    LogLine(101, "CC-Biz:Call SaveMessage() targetId[%s] category[%d] clazzName[%s] sender_id[%s]\n\n",
            targetId, conversationType, objectName, Text(senderId));
  } else {
    LogLine(103,
            "CC-Biz:Call SaveMessage() targetId[%s] category[%d] clazzName[%s] sender_id[%s] "
            "content[%s]\n\n",
            targetId, conversationType, objectName, Text(senderId), Text(content));
  }
  // An absent sender is stored as empty text. The send status is 10 while connected and 20
  // otherwise. `file` and `sendKey` are passed on, so the store reports the file it used and can
  // reuse a failed message's send identity.
  return Store().InsertMessage(targetId, conversationType, objectName, Text(senderId), content,
                               pushContent, 0, 1, IsConnected() ? 10 : 20, 0, 0, file, sendKey);
}

bool GetSendKey(int64_t messageId, std::string* out) {
  // Ids below 1 are refused without asking the store, as in the other per-message entries.
  if (messageId < 1 || !out || !Open()) return false;
  return Store().GetSendKey(messageId, *out);
}

bool GetPagedMessage(const char* targetId, int32_t conversationType, int64_t beforeId,
                     int32_t count, CDataBuffer* out, bool marksRead) {
  if (!targetId || !out || !Open()) return false;
  LogLine(120, "CC-Biz:Call GetPagedMessage() targetId[%s] category[%d] before[%lld] count[%d]\n\n",
          targetId, conversationType, static_cast<long long>(beforeId), count);
  return Store().GetPagedMessage(targetId, conversationType, beforeId, count, *out, marksRead);
}

bool GetHistoryMessages(const char* targetId, int32_t conversationType, const char* objectName,
                        int64_t beforeId, int32_t count, CDataBuffer* out) {
  if (!targetId || !out || !Open()) return false;
  LogLine(130,
          "CC-Biz:Call GetHistoryMessages() targetId[%s] category[%d] clazzName[%s] before[%lld] "
          "count[%d]\n\n",
          targetId, conversationType, Text(objectName), static_cast<long long>(beforeId), count);
  // An absent object name goes to the store as empty text.
  return Store().GetHistoryMessages(targetId, conversationType, Text(objectName), beforeId, count,
                                    *out);
}

bool DeleteMessage(const std::vector<int64_t>& ids) {
  // An empty id list gives false instead of counting as a successful no-op.
  if (ids.empty() || !Open()) return false;
  LogLine(140, "CC-Biz:Call DeleteMessage() count[%zu]\n\n", ids.size());
  return Store().DeleteMessages(ids.data(), ListSize(ids.size()));
}

bool ClearMessages(const char* targetId, int32_t conversationType) {
  if (!targetId || !Open()) return false;
  LogLine(150, "CC-Biz:Call ClearMessages() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().ClearMessages(targetId, conversationType);
}

bool SetTextMessageExtra(int64_t messageId, const char* extra) {
  if (messageId < 1 || !Open()) return false;
  LogLine(160, "CC-Biz:Call SetTextMessageExtra() id[%lld]\n\n", static_cast<long long>(messageId));
  // An absent extra is written as empty text.
  return Store().SetTextMessageExtra(messageId, Text(extra));
}

bool SetReadStatus(int64_t messageId, int32_t readStatus) {
  if (messageId < 1 || !Open()) return false;
  LogLine(170, "CC-Biz:Call SetReadStatus() id[%lld] status[%d]\n\n",
          static_cast<long long>(messageId), readStatus);
  return Store().SetReadStatus(messageId, readStatus);
}

bool SetSendStatus(int64_t messageId, int32_t sendStatus) {
  if (messageId < 1 || !Open()) return false;
  LogLine(180, "CC-Biz:Call SetSendStatus() id[%lld] status[%d]\n\n",
          static_cast<long long>(messageId), sendStatus);
  return Store().SetSendStatus(messageId, sendStatus);
}

bool UpdateContent(int64_t messageId, const char* content) {
  if (messageId < 1 || !Open()) return false;
  LogLine(190, "CC-Biz:Call UpdateContent() id[%lld]\n\n", static_cast<long long>(messageId));
  return Store().UpdateContent(messageId, Text(content));
}

namespace {

// Runs `write` while the store file `file` is held open; kStatusStoreClosed
// when it has closed.
template <class Write>
int32_t InFile(StoreFile file, Write&& write) {
  // The hold starts empty. For kOpenStoreFile none is taken, and the write goes to whichever file
  // is open when it runs.
  CMessageStore::FileHold hold;
  if (file != kOpenStoreFile) {
    // `hold` keeps the named file open for as long as it lives, so the write below reaches that
    // file. An empty hold means the file has closed, and nothing is written.
    hold = Store().HoldFile(file);
    if (!hold) return kStatusStoreClosed;
  }
  // A false result from `write` becomes kStatusStoreNotOpened; this covers both no open store and
  // a store that did not take the change. For example, with file 5 held and a write that succeeds,
  // the result is 0.
  return write() ? 0 : kStatusStoreNotOpened;
}

}  // namespace

int32_t SetSendStatusInFile(StoreFile file, int64_t messageId, int32_t sendStatus) {
  // Checked before any hold, so a bad id gives kParameterError even when the file has closed.
  if (messageId < 1) return kParameterError;
  return InFile(file, [&] { return SetSendStatus(messageId, sendStatus); });
}

int32_t UpdateContentInFile(StoreFile file, int64_t messageId, const char* content) {
  if (messageId < 1) return kParameterError;
  return InFile(file, [&] { return UpdateContent(messageId, content); });
}

// The generation of the file open now. A message id names one row only together with this value.
StoreFile OpenStoreFile() { return Store().Generation(); }

bool GetConversationList(const std::vector<int32_t>& categories, CDataBuffer* out) {
  if (categories.empty() || !out || !Open()) return false;
  LogLine(200, "CC-Biz:Call GetConversationList() count[%zu]\n\n", categories.size());
  return Store().GetConversationList(categories.data(), ListSize(categories.size()), *out);
}

bool GetConversationRows(const std::vector<int32_t>& categories, ConversationRows* out) {
  if (categories.empty() || !out || !Open()) return false;
  LogLine(200, "CC-Biz:Call GetConversationList() count[%zu]\n\n", categories.size());
  // Fills typed rows instead of a buffer, with the same checks and clamping as
  // GetConversationList.
  return Store().GetConversations(categories.data(), ListSize(categories.size()), *out);
}

bool GetConversation(const char* targetId, int32_t conversationType, CDataBuffer* out) {
  if (!targetId || !out || !Open()) return false;
  LogLine(210, "CC-Biz:Call GetConversation() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().GetConversation(targetId, conversationType, *out);
}

bool RemoveConversation(const char* targetId, int32_t conversationType) {
  if (!targetId || !Open()) return false;
  LogLine(220, "CC-Biz:Call RemoveConversation() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().RemoveConversation(targetId, conversationType);
}

bool ClearConversations(const std::vector<int32_t>& categories) {
  if (categories.empty() || !Open()) return false;
  // An empty category list gives false, and the store is not asked.
  return Store().ClearConversations(categories.data(), ListSize(categories.size()));
}

bool ClearUnread(const char* targetId, int32_t conversationType) {
  if (!targetId || !Open()) return false;
  LogLine(240, "CC-Biz:Call ClearUnread() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().ClearUnread(targetId, conversationType);
}

int32_t MarkReadStep(const char* targetId, int32_t conversationType, int64_t upToId,
                     int32_t limit) {
  // -1 for a missing target or no open store, next to the store's own results.
  if (!targetId || !Open()) return -1;
  return Store().MarkReadStep(targetId, conversationType, upToId, limit);
}

bool SetIsTop(const char* targetId, int32_t conversationType, bool top) {
  if (!targetId) return false;
  LogLine(250, "CC-Biz:Call SetIsTop() targetId[%s] category[%d] top[%d]\n\n", targetId,
          conversationType, top ? 1 : 0);
  // The top flag goes to the store as 1 or 0.
  return Store().SetIsTop(targetId, conversationType, top ? 1 : 0);
}

bool GetTextMessageDraft(const char* targetId, int32_t conversationType, CDataBuffer* out) {
  if (!targetId || !out || !Open()) return false;
  LogLine(260, "CC-Biz:Call GetTextMessageDraft() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().GetTextMessageDraft(targetId, conversationType, *out);
}

bool SetTextMessageDraft(const char* targetId, int32_t conversationType, const char* draft) {
  if (!targetId || !Open()) return false;
  LogLine(270, "CC-Biz:Call SetTextMessageDraft() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().SetTextMessageDraft(targetId, conversationType, Text(draft));
}

bool SaveDiscussionName(const char* discussionId, const char* name) {
  if (!discussionId || !name || !Open()) return false;
  LogLine(275, "CC-Biz:Call SaveDiscussionName() targetId[%s] name[%s]\n\n", discussionId, name);
  // The store's RenameDiscussion keeps the name both as the discussion's name and as its
  // conversation's title.
  return Store().RenameDiscussion(discussionId, name);
}

bool GetStoredUserInfo(const char* userId, std::string* name, std::string* portrait) {
  // An empty user id is refused as well as an absent one.
  if (!userId || !*userId || !name || !portrait || !Open()) return false;
  StoredUserInfo row;
  if (!Store().GetUserInfo(userId, &row)) return false;
  // A row with an empty id, name or portrait counts as missing, so the outputs are left untouched
  // and GetUserInfo has to ask the server.
  if (row.userId.Length() == 0 || row.name.Length() == 0 || row.portraitUrl.Length() == 0) return false;
  *name = row.name.Str();
  *portrait = row.portraitUrl.Str();
  return true;
}

int32_t GetTotalUnreadCount(int32_t atMost) {
  if (!Open()) return -1;
  LogLine(280, "CC-Biz:Call GetTotalUnreadCount()\n\n");
  // `atMost` is passed through, so the default -1 counts every unread message.
  return Store().GetTotalUnreadCount(atMost);
}

int32_t GetUnreadCount(const char* targetId, int32_t conversationType) {
  if (!targetId || !Open()) return -1;
  LogLine(290, "CC-Biz:Call GetUnreadCount() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  return Store().GetUnreadCount(targetId, conversationType);
}

int32_t GetCateUnreadCount(const std::vector<int32_t>& categories) {
  // With an empty list or no open store this gives 0, where the other counts give -1.
  if (categories.empty() || !Open()) return 0;
  LogLine(300, "CC-Biz:Call GetCateUnreadCount() count[%zu]\n\n", categories.size());
  return Store().GetCateUnreadCount(categories.data(), ListSize(categories.size()));
}

}  // namespace lmsdk

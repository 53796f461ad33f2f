// The flat entry points of the messaging client: plain functions between the
// facade (imlib's LMIMClient) and the process's one client core.
//
// Each entry point either answers at once from the local store (store entries,
// synchronous on the caller's thread) or hands the request to the core, which
// answers later through the listener it was given (request entries). A texts
// argument is NUL-terminated UTF-8; nullptr means absent. Lists travel as
// vectors (no fixed-size slot arrays, so nothing can be overrun); an id or name
// that the core cannot carry is refused with 10002, never cut.
//
// Codes produced here: 10000 (no client yet), 10002 (a required argument is
// absent, text "Parameter error!"). "Nothing" below means the call returns
// without doing anything and the listener is never answered: callers check
// their arguments first.
//
// Log lines (verbose switch on) never carry the token.
//
// Thread safety: every entry point may be called from any thread; store entries
// take the store lock; listeners are answered on the network thread, a media
// thread, or the caller's thread for the immediate failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/DataBuffer.h"
#include "protocol-stack/lmsdk/Listeners.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "protocol-stack/lmsdk/store/Conversation.h"

namespace lmsdk {

inline constexpr int32_t kNoClient = kStatusNoClient;
inline constexpr int32_t kParameterError = kStatusParameterError;

// The store file a message was saved in (CMessageStore::Generation; see
// SaveMessage). The later steps of its send name it and reach that file or
// nothing: after a logout (and the next user's login) they change nothing of
// his and nothing goes out under his connection. kOpenStoreFile names the
// file open at the call.
using StoreFile = uint64_t;
inline constexpr StoreFile kOpenStoreFile = 0;

// One group as the group requests take it.
struct GroupEntry {
  std::string id;
  std::string name;
};

// ---- Set-up and connection ----

class CMessageStore;
class LucloudClient;

// The process's store, which the client opens users in and the store entries
// read. Made on first use and never destroyed: the core's worker thread may
// still commit to it while the process exits.
CMessageStore& ProcessStore();

// The process's client. A second call returns the first client and changes
// nothing; any argument absent, or the store root or local path missing
// (tested in that order): none, and a later call may succeed. The client lives
// until the process ends.
LucloudClient* InitClient(const char* appId, const char* appName, const char* deviceId,
                const char* localPath, const char* storeRoot);
bool HasClient();
// The process's client's local path ("" without a client): where its
// "setting" file names the navigation URL.
std::string ClientLocalPath();
void SetDeviceToken(const char* token);
void SetDeviceInfo(const char* maker, const char* model, const char* systemVersion,
                   const char* network, const char* carrier);
// No token or listener: nothing; no client: listener OnResponse(10000, none).
void connectTo(const char* token, ConnectAckListener* listener);
// The same for an automatic reconnection, not the user's act (see
// LucloudClient::Connect): it never takes the account from the device the
// user chose since its connection was accepted.
void reconnectTo(const char* token, ConnectAckListener* listener);
void disconnect(int32_t reason);
// The user logs out: see LucloudClient::Logout; without a client the store is
// closed all the same.
void Logout();
// Waits up to `limitMs` (real time) for every request written on the
// connection to be answered (see LucloudClient::FinishRequests).
bool FinishRequests(int32_t limitMs);
void SetMessageListener(MessageListener* listener);
// See LucloudClient::SetLateSendListener.
void SetLateSendListener(LateSendListener* listener);
void SetExceptionListener(ExceptionListener* listener);
// See LucloudClient::OpenStoreBeforeConnecting (false without a client or
// an id).
bool OpenStoreBeforeConnecting(const char* userId);
// See LucloudClient::TakeKeptDamagedStore ("" without a client).
std::string TakeKeptDamagedStore();
bool RegisterMessageType(const char* objectName, uint32_t flags);
bool IsConnected();
void EnvironmentChangeNotify(int32_t code, const char* attachment, int32_t length,
                             EnvironmentChangeNotifyListener* listener);

// ---- Requests to the core ----

// A message saved in `file` that has closed since is not published; the
// listener hears kStatusStoreClosed.
void SendMessage(const char* targetId, int32_t conversationType, int32_t transferType,
                 const char* objectName, const char* content, const char* pushContent,
                 int64_t messageId, PublishAckListener* listener,
                 StoreFile file = kOpenStoreFile);
void CreateInviteDiscussion(const char* name, const std::vector<std::string>& userIds,
                            CreateDiscussionListener* listener);
void InviteMemberToDiscussion(const char* discussionId, const std::vector<std::string>& userIds,
                              PublishAckListener* listener);
void QuitDiscussion(const char* discussionId, PublishAckListener* listener);
void RemoveMemberFromDiscussion(const char* discussionId, const char* userId,
                                PublishAckListener* listener);
void GetDiscussionInfo(const char* discussionId, int32_t conversationType, int32_t refresh,
                       DiscussionInfoListener* listener);
void RenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener);
void SetInviteStatus(const char* discussionId, int32_t status, PublishAckListener* listener);
// No user id: listener OnError(10002).
void GetUserInfo(const char* userId, UserInfoListener* listener, bool fetchRemote);
// No target id or no data: listener OnComplete(10002, "Parameter error!").
// The send belongs to `file` (its message's): once that has closed it sends
// nothing more and answers OnComplete(kStatusStoreClosed, ...).
void SendFileWithUrl(const char* targetId, int32_t conversationType, int32_t mediaType,
                     const std::vector<uint8_t>& data, ImageListener* listener,
                     StoreFile file = kOpenStoreFile);
// No URL or no target id: listener OnComplete(10002, "Parameter error!").
void DownFileWithUrl(const char* targetId, int32_t conversationType, int32_t mediaType,
                     const char* url, ImageListener* listener);
void addToBlacklist(const char* userId, PublishAckListener* listener);
void removeFromBlacklist(const char* userId, PublishAckListener* listener);
void getBlacklistStatus(const char* userId, BizAckListener* listener);
void getBlacklist(BlacklistInfoListener* listener);
void BlockGroup(const char* targetId, int32_t conversationType, int32_t block,
                BizAckListener* listener);
// No target id: listener OnResponse(10002, 0); a chat room (4): OnResponse(0, 0)
// at once, nothing asked.
void GetBlockPush(const char* targetId, int32_t conversationType, int32_t value,
                  BizAckListener* listener);
void SyncGroups(const std::vector<GroupEntry>& groups, PublishAckListener* listener);
void JoinGroup(const GroupEntry& group, PublishAckListener* listener);
void QuitGroup(const GroupEntry& group, PublishAckListener* listener);
void JoinChatRoom(const char* chatRoomId, int32_t conversationType, int32_t messageCount,
                  PublishAckListener* listener);
void QuitChatRoom(const char* chatRoomId, int32_t conversationType, PublishAckListener* listener);
// No client: OnResponse(10000); no start time: OnResponse(10002).
void AddPushSetting(const char* startTime, int32_t spanMinutes, PublishAckListener* listener);
void RemovePushSetting(PublishAckListener* listener);
// No client: OnError(10000).
void QueryPushSetting(PushSettingListener* listener);

// ---- Store entries (synchronous) ----

// The new message id; -1 without a target id or object name, or with no open
// store; else the store's result when it stores nothing (see
// CMessageStore::InsertMessage). Send status 10 while connected, else 20.
// `file`, when given, receives the store file the message went to.
// `sendKey`: the send identity of the message this one is sent in place of
// (GetSendKey of a failed one sent again), so that the messaging service
// takes it for that message; none gives it a fresh one (see
// CMessageStore's NewMessage).
int64_t SaveMessage(const char* targetId, int32_t conversationType, const char* objectName,
                    const char* senderId, const char* content, const char* pushContent,
                    StoreFile* file = nullptr, const char* sendKey = nullptr);
// The send identity of the stored message; false without one (see
// CMessageStore::GetSendKey) or an open store.
bool GetSendKey(int64_t messageId, std::string* out);
// `marksRead`: as CMessageStore::GetPagedMessage.
bool GetPagedMessage(const char* targetId, int32_t conversationType, int64_t beforeId,
                     int32_t count, CDataBuffer* out, bool marksRead = true);
bool GetHistoryMessages(const char* targetId, int32_t conversationType, const char* objectName,
                        int64_t beforeId, int32_t count, CDataBuffer* out);
bool DeleteMessage(const std::vector<int64_t>& ids);
bool ClearMessages(const char* targetId, int32_t conversationType);
bool SetTextMessageExtra(int64_t messageId, const char* extra);
bool SetReadStatus(int64_t messageId, int32_t readStatus);
bool SetSendStatus(int64_t messageId, int32_t sendStatus);
bool UpdateContent(int64_t messageId, const char* content);
// As SetSendStatus and UpdateContent, for a message of the store file
// `file` (SaveMessage's): 0 when written there; kStatusStoreClosed when that
// file has closed (nothing written anywhere); kStatusStoreNotOpened when the
// store did not take the change; kParameterError for an id below 1.
int32_t SetSendStatusInFile(StoreFile file, int64_t messageId, int32_t sendStatus);
int32_t UpdateContentInFile(StoreFile file, int64_t messageId, const char* content);
// The store file open now (the one SaveMessage would report): a message id
// names one row only together with it.
StoreFile OpenStoreFile();
bool GetConversationList(const std::vector<int32_t>& categories, CDataBuffer* out);
// The same conversations as the store's rows (CMessageStore::GetConversations):
// true when they were read, none included.
bool GetConversationRows(const std::vector<int32_t>& categories, ConversationRows* out);
bool GetConversation(const char* targetId, int32_t conversationType, CDataBuffer* out);
bool RemoveConversation(const char* targetId, int32_t conversationType);
bool ClearConversations(const std::vector<int32_t>& categories);
bool ClearUnread(const char* targetId, int32_t conversationType);
// CMessageStore::MarkReadStep; -1 also without a target id or an open store.
int32_t MarkReadStep(const char* targetId, int32_t conversationType, int64_t upToId,
                     int32_t limit);
bool SetIsTop(const char* targetId, int32_t conversationType, bool top);
bool GetTextMessageDraft(const char* targetId, int32_t conversationType, CDataBuffer* out);
bool SetTextMessageDraft(const char* targetId, int32_t conversationType, const char* draft);
// Keeps `name` as the discussion's stored name and its conversation's title
// (making the conversation when it is missing); false without an id, a name
// or an open store.
bool SaveDiscussionName(const char* discussionId, const char* name);
// The user's row in the open store when it is whole (id, name and portrait
// all non-empty): the row GetUserInfo answers from without asking the
// server. False without an id, an open store or such a row.
bool GetStoredUserInfo(const char* userId, std::string* name, std::string* portrait);
// With `atMost` of 0 or more, counts no further (see CMessageStore).
int32_t GetTotalUnreadCount(int32_t atMost = -1);
int32_t GetUnreadCount(const char* targetId, int32_t conversationType);
int32_t GetCateUnreadCount(const std::vector<int32_t>& categories);

}  // namespace lmsdk

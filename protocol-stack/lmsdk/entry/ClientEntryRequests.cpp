// Set-up, connection and request entries of the flat interface: each hands its
// request to the process's client core.
#include <filesystem>
#include <mutex>

#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace lmsdk {

namespace {

// The one slot the process's client lives in. The mutex guards only reading and the single setting
// of `client`; calls on the client itself are made without it.
struct ProcessClient {
  std::mutex mutex;
  std::shared_ptr<LucloudClient> client;  // made once by InitClient
};

// Never destroyed: the core's threads may still run while the process exits.
ProcessClient& Process() {
  // Allocated once and never deleted, so the mutex and the client outlive static destruction at
  // exit. Because it is a function-local static, two threads calling first at the same time still
  // build only one.
  static auto* process = new ProcessClient();
  return *process;
}

// Copies the shared pointer under the lock and returns the copy. The caller then holds its own
// reference and calls the client without the lock. It is nullptr until an InitClient succeeds.
std::shared_ptr<LucloudClient> Client() {
  std::lock_guard lock(Process().mutex);
  return Process().client;
}

// Turns an absent text into an empty one, for arguments that the core is given as empty rather
// than absent.
const char* Text(const char* s) { return s ? s : ""; }

// Maps kOpenStoreFile (0) to an empty optional, which the core reads as the file open now. Any
// other value is passed on as the file the send belongs to: for example, 7 becomes optional(7).
std::optional<uint64_t> FileOrOpen(StoreFile file) {
  return file == kOpenStoreFile ? std::nullopt : std::optional<uint64_t>(file);
}

// With the error_code overload, a missing or unreadable path gives false instead of throwing.
bool Exists(const char* path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Ids travel in 64-byte slots (63 bytes and the NUL): a longer one is refused.
bool ToSlots(const std::vector<std::string>& ids, std::vector<TargetEntry>& out) {
  // Cleared first so that nothing from an earlier call mixes in. On a refusal `out` may still hold
  // the ids before the bad one, and the callers drop it.
  out.clear();
  out.reserve(ids.size());
  for (const auto& id : ids) {
    // An id of sizeof(id) bytes or more leaves no room for the NUL and is refused. An id with an
    // embedded NUL is refused too, because the slot would cut it short. With 64-byte slots, a
    // 63-byte id passes and a 64-byte one fails.
    if (id.size() >= sizeof(TargetEntry::id) || id.find('\0') != std::string::npos) return false;
    out.push_back(TargetEntry::Make(id));
  }
  return true;
}

// The same rule for a group, with the id and the name each checked against its own slot size.
// `out` is written only when both fit.
bool ToEntry(const GroupEntry& group, TargetEntry& out) {
  if (group.id.size() >= sizeof(TargetEntry::id) || group.name.size() >= sizeof(TargetEntry::name)) {
    return false;
  }
  if (group.id.find('\0') != std::string::npos || group.name.find('\0') != std::string::npos) {
    return false;
  }
  out = TargetEntry::Make(group.id, group.name);
  return true;
}

}  // namespace

// Made on first use, with thread-safe initialisation of the function-local static, and never
// deleted.
CMessageStore& ProcessStore() {
  static auto* store = new CMessageStore();
  return *store;
}

LucloudClient* InitClient(const char* appId, const char* appName, const char* deviceId,
                          const char* localPath, const char* storeRoot) {
  // The whole check-and-create runs under the lock. If two threads race on the first call, only
  // one client is made; the second thread waits and then gets that client from the check below.
  auto& process = Process();
  std::lock_guard lock(process.mutex);
  // Once a client exists, the arguments are ignored, even absent ones.
  if (process.client) return process.client.get();
  if (!appId || !appName || !deviceId || !localPath || !storeRoot) return nullptr;
  // Both directories must already exist; nothing is created here.
  if (!Exists(storeRoot) || !Exists(localPath)) return nullptr;
  // The store is wrapped in a shared_ptr whose deleter does nothing. The client shares the
  // process's store, but dropping its pointer never deletes it.
  auto client = LucloudClient::Make(
      std::shared_ptr<CMessageStore>(&ProcessStore(), [](CMessageStore*) {}));
  // A failed Init leaves `process.client` empty, so a later call starts again from scratch.
  if (!client->Init(appId, appName, deviceId, localPath, storeRoot)) return nullptr;
  process.client = std::move(client);
  // Logged only after success, and neither the app id nor the device id appears in the line.
  LogLine(30, "CC-Biz:Call InitClient() appName[%s] localPath[%s]\n\n", appName, localPath);
  return process.client.get();
}

bool HasClient() { return Client() != nullptr; }

std::string ClientLocalPath() {
  auto client = Client();
  return client ? client->LocalPath() : std::string();
}

void SetDeviceToken(const char* token) {
  auto client = Client();
  // An absent token is ignored, so the token set before stays as it was.
  if (!client || !token) return;
  client->SetDeviceToken(token);
}

void SetDeviceInfo(const char* maker, const char* model, const char* systemVersion,
                   const char* network, const char* carrier) {
  auto client = Client();
  if (!client) return;
  // Absent parts are passed as empty texts, so one missing field does not stop the others from
  // being set.
  client->SetDeviceInfo(Text(maker), Text(model), Text(systemVersion), Text(network),
                        Text(carrier));
}

namespace {
// One connect, the user's own or an automatic reconnection (`resumes`).
// The token is a credential: the log line names the call only, marked when
// it resumes (a reader of the log counts every connect by this line).
void ConnectWith(const char* token, ConnectAckListener* listener, bool resumes) {
  // Checked before the client. With no token or no listener, even a missing client goes
  // unanswered.
  if (!token || !listener) return;
  auto client = Client();
  if (!client) {
    // The immediate failure is answered on the caller's thread.
    listener->OnResponse(kNoClient, nullptr);
    return;
  }
  LogLine(40, resumes ? "CC-Biz:Call connectTo() resuming\n\n" : "CC-Biz:Call connectTo()\n\n");
  // `resumes` tells the core whether this connect is automatic; the core decides what that
  // changes.
  client->Connect(token, listener, resumes);
}
}  // namespace

void connectTo(const char* token, ConnectAckListener* listener) { ConnectWith(token, listener, false); }

void reconnectTo(const char* token, ConnectAckListener* listener) { ConnectWith(token, listener, true); }

void disconnect(int32_t reason) {
  auto client = Client();
  if (!client) return;
  LogLine(50, "CC-Biz:Call disconnect() reason[%d]\n\n", reason);
  client->Disconnect(reason);
}

void Logout() {
  // Logged before anything else, so the log shows the logout even when there is no client.
  LogLine(55, "CC-Biz:Call Logout()\n\n");
  if (auto client = Client()) {
    client->Logout();
  } else {
    (void)ProcessStore().Close();
  }
}

bool FinishRequests(int32_t limitMs) {
  auto client = Client();
  // With no client there is nothing outstanding, so this returns true at once. Otherwise the core
  // waits for up to `limitMs`, taken as milliseconds.
  return !client || client->FinishRequests(std::chrono::milliseconds(limitMs));
}

void SetMessageListener(MessageListener* listener) {
  auto client = Client();
  // An absent listener is ignored and leaves the one already set in place. The same holds for the
  // two setters below.
  if (!client || !listener) return;
  client->SetMessageListener(listener);
}

void SetLateSendListener(LateSendListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  client->SetLateSendListener(listener);
}

void SetExceptionListener(ExceptionListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  client->SetExceptionListener(listener);
}

bool OpenStoreBeforeConnecting(const char* userId) {
  auto client = Client();
  // Without a client or an id, this returns false before anything is logged.
  if (!client || !userId) return false;
  LogLine(57, "CC-Biz:Call OpenStoreBeforeConnecting() userId[%s]\n\n", userId);
  return client->OpenStoreBeforeConnecting(userId);
}

std::string TakeKeptDamagedStore() {
  auto client = Client();
  // With no client there is nothing kept, so this gives an empty text.
  return client ? client->TakeKeptDamagedStore() : std::string();
}

bool RegisterMessageType(const char* objectName, uint32_t flags) {
  auto client = Client();
  if (!client || !objectName) return false;
  LogLine(60, "CC-Biz:Call RegisterMessageType() name[%s] flags[%u]\n\n", objectName, flags);
  // The core's registration returns nothing here, so true means only that a client took the call.
  client->RegisterMessageType(objectName, flags);
  return true;
}

bool IsConnected() {
  auto client = Client();
  // With no client, this reads as not connected.
  return client && client->IsConnected();
}

void EnvironmentChangeNotify(int32_t code, const char* attachment, int32_t length,
                             EnvironmentChangeNotifyListener* listener) {
  auto client = Client();
  // Only the client is required. The attachment, its length and the listener go to the core as
  // given.
  if (!client) return;
  LogLine(70, "CC-Biz:Call EnvironmentChangeNotify() code[%d]\n\n", code);
  client->EnvironmentChangeNotify(code, attachment, length, listener);
}

// ---- Requests ----

void SendMessage(const char* targetId, int32_t conversationType, int32_t transferType,
                 const char* objectName, const char* content, const char* pushContent,
                 int64_t messageId, PublishAckListener* listener, StoreFile file) {
  auto client = Client();
  // Content is required here, but pushContent may be absent. A missing argument or client means
  // the call does nothing at all.
  if (!targetId || !objectName || !content || !client) return;
  LogLine(310, "CC-Biz:Call SendMessage() targetId[%s] category[%d] clazzName[%s] id[%lld]\n\n",
          targetId, conversationType, objectName, static_cast<long long>(messageId));
  // The store file passes through FileOrOpen, so 0 means the file open at the time the core
  // handles it.
  client->SendMessage(targetId, conversationType, transferType, objectName, content, pushContent,
                      messageId, listener, FileOrOpen(file));
}

void CreateInviteDiscussion(const char* name, const std::vector<std::string>& userIds,
                            CreateDiscussionListener* listener) {
  auto client = Client();
  if (!client || !name || !listener) return;
  // The ids are converted into fixed slots before anything is asked. One id that does not fit
  // refuses the whole list with OnError(10002), and no discussion is created.
  std::vector<TargetEntry> slots;
  if (!ToSlots(userIds, slots)) {
    listener->OnError(kParameterError);
    return;
  }
  LogLine(320, "CC-Biz:Call CreateInviteDiscussion() name[%s] count[%zu]\n\n", name, slots.size());
  // The slot count is narrowed to int for the core.
  client->CreateInviteDiscussion(name, slots.data(), static_cast<int>(slots.size()), listener);
}

void InviteMemberToDiscussion(const char* discussionId, const std::vector<std::string>& userIds,
                              PublishAckListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !listener) return;
  std::vector<TargetEntry> slots;
  // The same slot check, with the refusal answered through OnResponse.
  if (!ToSlots(userIds, slots)) {
    listener->OnResponse(kParameterError);
    return;
  }
  LogLine(330, "CC-Biz:Call InviteMemberToDiscussion() id[%s] count[%zu]\n\n", discussionId,
          slots.size());
  client->InviteMemberToDiscussion(discussionId, slots.data(), static_cast<int>(slots.size()),
                                   listener);
}

void QuitDiscussion(const char* discussionId, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !listener) return;
  LogLine(340, "CC-Biz:Call QuitDiscussion() id[%s]\n\n", discussionId);
  client->QuitDiscussion(discussionId, listener);
}

void RemoveMemberFromDiscussion(const char* discussionId, const char* userId,
                                PublishAckListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !userId || !listener) return;
  LogLine(350, "CC-Biz:Call RemoveMemberFromDiscussion() id[%s] userId[%s]\n\n", discussionId,
          userId);
  client->RemoveMemberFromDiscussion(discussionId, userId, listener);
}

void GetDiscussionInfo(const char* discussionId, int32_t conversationType, int32_t refresh,
                       DiscussionInfoListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !listener) return;
  LogLine(360, "CC-Biz:Call GetDiscussionInfo() id[%s] refresh[%d]\n\n", discussionId, refresh);
  // Any nonzero `refresh` is passed as true.
  client->GetDiscussionInfo(discussionId, conversationType, refresh != 0, listener);
}

void RenameDiscussion(const char* discussionId, const char* name, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !name || !listener) return;
  LogLine(370, "CC-Biz:Call RenameDiscussion() id[%s] name[%s]\n\n", discussionId, name);
  client->RenameDiscussion(discussionId, name, listener);
}

void SetInviteStatus(const char* discussionId, int32_t status, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !discussionId || !listener) return;
  LogLine(380, "CC-Biz:Call SetInviteStatus() id[%s] status[%d]\n\n", discussionId, status);
  client->SetInviteStatus(discussionId, status, listener);
}

void GetUserInfo(const char* userId, UserInfoListener* listener, bool fetchRemote) {
  auto client = Client();
  if (!client || !listener) return;
  // The id is checked after the listener, so that a missing id is answered with OnError(10002)
  // instead of being ignored.
  if (!userId) {
    listener->OnError(kParameterError);
    return;
  }
  LogLine(390, "CC-Biz:Call GetUserInfo() userId[%s] fetchRemote[%s]\n\n", userId,
          fetchRemote ? "true" : "false");
  client->GetUserInfo(userId, fetchRemote, listener);
}

void SendFileWithUrl(const char* targetId, int32_t conversationType, int32_t mediaType,
                     const std::vector<uint8_t>& data, ImageListener* listener,
                     StoreFile file) {
  auto client = Client();
  if (!client || !listener) return;
  // An empty data vector is refused the same way as a missing target. kParameterErrorText carries
  // the "Parameter error!" text.
  if (!targetId || data.empty()) {
    listener->OnComplete(kParameterError, kParameterErrorText);
    return;
  }
  LogLine(400, "CC-Biz:Call SendFileWithUrl() targetId[%s] category[%d] type[%d] length[%zu]\n\n",
          targetId, conversationType, mediaType, data.size());
  // The bytes are passed as a char pointer with a 64-bit length. `file` goes through FileOrOpen,
  // so 0 means the open file.
  client->SendFileWithUrl(targetId, conversationType, mediaType,
                          reinterpret_cast<const char*>(data.data()),
                          static_cast<int64_t>(data.size()), listener, FileOrOpen(file));
}

void DownFileWithUrl(const char* targetId, int32_t conversationType, int32_t mediaType,
                     const char* url, ImageListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  // An empty URL counts as absent, but an empty target id does not.
  if (!url || !*url || !targetId) {
    listener->OnComplete(kParameterError, kParameterErrorText);
    return;
  }
  LogLine(410, "CC-Biz:Call DownFileWithUrl() targetId[%s] category[%d] type[%d]\n\n", targetId,
          conversationType, mediaType);
  client->DownFileWithUrl(targetId, conversationType, mediaType, url, listener);
}

void addToBlacklist(const char* userId, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !userId || !listener) return;
  LogLine(420, "CC-Biz:Call addToBlacklist() userId[%s]\n\n", userId);
  client->addToBlacklist(userId, listener);
}

void removeFromBlacklist(const char* userId, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !userId || !listener) return;
  LogLine(430, "CC-Biz:Call removeFromBlacklist() userId[%s]\n\n", userId);
  client->removeFromBlacklist(userId, listener);
}

void getBlacklistStatus(const char* userId, BizAckListener* listener) {
  auto client = Client();
  if (!client || !userId || !listener) return;
  LogLine(440, "CC-Biz:Call getBlacklistStatus() userId[%s]\n\n", userId);
  client->getBlacklistStatus(userId, listener);
}

void getBlacklist(BlacklistInfoListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  LogLine(450, "CC-Biz:Call getBlacklist()\n\n");
  client->getBlacklist(listener);
}

void BlockGroup(const char* targetId, int32_t conversationType, int32_t block,
                BizAckListener* listener) {
  auto client = Client();
  if (!client || !targetId || !listener) return;
  LogLine(460, "CC-Biz:Call BlockGroup() targetId[%s] category[%d] block[%d]\n\n", targetId,
          conversationType, block);
  client->BlockGroup(targetId, conversationType, block, listener);
}

void GetBlockPush(const char* targetId, int32_t conversationType, int32_t value,
                  BizAckListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  // An empty target id is refused here as well as an absent one.
  if (!targetId || !*targetId) {
    listener->OnResponse(kParameterError, 0);
    return;
  }
  // Type 4 is answered with 0, 0 without asking the server.
  if (conversationType == 4) {  // chat rooms are never asked about
    listener->OnResponse(0, 0);
    return;
  }
  LogLine(470, "CC-Biz:Call GetBlockPush() targetId[%s] category[%d]\n\n", targetId,
          conversationType);
  client->GetBlockPush(targetId, conversationType, value, listener);
}

void SyncGroups(const std::vector<GroupEntry>& groups, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !listener) return;
  // The entries are sized up front, so each group fills its own slot. The first group that does
  // not fit is answered with 10002, and no group is sent.
  std::vector<TargetEntry> entries(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!ToEntry(groups[i], entries[i])) {
      listener->OnResponse(kParameterError);
      return;
    }
  }
  LogLine(480, "CC-Biz:Call SyncGroups() count[%zu]\n\n", entries.size());
  client->SyncGroups(entries.data(), static_cast<int>(entries.size()), listener);
}

namespace {
// One group entry, checked for its slots, handed to `call`.
template <class Call>
void WithEntry(const GroupEntry& group, PublishAckListener* listener, Call call) {
  // Shared by JoinGroup and QuitGroup: the same client and listener checks, then the conversion. A
  // group that does not fit is answered with 10002, and `call` is never run.
  auto client = Client();
  if (!client || !listener) return;
  TargetEntry entry{};
  if (!ToEntry(group, entry)) {
    listener->OnResponse(kParameterError);
    return;
  }
  // The shared pointer held in `client` keeps the client alive while `call` uses it by reference.
  call(*client, entry);
}
}  // namespace

void JoinGroup(const GroupEntry& group, PublishAckListener* listener) {
  WithEntry(group, listener, [&](LucloudClient& client, const TargetEntry& entry) {
    // Logs the slot copy of the id, which is NUL-terminated.
    LogLine(490, "CC-Biz:Call JoinGroup() groupId[%s]\n\n", entry.id);
    client.JoinGroup(entry, listener);
  });
}

void QuitGroup(const GroupEntry& group, PublishAckListener* listener) {
  WithEntry(group, listener, [&](LucloudClient& client, const TargetEntry& entry) {
    LogLine(500, "CC-Biz:Call QuitGroup() groupId[%s]\n\n", entry.id);
    client.QuitGroup(entry, listener);
  });
}

void JoinChatRoom(const char* chatRoomId, int32_t conversationType, int32_t messageCount,
                  PublishAckListener* listener) {
  auto client = Client();
  if (!client || !chatRoomId || !listener) return;
  LogLine(510, "CC-Biz:Call JoinChatRoom() id[%s] count[%d]\n\n", chatRoomId, messageCount);
  client->JoinChatRoom(chatRoomId, conversationType, messageCount, listener);
}

void QuitChatRoom(const char* chatRoomId, int32_t conversationType, PublishAckListener* listener) {
  auto client = Client();
  if (!client || !chatRoomId || !listener) return;
  LogLine(520, "CC-Biz:Call QuitChatRoom() id[%s]\n\n", chatRoomId);
  client->QuitChatRoom(chatRoomId, conversationType, listener);
}

void AddPushSetting(const char* startTime, int32_t spanMinutes, PublishAckListener* listener) {
  // The listener is checked first. Unlike most entries, a missing client is answered here with
  // 10000 instead of being ignored.
  if (!listener) return;
  auto client = Client();
  if (!client) {
    listener->OnResponse(kNoClient);
    return;
  }
  // The start time is checked after the client, so when both are missing the answer is 10000.
  if (!startTime) {
    listener->OnResponse(kParameterError);
    return;
  }
  LogLine(530, "CC-Biz:Call AddPushSetting() start[%s] span[%d]\n\n", startTime, spanMinutes);
  client->AddPushSetting(startTime, spanMinutes, listener);
}

void RemovePushSetting(PublishAckListener* listener) {
  if (!listener) return;
  auto client = Client();
  if (!client) {
    listener->OnResponse(kNoClient);
    return;
  }
  LogLine(540, "CC-Biz:Call RemovePushSetting()\n\n");
  client->RemovePushSetting(listener);
}

void QueryPushSetting(PushSettingListener* listener) {
  if (!listener) return;
  auto client = Client();
  if (!client) {
    // This listener hears failures through OnError, not OnResponse.
    listener->OnError(kNoClient);
    return;
  }
  LogLine(550, "CC-Biz:Call QueryPushSetting()\n\n");
  client->QueryPushSetting(listener);
}

}  // namespace lmsdk

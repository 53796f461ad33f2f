// LMIMClient: sending, storing and reading messages, drafts, conversations and
// unread counts.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "imlib/LMJSONConverter.h"
#include "imlib/LMUtilities.h"
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "platform/core/Clock.h"
#include "platform/image/ImageCodec.h"
#include "imlib/client/LMStoreRows.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace imlib {

namespace {

// Passed to lmsdk::SendMessage as its transfer argument on every send from sendStored, whether or
// not the message was saved first.
constexpr int32_t kTransferPersisted = 3;
// The answer to a send whose message the store did not take: the code of a
// user's store that cannot be used.
constexpr int32_t kMediaImage = 1;
// The box the upload copy is scaled into by compressedImageAndScalingSize; the copy kept in the
// image cache is not scaled and is encoded at quality 1.0.
constexpr platform::Size kUploadBox{960, 960};
// Quality for the compressed upload copy only, on the 0 to 1 scale that the JPEG quality 1.0 of
// the cache copy also uses.
constexpr double kUploadQuality = 0.85;

// What a send hands to the store and the core.
struct Encoded {
  std::optional<std::string> text;  // none: the content's type names no wire kind
  // Copied from the content's pushContent whenever there is content, even when no wire kind is
  // found and text stays absent.
  std::optional<std::string> push;
};

// The content's JSON text when its type names itself; the message then takes
// the type's object name. A named type without a JSON form (the signals: status,
// handshake) has the empty text: it travels with no body but travels all the same.
Encoded EncodeFor(LMMessage& message) {
  Encoded e;
  const auto& content = message.content;
  // No content: both fields stay absent and objectName is untouched, so sendStored fails the send
  // with kParameterError.
  if (!content) return e;
  e.push = content->pushContent;
  const auto& type = content->contentType();
  // An absent or empty object name leaves text absent, and it also leaves message.objectName as it
  // was; EncodeFor is the only place in this document that sets it.
  if (!type.objectName || type.objectName->empty()) return e;
  const auto bytes = content->encode();
  // A failed encode gives the empty string, not an absent text, so the message is still saved and
  // published, only with no body.
  e.text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  message.objectName = *type.objectName;
  return e;
}

// Maps an absent optional to nullptr for the C entry points. The pointer is valid only while the
// optional it came from lives and is unchanged.
const char* CStr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }
// A message whose object name was never set is saved with a null name rather than an empty one.
const char* NameOrNone(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Writes through a temporary file and a rename, so the file is whole or absent.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary sits beside the target, so the rename stays within one directory. Any leftover
  // ".part" from an earlier attempt is truncated below.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed write sets the stream's error state, so this check covers both the write and the
    // flush. The partial temporary is removed, and any earlier file at path is left as it was.
    if (!out.flush()) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  // If the rename fails, only the temporary is removed. Callers see false and keep the content's
  // old imageUrl.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Three outcomes: no data from the store gives nullopt; data that does not parse, or that has no
// "result" array, gives an empty list; otherwise there is one message per row, in row order.
std::optional<std::vector<std::shared_ptr<LMMessage>>> MessagesFrom(const lmsdk::CDataBuffer& buf) {
  if (!buf.Data()) return std::nullopt;
  std::vector<std::shared_ptr<LMMessage>> out;
  const auto json = platform::JsonValue::parse(std::string_view(buf.Data(), buf.Length()));
  if (!json) return out;
  for (const auto& row : (*json).array("result").value_or(std::vector<platform::JsonValue>{})) {
    out.push_back(LMMessage::messageWithJSON(row));
  }
  return out;
}

// Unlike MessagesFrom, this does not test Data(); getConversation checks it before calling. Rows
// that conversationWithProperties turns into null are dropped rather than returned.
std::vector<std::shared_ptr<LMConversation>> ConversationsFrom(const lmsdk::CDataBuffer& buf) {
  std::vector<std::shared_ptr<LMConversation>> out;
  const auto json =
      LMJSONConverter::dictionaryWithJSONString(std::string(buf.Data(), buf.Length()));
  if (!json) return out;
  for (const auto& row : json->array("result").value_or(std::vector<platform::JsonValue>{})) {
    if (auto c = LMConversation::conversationWithProperties(row)) out.push_back(std::move(c));
  }
  return out;
}

// Narrows each conversation type to the int32 category the store takes, keeping order and
// duplicates. For example, {1, 3, 3} becomes {1, 3, 3}.
std::vector<int32_t> Categories(const std::vector<uint64_t>& types) {
  std::vector<int32_t> out;
  out.reserve(types.size());
  for (uint64_t t : types) out.push_back(static_cast<int32_t>(t));
  return out;
}

}  // namespace

// ---- Sending ----

std::shared_ptr<LMMessage> LMIMClient::sendMessage(uint64_t conversationType,
                                                   const std::string& targetId,
                                                   std::shared_ptr<LMMessageContent> content,
                                                   std::shared_ptr<LMSendMessageDelegate> delegate,
                                                   LMContext object,
                                                   const std::optional<std::string>& sendKey) {
  // A bad argument returns nullptr and calls no delegate, so nothing is saved or sent.
  if (targetId.empty() || !content) return nullptr;
  // Image content goes through uploadMediaFile, which always saves the row. Every other content
  // goes through sendStored with alwaysStore false, so whether it is saved follows the type's
  // persistent flag.
  if (auto image = exactContent<LMImageMessage>(content)) {
    return uploadMediaFile(targetId, conversationType, image, std::move(delegate),
                           std::move(object), sendKey);
  }
  return sendStored(conversationType, targetId, std::move(content), std::move(delegate),
                    std::move(object), false, sendKey);
}

std::shared_ptr<LMMessage> LMIMClient::sendNotification(
    uint64_t conversationType, const std::string& targetId,
    std::shared_ptr<LMMessageContent> content, std::shared_ptr<LMSendMessageDelegate> delegate,
    LMContext object) {
  // Notifications pass alwaysStore true and no send key, so they are saved even when their type's
  // persistent flag lacks kLMPersistentStored.
  if (targetId.empty() || !content) return nullptr;
  return sendStored(conversationType, targetId, std::move(content), std::move(delegate),
                    std::move(object), true);
}

std::shared_ptr<LMMessage> LMIMClient::sendStatus(uint64_t conversationType,
                                                  const std::string& targetId,
                                                  std::shared_ptr<LMMessageContent> content,
                                                  std::shared_ptr<LMSendMessageDelegate> delegate,
                                                  LMContext object) {
  // Status content takes the same path as a notification, so it too is always saved before it is
  // sent.
  return sendNotification(conversationType, targetId, std::move(content), std::move(delegate),
                          std::move(object));
}

// Called after the store refused a row. It only asks for a reconnect when there is no connection;
// when connected, it does nothing.
void LMIMClient::storeRefusedASend() {
  // Before the first connection there is no store of the user's to take the
  // message: as for a send that finds no connection, the user waits on one.
  if (!lmsdk::IsConnected()) reconnectSoon();
}

std::shared_ptr<LMMessage> LMIMClient::sendStored(uint64_t conversationType,
                                                  const std::string& targetId,
                                                  std::shared_ptr<LMMessageContent> content,
                                                  std::shared_ptr<LMSendMessageDelegate> delegate,
                                                  LMContext object, bool alwaysStore,
                                                  const std::optional<std::string>& sendKey) {
  // For example, with alwaysStore false and a type whose persistentFlag lacks kLMPersistentStored,
  // stored is false: nothing is saved, id stays 0, and the message is still published.
  const bool stored = alwaysStore || (content->contentType().persistentFlag & kLMPersistentStored);
  auto message = std::make_shared<LMMessage>(conversationType, targetId, MessageDirection_SEND, 0,
                                             std::move(content));
  message->senderUserId = getCurrentUserInfo().userId();
  message->sentStatus = SentStatus_SENDING;
  const Encoded e = EncodeFor(*message);
  const auto type = static_cast<int32_t>(conversationType);

  int64_t id = 0;
  // Starts as kOpenStoreFile; SaveMessage writes back, through &file, the file the row went into.
  // The bridge and the send below are tied to that file.
  lmsdk::StoreFile file = lmsdk::kOpenStoreFile;
  if (stored) {
    id = lmsdk::SaveMessage(targetId.c_str(), type, NameOrNone(message->objectName),
                            message->senderUserId.c_str(), CStr(e.text), CStr(e.push), &file,
                            CStr(sendKey));
  }
  // The id is 0 for a message that was not saved, and also 0 on the returned object.
  message->messageId = id;

  if (!e.text || (stored && id < 1)) {
    // A type with no wire name cannot be published, and a message of a
    // stored kind leaves only once it is in the file (a resend would
    // duplicate one that left unrecorded): the send has failed already, and
    // says so now, rather than leaving the row "sending" with no answer to
    // come.
    if (id >= 1) lmsdk::SetSendStatus(id, SentStatus_FAILED);
    message->sentStatus = SentStatus_FAILED;
    // A reconnect is asked for only when the store refused the row, not for a content with no wire
    // name.
    if (e.text) storeRefusedASend();
    if (delegate)
      delegate->responseSendMessageStatus(e.text ? lmsdk::kStatusStoreNotOpened : lmsdk::kParameterError, id, object);
    return message;
  }
  // Without a client, the message is returned still SENDING, with no bridge kept and no delegate
  // call.
  if (!lmsdk::HasClient()) return message;  // nothing would ever answer
  // The bridge owns the delegate, the context, the message and the file, so the answer can reach
  // the right row and caller after this method returns.
  auto* bridge = LMBridgeKeeper::keep<LMSendMessageListener>(std::move(delegate), std::move(object),
                                                             message, file);
  // Open before it can be answered (an answer may come at once, on this thread).
  if (id >= 1) sendBegan(file, id);
  // Sent from the file it was saved in, or not at all (a logout since).
  lmsdk::SendMessage(targetId.c_str(), type, kTransferPersisted, message->objectName.c_str(),
                     e.text->c_str(), CStr(e.push), id, bridge, file);
  return message;
}

std::shared_ptr<LMMessage> LMIMClient::uploadMediaFile(
    const std::string& targetId, uint64_t conversationType, std::shared_ptr<LMImageMessage> content,
    std::shared_ptr<LMSendMessageDelegate> delegate, LMContext object,
    const std::optional<std::string>& sendKey) {
  // Unlike sendStored, the row is saved regardless of the content type's persistent flag, and
  // there is no path that sends without a row.
  if (targetId.empty() || !content) return nullptr;
  auto message = std::make_shared<LMMessage>(conversationType, targetId, MessageDirection_SEND, 0,
                                             content);
  message->senderUserId = getCurrentUserInfo().userId();
  message->sentStatus = SentStatus_SENDING;
  const Encoded e = EncodeFor(*message);
  const auto type = static_cast<int32_t>(conversationType);
  lmsdk::StoreFile file = lmsdk::kOpenStoreFile;
  const int64_t id = lmsdk::SaveMessage(targetId.c_str(), type, NameOrNone(message->objectName),
                                        message->senderUserId.c_str(), CStr(e.text), CStr(e.push),
                                        &file, CStr(sendKey));
  message->messageId = id;
  // A refused row means nothing is uploaded. responseError, not responseSendMessageStatus, reports
  // kStatusStoreNotOpened with the id.
  if (id < 1) {
    // Not in the file: neither uploaded nor sent (see sendStored).
    message->sentStatus = SentStatus_FAILED;
    storeRefusedASend();
    if (delegate) delegate->responseError(lmsdk::kStatusStoreNotOpened, id, object);
    return message;
  }

  // The original picture is kept in the user's image cache; the stored content
  // points at it only once it is really there.
  const auto dir = imageCacheDirectory();
  if (dir && content->originalImage) {
    // For example, id 42 gives dir + "/Image_42", with no extension. The id in the name keeps each
    // saved message's picture apart.
    const std::string path = *dir + "/Image_" + std::to_string(id);
    const auto jpeg = platform::encodeJpeg(*content->originalImage, 1.0);
    // imageUrl is changed, and the row's content re-encoded, only after the whole file is in
    // place, so the row never points at a missing or partial picture.
    if (jpeg && WriteAtomically(path, *jpeg)) {
      content->imageUrl = path;
      if (auto bytes = content->encode()) {
        // Passing file updates the row in the file it was saved in, even if another user's store
        // has been opened since.
        lmsdk::UpdateContentInFile(file, id, std::string(bytes->begin(), bytes->end()).c_str());
      }
    }
  }

  // Without a client, the row stays saved as SENDING, with no upload, no bridge and no delegate
  // call.
  if (!lmsdk::HasClient()) return message;
  // The upload, its marks on the row and the send that follows belong to
  // the file the row is in: after a logout they reach nothing.
  auto* bridge = LMBridgeKeeper::keep<LMUploadFileListener>(std::move(delegate), message,
                                                            std::move(object), conversationType,
                                                            file);
  // Registered after the bridge exists and before the upload call, since an answer may arrive
  // during that call.
  sendBegan(file, id);
  std::vector<uint8_t> data;
  // With no original image, or when compression fails, data stays empty and SendFileWithUrl is
  // still called with it.
  if (content->originalImage) {
    data = LMUtilities::compressedImageAndScalingSize(*content->originalImage, kUploadBox,
                                                      kUploadQuality)
               .value_or(std::vector<uint8_t>{});
  }
  lmsdk::SendFileWithUrl(targetId.c_str(), type, kMediaImage, data, bridge, file);
  return message;
}

// Keyed by the store file and the message id together, so the same id in two users' files counts
// as two sends.
void LMIMClient::sendBegan(uint64_t file, int64_t messageId) {
  std::lock_guard lock(mutex_);
  openSends_.emplace(file, messageId);
}

void LMIMClient::sendEnded(uint64_t file, int64_t messageId) {
  std::lock_guard lock(mutex_);
  // Erasing a pair that was never registered, or was already erased, does nothing.
  openSends_.erase({file, messageId});
}

// Ids below 1 are never registered. Only sends begun in the store file open now are seen, so a
// send from a previous login's file reads as not sending.
bool LMIMClient::isSending(int64_t messageId) const {
  if (messageId < 1) return false;
  const uint64_t file = lmsdk::OpenStoreFile();
  std::lock_guard lock(mutex_);
  return openSends_.count({file, messageId}) > 0;
}

std::optional<std::string> LMIMClient::sendKeyOf(int64_t messageId) const {
  std::string key;
  // nullopt when the store reports no key for the id; otherwise the key as the store returned it.
  if (!lmsdk::GetSendKey(messageId, &key)) return std::nullopt;
  return key;
}

std::shared_ptr<LMMessage> LMIMClient::insertMessage(uint64_t conversationType,
                                                     const std::string& targetId,
                                                     const std::string& senderId,
                                                     std::shared_ptr<LMMessageContent> content) {
  if (targetId.empty() || senderId.empty() || !content) return nullptr;
  // The direction and the status follow the sender: the current user's id gives SEND and SENT, any
  // other id gives RECEIVE and INSERTED.
  const bool mine = senderId == getCurrentUserInfo().userId();
  auto message = std::make_shared<LMMessage>(
      conversationType, targetId, mine ? MessageDirection_SEND : MessageDirection_RECEIVE, 0,
      std::move(content));
  message->senderUserId = senderId;
  // receivedTime is the local wall clock in milliseconds at insertion, set on the returned object.
  message->receivedTime = platform::Clock::shared()->wallMillis();
  message->sentStatus = mine ? SentStatus_SENT : SentStatus_INSERTED;
  const Encoded e = EncodeFor(*message);
  // When the content has no wire kind, the row is saved with a null object name and a null body.
  const int64_t id = lmsdk::SaveMessage(targetId.c_str(), static_cast<int32_t>(conversationType),
                                        e.text ? message->objectName.c_str() : nullptr,
                                        senderId.c_str(), CStr(e.text), CStr(e.push));
  message->messageId = id;
  // ReceivedStatus_UNREAD is set on the returned object only; no call here passes it to the store.
  message->receivedStatus = ReceivedStatus_UNREAD;
  lmsdk::SetSendStatus(id, static_cast<int32_t>(message->sentStatus));
  return message;
}

// ---- Messages in the store ----

std::optional<std::vector<std::shared_ptr<LMMessage>>> LMIMClient::getHistoryMessages(
    uint64_t conversationType, const std::string& targetId, int64_t oldestMessageId, int count) {
  // -1 for oldestMessageId asks for the newest messages (see getLatestMessages). Ids below -1, and
  // counts below 1, give nullopt without asking the store.
  if (targetId.empty() || count < 1 || oldestMessageId < -1) return std::nullopt;
  lmsdk::CDataBuffer buf;
  lmsdk::GetPagedMessage(targetId.c_str(), static_cast<int32_t>(conversationType), oldestMessageId,
                         count, &buf);
  return MessagesFrom(buf);
}

std::optional<std::vector<std::shared_ptr<LMMessage>>> LMIMClient::getHistoryMessages(
    uint64_t conversationType, const std::string& targetId, const std::string& objectName,
    int64_t oldestMessageId, int count) {
  // Only the target and the object name are checked here; count and oldestMessageId are passed to
  // the store as given.
  if (targetId.empty() || objectName.empty()) return std::nullopt;
  lmsdk::CDataBuffer buf;
  lmsdk::GetHistoryMessages(targetId.c_str(), static_cast<int32_t>(conversationType),
                            objectName.c_str(), oldestMessageId, count, &buf);
  return MessagesFrom(buf);
}

std::optional<std::vector<std::shared_ptr<LMMessage>>> LMIMClient::getLatestMessages(
    uint64_t conversationType, const std::string& targetId, int count) {
  return getHistoryMessages(conversationType, targetId, -1, count);
}

std::optional<std::vector<std::shared_ptr<LMMessage>>> LMIMClient::peekLatestMessages(
    uint64_t conversationType, const std::string& targetId, int count) {
  if (targetId.empty() || count < 1) return std::nullopt;
  lmsdk::CDataBuffer buf;
  // Same request as getLatestMessages, except for the trailing false passed to GetPagedMessage.
  lmsdk::GetPagedMessage(targetId.c_str(), static_cast<int32_t>(conversationType), -1, count, &buf,
                         false);
  return MessagesFrom(buf);
}

int32_t LMIMClient::markMessagesReadStep(uint64_t conversationType, const std::string& targetId,
                                         int64_t upToMessageId, int limit) {
  // -1 marks a bad argument. Any other value is MarkReadStep's own result, passed through.
  if (targetId.empty() || limit < 1) return -1;
  return lmsdk::MarkReadStep(targetId.c_str(), static_cast<int32_t>(conversationType),
                             upToMessageId, limit);
}

bool LMIMClient::deleteMessages(const std::vector<int64_t>& messageIds) {
  // An empty list returns false without calling the store.
  if (messageIds.empty()) return false;
  return lmsdk::DeleteMessage(messageIds);
}

bool LMIMClient::clearMessages(uint64_t conversationType, const std::string& targetId) {
  if (targetId.empty()) return false;
  return lmsdk::ClearMessages(targetId.c_str(), static_cast<int32_t>(conversationType));
}

bool LMIMClient::clearMessagesUnreadStatus(uint64_t conversationType, const std::string& targetId) {
  if (targetId.empty()) return false;
  return lmsdk::ClearUnread(targetId.c_str(), static_cast<int32_t>(conversationType));
}

bool LMIMClient::setMessageExtra(int64_t messageId, const std::string& value) {
  // An empty value is rejected, so this method cannot set an extra to the empty string.
  if (messageId < 1 || value.empty()) return false;
  return lmsdk::SetTextMessageExtra(messageId, value.c_str());
}

bool LMIMClient::setMessageReceivedStatus(int64_t messageId, uint64_t receivedStatus) {
  if (messageId < 1) return false;
  return lmsdk::SetReadStatus(messageId, static_cast<int32_t>(receivedStatus));
}

bool LMIMClient::saveTextMessageDraft(uint64_t conversationType, const std::string& targetId,
                                      const std::optional<std::string>& content) {
  if (targetId.empty()) return false;
  // An absent draft is saved as the empty string; clearTextMessageDraft relies on this.
  return lmsdk::SetTextMessageDraft(targetId.c_str(), static_cast<int32_t>(conversationType),
                                    content ? content->c_str() : "");
}

std::optional<std::string> LMIMClient::getTextMessageDraft(uint64_t conversationType,
                                                           const std::string& targetId) {
  if (targetId.empty()) return std::nullopt;
  lmsdk::CDataBuffer buf;
  lmsdk::GetTextMessageDraft(targetId.c_str(), static_cast<int32_t>(conversationType), &buf);
  // No data from the store gives nullopt. Data of length 0 gives the empty string, so the two
  // cases stay distinct.
  if (!buf.Data()) return std::nullopt;
  return std::string(buf.Data(), buf.Length());
}

bool LMIMClient::clearTextMessageDraft(uint64_t conversationType, const std::string& targetId) {
  // Clearing saves the empty string through the same checks, so an empty targetId returns false
  // here too.
  return saveTextMessageDraft(conversationType, targetId, std::string());
}

// ---- Conversations and counts ----

std::optional<std::vector<std::shared_ptr<LMConversation>>> LMIMClient::getConversationList(
    const std::vector<uint64_t>& conversationTypes) {
  // The store's rows as they are: no JSON text between the store and the
  // list, which may hold a hundred thousand conversations.
  lmsdk::ConversationRows rows;
  // The store's failure gives nullopt. An empty type list is passed on as an empty category list,
  // not rejected.
  if (!lmsdk::GetConversationRows(Categories(conversationTypes), &rows)) return std::nullopt;
  return conversationsFromStoreRows(std::move(rows));
}

std::shared_ptr<LMConversation> LMIMClient::getConversation(uint64_t conversationType,
                                                            const std::string& targetId) {
  if (targetId.empty()) return nullptr;
  lmsdk::CDataBuffer buf;
  lmsdk::GetConversation(targetId.c_str(), static_cast<int32_t>(conversationType), &buf);
  // No data means no such conversation. When there are rows, only the first is returned.
  if (!buf.Data()) return nullptr;
  auto list = ConversationsFrom(buf);
  return list.empty() ? nullptr : list.front();
}

bool LMIMClient::removeConversation(uint64_t conversationType, const std::string& targetId) {
  if (targetId.empty()) return false;
  return lmsdk::RemoveConversation(targetId.c_str(), static_cast<int32_t>(conversationType));
}

bool LMIMClient::clearConversations(const std::vector<uint64_t>& conversationTypes) {
  // No check on the list here; an empty list goes to the store as it is.
  return lmsdk::ClearConversations(Categories(conversationTypes));
}

bool LMIMClient::setConversationToTop(uint64_t conversationType, const std::string& targetId,
                                      bool isTop) {
  if (targetId.empty()) return false;
  return lmsdk::SetIsTop(targetId.c_str(), static_cast<int32_t>(conversationType), isTop);
}

int64_t LMIMClient::getTotalUnreadCount(int64_t atMost) {
  // For example, an atMost of 5,000,000,000 is capped to INT32_MAX. Any negative atMost is sent as
  // -1, whatever its value.
  const auto cap = static_cast<int32_t>(std::min<int64_t>(atMost, INT32_MAX));
  return lmsdk::GetTotalUnreadCount(atMost < 0 ? -1 : cap);
}

int64_t LMIMClient::getUnreadCount(uint64_t conversationType, const std::string& targetId) {
  // An empty target counts 0 rather than asking the store.
  if (targetId.empty()) return 0;
  return lmsdk::GetUnreadCount(targetId.c_str(), static_cast<int32_t>(conversationType));
}

int64_t LMIMClient::getUnreadCount(const std::vector<uint64_t>& conversationTypes) {
  // An empty type list counts 0, unlike clearConversations, which passes it on.
  if (conversationTypes.empty()) return 0;
  return lmsdk::GetCateUnreadCount(Categories(conversationTypes));
}

}  // namespace imlib

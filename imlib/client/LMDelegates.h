// Delegate protocols and callback types of the messaging facade (LMIMClient).
//
// How optional operations are shaped (the chat kit and the screens use the
// same rule for their own delegates): a protocol is an abstract class; a
// required operation is pure virtual; an optional one is virtual with an empty
// body, so calling it on a delegate that does not implement it does nothing,
// the same as asking first and skipping it.
//
// The caller's context object (LMContext) is handed back unchanged in the
// delegate calls; the library never looks into it.
//
// Threads: delegate operations and callbacks run on the thread that produced
// the answer (the network thread, a media transfer thread, or the caller's own
// thread for answers given at once); nothing is moved to the main thread.
// Callers that touch the screen post to the main loop themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imlib/model/LMDiscussion.h"
#include "imlib/model/LMMessage.h"
#include "imlib/model/LMUserInfo.h"

namespace imlib {

using LMContext = std::shared_ptr<void>;

// Values passed to LMConnectionStatusDelegate::responseConnectionStatus.
enum LMConnectionStatus : int64_t {
  ConnectionStatus_UNKNOWN = -1,
  ConnectionStatus_Connected = 0,
  ConnectionStatus_NETWORK_UNAVAILABLE = 1,
  ConnectionStatus_Cellular_2G = 3,
  ConnectionStatus_Cellular_3G_4G = 4,
  ConnectionStatus_WIFI = 5,
  ConnectionStatus_KICKED_OFFLINE_BY_OTHER_CLIENT = 6,
  ConnectionStatus_SERVER_INVALID = 8,
  ConnectionStatus_VALIDATE_INVALID = 9,
};

// Posted (on the answering thread, object: the kept file's path as a
// std::string) when a connect found the user's message store unreadable:
// the file was kept aside unchanged and a new, empty store started. The
// console says so once; screens tell the user.
inline constexpr const char* kLMMessageStoreKeptAsideNotification =
    "LMMessageStoreKeptAsideNotification";

// Posted (on the answering thread, object: the user's new LMUserInfo) when
// the service, asked again for a user the store held (LMIMClient::
// getUserInfo), named him with another name or portrait; the store holds
// the new ones by then.
inline constexpr const char* kLMUserInfoChangedNotification = "LMUserInfoChangedNotification";

class LMConnectDelegate {
 public:
  virtual ~LMConnectDelegate() = default;
  virtual void responseConnectSuccess(const std::string& userId) = 0;
  virtual void responseConnectError(int64_t code) = 0;
};

class LMConnectionStatusDelegate {
 public:
  virtual ~LMConnectionStatusDelegate() = default;
  virtual void responseConnectionStatus(int64_t status) = 0;
};

class LMReconnectStatusDelegate {
 public:
  virtual ~LMReconnectStatusDelegate() = default;
  virtual void reconnectStatus(int status) = 0;
};

class LMReceiveMessageDelegate {
 public:
  virtual ~LMReceiveMessageDelegate() = default;
  // Optional. `left`: messages of the same batch still to come.
  virtual void responseOnReceived(const std::shared_ptr<LMMessage>& /*message*/, int /*left*/,
                                  const LMContext& /*object*/) {}
};

// A send's status (responseSendMessageStatus) is heard while the store the
// message was sent from is still open, and the store stays open during the
// call (a logout waits for it), so it must not log in or out itself; the
// answer of a store closed since reaches no delegate.
class LMSendMessageDelegate {
 public:
  virtual ~LMSendMessageDelegate() = default;
  // Optional, all three. Status 0: delivered; else the server's or the client's code.
  virtual void responseSendMessageStatus(int64_t /*status*/, int64_t /*messageId*/,
                                         const LMContext& /*object*/) {}
  virtual void responseProgress(int /*percent*/, int64_t /*messageId*/,
                                const LMContext& /*object*/) {}
  virtual void responseError(int /*code*/, int64_t /*messageId*/, const LMContext& /*object*/) {}
};

// Hears the answer to a sent message that came after its send had failed
// for want of an answer in time (its send delegate heard 900): the service
// took it after all, and the stored message reads sent by the call (status
// 0, or a refusal at the other end that counts as sent: 21405, 22405,
// 23405). Nothing is told of the late answers of a store closed since; the
// store stays open during the call (a logout waits for it), so it must not
// log in or out itself.
class LMLateSendDelegate {
 public:
  virtual ~LMLateSendDelegate() = default;
  virtual void responseLateSendMessageStatus(int64_t status, int64_t messageId,
                                             uint64_t conversationType,
                                             const std::string& targetId) = 0;
};

class LMDownloadMediaDelegate {
 public:
  virtual ~LMDownloadMediaDelegate() = default;
  // Optional, all three.
  virtual void responseProgress(int /*percent*/, const LMContext& /*object*/) {}
  virtual void responseSuccess(const std::string& /*localPath*/) {}
  virtual void responseError(int /*code*/, const LMContext& /*object*/) {}
};

class LMGetUserInfoDelegate {
 public:
  virtual ~LMGetUserInfoDelegate() = default;
  virtual void responseGetUserInfoSuccess(const LMUserInfo& user) = 0;
  virtual void responseGetUserInfoError(int code) = 0;
};

class LMGetDiscussionDelegate {
 public:
  virtual ~LMGetDiscussionDelegate() = default;
  virtual void responseDiscussionInfoSuccess(const LMDiscussion& discussion,
                                             const LMContext& object) = 0;
  virtual void responseDiscussionInfoError(int64_t code, const LMContext& object) = 0;
};

class LMCreateDiscussionDelegate {
 public:
  virtual ~LMCreateDiscussionDelegate() = default;
  // Optional, both.
  virtual void responseCreateDiscussionSuccess(const LMDiscussion& /*discussion*/,
                                               const LMContext& /*object*/) {}
  virtual void responseCreateDiscussionError(int /*code*/) {}
};

// Declared by some screens; the facade's own operations answer through
// callbacks instead.
class LMOperationDelegate {
 public:
  virtual ~LMOperationDelegate() = default;
  virtual void responseOperateSuccess(const LMContext& object) = 0;
  virtual void responseOperateError(int code, const LMContext& object) = 0;
};

// Callbacks. Absent (empty) callbacks are not called.
using LMCodeCallback = std::function<void(int code)>;
using LMDoneCallback = std::function<void()>;
using LMStatusCallback = std::function<void(int status)>;
using LMUserInfoCallback = std::function<void(const LMUserInfo&)>;
// The discussion, or none where nothing is fetched (leaving a discussion).
using LMDiscussionCallback = std::function<void(const std::optional<LMDiscussion>&)>;
using LMIdListCallback = std::function<void(const std::vector<std::string>&)>;
using LMQuietHoursCallback =
    std::function<void(const std::optional<std::string>& startTime, int spanMinutes)>;
using LMEnvironmentCallback =
    std::function<void(int code, const std::optional<std::string>& attachment)>;

}  // namespace imlib

// Bridges: small listener objects that turn the client core's answers (plain
// texts, integers, records) into model records and calls of the caller's
// delegates and callbacks.
//
// One-shot bridges are made by one facade operation each (LMBridgeKeeper
// keeps them), answer once and then destroy themselves; progress calls do not
// end them. Four bridges live for the process and are installed into the
// core by the facade's setters: LMExceptionListener (connection status),
// LMReceiveMessageListener (received messages), LMEnvironmentChangeNotifyListener,
// LMLateSendListener (late answers to sent messages).
//
// Rules every bridge keeps: an absent delegate or callback is not called; a
// failure reaches the error callback the caller gave even when no success
// callback was given (and the other way round); a list text that is empty
// gives an empty list.
//
// Threads: a bridge runs on the thread that delivers the core's answer (the
// network thread, a media transfer thread, or the caller's thread for answers
// given at once) and calls delegates and callbacks there. A one-shot bridge is
// touched by one thread at a time. The single bridges may be called on several
// threads while the facade replaces what they hold: they guard it with a lock
// that is never held while they call out.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "imlib/client/LMBridgeKeeper.h"
#include "imlib/client/LMDelegates.h"
#include "protocol-stack/lmsdk/Listeners.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace imlib {

// "a\nb" -> {"a", "b"}; empty pieces are left out; none -> {}.
std::vector<std::string> splitIdList(const char* text);
// The discussion a stored group record describes.
LMDiscussion discussionFromRecord(const lmsdk::StoredGroupInfo& record);
// The connection status a core code is reported as.
int64_t connectionStatusForCode(int32_t code);

// ---- Connection ----

class LMConnectAckListener : public lmsdk::ConnectAckListener,
                             public lmsdk::UserInfoListener,
                             public LMBridge {
 public:
  LMConnectAckListener(std::shared_ptr<LMConnectDelegate> delegate,
                       std::function<void(int)> reconnectCallback)
      : delegate_(std::move(delegate)), reconnectCallback_(std::move(reconnectCallback)) {}
  void OnResponse(int32_t code, const char* text) override;  // the connection's answer
  void OnResponse(const char* userId, const char* name, const char* portraitUrl) override;
  void OnError(int32_t code) override;

 private:
  void succeed(const std::optional<std::string>& name, const std::optional<std::string>& portrait);

  std::shared_ptr<LMConnectDelegate> delegate_;
  std::function<void(int)> reconnectCallback_;
  std::string userId_;
};

class LMExceptionListener : public lmsdk::ExceptionListener {
 public:
  void setDelegate(std::shared_ptr<LMConnectionStatusDelegate> delegate);
  void OnException(int32_t code, const char* text) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<LMConnectionStatusDelegate> delegate_;
};

class LMReceiveMessageListener : public lmsdk::MessageListener {
 public:
  void setDelegate(std::weak_ptr<LMReceiveMessageDelegate> delegate, std::weak_ptr<void> object);
  void OnReceive(lmsdk::CMessageInfo* message, int32_t left) override;

 private:
  std::mutex mutex_;
  std::weak_ptr<LMReceiveMessageDelegate> delegate_;
  std::weak_ptr<void> object_;
};

// The late answers of sent messages (lmsdk::LateSendListener), to the late
// send delegate; the client tells none of a store file that is no longer
// open, and keeps the file open while the delegate hears one.
class LMLateSendListener : public lmsdk::LateSendListener {
 public:
  void setDelegate(std::weak_ptr<LMLateSendDelegate> delegate);
  void OnLateResponse(int64_t messageId, int32_t status, int32_t conversationType,
                      const char* targetId, uint64_t file) override;

 private:
  std::mutex mutex_;
  std::weak_ptr<LMLateSendDelegate> delegate_;
};

class LMEnvironmentChangeNotifyListener : public lmsdk::EnvironmentChangeNotifyListener {
 public:
  void setCompletion(LMEnvironmentCallback completion);
  void OnResponse(int32_t code, const char* attachment) override;

 private:
  std::mutex mutex_;
  LMEnvironmentCallback completion_;
};

// ---- Sending and media ----

// A message's send, from the store file `file` its message was saved in: its
// answer ends the facade's open send of that message (LMIMClient::isSending)
// before the delegate hears it. The client tells it while that file is the
// open one, held open meanwhile; once it has closed, kStatusStoreClosed,
// which no delegate hears.
class LMSendMessageListener : public lmsdk::PublishAckListener, public LMBridge {
 public:
  LMSendMessageListener(std::shared_ptr<LMSendMessageDelegate> delegate, LMContext object,
                        std::shared_ptr<LMMessage> message, lmsdk::StoreFile file)
      : delegate_(std::move(delegate)),
        object_(std::move(object)),
        message_(std::move(message)),
        file_(file) {}
  void OnResponse(int32_t status) override;

 private:
  std::shared_ptr<LMSendMessageDelegate> delegate_;
  LMContext object_;
  std::shared_ptr<LMMessage> message_;
  lmsdk::StoreFile file_;
};

// A picture's upload, then the send of its message. Both belong to the store
// file its message was saved in (`file`): an end that comes after that file
// closed (kStatusStoreClosed, a logout) marks, sends and tells nothing. The
// facade's open send of the message lasts through both: an upload that
// fails or finds its file closed ends it, else the send's answer does.
class LMUploadFileListener : public lmsdk::ImageListener, public LMBridge {
 public:
  LMUploadFileListener(std::shared_ptr<LMSendMessageDelegate> delegate,
                       std::shared_ptr<LMMessage> message, LMContext object,
                       uint64_t conversationType, lmsdk::StoreFile file)
      : delegate_(std::move(delegate)),
        message_(std::move(message)),
        object_(std::move(object)),
        conversationType_(conversationType),
        file_(file) {}
  void OnProgress(int32_t percent) override;
  void OnComplete(int32_t status, const char* url) override;

 private:
  std::shared_ptr<LMSendMessageDelegate> delegate_;
  std::shared_ptr<LMMessage> message_;
  LMContext object_;
  uint64_t conversationType_;
  lmsdk::StoreFile file_;
};

class LMDownFileListener : public lmsdk::ImageListener, public LMBridge {
 public:
  LMDownFileListener(std::shared_ptr<LMDownloadMediaDelegate> delegate, LMContext object,
                     int mediaType)
      : delegate_(std::move(delegate)), object_(std::move(object)), mediaType_(mediaType) {}
  void OnProgress(int32_t percent) override;
  void OnComplete(int32_t status, const char* path) override;

 private:
  std::shared_ptr<LMDownloadMediaDelegate> delegate_;
  LMContext object_;
  int mediaType_;
};

// ---- Users and discussions ----

class LMUserInfoOutputListener : public lmsdk::UserInfoListener, public LMBridge {
 public:
  LMUserInfoOutputListener(std::shared_ptr<LMGetUserInfoDelegate> delegate, LMContext object,
                           LMUserInfoCallback success, LMCodeCallback error)
      : delegate_(std::move(delegate)),
        object_(std::move(object)),
        success_(std::move(success)),
        error_(std::move(error)) {}
  void OnResponse(const char* userId, const char* name, const char* portraitUrl) override;
  void OnError(int32_t code) override;

 private:
  std::shared_ptr<LMGetUserInfoDelegate> delegate_;
  LMContext object_;
  LMUserInfoCallback success_;
  LMCodeCallback error_;
};

class LMDiscussionInfoListener : public lmsdk::DiscussionInfoListener, public LMBridge {
 public:
  LMDiscussionInfoListener(std::shared_ptr<LMGetDiscussionDelegate> delegate, LMContext object,
                           LMDiscussionCallback success, LMCodeCallback error)
      : delegate_(std::move(delegate)),
        object_(std::move(object)),
        success_(std::move(success)),
        error_(std::move(error)) {}
  void OnResponse(const lmsdk::StoredGroupInfo& info) override;
  void OnError(int32_t code) override;

 private:
  std::shared_ptr<LMGetDiscussionDelegate> delegate_;
  LMContext object_;
  LMDiscussionCallback success_;
  LMCodeCallback error_;
};

class LMCreateDiscussionListener : public lmsdk::CreateDiscussionListener, public LMBridge {
 public:
  LMCreateDiscussionListener(std::shared_ptr<LMCreateDiscussionDelegate> delegate,
                             LMDiscussionCallback success, LMCodeCallback error, LMContext object)
      : delegate_(std::move(delegate)),
        success_(std::move(success)),
        error_(std::move(error)),
        object_(std::move(object)) {}
  void OnResponse(const char* discussionId) override;
  void OnError(int32_t code) override;

 private:
  std::shared_ptr<LMCreateDiscussionDelegate> delegate_;
  LMDiscussionCallback success_;
  LMCodeCallback error_;
  std::string discussionId_;
  LMContext object_;
};

// Adding or removing members is reported once the discussion was fetched
// again; leaving ("quit") at once, without a discussion.
class LMOperateDiscussionListener : public lmsdk::PublishAckListener, public LMBridge {
 public:
  LMOperateDiscussionListener(std::optional<std::string> tag, std::string discussionId,
                              LMDiscussionCallback success, LMCodeCallback error)
      : tag_(std::move(tag)),
        discussionId_(std::move(discussionId)),
        success_(std::move(success)),
        error_(std::move(error)) {}
  void OnResponse(int32_t status) override;

 private:
  std::optional<std::string> tag_;
  std::string discussionId_;
  LMDiscussionCallback success_;
  LMCodeCallback error_;
};

class LMSetInviteStatusListener : public lmsdk::PublishAckListener, public LMBridge {
 public:
  LMSetInviteStatusListener(LMDoneCallback success, LMCodeCallback error, std::string discussionId)
      : success_(std::move(success)), error_(std::move(error)), discussionId_(std::move(discussionId)) {}
  void OnResponse(int32_t status) override;

 private:
  LMDoneCallback success_;
  LMCodeCallback error_;
  std::string discussionId_;
};

// ---- Acknowledgements with plain callbacks ----

// Status 0: success(); else error(status). The named bridges below differ only
// in the operations that make them.
class LMAckCallbackListener : public lmsdk::PublishAckListener, public LMBridge {
 public:
  LMAckCallbackListener(LMDoneCallback success, LMCodeCallback error)
      : success_(std::move(success)), error_(std::move(error)) {}
  void OnResponse(int32_t status) override;

 private:
  LMDoneCallback success_;
  LMCodeCallback error_;
};
class LMOperationAckListener : public LMAckCallbackListener {
  using LMAckCallbackListener::LMAckCallbackListener;
};
class LMBlackListOperationListener : public LMAckCallbackListener {
  using LMAckCallbackListener::LMAckCallbackListener;
};
class LMChatRoomOperationListener : public LMAckCallbackListener {
  using LMAckCallbackListener::LMAckCallbackListener;
};
class LMGroupOperationListener : public LMAckCallbackListener {
  using LMAckCallbackListener::LMAckCallbackListener;
};
class LMPublishAckPushSettiongOperationListener : public LMAckCallbackListener {
  using LMAckCallbackListener::LMAckCallbackListener;
};

// Notification status: status 0 gives success(1) when the server's value is 0
// (pushes not blocked), else success(0); other statuses error(status).
class LMStatusAckListener : public lmsdk::BizAckListener, public LMBridge {
 public:
  LMStatusAckListener(LMStatusCallback success, LMCodeCallback error)
      : success_(std::move(success)), error_(std::move(error)) {}
  void OnResponse(int32_t status, int32_t value) override;

 private:
  LMStatusCallback success_;
  LMCodeCallback error_;
};

class LMBlackListStatusListener : public lmsdk::BizAckListener, public LMBridge {
 public:
  LMBlackListStatusListener(LMStatusCallback success, LMCodeCallback error)
      : success_(std::move(success)), error_(std::move(error)) {}
  void OnResponse(int32_t status, int32_t value) override;

 private:
  LMStatusCallback success_;
  LMCodeCallback error_;
};

class LMBlacklistInfoListener : public lmsdk::BlacklistInfoListener, public LMBridge {
 public:
  LMBlacklistInfoListener(LMIdListCallback success, LMCodeCallback error)
      : success_(std::move(success)), error_(std::move(error)) {}
  void OnResponse(const char* userIds) override;
  void OnError(int32_t code) override;

 private:
  LMIdListCallback success_;
  LMCodeCallback error_;
};

class LMPushSettingOperationListener : public lmsdk::PushSettingListener, public LMBridge {
 public:
  LMPushSettingOperationListener(LMQuietHoursCallback success, LMCodeCallback error)
      : success_(std::move(success)), error_(std::move(error)) {}
  void OnResponse(const char* startTime, int32_t spanMinutes) override;
  void OnError(int32_t code) override;

 private:
  LMQuietHoursCallback success_;
  LMCodeCallback error_;
};

}  // namespace imlib

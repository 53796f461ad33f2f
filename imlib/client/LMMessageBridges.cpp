// The sending and media bridges: send acknowledgements, picture uploads and
// media downloads.
#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"
#include "imlib/model/LMImageMessage.h"
#include "protocol-stack/lmsdk/entry/ClientEntry.h"

namespace imlib {

namespace {
constexpr int32_t kTransferPersisted = 3;
}

void LMSendMessageListener::OnResponse(int32_t status) {
  // The answer is in the store by now: whoever reads the row from here on
  // reads the outcome, and no longer a send in flight.
  if (message_ && message_->messageId >= 1)
    LMIMClient::sharedLMIMClient().sendEnded(file_, message_->messageId);
  // A logged-out account's send: its row is in a closed store, and the id
  // may name another user's message now. No screen hears of it.
  if (status == lmsdk::kStatusStoreClosed) {
    release();
    return;
  }
  if (status == lmsdk::kStatusNetUnavailable) LMIMClient::sharedLMIMClient().reconnectSoon();
  if (delegate_) {
    delegate_->responseSendMessageStatus(status, message_ ? message_->messageId : 0, object_);
  }
  release();
}

void LMLateSendListener::setDelegate(std::weak_ptr<LMLateSendDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void LMLateSendListener::OnLateResponse(int64_t messageId, int32_t status, int32_t conversationType,
                                        const char* targetId, uint64_t) {
  // The client tells only while the message's store file is the open one,
  // and holds it open meanwhile: a logged-out account's never comes here.
  std::shared_ptr<LMLateSendDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  if (delegate) {
    delegate->responseLateSendMessageStatus(
        status, messageId, static_cast<uint64_t>(conversationType), targetId ? targetId : "");
  }
}

void LMUploadFileListener::OnProgress(int32_t percent) {
  if (delegate_) delegate_->responseProgress(percent, message_->messageId, object_);
}

void LMUploadFileListener::OnComplete(int32_t status, const char* url) {
  // A logged-out account's picture: its row is in a closed store, and the
  // id may name another user's message now. No screen hears of it.
  if (status == lmsdk::kStatusStoreClosed) {
    LMIMClient::sharedLMIMClient().sendEnded(file_, message_->messageId);
    release();
    return;
  }
  if (status != 0) {
    // The stored message keeps its local picture path; it is marked failed
    // rather than left "sending" with no answer to come.
    const bool closed = message_->messageId >= 1 &&
                        lmsdk::SetSendStatusInFile(file_, message_->messageId, SentStatus_FAILED) ==
                            lmsdk::kStatusStoreClosed;
    LMIMClient::sharedLMIMClient().sendEnded(file_, message_->messageId);
    if (closed) {
      release();
      return;
    }
    if (delegate_) delegate_->responseError(status, message_->messageId, object_);
    release();
    return;
  }
  auto image = std::dynamic_pointer_cast<LMImageMessage>(message_->content);
  std::optional<std::string> text;
  if (image) {
    image->imageUrl = url ? url : "";
    if (auto bytes = image->encode()) text = std::string(bytes->begin(), bytes->end());
  }
  const char* content = text ? text->c_str() : nullptr;
  if (lmsdk::UpdateContentInFile(file_, message_->messageId, content) ==
      lmsdk::kStatusStoreClosed) {
    LMIMClient::sharedLMIMClient().sendEnded(file_, message_->messageId);
    release();
    return;
  }
  // Should the file close from here on, the send answers kStatusStoreClosed
  // without going out. The open send goes on until its answer.
  auto* send = LMBridgeKeeper::keep<LMSendMessageListener>(delegate_, object_, message_, file_);
  const std::optional<std::string> push = message_->content ? message_->content->pushContent
                                                            : std::nullopt;
  lmsdk::SendMessage(message_->targetId.c_str(), static_cast<int32_t>(conversationType_),
                     kTransferPersisted, message_->objectName.c_str(), content,
                     push ? push->c_str() : nullptr, message_->messageId, send, file_);
  release();
}

void LMDownFileListener::OnProgress(int32_t percent) {
  if (delegate_) delegate_->responseProgress(percent, object_);
}

void LMDownFileListener::OnComplete(int32_t status, const char* path) {
  if (delegate_) {
    if (status == 0) {
      delegate_->responseSuccess(path ? path : "");
    } else {
      delegate_->responseError(status, object_);
    }
  }
  release();
}

}  // namespace imlib

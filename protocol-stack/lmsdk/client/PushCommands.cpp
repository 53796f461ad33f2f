#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

// ---- blocking notifications per conversation -----------------------------

void CBlockPushCommand::SetArgs(const CBlockPushArgs& args) {
  operation_ = args.operation;
  targetId_ = args.targetId;
  conversationType_ = args.conversationType;
  askServer_ = args.askServer;
  listener_ = args.listener;
  topic_ = BlockPushTopic(operation_);
}

void CBlockPushCommand::Encode() {
  if (operation_ < 0) {
    // No topic serves a conversation type outside 1 to 6: nothing is asked.
    if (listener_ != nullptr) listener_->OnResponse(kStatusParameterError, 0);
    return;
  }
  if (!askServer_) {
    int32_t value = 0;
    if (targetId_.empty() && conversationType_ == 1) targetId_ = currentUserId_;
    if (client_->Store().GetBlockPush(targetId_.c_str(), conversationType_, value) &&
        listener_ != nullptr && value != 0) {
      listener_->OnResponse(0, value == kPushNotBlocked ? 0 : value);
      return;
    }
    askServer_ = true;
  }
  pb::BlockPushInput body;
  body.set_targetid(targetId_);
  Query(topic_, currentUserId_, 0, body);
}

void CBlockPushCommand::OnResult() {
  FreeReply();
  CMessageStore& store = client_->Store();
  int32_t value = 0;
  int32_t status = status_;
  switch (operation_) {
    case 0:
    case 2:
      if (status == 0) {
        store.SetBlockPush(targetId_.c_str(), conversationType_, kPushBlocked);
        value = kPushBlocked;
      }
      break;
    case 1:
    case 3:
      if (status == 0) store.SetBlockPush(targetId_.c_str(), conversationType_, kPushNotBlocked);
      break;
    default:
      // The answer is the status itself: 0 not blocked, 1 blocked. Only
      // those two settle the stored value; anything else (a failure, an
      // unknown answer) reaches the listener as it came, store untouched.
      if (status == 1) {
        store.SetBlockPush(targetId_.c_str(), conversationType_, kPushBlocked);
        status = 0;
        value = kPushBlocked;
      } else if (status == 0) {
        store.SetBlockPush(targetId_.c_str(), conversationType_, kPushNotBlocked);
      }
      break;
  }
  if (listener_ != nullptr) listener_->OnResponse(status, value);
}

// ---- quiet hours ---------------------------------------------------------

void CAddPushSettingCommand::SetArgs(const CAddPushSettingArgs& args) {
  startTime_ = args.startTime;
  span_ = args.spanMinutes;
  listener_ = args.listener;
}

void CAddPushSettingCommand::Encode() {
  pb::AddUnpushPeriodInput body;
  body.set_starttime(startTime_);
  body.set_spanmins(span_);
  Query("addUnpush", "", 1, body);
}

void CAddPushSettingCommand::OnResult() {
  FreeReply();
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CRemovePushSettingCommand::Encode() {
  pb::DeleteUnpushPeriodInput body;
  body.set_placeholder(0);
  Query("delUnpush", "", 1, body);
}

void CRemovePushSettingCommand::OnResult() {
  FreeReply();
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CQueryPushSettingCommand::Encode() {
  pb::QueryUnpushPeriodInput body;
  body.set_placeholder(0);
  Query("qryUnpush", "", 1, body);
}

void CQueryPushSettingCommand::Decode() {
  pb::QueryUnpushPeriodOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  if (reply.has_starttime()) startTime_ = reply.starttime();
  if (reply.has_spanmins()) span_ = reply.spanmins();
}

void CQueryPushSettingCommand::OnResult() {
  FreeReply();
  if (listener_ == nullptr) return;
  if (status_ == 0) {
    listener_->OnResponse(startTime_.c_str(), span_);
  } else {
    listener_->OnError(status_);
  }
}

}  // namespace lmsdk

#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

// ---- blocking notifications per conversation -----------------------------

void CBlockPushCommand::Encode() {
  BizAckListener* listener = args_.listener;
  if (args_.operation < 0) {
    // No topic serves a conversation type outside 1 to 6: nothing is asked.
    if (listener != nullptr) listener->OnResponse(kStatusParameterError, 0);
    return;
  }
  if (!args_.askServer) {
    int32_t value = 0;
    if (args_.targetId.empty() && args_.conversationType == 1) args_.targetId = currentUserId_;
    if (client_->Store().GetBlockPush(args_.targetId.c_str(), args_.conversationType, value) &&
        listener != nullptr && value != 0) {
      listener->OnResponse(0, value == kPushNotBlocked ? 0 : value);
      return;
    }
    args_.askServer = true;
  }
  pb::BlockPushInput body;
  body.set_targetid(args_.targetId);
  Query(BlockPushTopic(args_.operation), currentUserId_, 0, body);
}

void CBlockPushCommand::OnResult() {
  FreeReply();
  // The value the answer settles (0: none) and what the listener hears.
  int32_t kept = 0;
  int32_t value = 0;
  int32_t status = status_;
  switch (args_.operation) {
    case 0:
    case 2:
      if (status == 0) kept = value = kPushBlocked;
      break;
    case 1:
    case 3:
      if (status == 0) kept = kPushNotBlocked;
      break;
    default:
      // The answer is the status itself: 0 not blocked, 1 blocked. Only
      // those two settle the stored value; anything else (a failure, an
      // unknown answer) reaches the listener as it came, store untouched.
      if (status == 1) {
        kept = value = kPushBlocked;
        status = 0;
      } else if (status == 0) {
        kept = kPushNotBlocked;
      }
      break;
  }
  if (kept != 0) {
    // Kept in the store file the request was made from only.
    CMessageStore::FileHold file = HoldStoreFile();
    if (file) {
      client_->Store().SetBlockPush(args_.targetId.c_str(), args_.conversationType, kept);
    } else {
      status = kStatusStoreClosed;
      value = 0;
    }
  }
  if (args_.listener != nullptr) args_.listener->OnResponse(status, value);
}

// ---- quiet hours ---------------------------------------------------------

AckedRequest AddPushSettingRequest(const std::string& startTime, int32_t spanMinutes,
                                   PublishAckListener* listener) {
  pb::AddUnpushPeriodInput body;
  body.set_starttime(startTime);
  body.set_spanmins(spanMinutes);
  return {topics::kAddUnpush, "", 1, EncodeBody(body), nullptr, nullptr, listener};
}

AckedRequest RemovePushSettingRequest(PublishAckListener* listener) {
  pb::DeleteUnpushPeriodInput body;
  body.set_placeholder(0);
  return {topics::kDelUnpush, "", 1, EncodeBody(body), nullptr, nullptr, listener};
}

void CQueryPushSettingCommand::Encode() {
  pb::QueryUnpushPeriodInput body;
  body.set_placeholder(0);
  Query(topics::kQryUnpush, "", 1, body);
}

void CQueryPushSettingCommand::Decode() {
  pb::QueryUnpushPeriodOutput reply;
  reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
  if (reply.has_starttime()) startTime_ = reply.starttime();
  if (reply.has_spanmins()) span_ = reply.spanmins();
}

void CQueryPushSettingCommand::OnResult() {
  FreeReply();
  AnswerOrError(args_.listener, status_,
                [&](PushSettingListener& l) { l.OnResponse(startTime_.c_str(), span_); });
}

}  // namespace lmsdk

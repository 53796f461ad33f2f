// The bridges of users, discussions, blacklist, groups, chat rooms and
// notification settings.

#include "imlib/client/LMBridges.h"
#include "imlib/client/LMIMClient.h"

namespace imlib {

namespace {
// A null C string from the SDK reads as empty text, so every model field gets a string even when a
// callback passes none.
std::string Text(const char* s) { return s ? s : ""; }
// A buffer with no data gives empty text. Otherwise exactly Length() bytes are copied, so zero
// bytes inside are kept and no terminator is needed.
std::string BufferText(const lmsdk::CDataBuffer& b) {
  return b.Data() ? std::string(b.Data(), b.Length()) : std::string();
}

// A refused change of a discussion goes to the error callback; an accepted
// one makes the next discussion fetch ask the server again. True when
// accepted.
bool DiscussionChanged(int32_t status, const LMCodeCallback& error) {
  if (status != 0) {
    if (error) error(status);
    return false;
  }
  LMIMClient::sharedLMIMClient().setDiscussionRefresh();
  return true;
}
}  // namespace

// Splits newline-separated ids and drops empty pieces. For example "a\n\nb\n" gives {"a", "b"},
// and null or "" gives an empty list. The last id needs no trailing newline: when find gives npos,
// substr takes the rest and the loop stops.
std::vector<std::string> splitIdList(const char* text) {
  std::vector<std::string> ids;
  if (!text) return ids;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    if (!piece.empty()) ids.emplace_back(piece);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return ids;
}

// Maps a stored group record onto a discussion. The record's admin becomes the creator, its
// category the conversation type and its blockPush the push status, and its member ids are split
// on newlines.
LMDiscussion discussionFromRecord(const lmsdk::StoredGroupInfo& record) {
  LMDiscussion d;
  d.discussionId = BufferText(record.groupId);
  d.discussionName = BufferText(record.name);
  d.creatorId = BufferText(record.adminId);
  d.conversationType = record.category;
  d.memberIdList = splitIdList(BufferText(record.memberIds).c_str());
  d.inviteStatus = record.inviteStatus;
  d.pushMessageNotificationStatus = record.blockPush;
  return d;
}

// ---- Users ----

void LMUserInfoOutputListener::OnResponse(const char* userId, const char* name,
                                          const char* portraitUrl) {
  // The user is built once and handed to both the delegate and the success callback; either, both
  // or neither may be set.
  const LMUserInfo user(Text(userId), Text(name), Text(portraitUrl));
  if (delegate_) delegate_->responseGetUserInfoSuccess(user);
  if (success_) success_(user);
  release();
}

void LMUserInfoOutputListener::OnError(int32_t code) {
  // A zero code reports to no one, yet the bridge is still released.
  if (code != 0) {
    if (delegate_) delegate_->responseGetUserInfoError(code);
    if (error_) error_(code);
  }
  release();
}

// ---- Discussions ----

void LMDiscussionInfoListener::OnResponse(const lmsdk::StoredGroupInfo& info) {
  const LMDiscussion discussion = discussionFromRecord(info);
  if (delegate_) delegate_->responseDiscussionInfoSuccess(discussion, object_);
  if (success_) success_(discussion);
  release();
}

void LMDiscussionInfoListener::OnError(int32_t code) {
  if (delegate_) delegate_->responseDiscussionInfoError(code, object_);
  if (error_) error_(code);
  release();
}

// A creation is not reported from the id alone. The discussion is marked for refresh and
// refetched, and the caller is told about the full record.
void LMCreateDiscussionListener::OnResponse(const char* discussionId) {
  discussionId_ = Text(discussionId);
  auto& client = LMIMClient::sharedLMIMClient();
  client.setDiscussionRefresh();
  LMDiscussionCallback success;
  LMCodeCallback error;
  // A delegate wins over the stored callbacks: when one is set, the callbacks passed on are
  // wrappers that call it, and success_ and error_ go unused. A refetch that finds no discussion
  // tells the delegate nothing.
  if (delegate_) {
    success = [delegate = delegate_, object = object_](const std::optional<LMDiscussion>& d) {
      if (d) delegate->responseCreateDiscussionSuccess(*d, object);
    };
    error = [delegate = delegate_](int code) { delegate->responseCreateDiscussionError(code); };
  } else {
    success = success_;
    error = error_;
  }
  // What the caller is told now travels with the refetch; this bridge is done.
  const std::string id = discussionId_;
  release();
  client.refetchDiscussion(id, std::move(success), std::move(error));
}

void LMCreateDiscussionListener::OnError(int32_t code) {
  if (delegate_) delegate_->responseCreateDiscussionError(code);
  if (error_) error_(code);
  release();
}

void LMOperateDiscussionListener::OnResponse(int32_t status) {
  if (!DiscussionChanged(status, error_)) {
    release();
    return;
  }
  // A "quit" succeeds with no discussion and skips the refetch. Every other tag refetches and
  // reports through the callbacks moved out below.
  if (tag_ == "quit") {
    if (success_) success_(std::nullopt);
    release();
    return;
  }
  // The callbacks are moved out before release() so that they last through the refetch.
  auto success = std::move(success_);
  auto error = std::move(error_);
  const std::string id = discussionId_;
  release();
  LMIMClient::sharedLMIMClient().refetchDiscussion(id, std::move(success), std::move(error));
}

void LMSetInviteStatusListener::OnResponse(int32_t status) {
  if (!DiscussionChanged(status, error_)) {
    release();
    return;
  }
  // This refetch reports to no one. Success is told at once, without waiting for the refreshed
  // discussion.
  LMIMClient::sharedLMIMClient().refetchDiscussion(discussionId_, nullptr, nullptr);
  if (success_) success_();
  release();
}

// ---- Plain acknowledgements ----

void LMAckCallbackListener::OnResponse(int32_t status) {
  if (status == 0) {
    if (success_) success_();
  } else if (error_) {
    error_(status);
  }
  release();
}

void LMStatusAckListener::OnResponse(int32_t status, int32_t value) {
  if (status == 0) {
    // The value is inverted: 0 gives 1 and any other value gives 0, so 3 gives 0.
    if (success_) success_(value == 0 ? 1 : 0);
  } else if (error_) {
    error_(status);
  }
  release();
}

void LMBlackListStatusListener::OnResponse(int32_t status, int32_t value) {
  if (status == 0) {
    // Unlike the status acknowledgement above, the value is passed on unchanged.
    if (success_) success_(value);
  } else if (error_) {
    error_(status);
  }
  release();
}

void LMBlacklistInfoListener::OnResponse(const char* userIds) {
  // A null list gives no ids; otherwise the ids are split on newlines.
  if (success_) success_(splitIdList(userIds));
  release();
}

void LMBlacklistInfoListener::OnError(int32_t code) {
  if (error_) error_(code);
  release();
}

void LMPushSettingOperationListener::OnResponse(const char* startTime, int32_t spanMinutes) {
  if (success_) {
    // A null start time goes on as no value rather than as empty text; the span in minutes is
    // passed unchanged.
    success_(startTime ? std::optional<std::string>(startTime) : std::nullopt, spanMinutes);
  }
  release();
}

void LMPushSettingOperationListener::OnError(int32_t code) {
  if (error_) error_(code);
  release();
}

}  // namespace imlib

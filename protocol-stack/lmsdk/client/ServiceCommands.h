// The commands of every request but the messages themselves: groups (list
// sync, join, quit), chat rooms (join, quit), discussions (create with
// members, invite, remove a member, rename, open or close invitations, leave,
// fetch), user information, the blacklist, notification blocking and quiet
// hours. Each sends one QUERY (two for the group sync and create-and-invite),
// writes what a successful answer settles into the store and answers its
// listener once.
//
// Most requests are answered by their status alone: those are rows of one
// table (AckedRequest, made by the *Request functions below) run by one
// command, CAckedCommand. The others have a command class of their own.
//
// What an answer writes goes to the store file the request was made from
// (see CCommand): an answer that would write after that file closed writes
// nothing, and its listener hears kStatusStoreClosed (the error callback of
// the listeners that have one).
//
// Requests that the store can answer (a user, a discussion, a blocking value)
// answer inside Encode on the caller's thread, without a request.
//
// Thread safety: see CCommand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/client/CCommand.h"
#include "protocol-stack/lmsdk/client/CommandArgs.h"

namespace lmsdk {

// ---- requests answered by their status alone -------------------------------

// One QUERY with its encoded body. On status 0 `settle` writes what the
// answer settled (store rows, the current chat room) while the store file
// the request was made from is held open; then the listener hears the
// status. After that file has closed (a logout) nothing is settled and the
// listener hears kStatusStoreClosed. `prepare` runs on the caller's thread
// before the send.
struct AckedRequest {
  const char* topic = "";
  std::string targetId;
  int qos = 0;
  std::string body;
  std::function<void(LucloudClient&)> prepare;
  std::function<void(LucloudClient&)> settle;
  PublishAckListener* listener = nullptr;
};

class CAckedCommand final : public CCommand {
 public:
  void SetArgs(const AckedRequest& request) { request_ = request; }
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  AckedRequest request_;
};

// The rows. Groups: join ("joinGrp") or quit ("exitGrp") the groups,
// addressed to the last one.
AckedRequest GroupMembershipRequest(bool join, const CGroupArgs& groups);
// Chat rooms: joining empties the room's stored conversation first and
// pulls its recent messages once in.
AckedRequest JoinChatRoomRequest(const std::string& chatRoomId, int32_t count,
                                 PublishAckListener* listener);
AckedRequest QuitChatRoomRequest(const std::string& chatRoomId, PublishAckListener* listener);
// Discussions.
AckedRequest InviteMembersRequest(const std::string& discussionId,
                                  const std::vector<std::string>& userIds,
                                  PublishAckListener* listener);
AckedRequest RemoveMemberRequest(const std::string& discussionId, const std::string& userId,
                                 PublishAckListener* listener);
AckedRequest RenameDiscussionRequest(const std::string& discussionId, const std::string& name,
                                     PublishAckListener* listener);
// `status`: 0 open, 1 closed.
AckedRequest InviteStatusRequest(const std::string& discussionId, int32_t status,
                                 PublishAckListener* listener);
AckedRequest QuitDiscussionRequest(const std::string& discussionId,
                                   PublishAckListener* listener);
// The blacklist of `ownerId` (the current user): add ("addBlack") or remove
// ("rmBlack") `userId`.
AckedRequest BlacklistChangeRequest(bool add, const std::string& ownerId,
                                    const std::string& userId, PublishAckListener* listener);
// Quiet hours.
AckedRequest AddPushSettingRequest(const std::string& startTime, int32_t spanMinutes,
                                   PublishAckListener* listener);
AckedRequest RemovePushSettingRequest(PublishAckListener* listener);

// ---- commands of their own ---------------------------------------------------

// A command that keeps its argument holder whole.
template <class Args>
class CArgsCommand : public CCommand {
 public:
  void SetArgs(const Args& args) { args_ = args; }

 protected:
  Args args_;
};

// The group list: "uGcmpr" compares hashes, "pGrps" sends the list when
// they differ.
class CSyncGroupCommand final : public CArgsCommand<CGroupArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  bool hashSame_ = false;
  int phase_ = 0;
};

// "crDiz", then "invtDiz" into the new discussion.
class CCreateInviteDiscussionCommand final : public CArgsCommand<CCreateInviteDiscussionArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string discussionId_;
  bool created_ = false;
  int phase_ = 0;
};

class CDiscussionInfoCommand final : public CArgsCommand<CDiscussionInfoArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  StoredGroupInfo record_;
  bool fetched_ = false;  // record_ is the server's answer, to be kept
};

class CUserInfoCommand final : public CArgsCommand<CUserInfoArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  StoredUserInfo record_;
  std::string fetchedId_;  // the id the server's answer names, to be kept
  bool fetched_ = false;
};

class CBlacklistStatusCommand final : public CArgsCommand<CBlacklistArgsEx> {
 public:
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;
};

class CBlacklistInfoCommand final : public CArgsCommand<CBlacklistInfoArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string list_;
};

// Block-push values as the store keeps them.
inline constexpr int32_t kPushBlocked = 100;
inline constexpr int32_t kPushNotBlocked = 1;

class CBlockPushCommand final : public CArgsCommand<CBlockPushArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;
};

class CQueryPushSettingCommand final : public CArgsCommand<CQueryPushSettingArgs> {
 public:
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string startTime_;
  int32_t span_ = 0;
};

}  // namespace lmsdk

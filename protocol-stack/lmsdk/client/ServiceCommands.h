// The commands of every request but the messages themselves: groups (list
// sync, join, quit), chat rooms (join, quit), discussions (create with
// members, invite, remove a member, rename, open or close invitations, leave,
// fetch), user information, the blacklist, notification blocking and quiet
// hours. Each sends one QUERY (two for the group sync and create-and-invite),
// writes what a successful answer settles into the store and answers its
// listener once.
//
// Requests that the store can answer (a user, a discussion, a blocking value)
// answer inside Encode on the caller's thread, without a request.
//
// Thread safety: see CCommand.
#pragma once

#include <string>
#include <vector>

#include "protocol-stack/lmsdk/client/CCommand.h"
#include "protocol-stack/lmsdk/client/CommandArgs.h"

namespace lmsdk {

// ---- groups --------------------------------------------------------------

class CSyncGroupCommand final : public CCommand {
 public:
  void SetArgs(const CGroupArgs& args);
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::vector<TargetEntry> groups_;
  PublishAckListener* listener_ = nullptr;
  bool hashSame_ = false;
  int phase_ = 0;
};

// Join ("joinGrp") or quit ("exitGrp") the groups, addressed to the last one.
class CGroupMembershipCommand : public CCommand {
 public:
  void SetArgs(const CGroupArgs& args);
  void Encode() override;

 protected:
  CGroupMembershipCommand(const char* topic, bool join) : topic_(topic), join_(join) {}
  void Decode() override {}
  void OnResult() override;

 private:
  const char* topic_;
  bool join_;
  std::vector<TargetEntry> groups_;
  PublishAckListener* listener_ = nullptr;
};

class CJoinGroupCommand final : public CGroupMembershipCommand {
 public:
  CJoinGroupCommand() : CGroupMembershipCommand("joinGrp", true) {}
};

class CQuitGroupCommand final : public CGroupMembershipCommand {
 public:
  CQuitGroupCommand() : CGroupMembershipCommand("exitGrp", false) {}
};

// ---- chat rooms ----------------------------------------------------------

class CJoinChatRoomCommand final : public CCommand {
 public:
  void SetArgs(const CChatRoomArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string chatRoomId_;
  int32_t count_ = 0;
  PublishAckListener* listener_ = nullptr;
};

class CQuitChatRoomCommand final : public CCommand {
 public:
  void SetArgs(const CChatRoomArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string chatRoomId_;
  PublishAckListener* listener_ = nullptr;
};

// ---- discussions ---------------------------------------------------------

class CCreateInviteDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CCreateInviteDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string name_;
  std::string discussionId_;
  std::vector<std::string> userIds_;
  CreateDiscussionListener* listener_ = nullptr;
  bool created_ = false;
  int phase_ = 0;
};

class CInviteMemberDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CInviteMemberDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string discussionId_;
  std::vector<std::string> userIds_;
  PublishAckListener* listener_ = nullptr;
};

class CRemoveMemberDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CRemoveMemberDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string discussionId_;
  std::string userId_;
  PublishAckListener* listener_ = nullptr;
};

class CRenameDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CRenameDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string discussionId_;
  std::string name_;
  PublishAckListener* listener_ = nullptr;
};

class CInviteStatusDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CInviteStatusDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string discussionId_;
  int32_t inviteStatus_ = 0;
  PublishAckListener* listener_ = nullptr;
};

class CQuitDiscussionCommand final : public CCommand {
 public:
  void SetArgs(const CQuitDiscussionArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string discussionId_;
  PublishAckListener* listener_ = nullptr;
};

class CDiscussionInfoCommand final : public CCommand {
 public:
  void SetArgs(const CDiscussionInfoArgs& args);
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string discussionId_;
  bool fetchRemote_ = false;
  bool fromCache_ = false;
  StoredGroupInfo record_;
  DiscussionInfoListener* listener_ = nullptr;
};

// ---- users and the blacklist ---------------------------------------------

class CUserInfoCommand final : public CCommand {
 public:
  void SetArgs(const CUserInfoArgs& args);
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string userId_;
  bool fetchRemote_ = false;
  bool fromCache_ = false;
  StoredUserInfo record_;
  UserInfoListener* listener_ = nullptr;
};

// Add ("addBlack") or remove ("rmBlack") a user.
class CBlacklistChangeCommand : public CCommand {
 public:
  void SetArgs(const CBlacklistArgs& args);
  void Encode() override;

 protected:
  CBlacklistChangeCommand(const char* topic, bool add) : topic_(topic), add_(add) {}
  void Decode() override {}
  void OnResult() override;

 private:
  const char* topic_;
  bool add_;
  std::string userId_;
  PublishAckListener* listener_ = nullptr;
};

class CAddBlacklistCommand final : public CBlacklistChangeCommand {
 public:
  CAddBlacklistCommand() : CBlacklistChangeCommand("addBlack", true) {}
};

class CRemoveBlacklistCommand final : public CBlacklistChangeCommand {
 public:
  CRemoveBlacklistCommand() : CBlacklistChangeCommand("rmBlack", false) {}
};

class CBlacklistStatusCommand final : public CCommand {
 public:
  void SetArgs(const CBlacklistArgsEx& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string userId_;
  BizAckListener* listener_ = nullptr;
};

class CBlacklistInfoCommand final : public CCommand {
 public:
  void SetArgs(const CBlacklistInfoArgs& args) { listener_ = args.listener; }
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  std::string list_;
  BlacklistInfoListener* listener_ = nullptr;
};

// ---- notification settings -----------------------------------------------

// Block-push values as the store keeps them.
inline constexpr int32_t kPushBlocked = 100;
inline constexpr int32_t kPushNotBlocked = 1;

class CBlockPushCommand final : public CCommand {
 public:
  void SetArgs(const CBlockPushArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  int32_t operation_ = 0;
  std::string targetId_;
  int32_t conversationType_ = 0;
  bool askServer_ = false;
  std::string topic_;
  BizAckListener* listener_ = nullptr;
};

class CAddPushSettingCommand final : public CCommand {
 public:
  void SetArgs(const CAddPushSettingArgs& args);
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  std::string startTime_;
  int32_t span_ = 0;
  PublishAckListener* listener_ = nullptr;
};

class CRemovePushSettingCommand final : public CCommand {
 public:
  void SetArgs(const CRemovePushSettingArgs& args) { listener_ = args.listener; }
  void Encode() override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  PublishAckListener* listener_ = nullptr;
};

class CQueryPushSettingCommand final : public CCommand {
 public:
  void SetArgs(const CQueryPushSettingArgs& args) { listener_ = args.listener; }
  void Encode() override;

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  PushSettingListener* listener_ = nullptr;
  std::string startTime_;
  int32_t span_ = 0;
};

}  // namespace lmsdk

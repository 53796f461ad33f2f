// SampleActs: the groups of acts that serve the sample community, one
// install function per area of the app. installSampleActs() (SampleData.h)
// installs them all; each group lives in its own source file.
//
// Internal to testpeers/community.
#pragma once

#include <memory>

#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleCommunity.h"

namespace testpeers {

// "forumList", "talkList", "live", "indexRec", "userLogin", "attentionUser".
void installListActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

// "center", "addReplyByCenter", "isAttention", "attention",
// "cancleAttention".
void installUserActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

// "collectTalk", "cancleCollect", "search".
void installBackpackActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

// "login" (QQ), "register", "getUser", "saveUser", "updateAddr".
void installAccountActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

// The thread pages: "talkOne" (the thread's web page), "replyTalk",
// "followTalk", "addTalk", "isCollect", "toCollect", "daShang" and
// "uploadImg", whose pictures are served back.
void installTalkActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

}  // namespace testpeers

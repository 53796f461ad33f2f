// SampleActs: the groups of acts that serve the sample community, one
// install function per area of the app. installSampleActs() (SampleData.h)
// installs them all; each group lives in its own source file.
//
// Internal to testpeers/community.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleCommunity.h"
#include "testpeers/community/TextLimits.h"

namespace testpeers {

// The refusal `words` when `text` is longer than `limit` characters
// (TextLimits.h).
std::optional<PeerReply> refuseLongText(std::string_view text, const char* words,
                                        size_t limit = kMaxPostCharacters);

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
// "uploadImg", whose pictures are served back; and the words that refuse a
// post's form over the form limit (CommunityPeer::setFormTooLarge).
void installTalkActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community);

}  // namespace testpeers

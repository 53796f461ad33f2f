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

namespace testpeers {

// The longest title or text of a post (a reply, a follow-up, a new thread, a
// quick reply), in characters (Unicode code points): as much as a person
// types. A longer one is refused in these words, and nothing of it is kept.
constexpr size_t kMaxPostCharacters = 50'000;
constexpr const char* kContentTooLong = "内容太长，不能超过50000个字";
constexpr const char* kTitleTooLong = "标题太长，不能超过50000个字";

// The refusal `words` when `text` is longer than kMaxPostCharacters.
std::optional<PeerReply> refuseLongText(std::string_view text, const char* words);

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

// SampleData: a small community (forums, threads, live threads, users) that
// the community peer serves by default, so that the app has something real to
// show in local runs and tests have stable records to expect.
//
// installSampleActs() gives the peer handlers for every act it serves (see
// SampleActs.h) over a SampleCommunity, which the acts may change. Image
// addresses in the records are paths on the peer ("/images/..."); the handlers
// prefix the peer's origin.
//
// Thread safety: SampleData is a plain value; the peer serves it through a
// SampleCommunity, which guards it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

namespace testpeers {

class CommunityPeer;
class SampleCommunity;

struct SampleUser {
  int64_t id = 0;
  std::string loginName;  // "userName" of "userLogin"
  std::string passwordHash;  // "passWord" of "userLogin", kept as Passwords.h makes it
  std::string nike;
  std::string headImg;    // path on the peer
  std::string addr;
  int64_t level = 0;
  double process = 0;     // progress in the level, 0..1
  std::string imName;     // messaging user id ("name")
  std::string imToken;    // messaging token ("token")
  std::string userType;   // "qq" for an account made by QQ login, else ""
  std::string qqOpenId;   // the QQ open id of a QQ-made account

  bool operator==(const SampleUser&) const = default;
};

struct SampleThreadType {
  int64_t smallId = 0;
  std::string smallName;

  bool operator==(const SampleThreadType&) const = default;
};

struct SampleForum {
  int64_t id = 0;
  std::string name;
  std::vector<SampleThreadType> includeType;

  bool operator==(const SampleForum&) const = default;
};

struct SampleTalk {
  int64_t id = 0;
  int64_t forumId = 0;
  int64_t userId = 0;
  std::string talkTitle;
  std::string replyTime;  // "yyyy-MM-dd HH:mm:ss.SSS"
  int64_t replyNum = 0;
  bool isDing = false;
  bool isJing = false;
  std::string mobilePic;  // path on the peer, may be empty
  bool isLive = false;
  std::string talkType;   // live type: "生存直播", ...
  int64_t hot = 0;        // order of "hot"
  bool liveNow = false;   // still being reported (order "new")

  bool operator==(const SampleTalk&) const = default;
};

// One row of a user's "center" lists: a reply addressed to the user, a
// system message to the user, or one of the user's own dynamics.
struct SampleMessage {
  int64_t ownerId = 0;     // whose list it is in
  std::string list;        // "reply", "system" or "dynamic"
  std::string type;        // "talk_reply_by_other", "talk_reply", "talk_add"; other values are mentions
  int64_t fromUserId = 0;  // who acted (replies); 0 for the system
  int64_t talkId = 0;
  std::string cont;        // the reply's or post's text
  std::string showText;    // a system message's text
  std::string insertTime;  // "yyyy-MM-dd HH:mm:ss.SSS"
  std::string cont2;       // the server's token that a quick reply sends back

  bool operator==(const SampleMessage&) const = default;
};

// One post of a thread: the starter's opening post first, then the replies
// in the order they came. Its text may hold addresses of pictures the peer
// keeps (uploads), which the thread page shows as pictures.
struct SamplePost {
  int64_t id = 0;
  int64_t talkId = 0;
  int64_t userId = 0;
  std::string content;
  std::string time;  // "yyyy-MM-dd HH:mm:ss.SSS"

  bool operator==(const SamplePost&) const = default;
};

// A reply sent from the user centre ("addReplyByCenter").
struct SampleQuickReply {
  int64_t loginId = 0;
  std::string cont2;
  std::string content;

  bool operator==(const SampleQuickReply&) const = default;
};

// A picture the service keeps (an upload), by its path on the peer: its
// size in bytes and where its bytes are, never the bytes themselves. They
// are in a file of the service's picture folder named after the path's last
// part, or, for a picture a state file of the older layout holds, in the row
// `storedRow` (its rowid, never 0) of that file's table of pictures.
struct SamplePicture {
  int64_t size = 0;
  int64_t storedRow = 0;

  bool operator==(const SamplePicture&) const = default;
};

struct SampleData {
  std::vector<SampleUser> users;
  std::vector<SampleForum> forums;
  std::vector<SampleTalk> talks;
  std::vector<std::pair<int64_t, int64_t>> follows;  // (follower, followed)
  std::set<std::pair<int64_t, int64_t>> collects;    // (user, thread)
  std::vector<SampleMessage> messages;
  std::vector<SampleQuickReply> quickReplies;
  std::vector<SamplePost> posts;
  std::set<std::pair<int64_t, int64_t>> tips;    // (user, thread): one tip each
  std::map<std::string, SamplePicture> uploads;  // path on the peer -> where its JPEG is
  std::optional<platform::Clock::WallTime> lastStamp;  // see nextTime()

  bool operator==(const SampleData&) const = default;

  const SampleUser* user(int64_t id) const;
  const SampleForum* forum(int64_t id) const;
  const SampleTalk* talk(int64_t id) const;
  bool isFollowing(int64_t follower, int64_t followed) const;
  // The posts of thread `talkId`, in order.
  std::vector<const SamplePost*> postsOf(int64_t talkId) const;
  // What the acts stamp new posts, threads and dynamics with: `now` (the
  // peer's clock), or just after the sample's newest time or the time given
  // before when `now` is not after them, so what is posted now reads as new.
  std::string nextTime(platform::Clock::WallTime now);

  // Files `writer`'s reply `content` as the next post of thread `talkId`
  // (counted in its "replyNum", the thread's time its own) and records it
  // wherever the service shows it: one of the writer's dynamics
  // ("talk_reply"), and a row of the "reply" list (messages, "@你") of the
  // thread's starter ("talk_reply_by_other") and of `repliedTo`, the writer
  // of the post or reply answered ("talk_reply"; 0: none), each told once
  // and never the writer himself. Returns the post's id. REQUIRES: the
  // thread exists.
  int64_t addReply(int64_t writer, int64_t talkId, int64_t repliedTo, const std::string& content,
                   platform::Clock::WallTime now);

  // Adds `count` users whom `follower` follows, after its other follows:
  // ids from 20001 (after any added before), nicknames "砖友01", "砖友02",
  // ... by id, messaging ids "u<id>", tokens "sample-token-<id>". Longer
  // lists of followed users than the service's page of 20.
  void addFollowedUsers(int64_t follower, int count);

  // The built-in community.
  static SampleData standard();
};

// Serves `community` from `peer` (and makes it the peer's community()).
void installSampleActs(CommunityPeer& peer, std::shared_ptr<SampleCommunity> community);

}  // namespace testpeers

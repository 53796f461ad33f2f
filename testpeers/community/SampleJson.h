// SampleJson: the JSON writers the sample acts share (records as the
// community service writes them, one page of a paged reply), and how a
// post's text names its pictures.
//
// Internal to testpeers/community. Records hold image paths on the peer; the
// writers prefix the peer's origin.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleData.h"

namespace testpeers::samplejson {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;


inline void put(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}
inline void put(Writer& w, const char* key, int64_t value) {
  w.Key(key);
  w.Int64(value);
}

// A user's picture as an address: paths on the peer get its origin; a full
// address (an uploaded picture) stays as saved.
inline std::string userImage(const SampleUser& u, const std::string& origin) {
  return u.headImg.rfind("/", 0) == 0 ? origin + u.headImg : u.headImg;
}

// The fields of a user record, inside an object the caller opened.
inline void writeUserFields(Writer& w, const SampleUser& u, const std::string& origin, bool withSecrets) {
  put(w, "id", u.id);
  put(w, "nike", u.nike);
  put(w, "headImg", userImage(u, origin));
  put(w, "level", u.level);
  w.Key("process");
  w.Double(u.process);
  put(w, "addr", u.addr);
  put(w, "name", u.imName);
  put(w, "userType", u.userType);
  if (withSecrets) put(w, "token", u.imToken);
}

inline void writeUser(Writer& w, const SampleUser& u, const std::string& origin, bool withSecrets) {
  w.StartObject();
  writeUserFields(w, u, origin, withSecrets);
  w.EndObject();
}

inline void writeTalk(Writer& w, const SampleTalk& t, const SampleData& data, const std::string& origin) {
  const SampleUser* u = data.user(t.userId);
  const SampleForum* f = data.forum(t.forumId);
  w.StartObject();
  put(w, "id", t.id);
  put(w, "talkTitle", t.talkTitle);
  put(w, "headImg", u ? userImage(*u, origin) : "");
  put(w, "icon", origin + "/images/level_" + std::to_string(u ? u->level : 0) + ".png");
  put(w, "userName", u ? u->nike : "");
  put(w, "userId", t.userId);
  put(w, "forumName", f ? f->name : "");
  put(w, "forumId", t.forumId);
  put(w, "replyNum", t.replyNum);
  put(w, "replyTime", t.replyTime);
  put(w, "isDing", t.isDing ? 1 : 0);
  put(w, "isJing", t.isJing ? 1 : 0);
  put(w, "mobilePic", t.mobilePic.empty() ? "" : origin + t.mobilePic);
  if (t.isLive) {
    put(w, "talkType", t.talkType);
    put(w, "isLive", t.liveNow ? 1 : 0);
  }
  w.EndObject();
}

inline int64_t pageParam(const PeerRequest& r) {
  auto page = platform::parseDecimalInteger(r.param("page")).value_or(1);
  return page < 1 ? 1 : page;
}

// Writes "page", "pageCount", "pageSize", "allCount" and "data" for one page
// of `rows`.
template <class WriteRow>
inline void writePage(Writer& w, size_t total, int64_t page, int64_t pageSize, WriteRow writeRow) {
  put(w, "page", page);
  put(w, "pageCount", static_cast<int64_t>((total + pageSize - 1) / pageSize));
  put(w, "pageSize", pageSize);
  put(w, "allCount", static_cast<int64_t>(total));
  w.Key("data");
  w.StartArray();
  size_t first = static_cast<size_t>((page - 1) * pageSize);
  for (size_t i = first; i < total && i < first + static_cast<size_t>(pageSize); ++i) writeRow(i);
  w.EndArray();
}

inline std::string text(const rapidjson::StringBuffer& b) { return std::string(b.GetString(), b.GetSize()); }

// Where the peer keeps uploaded pictures, and what joins the addresses in
// the answer to an upload of several.
constexpr const char* kUploadPrefix = "/upload/";
constexpr const char* kUploadSeparator = ";";

// One piece of a post's text: words, or the address of a picture the peer
// keeps.
struct PostPiece {
  std::string text;
  bool picture = false;
};

// A post's text in its pieces, in order. The app appends the upload's
// answer to what the user typed, so the addresses of the peer's pictures
// (origin + kUploadPrefix ... ".jpg") stand in the text; a separator right
// after one belongs to it.
inline std::vector<PostPiece> postPieces(const std::string& content, const std::string& origin) {
  const std::string prefix = origin + kUploadPrefix;
  std::vector<PostPiece> pieces;
  auto words = [&](size_t from, size_t to) {
    if (to > from) pieces.push_back({content.substr(from, to - from), false});
  };
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t at = content.find(prefix, pos);
    const size_t end = at == std::string::npos ? at : content.find(".jpg", at);
    if (end == std::string::npos) {
      words(pos, content.size());
      break;
    }
    words(pos, at);
    pieces.push_back({content.substr(at, end + 4 - at), true});
    pos = end + 4;
    if (content.compare(pos, 1, kUploadSeparator) == 0) ++pos;
  }
  return pieces;
}

// The words of a post without its pictures: what a row about the post (a
// dynamic, a reply told) carries in "cont".
inline std::string postWords(const std::string& content, const std::string& origin) {
  std::string out;
  for (const auto& piece : postPieces(content, origin))
    if (!piece.picture) out += piece.text;
  return out;
}


}  // namespace testpeers::samplejson

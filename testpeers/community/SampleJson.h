// SampleJson: the JSON writers the sample acts share (records as the
// community service writes them, one page of a paged reply).
//
// Internal to testpeers/community. Records hold image paths on the peer; the
// writers prefix the peer's origin.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>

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


}  // namespace testpeers::samplejson

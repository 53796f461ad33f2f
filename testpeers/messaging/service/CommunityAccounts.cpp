#include "testpeers/messaging/service/CommunityAccounts.h"

#include <utility>

#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "testpeers/community/TextLimits.h"

namespace lmpeer {

namespace {

bool IsFullAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// An account's columns; its nickname cut to the longest the community
// service takes now (substr counts characters), so that a longer one that
// an older service kept is never handed out whole.
const std::string kColumns = "SELECT im_name, im_token, substr(nike, 1, " +
                             std::to_string(testpeers::kMaxNicknameCharacters) +
                             "), head_img FROM users ";

}  // namespace

CommunityAccounts::CommunityAccounts(std::string path, std::string portraitOrigin)
    : path_(std::move(path)), portraitOrigin_(std::move(portraitOrigin)) {}

std::optional<MessagingService::User> CommunityAccounts::ByToken(const std::string& token) const {
  if (token.empty()) return std::nullopt;
  return Find((kColumns + "WHERE im_token = ?1 LIMIT 1").c_str(), token);
}

std::optional<MessagingService::User> CommunityAccounts::ById(const std::string& id) const {
  if (id.empty()) return std::nullopt;
  return Find((kColumns + "WHERE im_name = ?1 LIMIT 1").c_str(), id);
}

std::optional<MessagingService::User> CommunityAccounts::Find(const char* sql, const std::string& value) const {
  if (path_.empty()) return std::nullopt;
  lmsdk::SqliteConnection db;
  if (db.openReadOnly(path_) != SQLITE_OK) return std::nullopt;
  lmsdk::SqliteStatement st = db.prepare(sql);  // fails without the table
  if (!st.ok()) return std::nullopt;
  st.bindText(1, value);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  MessagingService::User user{st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3)};
  if (user.id.empty() || user.token.empty()) return std::nullopt;
  if (!IsFullAddress(user.portrait)) user.portrait = portraitOrigin_ + user.portrait;
  return user;
}

}  // namespace lmpeer

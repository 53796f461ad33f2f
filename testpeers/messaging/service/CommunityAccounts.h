// CommunityAccounts: the accounts the local community service registered,
// read from its state file, so that a user who registered there logs in to
// the messaging service with the token the community service gave him.
//
// The file is the community service's own SQLite database; each lookup
// opens it read-only (the community service may write it meanwhile: WAL,
// a busy wait on the shared clock), binds the token or id it looks for and
// reads the `users` row (`im_name`, `im_token`, `nike`, `head_img`); a
// nickname is read cut to the community service's bound
// (testpeers::kMaxNicknameCharacters), so that one an older service kept
// longer is never handed out whole (the user keeps his account). A
// missing file, a file without that table or a row that cannot be read is
// "no such account", never an error the service stops on.
//
// Thread safety: none needed; each call opens and closes a connection of
// its own (the service calls it on its server thread).
#pragma once

#include <optional>
#include <string>

#include "testpeers/messaging/service/MessagingService.h"

namespace lmpeer {

class CommunityAccounts {
 public:
  // `path` empty: no accounts. A portrait is `portraitOrigin` + the
  // account's avatar path, or the avatar as it is when it is a full
  // http(s) address.
  CommunityAccounts(std::string path, std::string portraitOrigin);

  // The account whose messaging token is `token` (never an empty one).
  std::optional<MessagingService::User> ByToken(const std::string& token) const;
  // The account whose messaging id is `id`.
  std::optional<MessagingService::User> ById(const std::string& id) const;

 private:
  std::optional<MessagingService::User> Find(const char* sql, const std::string& value) const;

  std::string path_;
  std::string portraitOrigin_;
};

}  // namespace lmpeer

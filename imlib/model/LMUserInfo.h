// LMUserInfo: a user as the chat kit shows it: the messaging user id, the
// display name and the portrait URL.
//
// A plain value: each of the three texts is unset until given and holds
// exactly what it was given. Reading name() while it is unset gives "用户"
// followed by the user id (just "用户" when the id is unset too), so a
// conversation with a stranger still shows a readable name.
//
// Thread safety: a value type with no shared state; copies may be handed to
// other threads freely, one object is not to be written from two threads.
#pragma once

#include <optional>
#include <string>

namespace imlib {

class LMUserInfo {
 public:
  LMUserInfo() = default;
  LMUserInfo(std::string userId, std::string name, std::string portraitUri)
      : userId_(std::move(userId)), name_(std::move(name)), portraitUri_(std::move(portraitUri)) {}

  // The messaging user id; "" while unset.
  std::string userId() const { return userId_.value_or(""); }
  void setUserId(std::string id) { userId_ = std::move(id); }
  bool hasUserId() const { return userId_.has_value(); }

  // The display name, or "用户" + userId() while unset.
  std::string name() const;
  void setName(std::string name) { name_ = std::move(name); }
  bool hasName() const { return name_.has_value(); }

  // The portrait URL; "" while unset.
  std::string portraitUri() const { return portraitUri_.value_or(""); }
  void setPortraitUri(std::string uri) { portraitUri_ = std::move(uri); }
  bool hasPortraitUri() const { return portraitUri_.has_value(); }

  bool operator==(const LMUserInfo&) const = default;

 private:
  std::optional<std::string> userId_;
  std::optional<std::string> name_;
  std::optional<std::string> portraitUri_;
};

}  // namespace imlib

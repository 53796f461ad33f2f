// The account acts: QQ login, registration, the user record and its changes
// (avatar, nickname, password, city). Every change goes into the shared
// community, so later "getUser", "indexRec" and "userLogin" replies show it.
// A nickname or a city longer than TextLimits.h allows is refused in words
// and nothing of the request is kept; a QQ profile's nickname is cut to it.
#include <algorithm>

#include "platform/core/Utf8.h"
#include "testpeers/community/Passwords.h"
#include "testpeers/community/SampleActs.h"
#include "testpeers/community/SampleJson.h"

namespace testpeers {

using namespace samplejson;

namespace {

constexpr const char* kStockAvatarPath = "/images/iphone/";

int64_t idParam(const PeerRequest& r, const char* name) {
  return platform::parseDecimalInteger(r.param(name)).value_or(0);
}

SampleUser* findUser(SampleData& data, int64_t id) {
  for (auto& u : data.users)
    if (u.id == id) return &u;
  return nullptr;
}

// A new account with the next free id, its own messaging id and token, the
// first stock avatar and level 1.
SampleUser& addUser(SampleData& data) {
  int64_t next = 10001;
  for (const auto& u : data.users) next = std::max(next, u.id + 1);
  SampleUser u;
  u.id = next;
  u.headImg = std::string(kStockAvatarPath) + "0.png";
  u.level = 1;
  u.imName = "u" + std::to_string(next);
  u.imToken = "sample-token-" + std::to_string(next);
  data.users.push_back(u);
  return data.users.back();
}

PeerReply userReply(const SampleUser& u, const std::string& origin, bool withSecrets) {
  rapidjson::StringBuffer b;
  Writer w(b);
  writeUser(w, u, origin, withSecrets);
  return PeerReply::ok(text(b));
}

bool isFullAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// An avatar's address the service keeps: a full address of no more than the
// bound of a picture's address.
bool isAvatarAddress(const std::string& s) {
  return isFullAddress(s) && platform::codePointCount(s) <= kMaxPictureAddressCharacters;
}

// A nickname names one user: one that another user holds is refused, byte
// for byte as sent (the acts change no nickname they take).
constexpr const char* kNicknameTaken = "昵称已被使用";
bool nicknameHeldByAnother(const SampleData& data, const std::string& nick, int64_t self) {
  return std::any_of(data.users.begin(), data.users.end(),
                     [&](const SampleUser& u) { return u.id != self && u.nike == nick; });
}

// The first `count` characters of `text` (all of a shorter one), counted as
// the bounds count them (codePointCount: an ill-formed part is one).
std::string firstCharacters(const std::string& text, size_t count) {
  platform::Utf8Reader reader(text);
  char32_t character;
  for (size_t read = 0; read < count && reader.next(character);) ++read;
  return text.substr(0, reader.offset());
}

}  // namespace

void installAccountActs(CommunityPeer& peer, const std::shared_ptr<SampleCommunity>& community) {
  const std::string origin = peer.origin();

  // QQ login: the QQ account with that open id (made on its first login,
  // named by the QQ profile's nickname, cut to the longest a nickname may
  // be: the user typed none, and is not kept out for it), with its
  // messaging token.
  peer.setAct("login", [community, origin](const PeerRequest& r) {
    const std::string openId = r.param("openId");
    if (r.param("accessToken").empty() || openId.empty() ||
        platform::codePointCount(openId) > kMaxOpenIdCharacters)
      return PeerReply::failure("登录失败");
    return community->write([&](SampleData& data) {
      for (const auto& u : data.users)
        if (u.userType == "qq" && u.qqOpenId == openId) return userReply(u, origin, true);
      SampleUser& u = addUser(data);
      u.userType = "qq";
      u.qqOpenId = openId;
      u.nike = firstCharacters(r.param("nickName"), kMaxNicknameCharacters);
      if (isAvatarAddress(r.param("headImg"))) u.headImg = r.param("headImg");
      return userReply(u, origin, true);
    });
  });

  // Registration by e-mail: the address becomes the account name; an
  // address or a nickname already held is refused.
  peer.setAct("register", [community](const PeerRequest& r) {
    const std::string mail = r.param("userName");
    const std::string password = r.param("passWord");
    const std::string nick = r.param("nickName");
    if (mail.empty() || password.empty() || nick.empty()) return PeerReply::failure("信息不完整");
    if (auto refused = refuseLongText(nick, kNicknameTooLong, kMaxNicknameCharacters))
      return *refused;
    if (auto refused = refuseLongText(mail, kMailTooLong, kMaxMailCharacters)) return *refused;
    const std::string hashed = hashPassword(password);  // outside the lock: it takes a while
    return community->write([&](SampleData& data) {
      for (const auto& u : data.users)
        if (u.loginName == mail) return PeerReply::failure("邮箱已被注册");
      if (nicknameHeldByAnother(data, nick, 0)) return PeerReply::failure(kNicknameTaken);
      SampleUser& u = addUser(data);
      u.loginName = mail;
      u.passwordHash = hashed;
      u.nike = nick;
      return PeerReply::ok();
    });
  });

  peer.setAct("getUser", [community, origin](const PeerRequest& r) {
    return community->read([&](const SampleData& data) {
      const SampleUser* u = data.user(idParam(r, "userId"));
      return u ? userReply(*u, origin, false) : PeerReply::failure("用户不存在");
    });
  });

  // "flag": "headImg" (a stock file name or a full address), "name"
  // ("nickName", not another user's), "password" ("old_password" must
  // match, "new_password").
  peer.setAct("saveUser", [community](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      SampleUser* u = findUser(data, idParam(r, "userId"));
      if (!u) return PeerReply::failure("用户不存在");
      const std::string flag = r.param("flag");
      if (flag == "headImg") {
        const std::string img = r.param("headImg");
        if (img.empty() || platform::codePointCount(img) > kMaxPictureAddressCharacters ||
            (img.find('/') != std::string::npos && !isFullAddress(img)))
          return PeerReply::failure("头像无效");
        u->headImg = isFullAddress(img) ? img : kStockAvatarPath + img;
      } else if (flag == "name") {
        if (r.param("nickName").empty()) return PeerReply::failure("昵称不能为空");
        if (auto refused =
                refuseLongText(r.param("nickName"), kNicknameTooLong, kMaxNicknameCharacters))
          return *refused;
        if (nicknameHeldByAnother(data, r.param("nickName"), u->id)) return PeerReply::failure(kNicknameTaken);
        u->nike = r.param("nickName");
      } else if (flag == "password") {
        if (u->userType == "qq" || !passwordMatches(u->passwordHash, r.param("old_password")))
          return PeerReply::failure("原密码错误");
        if (r.param("new_password").empty()) return PeerReply::failure("新密码不能为空");
        u->passwordHash = hashPassword(r.param("new_password"));
      } else {
        return PeerReply::failure("未知操作");
      }
      return PeerReply::ok();
    });
  });

  peer.setAct("updateAddr", [community](const PeerRequest& r) {
    return community->write([&](SampleData& data) {
      SampleUser* u = findUser(data, idParam(r, "id"));
      if (!u) return PeerReply::failure("用户不存在");
      if (auto refused = refuseLongText(r.param("addr"), kAddressTooLong, kMaxAddressCharacters))
        return *refused;
      u->addr = r.param("addr");
      return PeerReply::ok();
    });
  });
}

}  // namespace testpeers

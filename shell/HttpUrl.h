// HttpUrl: the endpoint table of the community service. Each URL is
// apiBaseUrl() followed directly by "act=" and the operation's name, so the
// operation stays in the URL's query and form parameters of a GET are added
// after it ("...interface.do?act=talkList&page=2").
//
// The other operations go to apiBaseUrl() itself with "act" as the first
// form parameter. Integer parameters are passed as numbers; "device" is
// always "ios" (kDevice).
//
// Requests that carry a password (userLoginUrl() is a GET with the password
// in its query, registerUrl(), saveUserUrl() with "flag" "password") use
// credentialRequestOptions(): never cached, and, like every request, never
// logged.
//
// Thread safety: any thread; the URLs follow the settings in force.
#pragma once

#include <string>

#include "platform/net/HttpClient.h"

namespace shell {

// Names the unit; never instantiated.
class HttpUrl {
 public:
  HttpUrl() = delete;
};

inline constexpr const char* kDevice = "ios";

std::string forumListUrl();      // GET
std::string talkListUrl();       // GET  page, forumId, type
std::string talkOneUrl();        // web page: + "&id=" + id + "&admin=" + "all"|"admin"
std::string addTalkUrl();        // POST
std::string followTalkUrl();     // POST
std::string replyTalkUrl();      // POST
std::string userLoginUrl();      // GET  userName, passWord (credentialRequestOptions)
std::string loginUrl();          // POST accessToken, openId, nickName, gender, headImg
std::string registerUrl();       // POST userName, passWord, nickName (credentialRequestOptions)
std::string toCollectUrl();      // POST userId, talkId
std::string isCollectUrl();      // POST userId, talkId
std::string cancleCollectUrl();  // POST userId, talkId
std::string getUserUrl();        // POST userId
std::string saveUserUrl();       // POST userId, flag, ...
std::string daShangUrl();        // POST userId, talkId

// Options for requests that carry a password.
platform::HttpRequestOptions credentialRequestOptions();

}  // namespace shell

/*
 * Every endpoint is apiBaseUrl(), read again on each call, followed by "act=" and the operation's
 * name, so the URLs follow whatever settings are in force.
 */
#include "shell/HttpUrl.h"

#include "shell/AppConstants.h"

namespace shell {

namespace {
std::string endpoint(const char* operation) { return apiBaseUrl() + "act=" + operation; }
}  // namespace

std::string forumListUrl() { return endpoint("forumList"); }
std::string talkListUrl() { return endpoint("talkList"); }
std::string talkOneUrl() { return endpoint("talkOne"); }
std::string addTalkUrl() { return endpoint("addTalk"); }
std::string followTalkUrl() { return endpoint("followTalk"); }
std::string replyTalkUrl() { return endpoint("replyTalk"); }
std::string userLoginUrl() { return endpoint("userLogin"); }
std::string loginUrl() { return endpoint("login"); }
std::string registerUrl() { return endpoint("register"); }
std::string toCollectUrl() { return endpoint("toCollect"); }
std::string isCollectUrl() { return endpoint("isCollect"); }
std::string cancleCollectUrl() { return endpoint("cancleCollect"); }
std::string getUserUrl() { return endpoint("getUser"); }
std::string saveUserUrl() { return endpoint("saveUser"); }
std::string daShangUrl() { return endpoint("daShang"); }

// Only noCache is set; every other option keeps HttpRequestOptions' defaults.
platform::HttpRequestOptions credentialRequestOptions() {
  platform::HttpRequestOptions options;
  options.noCache = true;
  return options;
}

}  // namespace shell

// Navigation: finds the messaging server before every connection.
//
// GetNavData answers from the cache file "navcache" in the local path when it
// was written for the same app key and token less than kNavCacheSeconds ago;
// otherwise it posts the app key (header "appId") and the token (form field
// "token") to the navigation URL and reads the "navi" element of the XML
// reply: "server" (host:port of the messaging server), "uploadServer" (the
// process-wide upload address) and "voipServer" (read by the call signalling
// only). The navigation URL is built in and can be replaced by the "nav" entry
// of the "[url]" section of the file "setting" in the local path. After each
// successful request by host name the address used is kept in a file named
// after the host, and used when the name service fails.
//
// The cache holds a SHA-256 digest of the token, never the token itself.
//
// Thread safety: GetNavData may run on several threads at once; the files are
// replaced whole. The upload address is guarded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol-stack/Sockets/connection/NavHttpPost.h"

namespace lmnet {

// Compiled-in defaults; the "setting" file overrides the navigation URL.
extern const char* const kDefaultNavUrl;
extern const char* const kDefaultUploadHost;
constexpr uint32_t kDefaultUploadPort = 80;
constexpr long kNavCacheSeconds = 7200;
// The longest host name a channel keeps.
constexpr size_t kMaxServerHostLength = 31;

struct NavRequest {
  std::string localPath;  // "" = no files are read or written
  std::string appKey;
  std::string token;
  NavHttpOptions http;
};

// On 0, `host` and `port` name the messaging server (a server text without a
// port leaves `port` as it was). Otherwise a NavCode.
int GetNavData(const NavRequest& request, std::string& host, uint32_t& port);

// Parses a "<navi>...</navi>" text: 0 with host and port set, or 3003. The
// upload address is taken whenever the navi element has one.
int ParseNavData(const std::string& navi, std::string& host, uint32_t& port);

// The navigation URL: the "setting" file's entry when there is one, else the
// built-in URL.
std::string NavigationUrl(const std::string& localPath);

// The upload server of the cloud file store, as navigation last found it.
struct ServerAddress {
  std::string host;
  uint32_t port = 0;
};
ServerAddress NavUploadServer();
void SetNavUploadServer(const ServerAddress& address);

// Whole-file helpers on "<localPath>/<name>". ReadFromFile gives nothing when
// the path is empty or the file is missing or empty.
std::optional<std::string> ReadFromFile(const std::string& localPath, const std::string& name);
void SaveToFile(const std::string& localPath, const std::string& name, const std::string& bytes);
// Removes "navcache" (after a redirect).
void DeleteNavCache(const std::string& localPath);

// Seconds of the navigation clock: the UTC calendar time read back as local
// time (only differences of its readings matter).
long NavClockSeconds();

// Hexadecimal SHA-256 of `text`; what the cache stores instead of the token.
std::string TokenDigest(const std::string& token);

}  // namespace lmnet

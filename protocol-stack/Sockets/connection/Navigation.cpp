/*
 * Finds the messaging server's host and port for a NavRequest. A fresh cache file in the local
 * path answers first. Otherwise the navigation URL, taken from the setting file or built in, gets
 * a form POST through SimpleNavHttpPost. CNavResponse cuts the reply body down to its navi part,
 * and ParseNavData reads that part with the XML parser. After a 200 reply to a request by host
 * name, the address used is kept in a file named after the host; after a successful parse, the
 * navi text is cached with the app key, the token digest and a clock reading. The upload address
 * lives in one mutex-guarded global that ParseNavData updates and other threads read.
 */
#include "protocol-stack/Sockets/connection/Navigation.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/Clock.h"
#include "platform/core/Digest.h"
#include "platform/core/Url.h"
#include "protocol-stack/Sockets/SocketUtils.h"
#include "protocol-stack/Sockets/connection/NavResponse.h"
#include "protocol-stack/Sockets/connection/UrlEncode.h"
#include "protocol-stack/Sockets/connection/XmlParser.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/StatusCodes.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

const char* const kDefaultNavUrl = "http://nav.lumora.example/navi.xml";
const char* const kDefaultUploadHost = "upload.lumora.example";

namespace {

constexpr const char* kNavCacheFile = "navcache";
constexpr const char* kSettingFile = "setting";
constexpr size_t kMaxSettingLine = 511;
// A "nav" setting longer than this is refused as a whole, and the built-in URL is used instead.
constexpr size_t kMaxNavUrlLength = 126;

std::mutex g_uploadMutex;
// Guarded by g_uploadMutex; it starts at the built-in host and port until a navi reply names
// another.
ServerAddress g_upload{kDefaultUploadHost, kDefaultUploadPort};

std::string FilePath(const std::string& localPath, const std::string& name) {
  return localPath + "/" + name;
}

// A host text is split at its first ":" into host and decimal port; without a
// colon the port keeps its value. False when the host is empty or too long, or
// the port is not plain digits in 1..65535.
bool SplitServerText(const std::string& text, std::string& host, uint32_t& port,
                     size_t maxHost = kMaxServerHostLength) {
  size_t colon = text.find(':');
  std::string name = text.substr(0, colon);
  if (name.empty() || name.size() > maxHost) return false;
  // Starting from the caller's port lets a text without a colon keep it; for example, "host"
  // leaves port as it was, while "host:443" sets 443.
  uint32_t value = port;
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    // Five digits at most keeps the sum at or below 99999 before the range check, so it cannot
    // wrap.
    if (digits.empty() || digits.size() > 5) return false;
    value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
  }
  // Both outputs are written only after every check passed, so a refused text leaves host and port
  // untouched.
  host = name;
  port = value;
  return true;
}

// The "nav" entry of the "[url]" section, or nothing.
std::optional<std::string> ReadNavSetting(const std::string& localPath) {
  std::string path = FilePath(localPath, kSettingFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LM_DEBUG("file not found! ");
    return std::nullopt;
  }
  LM_DEBUG("GetSetting from file : %s", path.c_str());
  bool inUrl = false;
  std::string line;
  while (std::getline(in, line)) {
    // Lines are cut to 511 characters before anything else looks at them.
    if (line.size() > kMaxSettingLine) line.resize(kMaxSettingLine);
    if (!line.empty() && line[0] == '[') {
      // A second section header after "[url]" ends the search, so only the first "[url]" section
      // is read.
      if (inUrl) break;
      inUrl = line.rfind("[url]", 0) == 0;
      continue;
    }
    if (!inUrl || line.empty() || line[0] == '#') continue;
    // The test is on the prefix, so any key starting with "nav" counts, and the first such line
    // with an '=' wins.
    if (line.rfind("nav", 0) != 0) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // std::getline keeps a trailing '\r' from CRLF files, so the value is cut there.
    size_t end = value.find_first_of("\r\n");
    if (end != std::string::npos) value.resize(end);
    if (value.size() > kMaxNavUrlLength) {
      LM_DEBUG("nav entry longer than %zu characters, ignored", kMaxNavUrlLength);
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

// Answers one host with one address: the address kept from the last
// navigation by name, while the name service fails.
class KeptAddressResolver final : public HostResolver {
 public:
  // Put into the copied options by GetNavData, so that SimpleNavHttpPost reaches this one host at
  // the kept address; any other host gets no answer.
  KeptAddressResolver(std::string host, std::string address)
      : host_(std::move(host)), address_(std::move(address)) {}
  std::optional<std::string> ResolveAddress(const std::string& host) override {
    if (host != host_) return std::nullopt;
    return address_;
  }

 private:
  std::string host_;
  std::string address_;
};

// A host name is used as a file name in the local path: keep it to one plain
// path component.
bool UsableAsFileName(const std::string& host) {
  // Rejects names such as "..", or names containing '/', that would reach a file outside the local
  // path.
  return !host.empty() && host != "." && host != ".." && host.find('/') == std::string::npos;
}

// The cache's time line: decimal digits only, few enough to fit a long.
bool ParseCacheTime(const std::string& text, long& seconds) {
  // Eighteen digits keep the value below 10^18 while it is summed.
  constexpr size_t kMaxDigits = 18;
  if (text.empty() || text.size() > kMaxDigits) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  seconds = value;
  return true;
}

// Cache layout: line one is the app key, line two the token digest, line three the write time in
// NavClockSeconds, and the rest is the navi text, returned in `navi` when all three match and the
// age is fresh.
bool CacheAnswers(const std::string& cache, const NavRequest& request, std::string& navi) {
  size_t first = cache.find('\n');
  if (first == std::string::npos) return false;
  size_t second = cache.find('\n', first + 1);
  if (second == std::string::npos) return false;
  size_t third = cache.find('\n', second + 1);
  if (third == std::string::npos) return false;
  std::string appKey = cache.substr(0, first);
  std::string digest = cache.substr(first + 1, second - first - 1);
  std::string when = cache.substr(second + 1, third - second - 1);
  if (when == "<navi>") return false;
  long written = 0;
  if (!ParseCacheTime(when, written)) return false;
  // A time ahead of the clock would keep the cache fresh for ever.
  long age = NavClockSeconds() - written;
  // For example, a cache written at 1000 and read at 8300 is 7300 seconds old, which is over 7200,
  // so it is stale.
  if (age < 0 || age > kNavCacheSeconds) return false;
  if (appKey != request.appKey || digest != TokenDigest(request.token)) return false;
  navi = cache.substr(third + 1);
  return true;
}

}  // namespace

long NavClockSeconds() {
  // mktime() works on the process's time-zone state; channels navigate on
  // several threads, so the readings are taken one at a time.
  static std::mutex clockMutex;
  std::lock_guard lock(clockMutex);
  return static_cast<long>(GmtNow());
}

std::string TokenDigest(const std::string& token) {
  return platform::sha256Hex(token);
}

ServerAddress NavUploadServer() {
  std::lock_guard lock(g_uploadMutex);
  return g_upload;
}

void SetNavUploadServer(const ServerAddress& address) {
  std::lock_guard lock(g_uploadMutex);
  g_upload = address;
}

// Reads the whole file as bytes; an empty file is treated the same as a missing one.
std::optional<std::string> ReadFromFile(const std::string& localPath, const std::string& name) {
  if (localPath.empty()) return std::nullopt;
  std::ifstream in(FilePath(localPath, name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  if (text.empty()) return std::nullopt;
  return text;
}

void SaveToFile(const std::string& localPath, const std::string& name, const std::string& bytes) {
  if (localPath.empty()) return;
  // Never half a file, never one file shared by two writers.
  lmsdk::WriteFileWhole(FilePath(localPath, name), {bytes});
}

// The result of unlink is ignored, so a missing cache is no error.
void DeleteNavCache(const std::string& localPath) {
  if (localPath.empty()) return;
  ::unlink(FilePath(localPath, kNavCacheFile).c_str());
}

std::string NavigationUrl(const std::string& localPath) {
  if (!localPath.empty())
    if (auto setting = ReadNavSetting(localPath)) return *setting;
  return kDefaultNavUrl;
}

// The result is kNavOk only when "server" splits cleanly. "uploadServer" is applied on its own,
// even when "server" fails, and it allows hosts up to 255 characters instead of
// kMaxServerHostLength.
int ParseNavData(const std::string& navi, std::string& host, uint32_t& port) {
  if (navi.empty()) {
    LM_DEBUG("pszData is NULL");
    return kNavNoData;
  }
  XmlNode root;
  // A return of 0 means the parse failed, and then no navi element is looked for. "navi" has to be
  // a top-level element, because it is looked up among the root's children.
  size_t consumed = JabberXmlParse(root, navi.data(), navi.size());
  XmlNode* naviNode = consumed ? JabberXmlGetChild(&root, "navi") : nullptr;
  int result = kNavNoData;
  if (naviNode != nullptr) {
    XmlNode* server = JabberXmlGetChild(naviNode, "server");
    if (server != nullptr && !server->text.empty() && SplitServerText(server->text, host, port))
      result = kNavOk;
    XmlNode* upload = JabberXmlGetChild(naviNode, "uploadServer");
    if (upload != nullptr && !upload->text.empty()) {
      // Starting from the current upload address keeps its port when the text names none.
      ServerAddress address = NavUploadServer();
      if (SplitServerText(upload->text, address.host, address.port, 255))
        SetNavUploadServer(address);
    }
  }
  return result;
}

int GetNavData(const NavRequest& request, std::string& host, uint32_t& port) {
  try {
    // With an empty local path nothing is read here, so the request always goes to the network.
    if (auto cache = ReadFromFile(request.localPath, kNavCacheFile)) {
      std::string navi;
      if (CacheAnswers(*cache, request, navi)) {
        LM_DEBUG("read nav from cache:\n%s", navi.c_str());
        // A cache entry whose text no longer parses falls through to a fresh request.
        if (ParseNavData(navi, host, port) == kNavOk) return kNavOk;
      }
    }

    std::string url = NavigationUrl(request.localPath);
    // The token is a secret: it is never written to the log.
    LM_DEBUG("enter GetNavData: %s ， appId is %s", url.c_str(), request.appKey.c_str());

    // An unreadable URL gives an empty host here; byName is then false and the POST itself reports
    // the error.
    const std::string navHost =
        platform::parseUrl(NavUrlWithScheme(url))
            .value_or(platform::UrlParts{})
            .host;
    // A copy, so the resolver can be swapped for the kept address without touching the caller's
    // request.
    NavHttpOptions http = request.http;
    bool byName = !navHost.empty() && !IsAddressText(navHost);
    if (byName) {
      auto resolver = request.http.resolver ? request.http.resolver : HostResolver::shared();
      // This lookup only checks the name service. When it fails and no usable kept address exists,
      // the POST still goes ahead and reports its own DNS failure.
      if (!resolver->ResolveAddress(navHost)) {
        LM_DEBUG("DNS error");
        auto cached =
            UsableAsFileName(navHost) ? ReadFromFile(request.localPath, navHost) : std::nullopt;
        if (cached && IsAddressText(*cached)) {
          http.resolver = std::make_shared<KeptAddressResolver>(navHost, *cached);
          // Cleared so that a success through the kept address does not rewrite the address file.
          byName = false;
          LM_DEBUG("reach nav host %s at %s", navHost.c_str(), cached->c_str());
        }
      }
    }

    std::string body = "token=" + UrlEncode(request.token);
    CHeaderList headers;
    headers.Add("appId", request.appKey);

    NavHttpReply reply;
    std::string address;
    int code = SimpleNavHttpPost(url, body, headers, reply, address, http);
    if (code != kNavOk) {
      LM_DEBUG("failed to get nav data %d", code);
      return code;
    }
    CNavResponse response(reply.status, reply.body);
    if (response.status() != 200) {
      LM_DEBUG("get nav data, response code: %d", response.status());
      return kNavBadStatus;
    }
    // Written after the 200 status and before the navi text is parsed, so the address is kept even
    // when the parse then gives 3003.
    if (byName && UsableAsFileName(navHost)) SaveToFile(request.localPath, navHost, address);
    // A body without a navi part becomes "", which ParseNavData answers with kNavNoData.
    std::string navi = response.body().value_or("");
    code = ParseNavData(navi, host, port);
    if (code != kNavOk) return code;
    if (!request.localPath.empty()) {
      // The cache is written only after a successful parse, and it stores the token's digest in
      // place of the token.
      SaveToFile(request.localPath, kNavCacheFile,
                 request.appKey + "\n" + TokenDigest(request.token) + "\n" +
                     std::to_string(NavClockSeconds()) + "\n" + navi);
    }
    return kNavOk;
  } catch (const std::bad_alloc&) {
    return kNavOutOfMemory;
  } catch (const std::exception& e) {
    LM_DEBUG("std::exception: %s", e.what());
    return lmsdk::kStatusNetUnavailable;
  }
}

}  // namespace lmnet

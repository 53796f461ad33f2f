// Which media addresses the download fetches, and the host, port and path it
// reads from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol-stack/Sockets/media/MediaUrl.h"

namespace {

struct UrlCase {
  std::string url;
  std::optional<lmnet::MediaUrl> parts;  // none: refused
};

TEST(MediaUrlTest, SplitsFetchableUrlsAndRefusesTheRest) {
  const std::string longPath = "/" + std::string(lmnet::kMaxMediaPathLength, 'a');
  const UrlCase cases[] = {
      {"http://127.0.0.1", lmnet::MediaUrl{"127.0.0.1", 80, "/"}},
      {"HTTP://files.example:8080/image/jpeg/LM-1?x=1", lmnet::MediaUrl{"files.example", 8080, "/image/jpeg/LM-1?x=1"}},
      {"http://host:65535/", lmnet::MediaUrl{"host", 65535, "/"}},
      {"http://host?x=1", std::nullopt},
      {"http://host:0/a", std::nullopt},
      {"http://host:65536/a", std::nullopt},
      {"http://host/a b", std::nullopt},
      {"http://host/a\r\nHost: other", std::nullopt},
      {"http://host" + longPath, std::nullopt},
      {"https://host/a", std::nullopt},
      {"http:///a", std::nullopt},
  };
  for (const auto& c : cases) {
    lmnet::MediaUrl out;
    out.path = "left from before";
    const bool taken = lmnet::SplitMediaUrl(c.url, out);
    EXPECT_EQ(taken, c.parts.has_value()) << c.url;
    if (!taken || !c.parts) continue;
    EXPECT_EQ(out.host, c.parts->host) << c.url;
    EXPECT_EQ(out.port, c.parts->port) << c.url;
    EXPECT_EQ(out.path, c.parts->path) << c.url;
  }
}

}  // namespace

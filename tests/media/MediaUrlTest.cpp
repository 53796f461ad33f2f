// Which media addresses the download fetches.
#include <gtest/gtest.h>

#include <string>

#include "protocol-stack/Sockets/media/Updown.h"

namespace {

TEST(MediaUrlTest, FetchesPlainHttpUrlsAndRefusesTheRest) {
  const std::string longPath = "/" + std::string(lmnet::kMaxMediaPathLength, 'a');
  const struct {
    std::string url;
    bool fetched;
  } cases[] = {
      {"http://127.0.0.1", true},
      {"HTTP://files.example:8080/image/jpeg/LM-1?x=1", true},
      {"http://host:65535/", true},
      {"http://[::1]:8080/a", true},
      {"http://host?x=1", true},
      {"http://host/" + std::string(lmnet::kMaxMediaPathLength - 1, 'a'), true},
      {"http://host:0/a", false},
      {"http://host:65536/a", false},
      {"http://host/a b", false},
      {"http://host/a\r\nHost: other", false},
      {"http://host/\xC3\xBC", false},
      {"http://host" + longPath + "a", false},
      {"http://user:secret@host/a", false},
      {"https://host/a", false},
      {"ftp://host/a", false},
      {"http:///a", false},
      {"host/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fetched, lmnet::IsFetchableMediaUrl(c.url)) << c.url;
}

}  // namespace

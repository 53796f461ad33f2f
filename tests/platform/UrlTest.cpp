/*
 * Checks the URL helpers against tables of input and expected output. The helpers cover form
 * encoding of strings and of key/value lists, escaping free text into URL form, finding the
 * scheme, strict percent-decoding, validity checks and parsing into parts, appending query items,
 * and parsing form bodies. Each loop streams its input into the failure message, so a failing case
 * names itself.
 */
#include "platform/core/Url.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(UrlTest, FormEncodingEscapesSeparatorsAndNonAscii) {
  // Unreserved characters pass through unchanged. The form separators &, = and + are escaped, a
  // space becomes %20 rather than +, and a lone % becomes %25. A non-ASCII character is escaped
  // byte by byte as its three UTF-8 bytes.
  struct Case { const char* in; const char* out; } cases[] = {
      {"abcXYZ09-._~", "abcXYZ09-._~"},
      {"a&b=c+d", "a%26b%3Dc%2Bd"},
      {"two words", "two%20words"},
      {"砖趣", "%E7%A0%96%E8%B6%A3"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formUrlEncode(c.in), c.out) << c.in;
  // A list is joined as name=value pairs with & in the given order, and each name and value is
  // encoded on its own.
  EXPECT_EQ(formUrlEncode(QueryItems{{"userName", "a b"}, {"passWord", "p&w=1"}}),
            "userName=a%20b&passWord=p%26w%3D1");
}

TEST(UrlTest, UrlTextEscapesOnlyWhatNoUrlMayHold) {
  // Characters that are legal somewhere in a URL, such as ?, &, # and an existing %20, are left
  // alone, so escaping is never doubled. Spaces, quotes, angle brackets, backslash, caret,
  // backtick, braces, pipe, control characters and non-ASCII bytes are escaped.
  struct Case { const char* in; const char* out; } cases[] = {
      {"http://a.cn/x?q=1&r=%20#f", "http://a.cn/x?q=1&r=%20#f"},  // already fit: unchanged
      {"www.砖趣.cn", "www.%E7%A0%96%E8%B6%A3.cn"},
      {"a b\"<>\\^`{|}", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"tab\there", "tab%09here"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeUrlText(c.in), c.out) << c.in;
}

TEST(UrlTest, SchemesAreFoundInLowerCaseOrNotAtAll) {
  // The scheme is returned lower-cased and may contain +. The result is empty when a slash comes
  // before the colon, when the text starts with a digit or a colon, or when there is no colon at
  // all.
  struct Case { const char* in; const char* scheme; } cases[] = {
      {"TEL:10086", "tel"},        {"ios://reply?a=1", "ios"}, {"coap+tcp://h", "coap+tcp"},
      {"www.a.cn/x:y", ""},        {"1http://x", ""},          {":x", ""},
      {"no colon", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlScheme(c.in), c.scheme) << c.in;
}

TEST(UrlTest, StrictDecodingRefusesBrokenEscapesAndBrokenUtf8) {
  // On a trailing or short %, non-hex digits, or bytes that are not well-formed UTF-8, the result
  // is nullopt rather than a partial string. A + turns into a space only when the flag is true.
  struct Case { const char* in; bool plus; std::optional<std::string> out; } cases[] = {
      {"%E7%A0%96%E8%B6%A3", false, "砖趣"},
      {"a+b%20c", false, "a+b c"},
      {"a+b%20c", true, "a b c"},
      {"%41%7a", false, "Az"},
      {"100%", false, std::nullopt},
      {"%4", false, std::nullopt},
      {"%zz", false, std::nullopt},
      {"%E7%A0", false, std::nullopt},  // cut in the middle of a character
      {"%C0%AF", false, std::nullopt},  // overlong "/"
      {"%ED%A0%80", false, std::nullopt},  // a lone surrogate
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in, c.plus), c.out) << c.in;
}

TEST(UrlTest, ValidityAndParts) {
  // isHttpUrl is true only for valid URLs whose scheme is http or https in any letter case. The
  // invalid rows cover an empty host, a port that is empty, 0 or above 65535, a raw space or
  // non-ASCII byte, a bad escape, a relative path, a scheme starting with a digit, and a scheme
  // with no //.
  struct Case { const char* url; bool valid; bool http; } cases[] = {
      {"http://127.0.0.1:8080/interface.do?act=forumList", true, true},
      {"HTTPS://example.org", true, true},
      {"ios://viewuser?id=5", true, false},
      {"itms-apps://itunes.example/app/id1", true, false},
      {"ftp://example.org/file", true, false},
      {"http://", false, false},
      {"http://host:0/", false, false},
      {"http://host:65536/", false, false},
      {"http://host:/", false, false},
      {"http://a b/", false, false},
      {"http://host/%zz", false, false},
      {"http://host/砖", false, false},
      {"/relative/path", false, false},
      {"1http://host", false, false},
      {"mailto:someone", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidUrl(c.url), c.valid) << c.url;
    EXPECT_EQ(isHttpUrl(c.url), c.http) << c.url;
  }
  // The user part does not end up in host, and query and fragment come back without their ? and #
  // delimiters.
  auto p = parseUrl("http://user@127.0.0.1:8080/a/b?x=1&y=2#top");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->scheme, "http");
  EXPECT_EQ(p->host, "127.0.0.1");
  EXPECT_EQ(p->port, 8080);
  EXPECT_EQ(p->path, "/a/b");
  EXPECT_EQ(p->query, "x=1&y=2");
  EXPECT_EQ(p->fragment, "top");
}

TEST(UrlTest, AppendingParametersKeepsTheExistingQuery) {
  QueryItems items{{"page", "2"}, {"forumId", "7"}};
  // A trailing ? or & is reused instead of doubled, a missing ? is added, and the items go in
  // before any #fragment.
  struct Case { const char* url; const char* out; } cases[] = {
      {"http://h/interface.do?", "http://h/interface.do?page=2&forumId=7"},
      {"http://h/interface.do?act=talkList", "http://h/interface.do?act=talkList&page=2&forumId=7"},
      {"http://h/interface.do?act=x&", "http://h/interface.do?act=x&page=2&forumId=7"},
      {"http://h/interface.do", "http://h/interface.do?page=2&forumId=7"},
      {"http://h/p?a=1#frag", "http://h/p?a=1&page=2&forumId=7#frag"},
  };
  for (const auto& c : cases) EXPECT_EQ(appendQuery(c.url, items), c.out) << c.url;
  // With no items, the URL comes back unchanged, trailing ? included.
  EXPECT_EQ(appendQuery("http://h/interface.do?", {}), "http://h/interface.do?");
}

TEST(UrlTest, FormBodiesParseInOrderWithDecoding) {
  // Pairs keep their order. A key with no = gets an empty value, the empty pair between && is
  // dropped, and + decodes to a space. A value that fails strict decoding is kept as raw text
  // rather than dropping the pair.
  auto items = parseFormEncoded("act=replyTalk&replyContext=%E5%A5%BD+%E5%B8%96&flag&=v&&x=%zz");
  EXPECT_EQ(items, (QueryItems{{"act", "replyTalk"}, {"replyContext", "好 帖"}, {"flag", ""},
                               {"", "v"}, {"x", "%zz"}}));
}

}  // namespace

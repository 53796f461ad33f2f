// The small helpers of navigation: form encoding, the header list and the
// forgiving XML reader.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol-stack/Sockets/connection/HeaderList.h"
#include "protocol-stack/Sockets/connection/UrlEncode.h"
#include "protocol-stack/Sockets/connection/XmlParser.h"

namespace {

// Each case goes through both forms of UrlEncode: the string_view form that returns a string, and
// the bounded form that writes a terminated C string into a 64-byte buffer, which every expected
// output here fits. A byte outside the kept set becomes '%' and two uppercase hex digits, high
// bytes included.
TEST(UrlEncodeTest, KeepsUnreservedAndEncodesEverythingElse) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b", "a%20b"},
      {"1+1", "1%2B1"},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"a/b=c&d%", "a%2Fb%3Dc%26d%25"},
      {"\xE7\xA0\x96", "%E7%A0%96"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lmnet::UrlEncode(std::string_view(c.in)), c.out) << c.in;
    char buffer[64];
    lmnet::UrlEncode(c.in, std::strlen(c.in), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(UrlEncodeTest, BoundedFormStopsWhenFewerThanFourBytesAreFree) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  lmnet::UrlEncode("abcdefgh", 8, buffer, sizeof buffer);
  // Trace for the 8-byte buffer: after 'a' to 'd' are written, 4 bytes are free, so 'e' is
  // written; then only 3 are free and encoding stops, leaving room for the terminator.
  EXPECT_STREQ(buffer, "abcde");  // 5 written, then only 3 free
  // With a size of 6, the first space takes 3 bytes as "%20", which leaves 3 free, so the second
  // space is dropped.
  lmnet::UrlEncode("  ", 2, buffer, 6);
  EXPECT_STREQ(buffer, "%20");
  // A size of 3 has fewer than four bytes free from the start, so only the terminator is written.
  lmnet::UrlEncode("abc", 3, buffer, 3);
  EXPECT_STREQ(buffer, "");
}

TEST(HeaderListTest, KeepsOrderAndFindsFirstExactName) {
  lmnet::CHeaderList list;
  const char* name = nullptr;
  const char* value = nullptr;
  EXPECT_FALSE(list.First(&name, &value));
  // The length form copies only the given count of bytes, so "k1xyz" with 2 is stored as "k1".
  list.Add("appId", 5, "k1xyz", 2);
  list.Add("Accept", "text/xml");
  list.Add("appId", "second");
  // Find returns the first entry with an exactly equal name even though a later "appId" exists;
  // the next line shows that a different case does not match.
  EXPECT_STREQ(list.Find("appId"), "k1");
  EXPECT_EQ(list.Find("APPID"), nullptr);
  std::vector<std::string> seen;
  // First and Next walk the entries in the order they were added; Next past the last entry returns
  // false.
  for (bool more = list.First(&name, &value); more; more = list.Next(&name, &value))
    seen.push_back(std::string(name) + "=" + value);
  EXPECT_EQ(seen, (std::vector<std::string>{"appId=k1", "Accept=text/xml", "appId=second"}));
  EXPECT_FALSE(list.Next(&name, &value));
}

const lmnet::XmlNode* Child(const lmnet::XmlNode* node, const char* name) {
  return lmnet::JabberXmlGetChild(node, name);
}

TEST(XmlParserTest, ElementsTextAndNamesIgnoringCase) {
  const char* doc =
      "  <?xml version=\"1.0\"?>\n<NAVI>\n  <Server>h:1</Server>\n  <!-- note -->\n"
      "  <empty/>\n  <voipServer a='x&amp;y' b = \"q&quot;\" c=bare>v:2</voipServer>\n</NAVI>";
  lmnet::XmlNode root;
  // The return value is the number of bytes consumed, and it covers the leading whitespace, the
  // declaration and the comment.
  ASSERT_EQ(lmnet::JabberXmlParse(root, doc, std::strlen(doc)), std::strlen(doc));
  auto* navi = Child(&root, "navi");
  ASSERT_NE(navi, nullptr);
  EXPECT_TRUE(navi->closed);
  EXPECT_EQ(navi->depth, 1);
  ASSERT_NE(Child(navi, "server"), nullptr);
  EXPECT_EQ(Child(navi, "SERVER")->text, "h:1");
  EXPECT_EQ(Child(navi, "server")->depth, 2);
  ASSERT_NE(Child(navi, "empty"), nullptr);
  EXPECT_TRUE(Child(navi, "empty")->closed);
  // A comment is skipped rather than kept as a child node.
  EXPECT_EQ(Child(navi, "!--"), nullptr);
  auto* voip = Child(navi, "voipserver");
  ASSERT_NE(voip, nullptr);
  EXPECT_EQ(voip->text, "v:2");
  using Attr = std::pair<std::string, std::string>;
  // Attribute values have &amp; and &quot; decoded, may be single-quoted, double-quoted with
  // spaces around '=', or unquoted.
  EXPECT_EQ(voip->attributes, (std::vector<Attr>{{"a", "x&y"}, {"b", "q\""}, {"c", "bare"}}));
}

TEST(XmlParserTest, ForgivingCases) {
  struct Case {
    const char* doc;
    const char* path;  // child names from the root, '/'-separated
    const char* text;  // nullptr: not found
  } cases[] = {
      {"<a><b>1</b></a><c>2</c>", "c", "2"},      // second top-level element
      {"<a><b>1</x></a>", "a/b", "1"},            // mismatched close ignored
      {"<a>first<b/>second</a>", "a", "second"},  // later text replaces
      {"<a><b x='>'>q</b></a>", "a/b", "q"},      // '>' inside single quotes
      {"<a><n23456789012345678901234567890123456789012345678901>x</n23456789012345678901"
       "234567890123456789012345678901></a>",
       "a", "x"},  // 51-character name skipped
      {"text before <a>t</a>", "a", "t"},
  };
  for (const auto& c : cases) {
    lmnet::XmlNode root;
    ASSERT_GT(lmnet::JabberXmlParse(root, c.doc, std::strlen(c.doc)), 0u) << c.doc;
    const lmnet::XmlNode* node = &root;
    std::string path = c.path;
    size_t start = 0;
    // Each '/'-separated name is looked up as a child of the node before it; a missing step leaves
    // node null and ends the walk.
    while (node && start <= path.size()) {
      size_t slash = path.find('/', start);
      node = Child(node, path.substr(start, slash - start).c_str());
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    if (c.text) {
      ASSERT_NE(node, nullptr) << c.doc;
      EXPECT_EQ(node->text, c.text) << c.doc;
    } else {
      EXPECT_EQ(node, nullptr) << c.doc;
    }
  }
  lmnet::XmlNode root;
  // Text with no element gives 0, and so does an unterminated declaration.
  EXPECT_EQ(lmnet::JabberXmlParse(root, "no tags", 7), 0u);
  EXPECT_EQ(lmnet::JabberXmlParse(root, "<?xml", 5), 0u);
}

TEST(XmlParserTest, NestingIsBounded) {
  auto repeat = [](const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  auto nested = [&](int levels) { return repeat("<a>", levels) + "x" + repeat("</a>", levels); };
  struct Case {
    const char* name;
    std::string doc;
    bool parsed;
  } cases[] = {
      {"at the limit", nested(lmnet::kMaxXmlDepth), true},
      {"one deeper", nested(lmnet::kMaxXmlDepth + 1), false},
      {"a 63 KB reply of open tags", nested(10500), false},
      {"21000 unclosed open tags", repeat("<a>", 21000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lmnet::XmlNode root;
    size_t consumed = lmnet::JabberXmlParse(root, c.doc.data(), c.doc.size());
    EXPECT_EQ(consumed > 0, c.parsed);
    if (c.parsed) {
      const lmnet::XmlNode* node = &root;
      // Only the case at the limit reaches here; it descends exactly kMaxXmlDepth "a" children to
      // the innermost text.
      for (int i = 0; i < lmnet::kMaxXmlDepth; ++i) node = Child(node, "a");
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text, "x");
    }
  }

  // Many siblings are fine however many there are.
  std::string wide = "<navi>" + repeat("<b/>", 20000) + "<server>h:1</server></navi>";
  lmnet::XmlNode root;
  // Width is not bounded: 20000 empty siblings still parse fully, and the child after them is
  // found.
  ASSERT_EQ(lmnet::JabberXmlParse(root, wide.data(), wide.size()), wide.size());
  EXPECT_EQ(Child(Child(&root, "navi"), "server")->text, "h:1");
}

}  // namespace

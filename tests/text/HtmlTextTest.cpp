// The plain text of markup.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/HtmlText.h"

namespace platform {
namespace {

TEST(HtmlTextTest, DropsTagsAndDecodesReferences) {
  struct Case {
    std::string markup;
    std::string plain;
  };
  // Surrounding spaces and line breaks stay, named and hex references are decoded, and comments
  // vanish with their text.
  for (auto& c : std::vector<Case>{
           {"  plain text, no markup  ", "  plain text, no markup  "},
           {"<a href=\"http://x.com\">site</a> tail", "site tail"},
           {"&amp; x &lt;y&gt; &#x4e2d;", "& x <y> 中"},
           {"中文<a href=u>链接</a>\n第二行", "中文链接\n第二行"},
           {"<!-- note -->d<b>e</b>", "de"},
       }) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(htmlPlainText(c.markup), c.plain);
  }
}

TEST(HtmlTextTest, DeepNestingKeepsItsTextWithoutRecursion) {
  std::string deep;
  // Twenty thousand unclosed tags; only "end" may come out.
  for (int i = 0; i < 20000; ++i) deep += "<b>";
  deep += "end";
  EXPECT_EQ(htmlPlainText(deep), "end");
}

}  // namespace
}  // namespace platform

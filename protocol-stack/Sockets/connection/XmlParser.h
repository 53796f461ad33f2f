// XmlNode and its parser: the small, forgiving XML reader of the navigation
// reply.
//
// The parser builds a tree under a caller-owned root (depth 0); the document's
// top element is the root's child, a second top-level element a further one.
// Element names compare ignoring ASCII case. Element text is kept as written
// (no entity decoding); attribute values get the five predefined references
// (&amp; &apos; &gt; &quot; &lt;) decoded.
//
// Thread safety: none; a tree belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lmnet {

struct XmlNode {
  int depth = 0;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<XmlNode>> children;
  std::string text;
  bool closed = false;
};

// Deepest element accepted below the root. The navigation reply nests two
// levels; a text nesting deeper is refused whole.
inline constexpr int kMaxXmlDepth = 64;

// Parses `length` characters of `text` into `root` in time linear in the
// text. Returns the number of characters consumed (up to the end of the last
// complete tag); 0 = failure, which includes an element nested deeper than
// kMaxXmlDepth.
size_t JabberXmlParse(XmlNode& root, const char* text, size_t length);

// The first child of `node` named `name` (ASCII case ignored), or nullptr.
XmlNode* JabberXmlGetChild(const XmlNode* node, std::string_view name);

}  // namespace lmnet

/*
 * Reads XML text into an XmlNode tree under a caller's root in one pass. A stack of open elements
 * gives each new tag its parent; OpenPath rebuilds that stack from the tree, so a later call on
 * the same root continues an earlier parse. A closing tag pops the stack only when it names the
 * innermost open element. Text between tags is stored on the innermost open element, comments and
 * over-long tags are skipped, and nesting beyond kMaxXmlDepth fails the parse. JabberXmlGetChild
 * looks children up by name, ignoring ASCII case.
 */
#include "protocol-stack/Sockets/connection/XmlParser.h"

#include <strings.h>

namespace lmnet {

namespace {

constexpr size_t kMaxNameLength = 50;
constexpr size_t kMaxAttributeText = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes must match first, so a name never matches a prefix of itself.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The open elements from the root down to the innermost: the last child of
// each open element, followed down. Kept as a stack while parsing so that
// each tag finds its parent in constant time.
std::vector<XmlNode*> OpenPath(XmlNode& root) {
  std::vector<XmlNode*> path{&root};
  // Follows the last child downward while it is still open; closed elements take no more children.
  while (!path.back()->children.empty() && !path.back()->children.back()->closed)
    path.push_back(path.back()->children.back().get());
  return path;
}

// Only the five listed references are replaced, and anything else after '&' is copied as written;
// for example, "a&amp;b" gives "a&b".
std::string DecodeReferences(std::string_view value) {
  static const std::pair<std::string_view, char> kRefs[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&gt;", '>'}, {"&quot;", '"'}, {"&lt;", '<'}};
  std::string out;
  for (size_t i = 0; i < value.size();) {
    bool replaced = false;
    if (value[i] == '&') {
      for (const auto& [ref, ch] : kRefs) {
        if (value.substr(i, ref.size()) == ref) {
          out += ch;
          i += ref.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += value[i++];
  }
  return out;
}

// Attributes are separated by spaces or tabs. A name without '=' is stored with an empty value, an
// unquoted value runs to the next blank, and a quote without its partner runs to the end of the
// text.
void ParseAttributes(std::string_view text, XmlNode& node) {
  size_t i = 0;
  auto skipSpaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  while (true) {
    skipSpaces();
    if (i >= text.size()) return;
    size_t nameStart = i;
    while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t') ++i;
    std::string name(text.substr(nameStart, i - nameStart));
    skipSpaces();
    if (i >= text.size() || text[i] != '=') {
      if (!name.empty()) node.attributes.emplace_back(name, "");
      continue;
    }
    ++i;  // '='
    skipSpaces();
    std::string_view value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      char quote = text[i++];
      size_t end = text.find(quote, i);
      if (end == std::string_view::npos) end = text.size();
      value = text.substr(i, end - i);
      i = end < text.size() ? end + 1 : end;
    } else {
      size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      value = text.substr(start, i - start);
    }
    node.attributes.emplace_back(name, DecodeReferences(value));
  }
}

}  // namespace

size_t JabberXmlParse(XmlNode& root, const char* text, size_t length) {
  if (text == nullptr) return 0;
  std::string_view doc(text, length);
  size_t pos = 0;
  while (pos < doc.size() && IsBlank(doc[pos])) ++pos;
  // A leading "<?...?>" declaration is skipped; if it is unterminated, the whole parse returns 0.
  if (doc.substr(pos, 2) == "<?") {
    size_t end = doc.find("?>", pos + 2);
    if (end == std::string_view::npos) return 0;
    pos = end + 2;
  }
  size_t consumed = 0;
  bool skipBlanks = false;
  std::vector<XmlNode*> open = OpenPath(root);
  while (pos < doc.size()) {
    if (skipBlanks)
      while (pos < doc.size() && IsBlank(doc[pos])) ++pos;
    size_t start = doc.find('<', pos);
    if (start == std::string_view::npos) break;
    // Find the closing '>' outside single quotes.
    size_t close = start + 1;
    bool inQuote = false;
    while (close < doc.size() && (inQuote || doc[close] != '>')) {
      // Only single quotes are tracked, so a '>' inside single quotes does not end the tag.
      if (doc[close] == '\'') inQuote = !inQuote;
      ++close;
    }
    // A tag without its '>' stops the loop, leaving consumed at the end of the last complete tag.
    if (close >= doc.size()) break;  // incomplete tag
    // Text is kept only after a tag was consumed in this call, and only on a non-root element.
    // Each run replaces the one before it: in "<a>x<b/>y</a>", a.text ends as "y".
    if (start > pos && consumed > 0) {
      XmlNode* inner = open.back();
      if (inner != &root) inner->text = std::string(doc.substr(pos, start - pos));
    }
    std::string_view tag = doc.substr(start + 1, close - start - 1);
    pos = close + 1;
    consumed = pos;
    skipBlanks = false;

    if (!tag.empty() && tag[0] == '/') {
      std::string_view name = tag.substr(1);
      size_t end = name.find_first_of(" \t");
      if (end != std::string_view::npos) name = name.substr(0, end);
      XmlNode* inner = open.back();
      // A closing tag that does not name the innermost open element is consumed but changes
      // nothing.
      if (inner != &root && SameName(inner->name, name)) {
        inner->closed = true;
        open.pop_back();
      }
      // Blanks after a closing or empty tag are skipped, so they never become element text.
      skipBlanks = true;
      continue;
    }
    bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    size_t nameEnd = tag.find_first_of(" \t");
    std::string_view name = tag.substr(0, nameEnd);
    std::string_view attributes =
        nameEnd == std::string_view::npos ? std::string_view() : tag.substr(nameEnd + 1);
    // Tags with too long a name or too much attribute text are dropped, and no node is created for
    // them.
    if (name.size() > kMaxNameLength || attributes.size() > kMaxAttributeText) continue;
    if (name.substr(0, 3) == "!--") continue;
    if (name.empty()) continue;
    XmlNode* parent = open.back();
    // Returns 0 at once, although elements added before this point stay in the tree.
    if (parent->depth >= kMaxXmlDepth) return 0;  // nested deeper than any reply
    auto child = std::make_unique<XmlNode>();
    child->depth = parent->depth + 1;
    child->name = std::string(name);
    ParseAttributes(attributes, *child);
    child->closed = empty;
    parent->children.push_back(std::move(child));
    // Only elements that are not empty go on the stack to receive children and text.
    if (!empty) open.push_back(parent->children.back().get());
    skipBlanks = empty;
  }
  return consumed;
}

XmlNode* JabberXmlGetChild(const XmlNode* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (const auto& child : node->children)
    if (SameName(child->name, name)) return child.get();
  return nullptr;
}

}  // namespace lmnet

#include "platform/text/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <mutex>

namespace platform {

namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

void initParserOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

std::string htmlPlainText(const std::string& markup) {
  if (markup.find_first_of("<&") == std::string::npos) return markup;
  if (markup.size() > static_cast<size_t>(INT_MAX)) return {};
  initParserOnce();
  // HUGE lifts the parser's nesting limit, which would otherwise end the
  // document early and lose the rest of the text; the parser itself keeps
  // its open elements on the heap.
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
      markup.data(), static_cast<int>(markup.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE));
  if (!doc) return {};
  std::string out;
  // Depth-first, in document order, without recursion.
  xmlNode* root = reinterpret_cast<xmlNode*>(doc.get());
  xmlNode* n = doc->children;
  while (n) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
      out += reinterpret_cast<const char*>(n->content);
    if (n->type == XML_ELEMENT_NODE && n->children) {
      n = n->children;
      continue;
    }
    while (n && n != root && !n->next) n = n->parent;
    n = (n && n != root) ? n->next : nullptr;
  }
  return out;
}

}  // namespace platform

#include "platform/ui/WebPage.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>


namespace platform {

namespace {

const std::set<std::string, std::less<>>& blockTags() {
  static const std::set<std::string, std::less<>> tags = {
      "address", "article", "aside", "blockquote", "body", "br", "dd", "div", "dl", "dt", "fieldset",
      "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "html", "li",
      "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td", "th", "thead", "tr", "ul"};
  return tags;
}

// Elements whose content is never shown.
bool isHiddenElement(std::string_view name) {
  return name == "head" || name == "script" || name == "style" || name == "template" || name == "title";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

void initParserOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// The element's name; the HTML parser gives names in lower case.
std::string_view nameOf(const xmlNode* element) {
  return element->name ? reinterpret_cast<const char*>(element->name) : "";
}

// The value of the attribute `name`, its character references decoded.
std::optional<std::string> attribute(xmlNode* element, const char* name) {
  xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

class Reader {
 public:
  WebPage page;

  // `decoded`: UTF-8 text with its character references already decoded. A
  // no-break space counts as a blank like any other.
  void text(std::string_view decoded) {
    for (size_t i = 0; i < decoded.size(); ++i) {
      const char c = decoded[i];
      const bool noBreakSpace = c == '\xC2' && i + 1 < decoded.size() && decoded[i + 1] == '\xA0';
      if (isBlank(c) || noBreakSpace) {
        if (noBreakSpace) ++i;
        blank_ = true;
        continue;
      }
      std::string& target = runText();
      if (blank_ && !target.empty()) target += ' ';
      blank_ = false;
      target += c;
    }
  }

  // `setHref`: the address a setting gives the element, in place of its own.
  void open(std::string_view name, xmlNode* element, const std::optional<std::string>& setHref) {
    if (blockTags().count(name)) endLine();
    if (auto id = attribute(element, "id"); id && !id->empty()) parts_.emplace_back(element, std::move(*id));
    if (name == "a") {
      closeLink();
      auto href = setHref ? setHref : attribute(element, "href");
      if (!href) return;
      line_.push_back({WebRun::Kind::Link, "", std::move(*href), part()});
      inLink_ = true;
      blank_ = false;
    } else if (name == "img") {
      auto src = attribute(element, "src");
      if (!src || src->empty()) return;
      line_.push_back({WebRun::Kind::Picture, attribute(element, "alt").value_or(""), std::move(*src), part()});
      blank_ = false;
    }
  }

  void close(std::string_view name, const xmlNode* element) {
    if (name == "a") closeLink();
    if (blockTags().count(name)) endLine();
    if (!parts_.empty() && parts_.back().first == element) parts_.pop_back();
  }

  void declare(xmlNode* element) {
    auto name = attribute(element, "data-function");
    if (!name || name->empty()) return;
    WebFunction f;
    f.returns = attribute(element, "data-returns").value_or("");
    f.append = attribute(element, "data-append");
    page.functions[*name] = std::move(f);
  }

  void endLine() {
    closeLink();
    WebLine kept;
    for (auto& run : line_) {
      if (run.kind != WebRun::Kind::Picture) run.text = trimmed(run.text);
      if (run.kind == WebRun::Kind::Link && run.text.empty()) run.text = run.href;
      if (run.kind == WebRun::Kind::Text && run.text.empty()) continue;
      kept.push_back(std::move(run));
    }
    if (!kept.empty()) page.lines.push_back(std::move(kept));
    line_.clear();
    blank_ = false;
  }

 private:
  std::string& runText() {
    if (inLink_) return line_.back().text;
    if (line_.empty() || line_.back().kind != WebRun::Kind::Text) {
      line_.push_back({WebRun::Kind::Text, "", "", part()});
      blank_ = false;
    }
    return line_.back().text;
  }
  void closeLink() {
    if (!inLink_) return;
    inLink_ = false;
    blank_ = false;
  }

  std::string part() const { return parts_.empty() ? "" : parts_.back().second; }

  WebLine line_;
  // The elements with an id around the one read now, innermost last: as
  // many as the page has such elements at most.
  std::vector<std::pair<const xmlNode*, std::string>> parts_;
  bool inLink_ = false;
  bool blank_ = false;
};

// The text within `element`, blanks collapsed and trimmed.
std::string collapsedText(xmlNode* element) {
  std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(element), [](void* p) { xmlFree(p); });
  if (!content) return {};
  Reader reader;
  reader.text(reinterpret_cast<const char*>(content.get()));
  reader.endLine();
  std::string text;
  for (const auto& run : reader.page.runs()) text += run.text;
  return text;
}

}  // namespace

WebPage WebPage::read(std::string_view html) {
  Reader reader;
  if (html.empty() || html.size() > static_cast<size_t>(INT_MAX)) return std::move(reader.page);
  initParserOnce();
  // HUGE lifts the parser's nesting limit, which would otherwise end a deeply
  // nested page early; the walk below keeps no stack of its own, so a
  // hostile page costs time and heap in proportion to its size, never depth.
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE));
  if (!doc) return std::move(reader.page);
  xmlNode* root = reinterpret_cast<xmlNode*>(doc.get());
  // What the page's settings put in place of elements' content (and of a
  // link's address), by element id; the last setting in reading order wins.
  struct Setting {
    std::string text;
    std::optional<std::string> href;
  };
  std::map<std::string, Setting, std::less<>> settings;
  for (xmlNode* m = doc->children; m;) {
    if (m->type == XML_ELEMENT_NODE && nameOf(m) == "template") {
      if (auto id = attribute(m, "data-set"); id && !id->empty())
        settings[*id] = {attribute(m, "data-text").value_or(""), attribute(m, "data-href")};
    }
    if (m->children) {
      m = m->children;
      continue;
    }
    while (m != root && !m->next) m = m->parent;
    m = m != root ? m->next : nullptr;
  }
  auto settingOf = [&](xmlNode* element) -> const Setting* {
    if (settings.empty()) return nullptr;
    auto id = attribute(element, "id");
    auto it = id ? settings.find(*id) : settings.end();
    return it == settings.end() ? nullptr : &it->second;
  };
  size_t hiddenDepth = 0;
  // Leaves an element: the counterpart of entering it below.
  auto leave = [&](xmlNode* element) {
    const std::string_view name = nameOf(element);
    if (isHiddenElement(name)) --hiddenDepth;
    else if (hiddenDepth == 0) reader.close(name, element);
  };
  xmlNode* n = doc->children;
  while (n) {
    if (n->type == XML_ELEMENT_NODE) {
      const std::string_view name = nameOf(n);
      if (name == "template") reader.declare(n);
      if (name == "title" && reader.page.title.empty()) reader.page.title = collapsedText(n);
      const bool hidden = isHiddenElement(name);
      if (hidden) ++hiddenDepth;
      const Setting* set = hiddenDepth == 0 ? settingOf(n) : nullptr;
      if (!hidden && hiddenDepth == 0) reader.open(name, n, set ? set->href : std::nullopt);
      if (set) {
        reader.text(set->text);  // in place of the element's own content
      } else if (n->children) {
        n = n->children;
        continue;
      }
      leave(n);
    } else if (n->type == XML_TEXT_NODE && n->content && hiddenDepth == 0) {
      reader.text(reinterpret_cast<const char*>(n->content));
    }
    // Up past every finished element to the next sibling.
    while (n != root && !n->next) {
      n = n->parent;
      if (n != root) leave(n);
    }
    n = n != root ? n->next : nullptr;
  }
  reader.endLine();
  return std::move(reader.page);
}

std::vector<WebRun> WebPage::runs() const {
  std::vector<WebRun> out;
  for (const auto& line : lines) out.insert(out.end(), line.begin(), line.end());
  return out;
}

}  // namespace platform

#include "platform/ui/WebPage.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/core/Url.h"
#include "platform/ui/TextMetrics.h"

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

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct Tag {
  std::string name;
  bool closing = false;
  std::map<std::string, std::string> attributes;  // names lower case, values decoded
};

// Reads the tag starting at html[pos] == '<'; `pos` ends after its '>'.
Tag readTag(std::string_view html, size_t& pos) {
  Tag tag;
  size_t i = pos + 1;
  if (i < html.size() && html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t nameStart = i;
  while (i < html.size() && !isBlank(html[i]) && html[i] != '>' && html[i] != '/') ++i;
  tag.name = lower(html.substr(nameStart, i - nameStart));
  while (i < html.size() && html[i] != '>') {
    if (isBlank(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    size_t an = i;
    while (i < html.size() && !isBlank(html[i]) && html[i] != '=' && html[i] != '>') ++i;
    std::string name = lower(html.substr(an, i - an));
    std::string value;
    while (i < html.size() && isBlank(html[i])) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && isBlank(html[i])) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        char quote = html[i++];
        size_t vs = i;
        while (i < html.size() && html[i] != quote) ++i;
        value = decodeHtmlEntities(html.substr(vs, i - vs));
        if (i < html.size()) ++i;
      } else {
        size_t vs = i;
        while (i < html.size() && !isBlank(html[i]) && html[i] != '>') ++i;
        value = decodeHtmlEntities(html.substr(vs, i - vs));
      }
    }
    if (!name.empty()) tag.attributes.emplace(std::move(name), std::move(value));
  }
  pos = i < html.size() ? i + 1 : html.size();
  return tag;
}

class Reader {
 public:
  WebPage page;

  void text(std::string_view raw) {
    for (char c : decodeHtmlEntities(raw)) {
      if (isBlank(c)) {
        blank_ = true;
        continue;
      }
      std::string& target = runText();
      if (blank_ && !target.empty()) target += ' ';
      blank_ = false;
      target += c;
    }
  }

  void open(const Tag& tag) {
    if (blockTags().count(tag.name)) endLine();
    if (tag.name == "a") {
      closeLink();
      auto it = tag.attributes.find("href");
      if (it == tag.attributes.end()) return;
      line_.push_back({WebRun::Kind::Link, "", it->second});
      inLink_ = true;
      blank_ = false;
    } else if (tag.name == "img") {
      auto src = tag.attributes.find("src");
      if (src == tag.attributes.end() || src->second.empty()) return;
      auto alt = tag.attributes.find("alt");
      line_.push_back({WebRun::Kind::Picture, alt != tag.attributes.end() ? alt->second : "", src->second});
      blank_ = false;
    }
  }

  void close(const Tag& tag) {
    if (tag.name == "a") closeLink();
    if (blockTags().count(tag.name)) endLine();
  }

  void declare(const Tag& tag) {
    auto name = tag.attributes.find("data-function");
    if (name == tag.attributes.end() || name->second.empty()) return;
    WebFunction f;
    if (auto r = tag.attributes.find("data-returns"); r != tag.attributes.end()) f.returns = r->second;
    if (auto a = tag.attributes.find("data-append"); a != tag.attributes.end()) f.append = a->second;
    page.functions[name->second] = std::move(f);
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
      line_.push_back({WebRun::Kind::Text, "", ""});
      blank_ = false;
    }
    return line_.back().text;
  }
  void closeLink() {
    if (!inLink_) return;
    inLink_ = false;
    blank_ = false;
  }

  WebLine line_;
  bool inLink_ = false;
  bool blank_ = false;
};

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  out += encodeUtf8(std::u32string(1, static_cast<char32_t>(cp)));
}

}  // namespace

std::string decodeHtmlEntities(std::string_view text) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    std::string_view body = text.substr(i + 1, semi - i - 1);
    if (body.size() > 1 && body[0] == '#') {
      bool hex = body[1] == 'x' || body[1] == 'X';
      std::string_view digits = body.substr(hex ? 2 : 1);
      uint32_t cp = 0;
      bool good = !digits.empty();
      for (char c : digits) {
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                       : -1;
        if (v < 0 || cp > 0x10FFFF) {
          good = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
      if (good) {
        appendUtf8(out, cp);
        i = semi;
        continue;
      }
    } else if (auto it = named.find(body); it != named.end()) {
      out += it->second;
      i = semi;
      continue;
    }
    out += '&';
  }
  return out;
}

WebPage WebPage::read(std::string_view html) {
  Reader reader;
  size_t pos = 0;
  size_t hiddenDepth = 0;
  while (pos < html.size()) {
    if (html.compare(pos, 4, "<!--") == 0) {
      size_t end = html.find("-->", pos + 4);
      pos = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    bool tagStart = html[pos] == '<' && pos + 1 < html.size() &&
                    (std::isalpha(static_cast<unsigned char>(html[pos + 1])) || html[pos + 1] == '/' || html[pos + 1] == '!');
    if (!tagStart) {
      size_t next = html.find('<', pos + 1);
      if (next == std::string_view::npos) next = html.size();
      if (hiddenDepth == 0) reader.text(html.substr(pos, next - pos));
      pos = next;
      continue;
    }
    Tag tag = readTag(html, pos);
    if (tag.name == "template" && !tag.closing) reader.declare(tag);
    if (tag.name == "script" || tag.name == "style") {
      if (tag.closing) continue;
      // Raw text up to the matching end tag.
      std::string end = "</" + tag.name;
      size_t found = pos;
      while (found < html.size()) {
        found = html.find("</", found);
        if (found == std::string_view::npos) break;
        if (lower(html.substr(found, end.size())) == end) break;
        found += 2;
      }
      if (found == std::string_view::npos || found >= html.size()) {
        pos = html.size();
      } else {
        pos = found;
        readTag(html, pos);
      }
      continue;
    }
    if (isHiddenElement(tag.name)) {
      if (tag.closing) {
        if (hiddenDepth > 0) --hiddenDepth;
      } else {
        ++hiddenDepth;
      }
      continue;
    }
    if (hiddenDepth > 0) continue;
    if (tag.closing) reader.close(tag);
    else reader.open(tag);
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

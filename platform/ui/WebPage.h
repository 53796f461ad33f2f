// WebPage: what the headless web view reads out of a page's HTML: the
// visible text in reading order, split into lines, with its links and
// pictures, and the page's script table.
//
// Reading (libxml2's HTML parser, as forgiving of broken markup as a
// browser): tags are dropped and their text kept; the contents of head,
// script, style, template and title elements and comments are not shown.
// Block elements (p, div, h1-h6, li, tr, br, hr, ...) end a line. Blanks
// (spaces, tabs, line breaks, no-break spaces) collapse to one and are
// trimmed at the ends of a line; character references are decoded in text
// and attribute values. Nesting of any depth reads in full. An <a href> makes its
// text a link (a link without text shows its address); an <img src> a
// picture (its "alt" as its name when it has one). Each run knows the part
// of the page it begins in: the id of the innermost element around it that
// has one (a post: <div id="post-12">).
//
// Script table: the page declares the functions that the app may evaluate
// in it, one element each, anywhere in the page (template elements are not
// shown):
//
//   <template data-function="getParameters()" data-returns="a=1&amp;b=2"></template>
//   <template data-function="addReplyHtml()" data-append="/more?from=3"></template>
//   <template data-function="daShang()"></template>
//
// Evaluating the exact text of "data-function" answers the text of
// "data-returns" ("" when the declaration has none). A declaration with
// "data-append" also fetches that address (relative to the page) from the
// page's own site and appends the fragment it answers to the page; a
// fragment may declare functions too. A later declaration of a name replaces
// an earlier one, so a fragment can move the next append on.
//
// Settings: a page (or a fragment appended to it) may set what an element
// shows, as its script would, by the element's id:
//
//   <span id="reply-count">回复 12</span> ... <template data-set="reply-count" data-text="回复 13"></template>
//   <a id="last-page" href="?page=3">尾页</a> ... <template data-set="last-page" data-text="尾页" data-href="?page=4"></template>
//
// The element then reads as the "data-text" of the last such setting in
// reading order, in place of its own content; a link set so leads to the
// setting's "data-href" when it has one, else to its own address.
//
// Thread safety: values and pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WebRun {
  enum class Kind { Text, Link, Picture };
  Kind kind = Kind::Text;
  std::string text;  // shown text; a picture's name
  std::string href;  // a link's address, a picture's source (as written)
  std::string part;  // the id of the innermost element with one around where it begins; "" for none
  bool operator==(const WebRun&) const = default;
};

// One line of the page: its runs, left to right.
using WebLine = std::vector<WebRun>;

struct WebFunction {
  std::string returns;
  std::optional<std::string> append;  // address of a fragment to append
  bool operator==(const WebFunction&) const = default;
};

struct WebPage {
  // The document's title (its first title element, blanks collapsed): what
  // names the page, though the page does not show it.
  std::string title;
  std::vector<WebLine> lines;
  std::map<std::string, WebFunction> functions;

  static WebPage read(std::string_view html);
  // Every run of every line, in reading order.
  std::vector<WebRun> runs() const;
};

}  // namespace platform

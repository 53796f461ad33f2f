/*
 * Shows message text with detected links, phone numbers and HTML anchors coloured, highlighted and
 * tappable. setText keeps a well-formed copy of the text, and generateAttributedStrings runs the
 * data detector and the anchor pattern over it. When an anchor is found, the label's text becomes
 * the plain text of the whole markup, and each anchor's link is recorded in anchorLinks_.
 * generateAttributedString then turns results_ and the highlighted range into attributed_.
 * currentLayout caches the line layout keyed on width, font, line count, wrap mode and alignment;
 * drawing, hit-testing and tappableParts all read it against the shown text.
 */
#include "imkit/cells/LMAttributedLabel.h"

#include <algorithm>

#include "platform/text/HtmlText.h"
#include "platform/text/RegularExpression.h"
#include "platform/ui/Drawing.h"

namespace imkit {

using platform::Color;
using platform::TextAttributes;
using platform::TextCheckingResult;
using platform::TextRange;

namespace {

// An anchor: "<a", its attributes up to the first ">", then the shortest
// text up to "</a>", all within one line. The atomic groups commit to the
// first ">" and the first "</a>" (a later ">" could never find a "</a>"
// the first one missed), and the second branch swallows the rest of a line
// where an anchor failed (every later start in that line would fail the
// same way), so the search is linear in the text however it is made.
constexpr const char* kAnchorPattern = "(<[aA](?>.*?>)(?>.+?</[aA]>))|<[aA].*";

// The default colour of link, anchor-match and phone-number results.
Color blue() { return Color::rgba(0, 0, 1); }

TextAttributes colour(const Color& c) {
  TextAttributes a;
  a.foregroundColor = c;
  return a;
}

// Underline in the same colour as the text, used by the default highlight attributes.
TextAttributes underlined(const Color& c) {
  TextAttributes a;
  a.foregroundColor = c;
  a.underlineStyle = 1;
  a.underlineColor = c;
  return a;
}

// Any alignment other than Center or Right lays out as Left.
platform::TextLayout::Alignment layoutAlignment(platform::TextAlignment a) {
  switch (a) {
    case platform::TextAlignment::Center:
      return platform::TextLayout::Alignment::Center;
    case platform::TextAlignment::Right:
      return platform::TextLayout::Alignment::Right;
    default:
      return platform::TextLayout::Alignment::Left;
  }
}

// Where `needle` first occurs in `haystack` at or after UTF-16 index
// `from`, as a UTF-16 range; none when it does not.
std::optional<TextRange> findFrom(const std::string& haystack, const std::string& needle, size_t from) {
  // An empty needle gives none rather than a match at `from`.
  if (needle.empty()) return std::nullopt;
  std::string tail = platform::utf16Substring(haystack, {from, haystack.size()});
  size_t at = tail.find(needle);
  if (at == std::string::npos) return std::nullopt;
  // Byte offsets in the tail become UTF-16 units and are then shifted by `from`. For example,
  // haystack "中文link", needle "link", from 1: the tail "文link" has the needle at byte 3, which is
  // the range {1,4}, so the result is {2,4}.
  TextRange r = platform::utf16RangeOfBytes(tail, at, at + needle.size());
  return TextRange{from + r.location, r.length};
}

}  // namespace

// The one-argument form always turns detection on.
void LMAttributedLabel::setText(std::string text) { setText(std::move(text), true); }

void LMAttributedLabel::setText(std::string text, bool dataDetectorEnabled) {
  dataDetectorEnabled_ = dataDetectorEnabled;
  // A new text drops the old highlight range, which would point into the previous text.
  highlighted_ = {};
  if (!dataDetectorEnabled) {
    // With no original kept, both generate methods and every tap lookup return early.
    originalString_.reset();
    results_.clear();
    anchorLinks_.clear();
    showPlainly(std::move(text));
    return;
  }
  originalString_ = platform::wellFormedUtf8(text);
  generateAttributedStrings();
}

void LMAttributedLabel::showPlainly(std::string text) {
  Label::setText(std::move(text));
  // A plain attributed copy with no attributes. The cached layout is dropped so the next draw lays
  // out the new text.
  attributed_ = platform::AttributedText(Label::text());
  layoutKey_.reset();
  setNeedsDisplay();
}

void LMAttributedLabel::setTextCheckingTypes(uint64_t types) {
  // The same types run no detection again.
  if (types == textCheckingTypes_) return;
  textCheckingTypes_ = types;
  generateAttributedStrings();
}

// These three setters change only how results are coloured, so they rebuild the attributes without
// running detection.
void LMAttributedLabel::setAttributeDictionary(std::optional<AttributeDictionary> d) {
  attributeDictionary_ = std::move(d);
  generateAttributedString();
}

void LMAttributedLabel::setHighlightedAttributeDictionary(std::optional<AttributeDictionary> d) {
  highlightedAttributeDictionary_ = std::move(d);
  generateAttributedString();
}

void LMAttributedLabel::setAttributeDataSource(std::weak_ptr<LMAttributedDataSource> source) {
  dataSource_ = std::move(source);
  generateAttributedString();
}

void LMAttributedLabel::generateAttributedStrings() {
  if (!originalString_) return;
  LMDataDetector detector(textCheckingTypes());
  auto anchors = platform::RegularExpression::make(kAnchorPattern, platform::RegularExpression::kCaseInsensitive);
  if (!detector.valid() || !anchors) {
    // Shown plainly; what was found before stays.
    showPlainly(*originalString_);
    return;
  }
  const std::string& original = *originalString_;
  std::vector<TextCheckingResult> anchorMatches;
  // Only matches whose first group matched count as anchors. The second branch, an "<a" that never
  // closes in its line, leaves group 1 unmatched and is dropped.
  for (auto& m : anchors->matches(original))
    if (m.ranges.size() > 1 && m.ranges[1].location != platform::kTextNotFound) anchorMatches.push_back(m);

  // The one string everything below reads.
  std::string shown = anchorMatches.empty() ? original : platform::htmlPlainText(original);
  // Length in UTF-16 units, used to clamp detector ranges that reach past the shown text.
  size_t shownLength = platform::AttributedText(shown).length();

  results_.clear();
  anchorLinks_.clear();
  for (auto& r : detector.matches(shown)) {
    // Clamped results that end up empty are dropped.
    r.ranges[0] = r.ranges[0].clampedTo(shownLength);
    if (r.ranges[0].length > 0) results_.push_back(std::move(r));
  }
  // Each anchor's text is searched from where the previous one was found. In "<a>x</a> and
  // <a>x</a>", shown as "x and x", the first anchor maps to {0,1} and the second, searched from 1,
  // to {6,1}.
  size_t searchFrom = 0;
  for (auto& m : anchorMatches) {
    std::string markup = platform::utf16Substring(original, m.range());
    std::string anchorText = platform::htmlPlainText(markup);
    // The raw match, whose ranges lie in the original, is kept. The replacement follows it, so
    // anchorLinks_ is keyed by the replacement's index in results_.
    results_.push_back(m);
    auto at = findFrom(shown, anchorText, searchFrom);
    // An anchor whose text is not in the shown text keeps only its raw match, with no replacement
    // and no link.
    if (!at) continue;
    searchFrom = at->end();
    TextCheckingResult replacement;
    replacement.type = platform::kTextCheckingTypeReplacement;
    replacement.ranges = {at->clampedTo(shownLength)};
    replacement.replacementString = anchorText;
    results_.push_back(std::move(replacement));
    std::optional<std::string> link;
    // The first link the detector finds inside the anchor's markup becomes its link. With none,
    // the entry is still recorded, holding no link.
    for (auto& found : detector.matches(markup))
      if (found.type == platform::kTextCheckingTypeLink) {
        link = platform::utf16Substring(markup, found.range());
        break;
      }
    anchorLinks_[results_.size() - 1] = std::move(link);
  }
  // The shown string replaces the label's text, and the layout is dropped so the lines follow it.
  Label::setText(std::move(shown));
  layoutKey_.reset();
  generateAttributedString();
}

void LMAttributedLabel::generateAttributedString() {
  // Nothing is built until detection has been on for a set text.
  if (!originalString_) return;
  const std::string& shown = Label::text();
  platform::AttributedText out(shown);
  for (const auto& r : results_) {
    for (const TextRange& range : r.ranges) {
      if (range.location == platform::kTextNotFound) continue;
      // An anchor's match ranges lie in the text as set, not in the shown
      // text, so a highlight never applies to them.
      bool isHighlighted = r.type != platform::kTextCheckingTypeRegularExpression && range == highlighted_;
      auto attrs = isHighlighted ? highlightedAttributeDictionaryForTextType(r.type)
                                 : attributeDictionaryForTextType(r.type);
      // Types with no attributes, by default every type other than link, anchor match and phone
      // number, are left as plain text.
      if (!attrs) continue;
      // An anchor's match stands for the whole text: it is shown as plain
      // text in the anchor's attributes.
      out.setAttributes(r.type == platform::kTextCheckingTypeRegularExpression ? TextRange{0, out.length()} : range,
                        *attrs);
    }
  }
  attributed_ = std::move(out);
  setNeedsDisplay();
}

// Links, anchor matches and phone numbers get the blue foreground; every other type gets none.
std::optional<TextAttributes> LMAttributedLabel::attributeDictionaryForTextType(uint64_t type) {
  if (type == platform::kTextCheckingTypeLink || type == platform::kTextCheckingTypeRegularExpression ||
      type == platform::kTextCheckingTypePhoneNumber)
    return colour(blue());
  return std::nullopt;
}

std::optional<TextAttributes> LMAttributedLabel::highlightedAttributeDictionaryForTextType(uint64_t type) {
  // With a custom attribute dictionary set, highlights come only from the highlighted dictionary.
  // Otherwise the data source answers if it is still alive, and failing that links and phone
  // numbers get the default underlines.
  if (attributeDictionary_) {
    if (!highlightedAttributeDictionary_) return std::nullopt;
    auto it = highlightedAttributeDictionary_->find(type);
    if (it == highlightedAttributeDictionary_->end()) return std::nullopt;
    return it->second;
  }
  if (auto source = dataSource_.lock()) return source->highlightedAttributeDictionaryForTextType(type);
  if (type == platform::kTextCheckingTypeLink) return underlined(Color::rgba(0, 1, 0));
  if (type == platform::kTextCheckingTypePhoneNumber) return underlined(Color::rgba(1, 1, 0));
  return std::nullopt;
}

const platform::TextLayout& LMAttributedLabel::currentLayout() {
  // Everything the layout depends on. Any change to these lays the lines out again.
  LayoutKey key{bounds().width(), font(), numberOfLines(), wrapMode(), textAlignment()};
  if (!layoutKey_ || !(*layoutKey_ == key)) {
    layout_ = platform::TextMetrics::layout(Label::text(), key.font, key.width, key.mode, key.lines,
                                            layoutAlignment(key.alignment));
    layoutKey_ = key;
  }
  return layout_;
}

// The layout's size clipped to the bounds, centred vertically and placed horizontally by
// alignment. With a bounds width of 200 and a layout width of 120, Center gives x = 40 and Right
// gives x = 80.
platform::Rect LMAttributedLabel::textRect() {
  platform::Rect b = bounds();
  platform::Size size = currentLayout().size();
  double width = std::min(size.width, b.width());
  double height = std::min(size.height, b.height());
  double x = 0;
  if (textAlignment() == platform::TextAlignment::Center) x = (b.width() - width) / 2;
  if (textAlignment() == platform::TextAlignment::Right) x = b.width() - width;
  return platform::Rect(b.x() + x, b.y() + (b.height() - height) / 2, width, height);
}

std::optional<size_t> LMAttributedLabel::characterIndexAtPoint(platform::Point p) {
  platform::Rect b = bounds();
  platform::Rect text = textRect();
  // A point outside the laid-out text, even inside the bounds, hits no character.
  if (!b.contains(p) || !text.contains(p)) return std::nullopt;
  // Lines are laid out across the bounds' width (aligned there), from the
  // text rectangle's top.
  return currentLayout().characterIndexAt({p.x - b.x(), p.y - text.y()});
}

std::optional<LMAttributedLabelClickedTextInfo> LMAttributedLabel::textInfoAtPoint(platform::Point p) {
  // With detection off there is nothing to report.
  if (!dataDetectorEnabled_ || !originalString_) return std::nullopt;
  auto index = characterIndexAtPoint(p);
  if (!index) return std::nullopt;
  const std::string& shown = Label::text();
  for (size_t k = 0; k < results_.size(); ++k) {
    const auto& r = results_[k];
    // Raw anchor matches are skipped because their ranges index the original, not the shown text.
    if (r.type == platform::kTextCheckingTypeRegularExpression) continue;
    for (const TextRange& range : r.ranges) {
      if (!range.contains(*index)) continue;
      LMAttributedLabelClickedTextInfo info;
      info.textCheckingType = r.type;
      // A replacement answers with its anchor's link, which may be none; other types answer with
      // the matched shown text.
      if (r.type == platform::kTextCheckingTypeReplacement) {
        auto it = anchorLinks_.find(k);
        if (it != anchorLinks_.end()) info.text = it->second;
      } else {
        info.text = platform::utf16Substring(shown, range);
      }
      return info;
    }
  }
  return std::nullopt;
}

TextRange LMAttributedLabel::textRangeAtPoint(platform::Point p) {
  // Answers with the hit result's own range and an empty range when nothing is hit.
  // generateAttributedString compares each range against this to choose highlight attributes.
  if (!dataDetectorEnabled_ || !originalString_) return {};
  auto index = characterIndexAtPoint(p);
  if (!index) return {};
  for (const auto& r : results_) {
    if (r.type == platform::kTextCheckingTypeRegularExpression) continue;  // ranges of the text as set
    for (const TextRange& range : r.ranges)
      if (range.contains(*index)) return r.range();
  }
  return {};
}

void LMAttributedLabel::setTextHighlighted(bool highlighted, platform::Point p) {
  highlighted_ = highlighted ? textRangeAtPoint(p) : TextRange{};
  generateAttributedString();
}

// One part per result, placed on the line where the result starts and cut at that line's end. A
// match that wraps therefore covers only its first line.
std::vector<platform::Label::TextPart> LMAttributedLabel::tappableParts() {
  std::vector<TextPart> parts;
  if (!dataDetectorEnabled_ || !originalString_) return parts;
  const std::string& shown = Label::text();
  const platform::TextLayout& layout = currentLayout();
  const platform::Rect text = textRect();
  for (const auto& r : results_) {
    // Matches of the text as set are not where the shown text is.
    if (r.type == platform::kTextCheckingTypeRegularExpression || r.ranges.empty()) continue;
    const TextRange range = r.ranges.front();
    for (size_t k = 0; k < layout.lines().size(); ++k) {
      const platform::TextLine& line = layout.lines()[k];
      // The line's end in UTF-16 units, from its start plus the length of its text.
      size_t shownEnd = line.range.location + platform::AttributedText(layout.lineText(k)).length();
      if (range.location < line.range.location || range.location >= shownEnd) continue;
      size_t end = std::min(range.end(), shownEnd);
      // The part's x offset is the width of the text from the line start to the match, measured in
      // the label's font.
      double before = platform::TextMetrics::lineWidth(
          platform::utf16Substring(shown, {line.range.location, range.location - line.range.location}), font());
      double width = platform::TextMetrics::lineWidth(
          platform::utf16Substring(shown, {range.location, end - range.location}), font());
      parts.push_back({platform::utf16Substring(shown, range),
                       platform::Rect(bounds().x() + line.origin.x + before, text.y() + line.top(), width,
                                      line.bottom() - line.top())});
      break;
    }
  }
  return parts;
}

void LMAttributedLabel::layoutSubviews() {
  Label::layoutSubviews();
  // Detection and attributes are current already; only a changed width
  // or font lays the lines out again, on demand.
}

// Walks lines and attribute spans together and draws each span's piece of a line at a running x.
// The widths are measured in the span's own font, falling back to the label's.
void LMAttributedLabel::drawRect(const platform::Rect& rect, platform::DrawingContext& context) {
  (void)rect;
  const platform::TextLayout& layout = currentLayout();
  platform::Rect text = textRect();
  auto spans = attributed_.spans();
  size_t s = 0;
  for (size_t k = 0; k < layout.lines().size(); ++k) {
    const platform::TextLine& line = layout.lines()[k];
    std::string lineText = layout.lineText(k);
    size_t shownEnd = line.range.location + platform::AttributedText(lineText).length();
    double x = bounds().x() + line.origin.x;
    double y = text.y() + line.top();
    while (s < spans.size() && spans[s].range.end() <= line.range.location) ++s;
    for (size_t t = s; t < spans.size() && spans[t].range.location < shownEnd; ++t) {
      size_t begin = std::max(spans[t].range.location, line.range.location);
      size_t end = std::min(spans[t].range.end(), shownEnd);
      // A span that only touches the line's edge draws nothing.
      if (end <= begin) continue;
      std::string piece = platform::utf16Substring(Label::text(), {begin, end - begin});
      const TextAttributes& a = spans[t].attributes;
      platform::Font f = a.font.value_or(font());
      double w = platform::TextMetrics::lineWidth(piece, f);
      // The underline colour falls back to the foreground colour, then to the label's text colour.
      context.drawText(piece, platform::Rect(x, y, w, f.lineHeight()), f, a.foregroundColor.value_or(textColor()),
                       platform::TextAlignment::Left,
                       a.underlineStyle ? std::optional<Color>(a.underlineColor.value_or(
                                              a.foregroundColor.value_or(textColor())))
                                        : std::nullopt);
      x += w;
    }
  }
}

}  // namespace imkit

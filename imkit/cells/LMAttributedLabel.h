// LMAttributedLabel: the label of a text message and of a rich card's
// digest. It finds web links and phone numbers (LMDataDetector) and HTML
// anchors in its text, colours them, and says which of them lies under a
// point, so that a cell can report a tap on a link or a number.
//
// One string: the label detects, shows, measures and hit-tests the same
// text, its shown text (Label::text()):
//   - a text holding an anchor (the anchor pattern below matches) is shown
//     as its plain text (htmlPlainText: tags dropped, character references
//     decoded), and everything is found in that plain text;
//   - any other text is shown, and searched, as it is ("&amp;" stays).
// Every range found is cut to the shown text, so a tap never reports
// shifted text or reads past its end.
//
// Anchors: "<a ...>text</a>" within one line, any letter case; its plain
// text is located in the shown text after the previous anchor's, and its
// link is the first link the detector finds in the anchor's markup (the
// href's URL for an ordinary anchor), none when it holds no link. A tap on
// it reports kTextCheckingTypeReplacement (256) with that link.
//
// Results (attributedStrings()), in order: the detector's links (32) and
// numbers (2048) in text order, then for each anchor its match in the text
// as set (1024, two ranges: the match and its group) followed by its plain
// range in the shown text (256).
//
// Attributes: attributeDictionaryForTextType() colours 32, 1024 and 2048
// blue. A range equal to rangeOfTextHighlighted() takes the highlighted
// attributes instead: from highlightedAttributeDictionary() when an
// attribute dictionary is set, else from the data source, else green (32)
// or yellow (2048), underlined. A text with an anchor is shown all blue.
//
// Caching: detection runs when the text or the checking types change, the
// shown attributes when a dictionary, the data source or the highlight
// changes, and the line layout when the width, font, line limit, wrapping
// or alignment changes; layout passes reuse all three.
//
// Hit testing: the text sits in textRect(): as wide as its widest line
// (left, centred or right by the alignment) and vertically centred in the
// bounds; lines wrap by characters in character-wrap mode and by words in
// every other mode; at most numberOfLines() lines (0: all).
//
// Thread safety: main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/DataDetector.h"
#include "platform/ui/Label.h"

namespace imkit {

// The platform's detector with Unicode word boundaries (64) added to its
// options, so that numbers and links next to Chinese text stand alone.
class LMDataDetector : public platform::DataDetector {
 public:
  using platform::DataDetector::DataDetector;
  uint64_t options() const override { return platform::DataDetector::options() | 64; }
};

// What a tap on detected text reports.
struct LMAttributedLabelClickedTextInfo {
  // 32 link, 256 anchor, 2048 phone number.
  uint64_t textCheckingType = 0;
  // The link or number as shown; for an anchor the link in its markup,
  // none when it holds no link.
  std::optional<std::string> text;
  bool operator==(const LMAttributedLabelClickedTextInfo&) const = default;
};

// Optional source of highlighted attributes; none answers "no attributes".
class LMAttributedDataSource {
 public:
  virtual ~LMAttributedDataSource() = default;
  virtual std::optional<platform::TextAttributes> attributeDictionaryForTextType(uint64_t type) = 0;
  virtual std::optional<platform::TextAttributes> highlightedAttributeDictionaryForTextType(uint64_t type) = 0;
};

class LMAttributedLabel : public platform::Label, public LMAttributedDataSource {
 public:
  // Attributes by text-checking type.
  using AttributeDictionary = std::map<uint64_t, platform::TextAttributes>;
  static constexpr uint64_t kDefaultCheckingTypes =
      platform::kTextCheckingTypeLink | platform::kTextCheckingTypePhoneNumber;  // 2080

  LMAttributedLabel() = default;
  explicit LMAttributedLabel(platform::Rect frame) { setFrame(frame); }
  std::string className() const override { return "LMAttributedLabel"; }

  // setText(text, true).
  void setText(std::string text);
  // With detection off the text is shown as it is and nothing is found or
  // reported; with it on, see the header.
  void setText(std::string text, bool dataDetectorEnabled);
  bool dataDetectorEnabled() const { return dataDetectorEnabled_; }
  // The text as set (markup included); none while detection is off.
  const std::optional<std::string>& originalString() const { return originalString_; }

  // What the detector looks for; reads 2080 while it was never set (or 0).
  uint64_t textCheckingTypes() const { return textCheckingTypes_ ? textCheckingTypes_ : kDefaultCheckingTypes; }
  void setTextCheckingTypes(uint64_t types);

  const std::optional<AttributeDictionary>& attributeDictionary() const { return attributeDictionary_; }
  void setAttributeDictionary(std::optional<AttributeDictionary> d);
  const std::optional<AttributeDictionary>& highlightedAttributeDictionary() const {
    return highlightedAttributeDictionary_;
  }
  void setHighlightedAttributeDictionary(std::optional<AttributeDictionary> d);
  // Held weakly (the label may be its own source).
  void setAttributeDataSource(std::weak_ptr<LMAttributedDataSource> source);

  // What was found in the current text (see the header for the order).
  const std::vector<platform::TextCheckingResult>& attributedStrings() const { return results_; }
  // The shown text with its attributes.
  const platform::AttributedText& attributedText() const { return attributed_; }
  platform::TextRange rangeOfTextHighlighted() const { return highlighted_; }

  // LMAttributedDataSource: the label's own attribute choices.
  std::optional<platform::TextAttributes> attributeDictionaryForTextType(uint64_t type) override;
  std::optional<platform::TextAttributes> highlightedAttributeDictionaryForTextType(uint64_t type) override;

  // The rectangle the text occupies in the bounds.
  platform::Rect textRect();
  // The UTF-16 index, in the shown text, of the character under `p` (the
  // label's coordinates), or none.
  std::optional<size_t> characterIndexAtPoint(platform::Point p);
  // The detected text under `p`, or none (also while detection is off).
  std::optional<LMAttributedLabelClickedTextInfo> textInfoAtPoint(platform::Point p);
  // The range of the first result under `p`; (0, 0) for none.
  platform::TextRange textRangeAtPoint(platform::Point p);
  // Highlights the result under `p` (on) or nothing (off).
  void setTextHighlighted(bool highlighted, platform::Point p);

  // Re-run detection or the attributes now (they run by themselves when
  // their inputs change).
  void generateAttributedStrings();
  void generateAttributedString();

  // Each link, number and anchor found, as shown, where it is shown.
  std::vector<TextPart> tappableParts() override;

  void layoutSubviews() override;
  void drawRect(const platform::Rect& rect, platform::DrawingContext& context) override;

 private:
  struct LayoutKey {
    double width = 0;
    platform::Font font;
    int lines = 0;
    platform::WrapMode mode = platform::WrapMode::Word;
    platform::TextAlignment alignment = platform::TextAlignment::Left;
    bool operator==(const LayoutKey&) const = default;
  };
  const platform::TextLayout& currentLayout();
  void showPlainly(std::string text);

  std::optional<std::string> originalString_;
  bool dataDetectorEnabled_ = false;
  uint64_t textCheckingTypes_ = 0;
  std::optional<AttributeDictionary> attributeDictionary_;
  std::optional<AttributeDictionary> highlightedAttributeDictionary_;
  std::weak_ptr<LMAttributedDataSource> dataSource_;
  platform::TextRange highlighted_;
  std::vector<platform::TextCheckingResult> results_;
  // The link of each anchor result (kTextCheckingTypeReplacement), by its
  // index in results_.
  std::map<size_t, std::optional<std::string>> anchorLinks_;
  platform::AttributedText attributed_;
  std::optional<LayoutKey> layoutKey_;
  platform::TextLayout layout_;
};

}  // namespace imkit

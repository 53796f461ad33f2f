/*
 * Builds the segmented control that the thread lists put above their tables. Each call makes a new
 * control at `frame` that stretches with its parent's width.
 */
#include "main/ListSegments.h"

#include "platform/image/Color.h"

namespace lists {

std::shared_ptr<platform::SegmentedControl> makeListSegments(const std::vector<std::string>& titles,
                                                             const platform::Rect& frame) {
  // These are function-local statics, so both colours are built on the first call and reused by
  // every later control. The selected title and the indicator use the same green, so they always
  // match.
  static const platform::Color kTitleGrey = platform::Color::rgba(0.694, 0.694, 0.694);
  static const platform::Color kTitleGreen = platform::Color::rgba(0.255, 0.788, 0.298);
  auto segments = std::make_shared<platform::SegmentedControl>(titles);
  segments->setFrame(frame);
  segments->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleRightMargin);
  segments->setBackgroundColor(platform::Color::white());
  segments->segmentEdgeInset = {0, 10, 0, 10};
  segments->titleTextAttributes[platform::kStateNormal].foregroundColor = kTitleGrey;
  segments->titleTextAttributes[platform::kStateSelected].foregroundColor = kTitleGreen;
  segments->selectionIndicatorHeight = 2;
  segments->selectionIndicatorColor = kTitleGreen;
  segments->selectionIndicatorFullWidth = true;
  return segments;
}

}  // namespace lists

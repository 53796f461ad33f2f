// The order segments of the thread lists (forum thread list, live tab): white
// bar, grey titles, green selected title and a full-width 2-point green
// indicator. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image/Geometry.h"
#include "platform/ui/SimpleControls.h"

namespace lists {

std::shared_ptr<platform::SegmentedControl> makeListSegments(const std::vector<std::string>& titles,
                                                             const platform::Rect& frame);

}  // namespace lists

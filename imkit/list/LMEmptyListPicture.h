// The kit's empty-list picture: what a list of the kit shows with nothing
// in it (the conversation lists once their last row went, the member picker
// with nobody to pick): "no_message_img" at its own size, centred across and
// 60 points above the middle of a clear view that fills `bounds` and follows
// the size of whatever holds it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/image/Geometry.h"
#include "platform/ui/View.h"

namespace imkit {

std::shared_ptr<platform::View> makeEmptyListPicture(platform::Rect bounds);

}  // namespace imkit

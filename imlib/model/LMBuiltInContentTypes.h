// The library's own content types, in the order the facade's set-up registers
// them (the kit adds the hand-shake, suspend and call contents itself).
//
// Thread safety: returns constants; any thread.
#pragma once

#include <vector>

#include "imlib/model/LMMessageContent.h"

namespace imlib {

std::vector<const LMContentType*> builtInContentTypes();

}  // namespace imlib

// Files of this checkout that tests read. Their absolute paths are compiled
// into one small source (Resources.cpp) rather than into every test source,
// so that the compiler cache keys the test sources the same in every clone.
#pragma once

#include <string>

namespace lmtest {

// The app's bundled resources (app/resources: pictures, sounds).
const std::string& AppResourceDir();

}  // namespace lmtest

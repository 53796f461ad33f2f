// Tiny real images (8x8, the theme green) that the community peer serves for
// every image path, encoded once with libpng and libjpeg.
//
// Thread safety: both functions may be called from any thread.
#pragma once

#include <string>

namespace testpeers {

const std::string& tinyPng();
const std::string& tinyJpeg();

}  // namespace testpeers

/*
 * Returns the LM_APP_RESOURCE_DIR path, built once into a function-local static.
 */
#include "tests/support/Resources.h"

namespace lmtest {

const std::string& AppResourceDir() {
  static const std::string dir = LM_APP_RESOURCE_DIR;
  return dir;
}

}  // namespace lmtest

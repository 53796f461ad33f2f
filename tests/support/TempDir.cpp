/*
 * Makes a unique directory through mkdtemp, and the destructor removes it recursively.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace lmtest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lmtest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace lmtest

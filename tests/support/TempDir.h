// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes away. Tests use one per test so that
// they can run in parallel without sharing files.
#pragma once

#include <filesystem>
#include <string>

namespace lmtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace lmtest

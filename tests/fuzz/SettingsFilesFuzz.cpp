// Fuzz target: the files of the data directory that the app reads at start,
// the user defaults ("UserDefaults.json") and the settings ("settings.json"),
// holding arbitrary bytes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Console.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppSettings.h"

namespace {

std::filesystem::path g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lmfuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) __builtin_trap();
  g_dir = pattern;
  setenv("LM_SETTINGS_FILE", (g_dir / "settings.json").c_str(), 1);
  unsetenv("LM_COMMUNITY_ORIGIN");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ConsoleCapture quiet;  // what the readers log about bad files
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  std::filesystem::create_directories(g_dir, ec);
  for (const char* name : {"UserDefaults.json", "settings.json"}) {
    std::ofstream(g_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                        static_cast<std::streamsize>(size));
  }

  platform::UserDefaults defaults(g_dir);
  for (const char* key : {"UserLoginId", "UserNickName", "UserProcess", "UserLumora_Token",
                          "Lumora_SuspendDelayDate", "isFirstRun"}) {
    (void)defaults.integer(key);
    (void)defaults.doubleValue(key);
    (void)defaults.boolean(key);
    (void)defaults.string(key);
    (void)defaults.data(key);
    (void)defaults.date(key);
  }

  shell::reloadAppSettings();
  (void)shell::appSettings();
  return 0;
}

/*
 * Checks the process-wide device profile and main bundle, and the data directory setting, each of
 * which a test replaces through a static setter and reads back through a static getter. Because
 * these setters change global state, the values they leave behind persist into any later test in
 * the same process. The resource and directory checks run against a fresh temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/Bundle.h"
#include "platform/core/Device.h"
#include "tests/support/TempDir.h"

namespace {

// setCurrent takes a whole profile, so fields left unset here keep their default-constructed
// values rather than those of the previous profile.
TEST(DeviceBundleTest, ProfileIsSetAsAWhole) {
  platform::DeviceProfile pad;
  pad.model = "iPad";
  pad.systemVersion = "7.1.2";
  pad.screenWidth = 768;
  pad.screenHeight = 1024;
  pad.scale = 1;
  platform::Device::setCurrent(pad);
  auto now = platform::Device::current();
  EXPECT_TRUE(now.isPad());
  EXPECT_EQ(now.systemVersion, "7.1.2");
  EXPECT_EQ(now.screenWidth, 768);
  // A default-constructed profile must not report a pad, so isPad depends on fields this test
  // sets.
  EXPECT_FALSE(platform::DeviceProfile{}.isPad());
}

// The bundle is built by hand with only a resource path and one info key, then installed with
// setMain, so main() sees exactly these values.
TEST(DeviceBundleTest, BundleFindsResourcesAndInfoValues) {
  lmtest::TempDir dir;
  std::ofstream(dir.path() / "Avatar.png") << "png";
  platform::Bundle b;
  b.resourcePath = dir.path();
  b.info["CFBundleShortVersionString"] = "2.3";
  platform::Bundle::setMain(b);

  auto main = platform::Bundle::main();
  EXPECT_EQ(main.infoValue("CFBundleShortVersionString"), "2.3");
  // A missing info key reads as an empty string rather than failing.
  EXPECT_EQ(main.infoValue("NoSuchKey"), "");
  EXPECT_EQ(main.pathForResource("Avatar", "png"), dir.path() / "Avatar.png");
  // pathForResource joins name and extension under resourcePath and gives an empty result when no
  // such file exists; only Avatar.png was written.
  EXPECT_FALSE(main.pathForResource("SmallAvatar", "png"));
  // No translation tables: texts look themselves up.
  EXPECT_EQ(main.localizedString("显示"), "显示");
  // With an empty key, the second argument is returned instead.
  EXPECT_EQ(main.localizedString("", "fallback"), "fallback");
}

// The mask 0777 keeps only the permission bits, and 0700 means owner read, write and search only.
TEST(DeviceBundleTest, DataSubdirectoriesAreCreatedOwnerOnly) {
  lmtest::TempDir dir;
  platform::setDataDirectory(dir.path() / "data");
  auto docs = platform::documentsDirectory();
  EXPECT_EQ(docs, dir.path() / "data" / "Documents");
  struct stat st {};
  ASSERT_EQ(::stat(docs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace

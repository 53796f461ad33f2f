/*
 * Checks the login session held in shell globals and the user-defaults store: how a server login
 * record becomes appUser* values and saved keys, lenient field reading and the ids that are
 * refused, when a saved login counts, the system-version check, and where app settings come from.
 * Each case gets a fresh temporary data directory and a reset standard store, so saved values
 * never pass between cases. Cases that stand for a restart open a second UserDefaults on the same
 * directory and read what reached the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/Bundle.h"
#include "platform/core/Console.h"
#include "platform/core/Device.h"
#include "platform/core/UserDefaults.h"
#include "shell/AppConstants.h"
#include "shell/AppSettings.h"
#include "shell/ZVUtils.h"
#include "tests/support/TempDir.h"

using platform::JsonValue;
using platform::UserDefaults;
using namespace shell;

namespace {

struct SessionTest : ::testing::Test {
  lmtest::TempDir dir;
  void SetUp() override {
    // The data directory must be set before resetStandard so that the standard store reopens
    // inside this case's temporary directory.
    platform::setDataDirectory(dir.path());
    UserDefaults::resetStandard();
  }
  static JsonValue json(const char* text) { return *JsonValue::parse(text); }
};

TEST_F(SessionTest, StartsLoggedOutWithEmptyValues) {
  EXPECT_EQ(appUserId, 0);
  EXPECT_EQ(appUserLevel, 0);
  EXPECT_EQ(appUserProcess, 0.0f);
  for (const std::string* s : {&appUserNickname, &appUserAvatar, &appUserAddress, &appUserName,
                               &appUserToken})
    EXPECT_EQ(*s, "");
  EXPECT_FALSE(hasSavedLogin());
  EXPECT_FALSE(mainTabBarController);
  EXPECT_FALSE(pushNavigationController);
}

TEST_F(SessionTest, LoginRecordBecomesSessionAndSavedLoginThatSurvivesRestart) {
  platform::ConsoleCapture console;
  ASSERT_TRUE(ZVUtils::saveUserInfo(json(R"({"id":1234,"level":5,"process":0.35,
      "nike":"方块小王子","headImg":"http://127.0.0.1/a.png","addr":"北京",
      "name":"u1234","token":"secret-token-xyz"})")));

  EXPECT_EQ(appUserId, 1234);
  EXPECT_EQ(appUserLevel, 5);
  // The record's process 0.35 is scaled by 100 into appUserProcess as 35, while the saved value
  // stays 0.35.
  EXPECT_FLOAT_EQ(appUserProcess, 35.0f);
  EXPECT_EQ(appUserNickname, "方块小王子");
  EXPECT_EQ(appUserAvatar, "http://127.0.0.1/a.png");
  EXPECT_EQ(appUserAddress, "北京");
  EXPECT_EQ(appUserName, "u1234");
  EXPECT_EQ(appUserToken, "secret-token-xyz");

  // A fresh store on the same directory, as after a restart.
  UserDefaults restarted(dir.path());
  EXPECT_EQ(restarted.integer(userLoginIdKey), 1234);
  EXPECT_EQ(restarted.integer(userLevelKey), 5);
  EXPECT_DOUBLE_EQ(restarted.doubleValue(userProcessKey), 0.35);  // unscaled
  EXPECT_EQ(restarted.string(userNickNameKey), "方块小王子");
  EXPECT_EQ(restarted.string(userAvatarKey), "http://127.0.0.1/a.png");
  EXPECT_EQ(restarted.string(userAddressKey), "北京");
  // Name and token are saved under userLumoraIdKey and userLumoraTokenKey.
  EXPECT_EQ(restarted.string(userLumoraIdKey), "u1234");
  EXPECT_EQ(restarted.string(userLumoraTokenKey), "secret-token-xyz");
  EXPECT_TRUE(hasSavedLogin());

  struct stat st {};
  ASSERT_EQ(::stat(restarted.filePath().c_str(), &st), 0);
  // The file holds the token, so it must be readable and writable by its owner only: mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(console.contains("secret-token-xyz"));
}

// Numeric strings are parsed, true reads as 1, a numeric nickname becomes its text, 42.9 truncates
// to 42, and values that cannot be read, or are null, become 0 or empty.
TEST_F(SessionTest, FieldsAreReadLeniently) {
  struct Case {
    const char* record;
    int64_t id, level;
    float process;
    const char* nike;
  } cases[] = {
      {R"({"id":"1234","level":"7","process":"0.5","nike":"a"})", 1234, 7, 50.0f, "a"},
      {R"({"id":42,"level":true,"process":1,"nike":12})", 42, 1, 100.0f, "12"},
      {R"({"id":42.9,"level":"x","nike":null})", 42, 0, 0.0f, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    ASSERT_TRUE(ZVUtils::saveUserInfo(json(c.record)));
    EXPECT_EQ(appUserId, c.id);
    EXPECT_EQ(appUserLevel, c.level);
    EXPECT_FLOAT_EQ(appUserProcess, c.process);
    EXPECT_EQ(appUserNickname, c.nike);
  }
}

// A missing name or token is saved as empty rather than keeping the earlier value, both in the
// globals and in the store.
TEST_F(SessionTest, RecordWithoutNameAndTokenClearsEarlierOnes) {
  ASSERT_TRUE(ZVUtils::saveUserInfo(json(R"({"id":1,"name":"u1","token":"t1"})")));
  ASSERT_TRUE(ZVUtils::saveUserInfo(json(R"({"id":2})")));
  EXPECT_EQ(appUserName, "");
  EXPECT_EQ(appUserToken, "");
  EXPECT_EQ(UserDefaults::standard()->string(userLumoraIdKey), "");
  EXPECT_EQ(UserDefaults::standard()->string(userLumoraTokenKey), "");
}

// An id that is missing, zero, negative, non-numeric or null, or a record that is no object, makes
// saveUserInfo return false and leaves the globals and the saved record of id 77 as they were.
TEST_F(SessionTest, RecordWithoutUsableIdSavesNothingAndReportsFailure) {
  ASSERT_TRUE(ZVUtils::saveUserInfo(json(R"({"id":77,"nike":"kept","token":"t77"})")));
  const char* bad[] = {R"({"nike":"x","token":"t"})", R"({"id":0,"token":"t"})",
                       R"({"id":"abc","token":"t"})", R"({"id":-5,"token":"t"})",
                       R"({"id":null})", R"([])"};
  for (const char* record : bad) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(ZVUtils::saveUserInfo(json(record)));
    EXPECT_EQ(appUserId, 77);
    EXPECT_EQ(appUserToken, "t77");
    // A fresh UserDefaults reads what is on disk, which shows the refused save wrote nothing
    // there.
    EXPECT_EQ(UserDefaults(dir.path()).integer(userLoginIdKey), 77);
    EXPECT_EQ(UserDefaults(dir.path()).string(userNickNameKey), "kept");
  }
}

// hasSavedLogin needs a stored login id above zero; no id, 0 and -3 all mean no saved login.
TEST_F(SessionTest, StoredLoginIdOfZeroOrLessIsNoSavedLogin) {
  struct Case {
    bool store;
    int64_t id;
    bool saved;
  } cases[] = {{false, 0, false}, {true, 0, false}, {true, -3, false}, {true, 1, true}};
  for (const auto& c : cases) {
    // Removing first keeps a value stored by the previous case from reaching a case that stores
    // nothing.
    UserDefaults::standard()->remove(userLoginIdKey);
    if (c.store) UserDefaults::standard()->setInteger(userLoginIdKey, c.id);
    EXPECT_EQ(hasSavedLogin(), c.saved) << c.id;
  }
}

// The major version is compared as a number: "10.0" and "8" pass, "7.99" does not, and empty or
// non-numeric text counts as below 8.
TEST_F(SessionTest, SystemVersionTest) {
  struct Case {
    const char* version;
    bool ios8;
  } cases[] = {{"7.1", false}, {"7.1.2", false}, {"8.0", true}, {"8.4", true},
               {"10.0", true}, {"7.99", false}, {"8", true}, {"", false}, {"beta", false}};
  auto profile = platform::Device::current();
  for (const auto& c : cases) {
    profile.systemVersion = c.version;
    platform::Device::setCurrent(profile);
    EXPECT_EQ(isIOS8OrLater(), c.ios8) << c.version;
  }
}

// Settings come in layers: compiled-in values, then the settings file, then LM_COMMUNITY_ORIGIN,
// which replaces every address built from the community origin while other keys from the file
// stay.
TEST_F(SessionTest, AddressesComeFromTheSettingsFileThenTheEnvironment) {
  // Compiled in: keys of the documented shapes.
  AppSettings compiled;
  EXPECT_EQ(compiled.analyticsAppKey.size(), 24u);
  EXPECT_EQ(compiled.qqAppId.size(), 9u);
  EXPECT_EQ(compiled.qqAppKey.size(), 32u);
  EXPECT_EQ(compiled.weChatAppId.substr(0, 2), "wx");
  EXPECT_EQ(compiled.weChatAppId.size(), 18u);
  EXPECT_EQ(compiled.weChatAppSecret.size(), 32u);
  EXPECT_EQ(compiled.imAppKey.size(), 13u);
  EXPECT_EQ(compiled.apiBaseUrl.back(), '?');

  std::ofstream(dir.path() / "settings.json")
      << R"({"apiBaseUrl":"http://10.0.0.1/interface.do?","imAppKey":"abcdefghijklm"})";
  // Both variables are cleared so that values in the test process's environment cannot change the
  // result.
  unsetenv("LM_SETTINGS_FILE");
  unsetenv("LM_COMMUNITY_ORIGIN");
  platform::ConsoleCapture console;
  reloadAppSettings();
  EXPECT_EQ(apiBaseUrl(), "http://10.0.0.1/interface.do?");
  EXPECT_EQ(imAppKey(), "abcdefghijklm");
  EXPECT_EQ(webSiteUrl(), compiled.webSiteUrl);

  setenv("LM_COMMUNITY_ORIGIN", "http://127.0.0.1:5555/", 1);
  reloadAppSettings();
  unsetenv("LM_COMMUNITY_ORIGIN");
  EXPECT_EQ(apiBaseUrl(), "http://127.0.0.1:5555/interface.do?");
  EXPECT_EQ(uploadImageUrl(), "http://127.0.0.1:5555/group.do?act=uploadImg");
  EXPECT_EQ(startImageUrlPad(), "http://127.0.0.1:5555/app_start_ipad.png");
  EXPECT_EQ(webSiteUrl(), "http://127.0.0.1:5555");
  EXPECT_EQ(imAppKey(), "abcdefghijklm");

  // $LM_SETTINGS_FILE names the file instead of <data>/settings.json.
  auto elsewhere = dir.path() / "other-settings.json";
  std::ofstream(elsewhere) << R"({"qqAppKey":"fedcba9876543210fedcba9876543210"})";
  setenv("LM_SETTINGS_FILE", elsewhere.c_str(), 1);
  reloadAppSettings();
  unsetenv("LM_SETTINGS_FILE");
  EXPECT_EQ(appSettings().qqAppKey, "fedcba9876543210fedcba9876543210");
  EXPECT_EQ(imAppKey(), compiled.imAppKey);  // the data directory's file is not read
  EXPECT_EQ(apiBaseUrl(), compiled.apiBaseUrl);
  // Neither value read from the settings files may be echoed to the console.
  EXPECT_FALSE(console.contains("abcdefghijklm"));
  EXPECT_FALSE(console.contains("fedcba9876543210"));
}

TEST_F(SessionTest, DeeplyNestedSettingsAndDefaultsFilesAreUnreadableNotFatal) {
  // A start with both files holding 200000 levels of nesting: each is read
  // as unreadable, the compiled-in values and an empty session stand.
  const std::string deep(200000, '[');
  std::ofstream(dir.path() / "settings.json") << "{\"apiBaseUrl\":" << deep;
  std::ofstream(dir.path() / "UserDefaults.json") << "{\"UserLoginId\":" << deep;
  unsetenv("LM_SETTINGS_FILE");
  unsetenv("LM_COMMUNITY_ORIGIN");
  // Both reads fail without crashing: the compiled API base stays, and the defaults store opens
  // with no UserLoginId.
  reloadAppSettings();
  EXPECT_EQ(apiBaseUrl(), AppSettings{}.apiBaseUrl);
  UserDefaults::resetStandard();
  EXPECT_FALSE(UserDefaults::standard()->exists("UserLoginId"));
}

}  // namespace

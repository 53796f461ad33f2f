// The three profile editors: nickname, password and avatar (stock or own
// photo), with what they send and how they end.
#include "account/Avatar.h"
#include "account/Nickname.h"
#include "account/Profile_Password.h"
#include "platform/image/ImageCodec.h"
#include "testpeers/community/Passwords.h"
#include "tests/account/AccountFixture.h"

namespace accounttest {
namespace {

using platform::Driver;
using testpeers::PeerReply;

// Each editor test starts on the plain root page, logged in as sample user 10001.
class EditorsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    showScreen();
    logInAs(10001);
  }
  // Each headImgPage event becomes "type/result", so the order of add and save attempts and their
  // outcomes can be compared as one list.
  std::vector<std::string> avatarEvents() {
    std::vector<std::string> out;
    for (const auto& e : platform::Analytics::shared().events("headImgPage")) out.push_back(e.at("type") + "/" + e.at("result"));
    return out;
  }
};

TEST_F(EditorsTest, TheNicknameIsSentAsTypedAndEachOutcomeEndsItsWay) {
  struct Case {
    std::string name;
    std::optional<PeerReply> reply;
    std::string banner;
    bool popped;
    bool errorLine;
  };
  // Without a reply the sample service answers and saves; only the HTTP failure is expected to
  // write an "Error: " console line, a refusal with a message is not.
  const std::vector<Case> cases = {
      {"saved", {}, "保存信息成功", true, false},
      {"refused with a message", PeerReply::failure("昵称已存在"), "保存信息失败", false, false},
      {"failed", PeerReply::httpStatus(502), "保存信息失败", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    peer.clearLog();
    if (c.reply) peer.scriptOnce("saveUser", *c.reply);
    platform::ConsoleCapture console;
    account::Nickname::changeNickname(nav, std::string("方块"));
    settle();
    auto page = top<account::Nickname>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->nick_editor.lock()->text(), "方块");
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    // The two spaces go after 方块, so the request must carry "方块  " untrimmed.
    typeInto("方块", "  ");
    // The peer holds the save so the "保存中" overlay can be checked while the request is out; the
    // raw tapText is used because tap() settles, and settling waits for requests that a held one
    // never finishes.
    peer.holdNext("saveUser");
    ASSERT_TRUE(Driver::tapText("保存"));
    ASSERT_TRUE(peer.waitForHeld(1));
    EXPECT_EQ(overlayLabels(), std::vector<std::string>{"保存中"});
    peer.release();
    settle();
    EXPECT_EQ(sent("saveUser").at(0).form,
              (platform::QueryItems{{"flag", "name"}, {"userId", "10001"}, {"nickName", "方块  "}}));
    EXPECT_EQ(banners(), std::vector<std::string>{c.banner});
    EXPECT_EQ(top<account::Nickname>() == nullptr, c.popped);
    EXPECT_EQ(console.contains("Error: "), c.errorLine);
    EXPECT_TRUE(overlayLabels().empty());
    // An editor that stayed is popped without animation so the next case starts from the root
    // page.
    if (!c.popped) nav->popToRootViewController(false);
    settle();
  }
  // An empty editor sends nothing.
  peer.clearLog();
  account::Nickname::changeNickname(nav, std::string());
  settle();
  tap("保存");
  EXPECT_TRUE(sent("saveUser").empty());
}

// The service refuses a nickname that another user holds: the editor says
// the save failed and stays with the typed name; steve keeps his own.
TEST_F(EditorsTest, ANicknameAnotherUserHoldsIsRefusedAndTheEditorStaysWithIt) {
  account::Nickname::changeNickname(nav, std::string("红石"));
  settle();
  auto page = top<account::Nickname>();
  ASSERT_TRUE(page);
  // The typed text lands after the current name, giving 红石工程师, which the sample service refuses.
  typeInto("红石", "工程师");
  tap("保存");
  EXPECT_EQ(banners(), std::vector<std::string>{"保存信息失败"});
  EXPECT_EQ(top<account::Nickname>(), page);
  EXPECT_EQ(page->nick_editor.lock()->text(), "红石工程师");
  EXPECT_EQ(sampleUser(10001).nike, "方块小王子");
}

TEST_F(EditorsTest, PasswordChecksComeBeforeTheRequestAndEquivalentSpellingsMatch) {
  struct Case {
    std::string name, old, fresh, again;
    std::string banner;  // empty: sent
  };
  // The two spellings are equal only after canonical normalisation; the request must carry the
  // new-password field's precomposed form.
  const std::string precomposed = "caf\u00e9";
  const std::string decomposed = "cafe\u0301";
  const std::vector<Case> cases = {
      {"all empty", "", "", "", "密码不能为空"},
      {"repetition empty", "123456", "abc", "", "密码不能为空"},
      {"trailing space", "123456", "abc", "abc ", "两次密码输入不一致"},
      {"different", "123456", "abc", "abd", "两次密码输入不一致"},
      {"canonically equal", "123456", precomposed, decomposed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    peer.clearLog();
    account::Profile_Password::changePass(nav);
    settle();
    auto page = top<account::Profile_Password>();
    ASSERT_TRUE(page);
    for (const auto& f : {page->old_pass.lock(), page->new_pass.lock(), page->ensure_pass.lock()})
      EXPECT_TRUE(f->secureTextEntry);
    if (!c.old.empty()) typeInto("当前密码", c.old);
    if (!c.fresh.empty()) typeInto("新密码", c.fresh);
    if (!c.again.empty()) typeInto("确认新密码", c.again);
    tap("保存");
    // Local checks must fail before any request: a kind-1 banner and nothing sent.
    if (!c.banner.empty()) {
      EXPECT_EQ(banners(), std::vector<std::string>{c.banner});
      EXPECT_EQ(platform::Banner::history().back().kind, 1);
      EXPECT_TRUE(sent("saveUser").empty());
      nav->popToRootViewController(false);
      settle();
      continue;
    }
    EXPECT_EQ(sent("saveUser").at(0).form, (platform::QueryItems{{"flag", "password"},
                                                                 {"userId", "10001"},
                                                                 {"old_password", "123456"},
                                                                 {"new_password", precomposed}}));
    EXPECT_EQ(banners(), std::vector<std::string>{"保存信息成功"});
    EXPECT_EQ(nav->topViewController(), root);
  }
  // The peer's stored hash must now match the precomposed password.
  EXPECT_TRUE(testpeers::passwordMatches(sampleUser(10001).passwordHash, precomposed));
}

// The service says when the current password is wrong, and the page says
// so; any other refusal or failure is "保存信息失败". The page stays with
// what was typed, and no password reaches the console or the defaults.
TEST_F(EditorsTest, AWrongCurrentPasswordIsSaidAndNoPasswordReachesTheConsoleOrTheDefaults) {
  struct Case {
    std::string name, old;
    std::optional<PeerReply> reply;  // none: the sample service answers
    std::string banner;
  };
  // "guessing" is not 10001's current password, so the sample service itself refuses, which should
  // give the specific banner rather than the general one.
  const std::vector<Case> cases = {
      {"wrong current password", "guessing", {}, "保存信息失败,原密码错误"},
      {"refused otherwise", "123456", PeerReply::failure("用户不存在"), "保存信息失败"},
      {"failed", "123456", PeerReply::httpStatus(502), "保存信息失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    if (c.reply) peer.scriptOnce("saveUser", *c.reply);
    platform::ConsoleCapture console;
    account::Profile_Password::changePass(nav);
    settle();
    typeInto("当前密码", c.old);
    typeInto("新密码", "n3w-secret");
    typeInto("确认新密码", "n3w-secret");
    tap("保存");
    EXPECT_EQ(banners(), std::vector<std::string>{c.banner});
    // Service refusals and failures use banner kind 2, unlike the kind 1 of local checks.
    EXPECT_EQ(platform::Banner::history().back().kind, 2);
    EXPECT_TRUE(top<account::Profile_Password>()) << "the page stays";
    EXPECT_TRUE(testpeers::passwordMatches(sampleUser(10001).passwordHash, "123456"));
    // Neither the typed current password nor the new one may appear in any console line, on the
    // screen or in the defaults file.
    for (const auto& line : console.lines()) {
      EXPECT_EQ(line.find(c.old), std::string::npos);
      EXPECT_EQ(line.find("n3w-secret"), std::string::npos);
    }
    EXPECT_EQ(Driver::screen().find("n3w-secret"), std::string::npos);
    EXPECT_EQ(defaultsFileText().find("n3w-secret"), std::string::npos);
    nav->popToRootViewController(false);
    settle();
  }
}

TEST_F(EditorsTest, TheAvatarPreviewTakesFullAddressesAsTheyAreAndStockNamesUnderThePrefix) {
  const std::string prefix = peer.origin() + "/images/iphone/";
  struct Case {
    std::optional<std::string> given;
    std::string shown;
  };
  // A bare file name goes under the peer's stock prefix, an address on the peer's origin shows
  // unchanged, and no value falls back to 0.png; for the outside https address only the absence of
  // any https request path is checked.
  const std::vector<Case> cases = {
      {std::string("7.png"), prefix + "7.png"},
      {peer.origin() + "/upload/9.jpg", peer.origin() + "/upload/9.jpg"},
      {std::string("https://img.example/b.png"), ""},
      {std::nullopt, prefix + "0.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    account::Avatar::changeAvatar(nav, c.given);
    settle();
    auto page = top<account::Avatar>();
    ASSERT_TRUE(page);
    if (!c.shown.empty()) {
      EXPECT_NE(Driver::screen().find("image=" + c.shown), std::string::npos);
    } else {
      // Not put behind the stock prefix (it is not served here).
      for (const auto& r : peer.requests()) EXPECT_EQ(r.path.find("https"), std::string::npos) << r.path;
    }
    // The grid shows 15 stock items whatever avatar was given.
    EXPECT_EQ(page->avatarList.lock()->numberOfItems(0), 15);
    nav->popToRootViewController(false);
    settle();
  }
  // Nothing chosen: "保存" only goes back.
  account::Avatar::changeAvatar(nav, std::nullopt);
  settle();
  tap("保存");
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_TRUE(sent("saveUser").empty());
  EXPECT_EQ(avatarEvents(), std::vector<std::string>{"savePic/all"});
}

TEST_F(EditorsTest, AStockAvatarIsSavedByItsFileNameAndASecondTapWhileSavingIsIgnored) {
  account::Avatar::changeAvatar(nav, std::string("7.png"));
  settle();
  auto page = top<account::Avatar>();
  ASSERT_TRUE(page);
  auto grid = page->avatarList.lock();
  // Item 3 of section 0 must be chosen as "3.png", so a stock item's name follows its index.
  auto third = grid->cellForItem({0, 3});
  ASSERT_TRUE(third);
  ASSERT_TRUE(Driver::tap(third));
  EXPECT_EQ(page->chosedAvatar(), std::optional<std::string>("3.png"));
  peer.holdNext("saveUser");
  ASSERT_TRUE(Driver::tapText("保存"));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(overlayLabels(), std::vector<std::string>{"保存中"});
  // A second tap while the save is held logs another savePic/all event but must add no overlay
  // and, after release, no second request.
  ASSERT_TRUE(Driver::tapText("保存"));
  EXPECT_EQ(overlayLabels().size(), 1u);
  peer.release();
  settle();
  ASSERT_EQ(sent("saveUser").size(), 1u);
  EXPECT_EQ(sent("saveUser")[0].form,
            (platform::QueryItems{{"flag", "headImg"}, {"userId", "10001"}, {"headImg", "3.png"}}));
  EXPECT_EQ(banners(), std::vector<std::string>{"保存信息成功"});
  EXPECT_EQ(avatarEvents(), (std::vector<std::string>{"savePic/all", "savePic/all", "savePic/success"}));
  EXPECT_EQ(nav->topViewController(), root);
  // The service keeps a stock choice under /images/iphone/.
  EXPECT_EQ(sampleUser(10001).headImg, "/images/iphone/3.png");
}

TEST_F(EditorsTest, AnOwnPhotoIsUploadedAsItsThumbnailThenSavedByTheAddressTheUploadGives) {
  auto photo = platform::Image::colorImage(platform::Color::hex("#FF0000"), {300, 200});
  platform::PhotoLibrary::shared().setAssets({{"IMG_0001", photo}, {"IMG_0002", photo}});
  account::Avatar::changeAvatar(nav, std::string("7.png"));
  settle();
  auto page = top<account::Avatar>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->addPic);
  // The add button's bottom edge must fit the 480-point screen.
  EXPECT_LE(page->addPic->frame().y() + page->addPic->frame().height(), 480) << "reachable on the screen";
  ASSERT_TRUE(Driver::tap(page->addPic));
  settle();
  auto picker = std::dynamic_pointer_cast<platform::PhotoPickerController>(tabs->presentedViewController());
  ASSERT_TRUE(picker);
  // The picker takes one photo; the second toggle is refused with the limit banner.
  EXPECT_TRUE(picker->userToggle(0));
  EXPECT_FALSE(picker->userToggle(1));
  EXPECT_EQ(banners(), std::vector<std::string>{"亲,你传的图片已达到上限"});
  picker->userDone();
  settle();
  auto preview = page->avatar.lock()->image();
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->pixelWidth(), 150);
  EXPECT_EQ(preview->pixelHeight(), 150);

  // The upload is held first; the save is held before the upload is released, so the overlay can
  // be checked while the save is still out.
  peer.holdNext("uploadImg");
  ASSERT_TRUE(Driver::tapText("保存"));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(overlayLabels(), std::vector<std::string>{"保存中..."});
  peer.holdNext("saveUser");
  peer.release();
  // runUntil rather than settle, which would wait on the held save.
  ASSERT_TRUE(loop->runUntil([&] { return !sent("saveUser").empty(); }));
  ASSERT_TRUE(peer.waitForHeld(1));
  EXPECT_EQ(overlayLabels(), std::vector<std::string>{"保存中..."}) << "the overlay stays up until the save's reply";
  auto upload = sent("uploadImg").at(0);
  ASSERT_EQ(upload.parts.size(), 1u);
  EXPECT_EQ(upload.parts[0].name, "fileHeadImg");
  EXPECT_EQ(upload.parts[0].filename, "fileNameHeadImg.jpg");
  EXPECT_EQ(upload.parts[0].contentType, "image/jpeg");
  auto sentPicture = platform::decodeImage(std::vector<uint8_t>(upload.parts[0].content.begin(), upload.parts[0].content.end()));
  ASSERT_TRUE(sentPicture);
  EXPECT_EQ(sentPicture->pixelWidth(), 150);
  peer.release();
  settle();
  auto saved = sent("saveUser").at(0);
  // rfind at position 0 checks a prefix: the saved address must start with the peer's upload path.
  EXPECT_EQ(saved.param("headImg").rfind(peer.origin() + "/upload/", 0), 0u) << saved.param("headImg");
  EXPECT_EQ(banners().back(), "保存信息成功");
  // The upload's success is logged before the save's success.
  EXPECT_EQ(avatarEvents(),
            (std::vector<std::string>{"addPic/all", "savePic/all", "addPic/success", "savePic/success"}));
  EXPECT_EQ(sampleUser(10001).headImg, saved.param("headImg"));
}

TEST_F(EditorsTest, AnUploadWithoutAnAddressSavesNothingAndAGridChoiceAfterAPhotoSavesTheGridsName) {
  platform::PhotoLibrary::shared().setAssets({{"IMG_0001", platform::Image::colorImage(platform::Color::white(), {64, 64})}});
  account::Avatar::changeAvatar(nav, std::string("7.png"));
  settle();
  auto page = top<account::Avatar>();
  ASSERT_TRUE(page);
  auto pickOne = [&] {
    page->addPicAction();
    settle();
    auto picker = std::dynamic_pointer_cast<platform::PhotoPickerController>(tabs->presentedViewController());
    ASSERT_TRUE(picker);
    picker->userToggle(0);
    picker->userDone();
    settle();
  };
  pickOne();
  // An ok reply whose body is "null", a refusal and an HTTP 413 all count as an upload without an
  // address: same banner, no save, page and choice kept, overlay gone.
  for (auto reply : {PeerReply::ok("null", ""), PeerReply::failure("太大"), PeerReply::httpStatus(413)}) {
    platform::Banner::clearHistory();
    peer.scriptOnce("uploadImg", reply);
    tap("保存");
    EXPECT_EQ(banners(), std::vector<std::string>{"图片上传失败,请稍候再试"});
    EXPECT_TRUE(sent("saveUser").empty()) << "an empty address would wipe the avatar";
    EXPECT_EQ(top<account::Avatar>(), page);
    EXPECT_TRUE(overlayLabels().empty());
  }
  EXPECT_EQ(avatarEvents().back(), "addPic/error");

  // A grid choice after the photo replaces it, so this save sends "5.png" with no new upload.
  ASSERT_TRUE(Driver::tap(page->avatarList.lock()->cellForItem({0, 5})));
  const size_t uploads = sent("uploadImg").size();
  tap("保存");
  EXPECT_EQ(sent("uploadImg").size(), uploads) << "no upload for a stock avatar";
  EXPECT_EQ(sent("saveUser").at(0).param("headImg"), "5.png");
}

}  // namespace
}  // namespace accounttest

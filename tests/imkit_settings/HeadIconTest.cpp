// A member icon of the grid: its fixed size, finding its person at the app's
// provider or else at the service (or showing the id when neither knows
// them), button icons that look nothing up, the badge and portrait styles.
#include <gmock/gmock.h>

#include "tests/imkit_settings/SettingsFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Rect;

// Each icon gets the kit's default portrait as its image, so a portrait read back as
// "|default_portrait" means nothing replaced the placeholder.
class HeadIconTest : public SettingsTest {
 protected:
  // The id goes into both string arguments of make. The default frame's 10 by 10 size is
  // overridden by the icon's fixed size.
  std::shared_ptr<LMHeadIconView> member(const std::string& id, Rect frame = Rect(5, 7, 10, 10)) {
    return LMHeadIconView::make(frame, id, LMKitUtility::imageNamed("default_portrait", kLMKitBundleName), id);
  }
  // Joins the loaded URL and the shown image's label with "|". For example, an empty URL showing
  // the add button's image reads "|add_members", and an absent image leaves the label part empty.
  static std::string portrait(const LMHeadIconView& icon) {
    auto image = icon.headImageView()->image();
    return icon.headImageView()->imageURL() + "|" + (image ? image->label() : "");
  }
};

// Only the origin (5, 7) of the asked frame is kept. The children's frames are in the icon's own
// coordinates, and the badge is compared after conversion into them.
TEST_F(HeadIconTest, TheIconIs75By90AtItsOriginWhateverTheFrameAsks) {
  auto icon = member("a", Rect(5, 7, 300, 10));
  EXPECT_EQ(icon->frame(), Rect(5, 7, 75, 90));
  EXPECT_EQ(icon->headImageView()->frame(), Rect(9, 9, 57, 57));
  EXPECT_EQ(icon->nameLabel()->frame(), Rect(10, 65, 57, 16));
  // The badge is centred on the portrait's point (4, 4).
  EXPECT_EQ(icon->deleteTip()->convertRectTo(icon->deleteTip()->bounds(), icon.get()), Rect(3, 3, 20, 20));
}

// The provider's answer is applied only when the loop runs, so the label shows the raw id until
// advance(1). The service is never asked.
TEST_F(HeadIconTest, TheProviderAnswersFirst) {
  provider->known["a"] = imlib::LMUserInfo("a", "阿", "http://127.0.0.1:1/a.png");
  auto icon = member("a");
  EXPECT_EQ(icon->nameLabel()->text(), "a") << "the raw id until the answer is handled";
  advance(1);
  EXPECT_EQ(icon->nameLabel()->text(), "阿");
  ASSERT_TRUE(icon->userInfo());
  EXPECT_EQ(icon->userInfo()->userId(), "a");
  EXPECT_EQ(icon->headImageView()->imageURL(), "http://127.0.0.1:1/a.png");
  EXPECT_THAT(client->callsOf("user?"), IsEmpty());
}

// With hold set, the service's answer waits. releaseOnThread runs it off the main thread, and the
// name shows on the label only after advance(1).
TEST_F(HeadIconTest, AUserTheProviderDoesNotKnowIsAskedOfTheServiceFromItsThread) {
  client->users["b"] = imlib::LMUserInfo("b", "贝", "");
  client->hold = true;
  auto icon = member("b");
  client->releaseOnThread();
  advance(1);
  EXPECT_THAT(client->callsOf("user?"), ElementsAre("user? b"));
  EXPECT_EQ(icon->nameLabel()->text(), "贝");
  EXPECT_EQ(portrait(*icon), "|default_portrait") << "no portrait URI: the placeholder stays";
}

// The scripted service answers an unknown id with error 404, so the label keeps the id and no user
// record is kept.
TEST_F(HeadIconTest, NobodyKnowingTheUserKeepsTheIdAndTheDefaultPortrait) {
  auto icon = member("ghost");
  advance(1);
  EXPECT_THAT(client->callsOf("user?"), ElementsAre("user? ghost"));
  EXPECT_EQ(icon->nameLabel()->text(), "ghost");
  EXPECT_FALSE(icon->userInfo());
  EXPECT_EQ(portrait(*icon), "|default_portrait");
}

// The icon dies with the temporary shared_ptr, so the held answer arrives for an icon that no
// longer exists. The test passes when nothing crashes.
TEST_F(HeadIconTest, AnAnswerForAReleasedIconChangesNothing) {
  client->users["b"] = imlib::LMUserInfo("b", "贝", "");
  client->hold = true;
  std::weak_ptr<LMHeadIconView> weak = member("b");
  EXPECT_TRUE(weak.expired());
  client->releaseOnThread();
  advance(1);  // nothing to show it on, and nothing crashes
}

// With an empty id, neither the provider nor the client is asked, and the given image shows.
TEST_F(HeadIconTest, AButtonIconLooksNothingUpAndShowsNoName) {
  auto button = LMHeadIconView::make(Rect(0, 0, 75, 90), "", LMKitUtility::imageNamed("add_members", kLMKitBundleName), "");
  advance(1);
  EXPECT_EQ(provider->asked, 0);
  EXPECT_THAT(client->calls(), IsEmpty());
  EXPECT_EQ(button->nameLabel()->text(), "");
  EXPECT_EQ(portrait(*button), "|add_members");
}

// Style 0 gives radius 4. Styles 1 and 7 give 28.5, half the portrait's 57-point side, which turns
// it into a circle.
TEST_F(HeadIconTest, TheBadgeTogglesAndTheStyleRoundsThePortrait) {
  auto icon = member("a");
  EXPECT_FALSE(icon->isDeleteTipShown());
  icon->changeDeleteTipVisiable();
  EXPECT_TRUE(icon->isDeleteTipShown());
  icon->changeDeleteTipVisiable();
  EXPECT_FALSE(icon->isDeleteTipShown());

  EXPECT_EQ(icon->headImageView()->layer().cornerRadius, 4);
  icon->setPortraitStyle(1);
  EXPECT_EQ(icon->headImageView()->layer().cornerRadius, 28.5);
  icon->setPortraitStyle(7);
  EXPECT_EQ(icon->headImageView()->layer().cornerRadius, 28.5);
  icon->setPortraitStyle(0);
  EXPECT_EQ(icon->headImageView()->layer().cornerRadius, 4);
}

}  // namespace
}  // namespace imkit::testing

// The shake animation's sequence on the virtual clock, and the share
// helper's hand-over to the share kit.
#include <gmock/gmock.h>

#include "platform/services/ShareKit.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "shell/AppConstants.h"
#include "shell/helpers/ShareUtil.h"
#include "shell/helpers/ViewShake.h"
#include "tests/ui/UiFixture.h"

namespace shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ShakeTest : public platform::testing::UiTest {
 protected:
  // Every shake test animates this same 200 by 30 view, which starts with an identity transform.
  std::shared_ptr<platform::View> field = std::make_shared<platform::View>(platform::Rect(10, 10, 200, 30));
  // The steps recorded so far: "<duration> <transform>".
  std::vector<std::string> steps() {
    std::vector<std::string> out;
    // Each logged animation becomes "<duration> <value of its last change>", or "-" when the
    // record has no changes, so only each step's final transform is compared.
    for (auto& r : platform::Animations::log()) {
      std::string t = r.changes.empty() ? "-" : r.changes.back().value;
      out.push_back(platform::formatNumber(r.duration) + " " + t);
    }
    return out;
  }
  // Builds times+1 translations of the chosen axis that alternate between +2 for even k and -2 for
  // odd k, then one identity step, all lasting `step`. For example, times 1 vertical gives
  // translate(0,2), translate(0,-2), identity.
  std::vector<std::string> expected(int times, double step, bool vertical) {
    std::vector<std::string> out;
    for (int k = 0; k <= times; ++k) {
      int off = k % 2 == 0 ? 2 : -2;
      out.push_back(platform::formatNumber(step) + " translate(" + std::to_string(vertical ? 0 : off) + "," +
                    std::to_string(vertical ? off : 0) + ")");
    }
    out.push_back(platform::formatNumber(step) + " identity");
    return out;
  }
};

// Ten times over 0.8 gives steps of 0.08. Eleven translations plus identity make 12 steps, 0.96 in
// all, so the callback is still pending at 0.959 and fires at 0.96. Five more seconds never call
// it again.
TEST_F(ShakeTest, QuickReplyShakeIsTwelveStepsThenTheCallbackOnce) {
  int calls = 0;
  shake(field, ShakeDirection::Horizontal, 10, 0.8f, [&] { ++calls; });
  advance(0.959);
  EXPECT_EQ(calls, 0);
  advance(0.001);
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(steps(), ElementsAreArray(expected(10, 0.08, false)));
  advance(5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(field->transform().isIdentity());
}

TEST_F(ShakeTest, DefaultsOneTimeAndVertical) {
  // With no arguments, the log shows six horizontal translations and identity at 0.1 each, which
  // is seven steps that all end within the 0.7 advanced.
  shake(field);
  advance(0.7);
  EXPECT_THAT(steps(), ElementsAreArray(expected(5, 0.1, false)));
  // The log is cleared so the second shake's steps are compared on their own.
  platform::Animations::clearLog();
  // One time over 0.5 gives steps of 0.5: two translations and identity, all finished within 1.5.
  shake(field, ShakeDirection::Vertical, 1, 0.5f);
  advance(1.5);
  EXPECT_THAT(steps(), ElementsAre("0.5 translate(0,2)", "0.5 translate(0,-2)", "0.5 identity"));
  // A raw value of 1 maps to Vertical, and 2 maps to no direction at all.
  EXPECT_EQ(shakeDirectionFromRaw(1), ShakeDirection::Vertical);
  EXPECT_EQ(shakeDirectionFromRaw(2), std::nullopt);
}

TEST_F(ShakeTest, ACutShortStepStillLeadsToTheEndAndReplacesAnEarlierTransform) {
  // The rotation set first must be gone at the end, because the last step sets identity rather
  // than composing with the earlier transform.
  field->setTransform(platform::AffineTransform::rotation(0.5));
  int calls = 0;
  shake(field, ShakeDirection::Horizontal, 2, 0.2f, [&] { ++calls; });
  // Each removeAllAnimations call cuts the running step short, yet the sequence still moves on.
  // All four steps for two times (three translations and identity) are logged, the first is marked
  // CutShort, and the callback runs once.
  field->removeAllAnimations();  // the first step is cut short
  field->removeAllAnimations();  // and the second
  advance(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(steps().size(), 4u);
  EXPECT_TRUE(field->transform().isIdentity());
  EXPECT_EQ(platform::Animations::log()[0].state, platform::AnimationRecord::State::CutShort);
}

TEST_F(ShakeTest, StaysStillWhileVoiceOverRuns) {
  // While VoiceOver runs, nothing is animated or logged, the transform stays identity, and the
  // completion is not called even after two seconds.
  platform::Application::shared().setVoiceOverRunning(true);
  int calls = 0;
  shake(field, ShakeDirection::Horizontal, 10, 0.8f, [&] { ++calls; });
  advance(2);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(platform::Animations::log().empty());
  EXPECT_TRUE(field->transform().isIdentity());
}

class Shares : public platform::ShareDelegate {
 public:
  // Records each response code the kit hands back after a share finishes.
  void didFinishShare(const platform::ShareResponse& r) override { codes.push_back(r.responseCode); }
  std::vector<int> codes;
};

TEST_F(ShakeTest, ShareUtilHandsTheKitItsTargetsTitleAndLink) {
  auto& kit = platform::ShareKit::shared();
  // The kit is shared, so it is reset before and after to keep requests, default data and toasts
  // from other tests out of these checks.
  kit.reset();
  auto page = std::make_shared<platform::ViewController>();
  auto w = showWindow(page);
  auto delegate = std::make_shared<Shares>();
  auto picture = platform::Image::placeholder({60, 60}, 1, "share_default");
  // Each call adds its own panel request. After the second call, every target's default title
  // still equals the first call's text, while each url is the second call's link.
  ShareUtil::showShare(page, "砖趣助手", picture, "http://site/down.html", delegate);
  ShareUtil::showShare(page, "帖子", picture, "http://site/thread-7.html", delegate);
  ASSERT_EQ(kit.panelRequests().size(), 2u);
  const auto& last = kit.panelRequests().back();
  EXPECT_THAT(last.targets, ElementsAre("qq", "qzone", "wxsession", "wxtimeline"));
  EXPECT_EQ(last.text, "帖子");
  EXPECT_EQ(last.image, picture);
  // The share panel is given the same app key that analyticsAppKey returns.
  EXPECT_EQ(last.appKey, analyticsAppKey());
  EXPECT_EQ(last.presenter.lock(), page);
  for (const char* t : {"qq", "qzone", "wxsession", "wxtimeline"}) {
    EXPECT_EQ(kit.defaultData(t).title, "砖趣助手") << t;
    EXPECT_EQ(kit.defaultData(t).url, "http://site/thread-7.html") << t;
  }
  // The kit shows no toast of its own; the caller hears the code.
  EXPECT_TRUE(platform::Driver::tapText("wxtimeline"));
  // Tapping a target in the panel reports code 200 to the delegate and leaves the kit's toast list
  // empty.
  EXPECT_TRUE(kit.toasts().empty());
  EXPECT_THAT(delegate->codes, ElementsAre(200));
  kit.reset();
}

}  // namespace
}  // namespace shell

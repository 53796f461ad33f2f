// Hold-to-talk recording on the virtual clock: too short, long enough, past
// the limit, cancelled by dragging out; the take's file and its encoding.
#include "tests/imkit_screen/ChatFixture.h"

#include <filesystem>

#include "imkit/screen/LMVoiceCaptureControl.h"
#include "imlib/AmrDataConverter.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Control.h"
#include "platform/ui/Seconds.h"

namespace imkit::testing {
namespace {

using platform::Driver;

class RecordingTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    // A ramp of samples, so the take's bytes can be checked.
    platform::AudioRecorder::setSampleSource([](uint64_t n, double) { return static_cast<int16_t>(n % 1000); });
    open();
    Driver::tap(screen->msgInputBar()->audioBtn);
    advance(0.5);
    talk = screen->msgInputBar()->pressTalkButton;
    ASSERT_FALSE(talk->isHidden());
  }
  std::shared_ptr<imlib::LMVoiceMessage> lastVoice() {
    if (client->sent.empty()) return nullptr;
    return std::dynamic_pointer_cast<imlib::LMVoiceMessage>(client->sent.back()->content);
  }
  // Press, hold for `seconds` on the clock, release inside. On a loaded
  // machine the touch down's own work (the playing voice it stops first)
  // keeps the main loop `downBusy` seconds before the recorder starts, the
  // lift is handled `liftLate` seconds after the finger left, and other work
  // keeps the main loop `busy` seconds right after it.
  void hold(double seconds, double liftLate = 0, double busy = 0, double downBusy = 0) {
    auto slowStart = platform::NotificationCenter::defaultCenter().addObserver(
        KNotificationConcersationCellReceiveStopPalyNotification, [this, downBusy](const platform::Notification&) {
          if (downBusy > 0) clock->advance(platform::seconds(downBusy));
        });
    auto touch = Driver::touchDown(talk);
    slowStart.reset();
    ASSERT_TRUE(touch);
    advance(seconds + liftLate);
    if (busy > 0) loop->post([this, busy] { clock->advance(platform::seconds(busy)); });
    Driver::touchUp(touch, Driver::touchedAt(touch) + platform::seconds(seconds));
    advance(0.5);
  }
  // What the takes since `sentBefore` messages came to: with no `duration`
  // nothing sent and "说话时间太短" shown, else one voice of that length (it
  // is returned) and no toast.
  std::shared_ptr<imlib::LMVoiceMessage> expectTake(size_t sentBefore, std::optional<int64_t> duration) {
    if (!duration) {
      EXPECT_EQ(client->sent.size(), sentBefore);
      EXPECT_EQ(platform::Toast::history(), std::vector<std::string>{"说话时间太短"});
      return nullptr;
    }
    EXPECT_EQ(client->sent.size(), sentBefore + 1);
    auto voice = lastVoice();
    EXPECT_TRUE(voice);
    if (voice) { EXPECT_EQ(voice->duration, *duration); }
    EXPECT_TRUE(platform::Toast::history().empty()) << "a take that was sent is not too short";
    return voice;
  }
  std::shared_ptr<platform::Button> talk;
};

TEST_F(RecordingTest, ShortTakesAreRefusedAndLongerOnesSentWithTheirLength) {
  // The take runs on until the release is handled, 0.3 s after the lift: a
  // hold of h seconds records h + 0.3.
  struct Case {
    double seconds;
    std::optional<int64_t> duration;  // none: "说话时间太短", nothing sent
  };
  const Case cases[] = {{0.1, std::nullopt}, {0.19, std::nullopt}, {0.2, 1}, {0.4, 1}, {1.19, 1}, {1.2, 2}, {2.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    platform::Toast::clearHistory();
    const size_t before = client->sent.size();
    hold(c.seconds);
    if (!expectTake(before, c.duration)) continue;
    EXPECT_FALSE(screen->voiceCaptureControl());
    EXPECT_TRUE(screen->swipeRecognizer()->enabled);
  }
}

// A loaded machine: the lift reaches the screen late, and work it starts
// keeps the main loop busy past the moment the release comes due. The take
// still ends 0.3 s after the finger left, by the touches' times: the press
// alone decides whether it is too short, and the file holds the take's
// samples and none captured after its end.
TEST_F(RecordingTest, ThePressIsJudgedByItsTouchesTimesNotByWhenTheyWereHandled) {
  struct Case {
    double seconds;   // the finger down
    double liftLate;  // the lift handled this long after the finger left
    double busy;      // then the main loop kept this long by other work
    std::optional<int64_t> duration;
    double downBusy = 0;  // the touch down's work before the recorder starts
  };
  const Case cases[] = {{0.1, 0.35, 0, std::nullopt}, {0.1, 0, 0.4, std::nullopt}, {0.1, 0.2, 0.3, std::nullopt},
                        {1.1, 0.2, 0.4, 1},           {0.4, 0.6, 0.6, 1},          {0.4, 0, 0, 1, 0.3},
                        {0.4, 0.1, 0.2, 1, 0.5},      {0.1, 0, 0, std::nullopt, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s held, lift " << c.liftLate << " s late, busy " << c.busy
                                      << ", touch down busy " << c.downBusy);
    platform::Toast::clearHistory();
    const size_t before = client->sent.size();
    hold(c.seconds, c.liftLate, c.busy, c.downBusy);
    auto voice = expectTake(before, c.duration);
    if (!voice) continue;
    ASSERT_TRUE(voice->wavAudioData);
    const double samples = (voice->wavAudioData->size() - 4096.0) / 2;
    EXPECT_NEAR(samples, (c.seconds + 0.3) * 8000, 1);
  }
}

TEST_F(RecordingTest, TheTakeIsACafOfEightKilohertzPcmThatEncodesToAmr) {
  hold(2.0);
  auto voice = lastVoice();
  ASSERT_TRUE(voice && voice->wavAudioData);
  const auto& bytes = *voice->wavAudioData;
  ASSERT_GT(bytes.size(), 4096u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "caff");
  // Every sample of the take up to the release (0.3 s after it) is there.
  const size_t samples = (bytes.size() - 4096) / 2;
  EXPECT_GE(samples, 2.0 * 8000);
  EXPECT_EQ(bytes[4096 + 2 * 7], 7);
  auto amr = imlib::AmrDataConverter::shareAmrDataConverter().EncodeWAVEToAMR(bytes, 1, 16);
  ASSERT_TRUE(amr);
  EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n");
  EXPECT_EQ(amr->size(), 6 + 32 * ((bytes.size() - 4096 + 4) / 320));
}

TEST_F(RecordingTest, HoldingPastTheLimitSendsExactlyOnce) {
  auto touch = Driver::touchDown(talk);
  advance(59.9);
  auto control = LMVoiceCaptureControl::shareInstance();
  EXPECT_FALSE(control->escapeTimeLabel->isHidden());
  EXPECT_EQ(control->escapeTimeLabel->text(), "1");
  EXPECT_TRUE(client->sent.empty());
  advance(0.2);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(lastVoice()->duration, 60);
  advance(5);
  Driver::touchUp(touch);
  advance(1);
  EXPECT_EQ(client->sent.size(), 1u);
}

TEST_F(RecordingTest, DraggingOutAndReleasingOutsideCancelsAndDeletesTheTake) {
  auto touch = Driver::touchDown(talk);
  advance(1.5);
  auto control = screen->voiceCaptureControl();
  ASSERT_TRUE(control);
  const auto file = LMAudioRecord::recordingFile();
  EXPECT_TRUE(std::filesystem::exists(file));
  Driver::fireControlEvents(talk, platform::kTouchDragExit);
  EXPECT_FALSE(control->recordCancelView->isHidden());
  Driver::fireControlEvents(talk, platform::kTouchDragEnter);
  EXPECT_TRUE(control->recordCancelView->isHidden());
  Driver::fireControlEvents(talk, platform::kTouchDragExit);
  Driver::fireControlEvents(talk, platform::kTouchUpOutside);
  advance(1);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(screen->voiceCaptureControl());
  EXPECT_FALSE(control->superview());
}

TEST_F(RecordingTest, WithoutPermissionNothingIsRecorded) {
  platform::RecordPermissions::setCurrent(platform::RecordPermission::Denied);
  hold(2);
  EXPECT_TRUE(client->sent.empty());
  platform::RecordPermissions::setCurrent(platform::RecordPermission::Undecided);
  platform::RecordPermissions::setUserAnswer(platform::RecordPermission::Granted);
  // The first press only asks; the answer counts from the next one.
  hold(2);
  EXPECT_TRUE(client->sent.empty());
  hold(2);
  EXPECT_EQ(client->sent.size(), 1u);
}

TEST_F(RecordingTest, ClosingTheScreenWhileRecordingIsSafe) {
  auto touch = Driver::touchDown(talk);
  advance(1);
  std::weak_ptr<LMChatViewController> weak = screen;
  close();
  advance(70);
  Driver::touchUp(touch);
  advance(1);
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(client->sent.empty());
}

TEST(VoiceCaptureLevels, MeterValuesPickTheirPictures) {
  struct Case {
    float meter;
    std::optional<std::string> image;
  };
  const Case cases[] = {{0.099f, "voice_volume0"}, {0.1f, "voice_volume1"}, {0.2499f, "voice_volume1"},
                        {0.25f, "voice_volume2"},  {0.4f, "voice_volume3"}, {0.65f, "voice_volume4"},
                        {1.0f, "voice_volume4"},   {1.01f, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(LMVoiceCaptureControl::volumeImageFor(c.meter), c.image) << c.meter;
}

}  // namespace
}  // namespace imkit::testing

// The sound stand-ins and the proximity sensor: what is accepted, what is
// recorded, and when a play ends on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSounds.h"
#include "platform/system/ProximitySensor.h"
#include "tests/support/TempDir.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

// Appends v little-endian, low byte first, so 16000 (0x3E80) adds 80 3E 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies exactly four characters, without the terminator.
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A mono 16-bit WAVE file at `rate` whose data chunk claims `claimed`
// bytes and holds `held` of them.
std::vector<uint8_t> wave(uint32_t rate, uint32_t claimed, uint32_t held, uint16_t formatTag = 1) {
  std::vector<uint8_t> b;
  putTag(b, "RIFF");
  // RIFF size counts everything after its first 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8 for
  // the data header, plus the claimed data.
  put32(b, 36 + claimed);
  putTag(b, "WAVE");
  putTag(b, "fmt ");
  put32(b, 16);
  // 1 writes integer PCM, and the tests pass 3 for float and 0x11 for a compressed format.
  put16(b, formatTag);
  put16(b, 1);
  put32(b, rate);
  // Byte rate and block align assume one channel of 2-byte samples.
  put32(b, rate * 2);
  put16(b, 2);
  put16(b, 16);
  putTag(b, "data");
  // The claimed size may exceed the bytes held, which builds a truncated file.
  put32(b, claimed);
  b.resize(b.size() + held, 0);
  return b;
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<VirtualClock>();
    Clock::setShared(clock);
    loop = std::make_shared<MainLoop>(clock);
    MainLoop::setShared(loop);
    SystemSounds::shared().reset();
    AudioSession::shared().reset();
    ProximitySensor::shared().reset();
  }
  void advance(double seconds) {
    // Converts seconds to the clock's duration rounded to nearest, so 0.75 advances exactly three
    // quarters of a second.
    loop->advance(std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds)));
  }
  std::shared_ptr<VirtualClock> clock;
  std::shared_ptr<MainLoop> loop;
};

class Finish : public AudioPlayerDelegate {
 public:
  // Records the flag of every finish, so a test can count finishes and see their result.
  void audioPlayerDidFinishPlaying(AudioPlayer&, bool ok) override { finished.push_back(ok); }
  std::vector<bool> finished;
};

TEST_F(MediaTest, AudioPlayerReadsWaveAndRefusesEverythingElse) {
  std::vector<uint8_t> noData = wave(8000, 0, 0);
  // 36 bytes leave only the 12-byte RIFF header and the 24-byte fmt chunk.
  noData.resize(36);  // RIFF header and format chunk only
  std::vector<uint8_t> junk(64, 0x5a);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool playable;
    double duration;
  } cases[] = {
      {"one second of PCM", wave(8000, 16000, 16000), true, 1.0},
      {"data chunk longer than the file", wave(8000, 32000, 8000), true, 0.5},
      {"float samples", wave(16000, 32000, 32000, 3), true, 1.0},
      {"compressed samples", wave(8000, 16000, 16000, 0x11), false, 0},
      {"no data chunk", noData, false, 0},
      {"junk", junk, false, 0},
      {"empty", {}, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto player = AudioPlayer::make(c.data);
    // A player is made even from unplayable data. A non-empty error() marks it, and its duration
    // is 0.
    ASSERT_TRUE(player);
    EXPECT_EQ(player->error().empty(), c.playable);
    EXPECT_EQ(player->prepareToPlay(), c.playable);
    EXPECT_DOUBLE_EQ(player->duration(), c.duration);
    EXPECT_EQ(player->play(), c.playable);
    EXPECT_EQ(player->isPlaying(), c.playable);
    player->stop();
  }
}

TEST_F(MediaTest, AudioPlayerFinishesAfterItsDurationUnlessStopped) {
  // 12000 bytes at 16000 bytes per second is 0.75 s.
  auto player = AudioPlayer::make(wave(8000, 12000, 12000));  // 0.75 s
  auto delegate = std::make_shared<Finish>();
  player->setDelegate(delegate);
  ASSERT_TRUE(player->play());
  advance(0.7);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(delegate->finished.empty());
  // 0.7 + 0.05 reaches 0.75 s, so the finish comes now and reports true.
  advance(0.05);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_THAT(delegate->finished, ElementsAre(true));

  // Stopped, it never reports a finish; a released player stops too.
  ASSERT_TRUE(player->play());
  // Stopped before its end, the player never calls the delegate.
  player->stop();
  advance(1);
  EXPECT_THAT(delegate->finished, ElementsAre(true));
  ASSERT_TRUE(player->play());
  // Releasing a playing player must cancel its finish timer, which pendingTimers shows.
  player.reset();
  advance(1);
  EXPECT_THAT(delegate->finished, ElementsAre(true));
  EXPECT_EQ(loop->pendingTimers(), 0u);
}

TEST_F(MediaTest, SystemSoundsComeFromSoundFilesAndRecordTheirPlays) {
  lmtest::TempDir dir;
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return dir.path() / name;
  };
  auto caf = write("a.caf", std::string("caff\0\1\0\0", 8) + "desc and more");
  // 46 bytes is the 44-byte header plus the 2 data bytes.
  auto wav = write("b.wav", std::string(reinterpret_cast<const char*>(wave(8000, 2, 2).data()), 46));
  auto text = write("c.caf", "hello, not a sound");
  auto& sounds = SystemSounds::shared();

  auto first = sounds.create(caf);
  auto second = sounds.create(caf);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);  // every create makes a new sound
  EXPECT_TRUE(sounds.create(wav));
  EXPECT_FALSE(sounds.create(text));
  EXPECT_FALSE(sounds.create(dir.path() / "missing.caf"));
  // Only successful creates count: two from the caf file and one from the wav.
  EXPECT_EQ(sounds.createdCount(), 3u);
  EXPECT_EQ(sounds.fileOf(*first), caf);

  sounds.play(*first);
  sounds.play(kSystemSoundVibrate);
  sounds.dispose(*first);
  // A disposed sound is not recorded in played().
  sounds.play(*first);  // gone: plays nothing
  sounds.play(*second);
  EXPECT_THAT(sounds.played(), ElementsAre(*first, kSystemSoundVibrate, *second));
  // Three created, one disposed.
  EXPECT_EQ(sounds.liveCount(), 2u);
}

TEST_F(MediaTest, AudioSessionRecordsEachChangeInOrder) {
  auto& session = AudioSession::shared();
  // After reset the category is SoloAmbient and the log is empty.
  EXPECT_EQ(session.category(), AudioCategory::SoloAmbient);
  session.setCategory(AudioCategory::Playback);
  session.overrideOutputToSpeaker(true);
  session.setActive(true);
  session.setCategory(AudioCategory::PlayAndRecord);
  EXPECT_EQ(session.category(), AudioCategory::PlayAndRecord);
  EXPECT_TRUE(session.isActive());
  EXPECT_TRUE(session.isRoutedToSpeaker());
  EXPECT_THAT(session.log(),
              ElementsAre("category Playback", "route speaker", "active 1", "category PlayAndRecord"));
}

TEST_F(MediaTest, ProximityChangesAreReportedOnlyWhileMonitored) {
  auto& sensor = ProximitySensor::shared();
  int changes = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(kDeviceProximityStateDidChangeNotification,
                                                               [&](const Notification&) { ++changes; });
  // Readings before monitoring starts change neither the state nor the notification count.
  sensor.sensorReads(true);
  EXPECT_FALSE(sensor.proximityState());
  EXPECT_EQ(changes, 0);

  sensor.setMonitoringEnabled(true);
  sensor.sensorReads(true);
  sensor.sensorReads(true);  // no change, no notification
  EXPECT_TRUE(sensor.proximityState());
  sensor.sensorReads(false);
  // Only the two changes notify: true, then false.
  EXPECT_EQ(changes, 2);

  sensor.sensorReads(true);
  sensor.setMonitoringEnabled(false);
  // Turning monitoring off while near resets the state to false and notifies, which is the third
  // change.
  EXPECT_FALSE(sensor.proximityState());
  EXPECT_EQ(changes, 3);
}

TEST_F(MediaTest, RecorderWritesTheClocksTimeAsCafThatPlaysForThatLong) {
  lmtest::TempDir dir;
  const auto file = dir.path() / "take.caf";
  // Sample n has value n truncated to int16, so the file can be predicted exactly.
  AudioRecorder::setSampleSource([](uint64_t n, double) { return static_cast<int16_t>(n); });
  // The meter reads -40 dB for the first second and -6 dB after.
  AudioRecorder::setMeterSource([](double t) { return t < 1 ? -40.0 : -6.0; });
  // Empty settings give the 8000 Hz mono 16-bit format that the comparison below expects.
  auto recorder = AudioRecorder::make(file, {});
  ASSERT_EQ(recorder->error(), "");
  recorder->meteringEnabled = true;
  ASSERT_TRUE(recorder->record());
  advance(0.5);
  recorder->updateMeters();
  EXPECT_EQ(recorder->averagePowerForChannel(0), -40);
  advance(1.0);
  // currentTime follows the virtual clock while recording.
  EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
  recorder->updateMeters();
  EXPECT_EQ(recorder->averagePowerForChannel(0), -6);
  advance(0.5);
  recorder->stop();
  // After stop, currentTime reads 0.
  EXPECT_EQ(recorder->currentTime(), 0);

  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly what makeCafPcm16 writes for the same samples.
  std::vector<int16_t> samples(16000);
  // Two seconds at 8000 Hz is 16000 samples.
  for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(n);
  EXPECT_EQ(bytes, makeCafPcm16(samples, 8000));
  auto player = AudioPlayer::make(bytes);
  EXPECT_EQ(player->error(), "");
  EXPECT_DOUBLE_EQ(player->duration(), 2.0);
  EXPECT_EQ(player->sampleRate(), 8000);

  EXPECT_TRUE(recorder->deleteRecording());
  EXPECT_FALSE(std::filesystem::exists(file));
  // 44100 Hz stereo settings are refused, with an error.
  EXPECT_NE(AudioRecorder::make(file, {44100, 2, 16})->error(), "");
  // Restores the default sample and meter sources for later tests.
  AudioRecorder::resetSources();
}

// A take ended at a moment already past holds the samples up to that
// moment, none of those the meters wrote after it; a moment outside the take
// counts as its nearer end.
TEST_F(MediaTest, ATakeStoppedAtAMomentPastEndsThere) {
  lmtest::TempDir dir;
  const auto file = dir.path() / "take.caf";
  AudioRecorder::setSampleSource([](uint64_t n, double) { return static_cast<int16_t>(n); });
  struct Case {
    double endAt;  // seconds from the take's start; it has run 1.5 s
    size_t samples;
  };
  // 1.0 s keeps 8000 samples, -0.5 s is before the start and keeps none, and 1.5 s and 3.0 s both
  // keep the 12000 samples written so far.
  for (const Case& c : {Case{1.0, 8000}, Case{-0.5, 0}, Case{1.5, 12000}, Case{3.0, 12000}}) {
    SCOPED_TRACE(c.endAt);
    auto recorder = AudioRecorder::make(file, {});
    recorder->meteringEnabled = true;
    ASSERT_TRUE(recorder->record());
    const auto start = clock->now();
    advance(1.5);
    recorder->updateMeters();  // the file now runs to 1.5 s
    const auto end = start + std::chrono::round<Clock::Duration>(std::chrono::duration<double>(c.endAt));
    // timeAt gives the length in seconds of the samples kept up to end.
    EXPECT_DOUBLE_EQ(recorder->timeAt(end), c.samples / 8000.0);
    // Stopping at a past moment cuts off the samples written after it.
    recorder->stop(end);
    EXPECT_FALSE(recorder->isRecording());
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(c.samples);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(n);
    EXPECT_EQ(bytes, makeCafPcm16(samples, 8000));
  }
  AudioRecorder::resetSources();
}

// A take started at a moment already past holds the samples from that
// moment on; a moment still to come counts as now.
TEST_F(MediaTest, ATakeStartedAtAMomentPastRunsFromThere) {
  lmtest::TempDir dir;
  const auto file = dir.path() / "take.caf";
  AudioRecorder::setSampleSource([](uint64_t n, double) { return static_cast<int16_t>(n); });
  struct Case {
    double startAt;  // seconds from now; the take then runs 0.5 s on the clock
    size_t samples;
  };
  // -0.4 s gives 0.4 + 0.5 = 0.9 s, that is 7200 samples. 0 gives 4000 samples, and 0.3 s in the
  // future counts as now, so also 4000.
  for (const Case& c : {Case{-0.4, 7200}, Case{0, 4000}, Case{0.3, 4000}}) {
    SCOPED_TRACE(c.startAt);
    auto recorder = AudioRecorder::make(file, {});
    const auto start = clock->now() + std::chrono::round<Clock::Duration>(std::chrono::duration<double>(c.startAt));
    ASSERT_TRUE(recorder->record(start));
    advance(0.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), c.samples / 8000.0);
    recorder->stop();
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(c.samples);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(n);
    EXPECT_EQ(bytes, makeCafPcm16(samples, 8000));
  }
  AudioRecorder::resetSources();
}

TEST_F(MediaTest, RecordPermissionIsAnsweredOnTheMainLoopAndKept) {
  std::vector<bool> answers;
  auto ask = [&] { RecordPermissions::request([&](bool granted) { answers.push_back(granted); }); };
  RecordPermissions::setCurrent(RecordPermission::Undecided);
  RecordPermissions::setUserAnswer(RecordPermission::Denied);
  ask();
  // The answer is not given during request, only when the main loop runs.
  EXPECT_TRUE(answers.empty());
  loop->runUntilIdle();
  EXPECT_EQ(answers, std::vector<bool>{false});
  // The user's answer becomes the kept permission.
  EXPECT_EQ(RecordPermissions::current(), RecordPermission::Denied);
  RecordPermissions::setUserAnswer(RecordPermission::Granted);
  ask();
  loop->runUntilIdle();
  // Once decided, the kept Denied answers even though the user answer is now Granted.
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  // Leaves the shared permission Granted when the test ends.
  RecordPermissions::setCurrent(RecordPermission::Granted);
}

}  // namespace
}  // namespace platform

/*
 * Records voice takes and drives the overlay shown while one is being recorded. LMAudioRecord
 * holds at most one recorder and one player. A take runs from startRecord, through updateMeters
 * polls, to either stopRecord, which returns the file's bytes, or cancelRecord, which deletes the
 * file. LMVoiceCaptureControl, made once by shareInstance, owns an LMAudioRecord and a repeating
 * main-loop timer; startRecord starts both. Each tick advances secs, refreshes the countdown and
 * the level picture, and once past kLimit stops the take and hands it to the delegate.
 * resetVoiceCaptureControl clears secs and isCalled between takes; without it a new take would
 * count on from the old total and never stop by itself.
 */
#include "imkit/screen/LMVoiceCaptureControl.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "imkit/core/LMKitUtility.h"
#include "platform/core/Bundle.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Seconds.h"

namespace imkit {

namespace {

platform::RecordSettings recordSettings() {
  platform::RecordSettings s;
  s.sampleRate = 8000.0;
  s.channels = 1;
  s.bitsPerChannel = 16;
  return s;
}

constexpr const char* kHint = "手指上滑，取消发送";
constexpr const char* kCancelHint = "松开手指，取消发送";

}  // namespace

// --- LMAudioRecord ---

LMAudioRecord::LMAudioRecord() {
  // Every construction sets the shared session to recording and activates it.
  // resetVoiceCaptureControl constructs a fresh LMAudioRecord, so this repeats at each reset.
  auto& session = platform::AudioSession::shared();
  session.setCategory(platform::AudioCategory::Record);
  session.setActive(true);
}

LMAudioRecord::~LMAudioRecord() = default;

std::filesystem::path LMAudioRecord::recordingFile() {
  auto dir = platform::dataDirectory() / "tmp";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir / "tempAC.caf";
}

void LMAudioRecord::startRecord(std::optional<platform::Clock::TimePoint> startAt) {
  recorder_ = platform::AudioRecorder::make(recordingFile(), recordSettings());
  recorder_->meteringEnabled = true;
  recorder_->prepareToRecord();
  recorder_->record(startAt.value_or(platform::Clock::shared()->now()));
}

double LMAudioRecord::updateMeters() {
  double power = 0;
  if (recorder_) {
    recorder_->updateMeters();
    power = recorder_->averagePowerForChannel(0);
  }
  // Converts the dB reading to a linear level. For example, -6 dB gives 10^-0.3 ≈ 0.50, which maps
  // to voice_volume3. Any power above 0 dB gives more than 1, for which volumeImageFor returns no
  // picture.
  return std::pow(10.0, 0.05 * power);
}

LMAudioRecord::Bytes LMAudioRecord::stopRecord(std::optional<platform::Clock::TimePoint> endAt) {
  if (!recorder_) {
    audioLength = 0;
    return {};
  }
  const auto end = endAt.value_or(platform::Clock::shared()->now());
  // For example, 4.6 s becomes int(5.1) = 5, and 4.4 s becomes 4.
  audioLength = static_cast<int>(recorder_->timeAt(end) + 0.5);
  // The path is taken before recorder_ is reset, since the recorder is its only source here.
  auto file = recorder_->url();
  recorder_->stop(end);
  recorder_.reset();
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LMAudioRecord::cancelRecord() {
  if (!recorder_) return;
  recorder_->deleteRecording();
  recorder_.reset();
}

void LMAudioRecord::play(const Bytes& data) {
  // A call while a player exists works as a toggle: it stops playback and reports 1, and the given
  // bytes are not played.
  if (player_) {
    stopPlay();
    return;
  }
  player_ = platform::AudioPlayer::make(data);
  // A non-empty error string means the bytes could not be loaded; report(2) tells the delegate and
  // drops the player.
  if (!player_->error().empty()) {
    report(2);
    return;
  }
  player_->setDelegate(weak_from_this());
  player_->volume = 1.0;
  player_->prepareToPlay();
  player_->play();
}

void LMAudioRecord::stopPlay() {
  if (!player_) return;
  player_->stop();
  report(1);
}

int LMAudioRecord::getAudioDuration(const Bytes& data) {
  return static_cast<int>(platform::AudioPlayer::make(data)->duration() + 0.5);
}

void LMAudioRecord::audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool) { report(1); }

void LMAudioRecord::report(int status) {
  if (auto d = delegate.lock()) d->RecordStatus(status);
  // Status 0 only notifies the delegate; any other status also stops and releases the player, so
  // the next play starts afresh.
  if (status != 0 && player_) {
    player_->stop();
    player_.reset();
  }
}

// --- LMVoiceCaptureControl ---

std::shared_ptr<LMVoiceCaptureControl> LMVoiceCaptureControl::shareInstance() {
  // Created lazily on the first call and kept for the life of the process; build runs once, right
  // after construction.
  static std::shared_ptr<LMVoiceCaptureControl> instance;
  if (!instance) {
    // The application frame: the screen below the 20-point status bar.
    auto screen = platform::Screen::bounds();
    instance = std::make_shared<LMVoiceCaptureControl>(platform::Rect(0, 20, screen.width(), screen.height() - 20));
    instance->build();
  }
  return instance;
}

void LMVoiceCaptureControl::build() {
  using platform::Rect;
  setBackgroundColor(platform::Color::clear());
  const double w = frame().width(), h = frame().height();
  // A centred 160-point square. In a 320 x 460 frame (from a 320 x 480 screen) it sits at (80,
  // 150).
  contentView = std::make_shared<platform::View>(Rect((w - 160) / 2, (h - 160) / 2, 160, 160));
  contentView->setBackgroundColor(platform::Color::black());
  contentView->setAlpha(0.7);
  contentView->layer().cornerRadius = 4;
  contentView->layer().masksToBounds = true;
  addSubview(contentView);
  microPhoneView = std::make_shared<platform::ImageView>(Rect(50, 10, 60, 60));
  contentView->addSubview(microPhoneView);
  escapeTimeLabel = std::make_shared<platform::Label>(Rect(0, 75, 160, 30));
  escapeTimeLabel->setTextColor(platform::Color::white());
  escapeTimeLabel->setTextAlignment(platform::TextAlignment::Center);
  escapeTimeLabel->setBackgroundColor(platform::Color::clear());
  contentView->addSubview(escapeTimeLabel);
  TextLabel = std::make_shared<platform::Label>(Rect(5, 110, 150, 30));
  TextLabel->setTextColor(platform::Color::white());
  TextLabel->setFont(platform::Font::system(13.5));
  TextLabel->setTextAlignment(platform::TextAlignment::Center);
  TextLabel->setBackgroundColor(platform::Color::clear());
  contentView->addSubview(TextLabel);

  recordCancelView = std::make_shared<platform::View>(Rect(0, 0, 160, 160));
  recordCancelView->setBackgroundColor(platform::Color::black());
  auto cancelImage = std::make_shared<platform::ImageView>(Rect(50, 10, 60, 60));
  cancelImage->setImage(kitImage("voice_record_cancel"));
  recordCancelView->addSubview(cancelImage);
  auto cancelLabel = std::make_shared<platform::Label>(Rect(5, 110, 150, 30));
  cancelLabel->setText(kCancelHint);
  cancelLabel->setFont(platform::Font::system(13.5));
  cancelLabel->setTextColor(platform::Color::white());
  cancelLabel->setBackgroundColor(platform::Color::red_());
  cancelLabel->setTextAlignment(platform::TextAlignment::Center);
  cancelLabel->layer().cornerRadius = 4;
  cancelLabel->layer().masksToBounds = true;
  recordCancelView->addSubview(cancelLabel);
  contentView->addSubview(recordCancelView);

  myRecorder = std::make_shared<LMAudioRecord>();
  resetVoiceCaptureControl();
}

void LMVoiceCaptureControl::setVolumeImage(const std::string& name) {
  volumeImage_ = name;
  microPhoneView->setImage(kitImage(name));
}

void LMVoiceCaptureControl::resetVoiceCaptureControl() {
  recordCancelView->setHidden(true);
  TextLabel->setText(kHint);
  setVolumeImage("voice_volume0");
  escapeTimeLabel->setHidden(true);
  myRecorder = std::make_shared<LMAudioRecord>();
  secs = 0;
  isCalled = false;
}

void LMVoiceCaptureControl::startRecord(std::optional<platform::Clock::TimePoint> startAt) {
  timer_.cancel();
  auto loop = platform::MainLoop::shared();
  std::weak_ptr<LMVoiceCaptureControl> weak = std::static_pointer_cast<LMVoiceCaptureControl>(shared_from_this());
  // The tick captures a weak pointer, so the repeating timer does not keep the control alive. Its
  // first run comes one kTick after scheduling.
  timer_ = platform::ScopedTimer(loop, loop->schedule(
                                           platform::seconds(kTick),
                                           [weak] {
                                             if (auto self = weak.lock()) self->scheduleOperarion();
                                           },
                                           platform::seconds(kTick)));
  myRecorder->startRecord(startAt);
  // Calling the tick at once counts the start as the first 0.02 s and shows the current level
  // without waiting.
  scheduleOperarion();
}

std::vector<uint8_t> LMVoiceCaptureControl::stopRecord(std::optional<platform::Clock::TimePoint> endAt) {
  timer_.cancel();
  return myRecorder->stopRecord(endAt);
}

void LMVoiceCaptureControl::cancelRecord() {
  myRecorder->cancelRecord();
  timer_.cancel();
}

void LMVoiceCaptureControl::setEscapeTime(int t) {
  // From 50 elapsed seconds on, the label counts down what is left of 60: at 50 it shows 10, and
  // at 59 it shows 1.
  if (t >= 50) {
    escapeTimeLabel->setText(std::to_string(60 - t));
    escapeTimeLabel->setHidden(false);
  } else {
    escapeTimeLabel->setHidden(true);
  }
}

std::optional<std::string> LMVoiceCaptureControl::volumeImageFor(float m) {
  if (m < 0.1f) return "voice_volume0";
  if (m < 0.25f) return "voice_volume1";
  if (m < 0.4f) return "voice_volume2";
  if (m < 0.65f) return "voice_volume3";
  if (m <= 1.0f) return "voice_volume4";
  return std::nullopt;
}

void LMVoiceCaptureControl::scheduleOperarion() {
  // Elapsed time is a float sum of ticks, not clock time, so a late timer makes it lag behind the
  // recording.
  secs = static_cast<float>(static_cast<double>(secs) + kTick);
  setEscapeTime(static_cast<int>(secs));
  const auto m = static_cast<float>(myRecorder->updateMeters());
  if (auto image = volumeImageFor(m)) setVolumeImage(*image);
  // This fires only once secs exceeds 60, about 3000 ticks after the start. isCalled then stops
  // later ticks from stopping or reporting again until the control is reset.
  if (secs > kLimit && !isCalled) {
    auto keep = std::static_pointer_cast<LMVoiceCaptureControl>(shared_from_this());
    auto data = stopRecord();
    isCalled = true;
    // The duration passed is always 60, not audioLength; with no live delegate, the bytes are
    // dropped.
    if (auto d = delegate.lock()) d->autoStopRecord(data, 60);
  }
}

}  // namespace imkit

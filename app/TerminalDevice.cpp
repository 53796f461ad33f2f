#include "app/TerminalDevice.h"

#include <charconv>
#include <chrono>
#include <istream>
#include <ostream>

#include "platform/core/PendingWork.h"
#include "platform/core/Utf8.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace app {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr const char* kTreeHeading = "==== screen ====\n";
constexpr const char* kScreenEnd = "================";
// After a banner or toast said because no screen printed shows it.
constexpr const char* kGoneBeforeTheScreen = " (gone before the screen settled)";

// The screen as compared from one poll to the next: the texts and pictures
// of views that change by themselves (a call's running time, a playing
// voice's icon) left out, so that such a
// change alone prints nothing; the next screen printed shows them as they
// are then. Reads the views as they are: it runs nothing on the main loop,
// so the form and `screen` show the same moment.
std::string steadyForm(std::string screen) {
  auto window = platform::Application::shared().keyWindow();
  if (!window) return screen;
  auto ticking = platform::findViews(window, [](const platform::View& v) {
    return (v.accessibilityTraits() & platform::kAccessibilityTraitUpdatesFrequently) != 0;
  });
  auto drop = [&screen](const std::string& text) {
    if (text.empty()) return;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at)) screen.erase(at, text.size());
  };
  for (const auto& view : ticking) {
    if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) drop(label->text());
    // A picture that changes by itself (a playing voice's icon): by its
    // name, as the tree prints it and as the compact screen does.
    auto picture = std::dynamic_pointer_cast<platform::ImageView>(view);
    if (!picture || !picture->image()) continue;
    const std::string& name = picture->image()->label();
    drop(name);
    drop(name.substr(name.rfind('/') + 1));
  }
  return screen;
}

// Whether `screen` shows `text`: it holds the text, or the text is
// "<what>#k" and it holds <what> k times or more (as `tap <what>#k` names
// the k-th showing it).
bool shows(const std::string& screen, const std::string& text) {
  if (screen.find(text) != std::string::npos) return true;
  const auto hash = text.rfind('#');
  if (hash == std::string::npos || hash == 0) return false;
  size_t k = 0;
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data() + hash + 1, last, k);
  if (error != std::errc() || end != last || k == 0) return false;
  const std::string what = text.substr(0, hash);
  size_t seen = 0;
  for (auto at = screen.find(what); at != std::string::npos && seen < k; at = screen.find(what, at + what.size()))
    ++seen;
  return seen >= k;
}

}  // namespace

TerminalDevice::TerminalDevice(std::shared_ptr<platform::MainLoop> loop, std::istream& in, std::ostream& out,
                               Hooks hooks, ScreenStyle style)
    : TerminalDevice(
          std::move(loop),
          [&in]() -> std::optional<InputLine> {
            std::string line;
            if (!std::getline(in, line)) return std::nullopt;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return InputLine{std::move(line)};
          },
          false, out, std::move(hooks), style) {}

TerminalDevice::TerminalDevice(std::shared_ptr<platform::MainLoop> loop, LineSource typed, std::ostream& out,
                               Hooks hooks, ScreenStyle style)
    : TerminalDevice(std::move(loop), std::move(typed), true, out, std::move(hooks), style) {}

TerminalDevice::TerminalDevice(std::shared_ptr<platform::MainLoop> loop, LineSource source, bool typed,
                               std::ostream& out, Hooks hooks, ScreenStyle style)
    : loop_(std::move(loop)), source_(std::move(source)), typed_(typed), out_(out), hooks_(std::move(hooks)),
      style_(style) {
  numbering_.countOnlyShown(true);
}

TerminalDevice::~TerminalDevice() {
  if (pollTimer_) loop_->cancel(pollTimer_);
  if (!reader_.joinable()) return;
  // A reader that has seen the end of the input is joined; one still blocked
  // on it ends with the input or the process, holding its share of the lines.
  bool ended;
  {
    std::lock_guard lock(input_->mutex);
    ended = input_->ended;
  }
  if (ended)
    reader_.join();
  else
    reader_.detach();
}

void TerminalDevice::start() {
  // Links opened before the session (none in a fresh run) are not news.
  linksReported_ = platform::Application::shared().openedUrls().size();
  // A person's `quit` is taken on the main loop as a signal's stop is: the
  // command under way settles the loop between its steps and stops there.
  std::function<void()> stopNow;
  if (typed_)
    stopNow = [loop = loop_, self = std::weak_ptr<TerminalDevice*>(self_)] {
      loop->post([self] {
        if (auto device = self.lock()) (*device)->requestStop();
      });
    };
  reader_ = std::thread([input = input_, source = source_, stopNow] { readLines(source, *input, stopNow); });
  pollTimer_ = loop_->schedule(kPollInterval, [this] { poll(); }, kPollInterval);
}

void TerminalDevice::readLines(const LineSource& source, Input& input, const std::function<void()>& stopNow) {
  while (auto line = source()) {
    if (stopNow && line->whole && endsSession(line->text)) break;
    std::lock_guard lock(input.mutex);
    input.commands.push_back(std::move(*line));
  }
  if (stopNow) stopNow();
  std::lock_guard lock(input.mutex);
  input.ended = true;
}

bool TerminalDevice::settled() {
  if (platform::Transitions::pending() != 0) return false;
  if (platform::Animations::runningCount() != 0) return false;
  if (platform::HttpClient::shared()->pendingCount() != 0) return false;
  // Background work the screen waits for (the chat kit's connect and first
  // catch-up): what it hands the main loop lands before the next poll.
  if (platform::PendingWork::count() != 0) return false;
  return true;
}

std::string TerminalDevice::compactReading() {
  // Read in this poll already when the screen is printed compact.
  if (style_ == ScreenStyle::Compact) return lastCompactRead_;
  return platform::ScreenReader::read(numbering_).compact();
}

std::string TerminalDevice::currentScreen(ScreenStyle style) {
  if (style == ScreenStyle::Compact) return lastCompactRead_ = platform::ScreenReader::read(numbering_).compact();
  auto& application = platform::Application::shared();
  application.layoutIfNeeded();
  return kTreeHeading + application.describeScreen();
}

void TerminalDevice::poll() {
  // One poll at a time: a command runs the main loop (Driver settles after a
  // touch), where this timer comes due again when the poll took longer than
  // its interval. A poll nested there would print and take commands from a
  // screen this one read before the command changed it.
  if (polling_ || stopped_) return;
  // A link opened by the app on its own (after a sheet's button closed it).
  reportOpenedLinks();
  polling_ = true;
  struct EndOfPoll {
    bool& polling;
    ~EndOfPoll() { polling = false; }
  } endOfPoll{polling_};
  // A piped session prints its first screen only once its first line is
  // read: a `view` there sets the style of every screen, the first ones
  // included (a script reads them all).
  if (repeatCommands_ && !firstLineRead_) {
    if (!runLeadingViews()) return;
    firstLineRead_ = true;
  }
  if (fingerHeld_) return;  // the screen is read once the hold is over
  // Settled: nothing in flight at this poll and the one before, and the same
  // screen at both (work posted to the main loop as something ended runs
  // between the two). Nothing runs on the main loop from this check to the
  // command, so the command acts on the screen that was found settled.
  if (!settled()) {
    lastSeen_.clear();
    return;
  }
  std::string screen = currentScreen(style_);
  std::string steady = steadyForm(screen);
  if (steady != lastSeen_) {
    lastSeen_ = steady;
    return;
  }
  // After a command, a screen that changed only by itself is printed once,
  // and so is one that looks as before but has shown a banner meanwhile (the
  // same refusal again): the person sees that the command was answered.
  const bool newBanner = platform::Banner::history().size() != bannersPrinted_;
  if (steady != lastPrinted_ || (commandSincePrint_ && (screen != lastPrintedScreen_ || newBanner || screenAsked_)))
    print(screen);
  else
    sayGoneNews();  // came and went by itself, the screen as it was
  if (whenSettled_) {
    if (auto note = whenSettled_()) {
      whenSettled_ = nullptr;
      sayReply(settledEcho_, *note);
    }
  }
  // A `wait until` ends on the first settled screen that shows its text, a
  // `wait while` on the first that does not.
  if (awaited_ && shows(compactReading(), awaited_->text) == awaited_->shown) {
    holdTimer_.cancel();
    holding_ = false;
    awaited_.reset();
  }
  if (holding_ || (hooks_.ready && !hooks_.ready())) return;

  InputLine command;
  bool ended;
  {
    std::lock_guard lock(input_->mutex);
    ended = input_->ended && input_->commands.empty();
    if (!input_->commands.empty()) {
      command = std::move(input_->commands.front());
      input_->commands.pop_front();
    }
  }
  if (ended) {
    stop();
    return;
  }
  if (command.text.find_first_not_of(" \t") == std::string::npos && command.whole) return;  // blank lines are ignored
  whenSettled_ = nullptr;  // its command's outcome is out of date now
  if (command.whole)
    runCommand(command.text);
  else
    refuseLongLine(command.text);
  commandSincePrint_ = true;
  lastSeen_.clear();  // wait for the command's effects to settle
}

bool TerminalDevice::runLeadingViews() {
  std::vector<std::string> views;
  {
    std::lock_guard lock(input_->mutex);
    if (input_->commands.empty() && !input_->ended) return false;
    while (!input_->commands.empty() && input_->commands.front().whole && setsStyle(input_->commands.front().text)) {
      views.push_back(input_->commands.front().text);
      input_->commands.pop_front();
    }
  }
  for (const auto& line : views) runCommand(line);
  return true;
}

void TerminalDevice::print(const std::string& screen) {
  // The numbers it shows hold from now on.
  if (screen == lastCompactRead_) numbering_.keepShown();
  lastPrinted_ = steadyForm(screen);
  lastPrintedScreen_ = screen;
  sayGoneNews();
  commandSincePrint_ = false;
  screenAsked_ = false;
  if (!screen.empty()) say(screen.back() == '\n' ? screen.substr(0, screen.size() - 1) : screen);
  say(kScreenEnd);
}

void TerminalDevice::sayGoneNews() {
  // Gone by the main loop's clock while the screen settled (a slow answer
  // after the banner, a busy machine), or in the place of a newer one: what
  // the app told the person is said all the same, as the screen shows it.
  for (const auto& banner : platform::Banner::goneSince(bannersPrinted_))
    say(platform::Banner::describe(banner) + kGoneBeforeTheScreen);
  for (const auto& toast : platform::Toast::goneSince(toastsPrinted_))
    say(platform::Toast::describe(toast) + kGoneBeforeTheScreen);
  bannersPrinted_ = platform::Banner::history().size();
  toastsPrinted_ = platform::Toast::history().size();
}

void TerminalDevice::reportOpenedLinks() {
  const auto& opened = platform::Application::shared().openedUrls();
  // The phone shows what it opens in another app: the terminal says so.
  for (; linksReported_ < opened.size(); ++linksReported_) say("opened " + opened[linksReported_]);
}

void TerminalDevice::sayReply(const std::string& echo, const Reply& reply) {
  if (!reply.reacted)
    say("nothing reacted to: " + echo + (reply.message.empty() ? "" : " (" + reply.message + ")"));
  else if (!reply.message.empty())
    say(reply.message);
}

void TerminalDevice::say(const std::string& lines) {
  out_ << platform::visibleText(lines) << std::endl;
}

void TerminalDevice::stop() {
  if (stopped_) return;
  stopped_ = true;
  holdTimer_.cancel();
  say("bye");
  loop_->quit();
}

}  // namespace app

#include "app/TerminalDevice.h"

#include <chrono>
#include <istream>
#include <ostream>

#include "platform/net/HttpClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace app {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr const char* kHelp =
    "commands: tap <text> | type <text> | enter | back | tab <title|n> | menu | close | screen | help | quit";

std::string currentScreen() {
  auto& application = platform::Application::shared();
  application.layoutIfNeeded();
  return application.describeScreen();
}

std::shared_ptr<platform::TabBarController> findTabs(const std::shared_ptr<platform::ViewController>& vc) {
  if (!vc) return nullptr;
  if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(vc)) return tabs;
  return findTabs(vc->shownChild());
}

std::shared_ptr<platform::ViewController> rootController() {
  auto window = platform::Application::shared().keyWindow();
  return window ? window->rootViewController() : nullptr;
}

bool showsText(const platform::View& v, const std::string& text) {
  if (auto l = dynamic_cast<const platform::Label*>(&v)) return l->text() == text;
  if (auto b = dynamic_cast<const platform::Button*>(&v)) return b->currentTitle() == text;
  if (auto f = dynamic_cast<const platform::TextField*>(&v)) return f->text() == text || f->placeholder() == text;
  return false;
}

// Taps what shows `text` as a finger would: the driver's front-most match
// first; when that reacts to nothing (it may lie outside the screen, as the
// content does while the side menu is open), every other match in turn.
bool tapText(const std::string& text) {
  if (platform::Driver::tapText(text)) return true;
  auto matches = platform::Driver::findAll([&](const platform::View& v) { return showsText(v, text); });
  for (auto it = matches.rbegin(); it != matches.rend(); ++it)
    if (platform::Driver::tap(*it)) return true;
  return false;
}

// A text as the screen prints it, with "\n" standing for a line break
// (titles over two lines, such as the community's forum tabs).
std::string unescapeLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::pair<std::string, std::string> split(const std::string& line) {
  auto space = line.find(' ');
  if (space == std::string::npos) return {line, ""};
  return {line.substr(0, space), line.substr(space + 1)};
}

// True when the focused field hides what is typed (a password).
bool focusIsSecure() {
  auto window = platform::Application::shared().keyWindow();
  auto field = window ? std::dynamic_pointer_cast<platform::TextField>(window->firstResponder()) : nullptr;
  return field && field->secureTextEntry;
}

// The command as the terminal repeats it: text typed into a secure field
// shows one "•" per character, never the text.
std::string echoOf(const std::string& verb, const std::string& argument, const std::string& line) {
  if (verb != "type" || !focusIsSecure()) return line;
  std::string masked = verb + " ";
  for (unsigned char c : argument)
    if ((c & 0xC0) != 0x80) masked += "•";  // one per UTF-8 lead byte
  return masked;
}

}  // namespace

TerminalDevice::TerminalDevice(std::shared_ptr<platform::MainLoop> loop, std::istream& in, std::ostream& out,
                               Hooks hooks)
    : loop_(std::move(loop)), in_(in), out_(out), hooks_(std::move(hooks)) {}

TerminalDevice::~TerminalDevice() {
  if (pollTimer_) loop_->cancel(pollTimer_);
  // The reader blocks on the input; it ends with the input (or the process).
  if (reader_.joinable()) reader_.detach();
}

void TerminalDevice::start() {
  reader_ = std::thread([this] { readLines(); });
  pollTimer_ = loop_->schedule(kPollInterval, [this] { poll(); }, kPollInterval);
}

void TerminalDevice::readLines() {
  std::string line;
  while (std::getline(in_, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::lock_guard lock(mutex_);
    commands_.push_back(line);
  }
  std::lock_guard lock(mutex_);
  inputEnded_ = true;
}

bool TerminalDevice::settled() {
  if (platform::Transitions::pending() != 0) return false;
  if (platform::Animations::runningCount() != 0) return false;
  if (platform::HttpClient::shared()->pendingCount() != 0) return false;
  return true;
}

void TerminalDevice::poll() {
  if (running_ || stopped_) return;
  // Settled: nothing in flight, and the same screen as one poll ago.
  std::string screen = currentScreen();
  if (screen != lastSeen_) {
    lastSeen_ = screen;
    return;
  }
  if (!settled()) return;
  if (screen != lastPrinted_) print(screen);
  if (hooks_.ready && !hooks_.ready()) return;

  std::string command;
  bool ended;
  {
    std::lock_guard lock(mutex_);
    ended = inputEnded_ && commands_.empty();
    if (!commands_.empty()) {
      command = commands_.front();
      commands_.pop_front();
    }
  }
  if (ended) {
    stop();
    return;
  }
  if (command.empty()) return;
  running_ = true;
  runCommand(command);
  running_ = false;
  lastSeen_.clear();  // wait for the command's effects to settle
}

void TerminalDevice::print(const std::string& screen) {
  lastPrinted_ = screen;
  out_ << "==== screen ====\n" << screen;
  if (!screen.empty() && screen.back() != '\n') out_ << '\n';
  out_ << "================" << std::endl;
}

void TerminalDevice::stop() {
  if (stopped_) return;
  stopped_ = true;
  out_ << "bye" << std::endl;
  loop_->quit();
}

void TerminalDevice::runCommand(const std::string& line) {
  auto [verb, argument] = split(line);
  const std::string echo = echoOf(verb, argument, line);
  out_ << "> " << echo << std::endl;
  bool ok = true;
  if (verb == "tap") {
    ok = tapText(argument) || (argument.find("\\n") != std::string::npos && tapText(unescapeLineBreaks(argument)));
  } else if (verb == "type") {
    ok = platform::Driver::typeText(argument);
  } else if (verb == "enter") {
    ok = platform::Driver::pressReturn();
  } else if (verb == "back") {
    auto visible = rootController() ? rootController()->visibleController() : nullptr;
    auto nav = visible ? visible->navigationController() : nullptr;
    if (nav && nav->viewControllers().size() > 1) {
      ok = platform::Driver::tapBack(nav);
    } else {
      // At the root of a presented screen: close it, as its close button does.
      std::shared_ptr<platform::ViewController> shown = nav ? std::static_pointer_cast<platform::ViewController>(nav)
                                                            : visible;
      ok = shown && shown->presentingViewController();
      if (ok) shown->dismissViewController(true);
    }
  } else if (verb == "tab") {
    auto tabs = findTabs(rootController());
    ok = false;
    if (tabs) {
      const auto& controllers = tabs->viewControllers();
      for (size_t i = 0; i < controllers.size() && !ok; ++i)
        if (controllers[i]->tabBarItem()->title == argument || std::to_string(i) == argument)
          ok = platform::Driver::tapTab(tabs, i);
    }
  } else if (verb == "menu" || verb == "close") {
    ok = static_cast<bool>(hooks_.showMenu);
    if (ok) hooks_.showMenu(verb == "menu");
  } else if (verb == "screen") {
    print(currentScreen());
  } else if (verb == "help") {
    out_ << kHelp << std::endl;
  } else if (verb == "quit") {
    stop();
  } else {
    out_ << "unknown command: " << verb << " (" << kHelp << ")" << std::endl;
    return;
  }
  if (!ok) out_ << "nothing reacted to: " << echo << std::endl;
}

}  // namespace app

// The terminal device's commands: each finds what a person named on the
// screen as ScreenReader reads it, then acts through platform::Driver as a
// finger would.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <ostream>

#include "app/TerminalDevice.h"
#include "platform/core/PendingWork.h"
#include "platform/core/TextMetrics.h"
#include "platform/core/Utf8.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SideMenuController.h"
#include "platform/ui/Seconds.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace app {

std::string capped(const std::string& text, size_t limit) {
  if (platform::codePointCount(text) <= limit) return text;
  return platform::codePointPrefix(text, limit) + "…";
}

namespace {

using platform::Driver;
using platform::ScreenChoice;
using platform::ScreenElement;
using platform::ScreenReader;
using platform::ScreenReading;
using Reply = TerminalDevice::Reply;

// Most characters one `erase` deletes.
constexpr size_t kLongestErase = 1000;
// Longest hold a person can ask for, in seconds.
constexpr double kLongestHold = 600;
// Longest `wait until <text>` (or `while`), in seconds on the main loop's
// clock: what a person waits for (an answer, an upload ending) comes well
// within it on a busy machine too, and a text that never comes (or goes)
// does not hold the session for good.
constexpr double kLongestWaitUntil = 60;
// After a hold's lift the finger stays away this long, in seconds, before the
// next command: what a lift starts a moment later (a release handled after a
// short delay, its overlay still up until then) happens first, as it would
// before a person's next touch.
constexpr double kAfterLift = 0.5;
// How far `pull` drags a list without a refresh header past its top, in
// points: a finger's firm pull.
constexpr double kPullDistance = 80;

// The first word and the rest, spaces around them dropped.
std::pair<std::string, std::string> split(const std::string& line) {
  auto start = line.find_first_not_of(' ');
  if (start == std::string::npos) return {"", ""};
  auto space = line.find(' ', start);
  if (space == std::string::npos) return {line.substr(start), ""};
  auto rest = line.find_first_not_of(' ', space);
  return {line.substr(start, space - start), rest == std::string::npos ? "" : line.substr(rest)};
}

std::shared_ptr<platform::View> focus() {
  auto window = platform::Application::shared().keyWindow();
  return window ? window->firstResponder() : nullptr;
}

// The text of the focused field ("" when none has the focus).
std::string focusedText() {
  auto input = focus();
  if (auto f = std::dynamic_pointer_cast<platform::TextField>(input)) return f->text();
  if (auto t = std::dynamic_pointer_cast<platform::TextView>(input)) return t->text();
  return {};
}

// The command as the terminal repeats it: text typed into a secure field
// shows one "•" per character, never the text.
std::string echoOf(const std::string& verb, const std::string& argument, const std::string& line) {
  auto field = std::dynamic_pointer_cast<platform::TextField>(focus());
  if (verb != "type" || !field || !field->secureTextEntry) return capped(line);
  std::string masked = verb + " ";
  for (size_t n = platform::codePointCount(argument); n > 0; --n) masked += "•";
  return capped(masked);
}

std::shared_ptr<platform::ViewController> rootController() {
  auto window = platform::Application::shared().keyWindow();
  return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<platform::TabBarController> findTabs(const std::shared_ptr<platform::ViewController>& vc) {
  if (!vc) return nullptr;
  if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(vc)) return tabs;
  return findTabs(vc->shownChild());
}

Reply failed(const std::string& why = {}) { return {false, why}; }

// A command refused by the screen in front, which it names the controls
// of: the screen follows the refusal, so the numbers named are the ones
// shown (a call's running time may have moved on since it was printed).
Reply refusedInFront(const std::string& why) { return {false, why, true}; }

// What a person calls a field: its placeholder, else its label, else its text
// (never a password's).
std::string fieldName(const std::shared_ptr<platform::View>& view) {
  if (auto f = std::dynamic_pointer_cast<platform::TextField>(view)) {
    if (!f->placeholder().empty()) return f->placeholder();
    if (!f->accessibilityLabel().empty()) return f->accessibilityLabel();
    return f->secureTextEntry ? "" : f->text();
  }
  if (auto t = std::dynamic_pointer_cast<platform::TextView>(view)) {
    if (!t->placeholder.empty()) return t->placeholder;
    if (!t->accessibilityLabel().empty()) return t->accessibilityLabel();
    return t->text();
  }
  return {};
}

// What a person could notice of an action: the screen as it reads, the
// field with the focus, the banners shown and the links opened so far.
struct Noticeable {
  std::string screen;
  std::shared_ptr<platform::View> focus;
  size_t banners = 0;
  size_t links = 0;
  bool operator==(const Noticeable&) const = default;
};

Noticeable noticeable() {
  return {ScreenReader::read().compact(), focus(), platform::Banner::history().size(),
          platform::Application::shared().openedUrls().size()};
}

// Whether work the screen waits for is under way: a request, pending work.
bool working() {
  return platform::HttpClient::shared()->pendingCount() != 0 || platform::PendingWork::count() != 0;
}

// Whether anything came of an action since `before`: a change a person
// notices, or work it started whose outcome shows later (a request, a page
// loading on a timer).
bool cameOf(const Noticeable& before) { return working() || !(noticeable() == before); }

// When an alert, sheet or panel that takes every touch is open: says so and
// names the buttons of the front-most one with their numbers; else "". An
// overlay that lets touches through (an edit menu, a banner) is no reason
// for a refusal.
std::string openAlert(const ScreenReading& reading) {
  std::shared_ptr<platform::Overlay> open;
  for (const auto& e : reading.elements())
    if (e.overlay && e.overlay->isModal()) open = e.overlay;  // overlays are read oldest first
  if (!open) return {};
  std::string buttons;
  for (const auto& e : reading.elements())
    if (e.overlay == open) buttons += (buttons.empty() ? " [" : "  [") + std::to_string(e.number) + "] " + e.text;
  const bool alert = std::dynamic_pointer_cast<platform::AlertView>(open) ||
                     std::dynamic_pointer_cast<platform::LegacyAlertView>(open) ||
                     std::dynamic_pointer_cast<platform::ActionSheet>(open);
  return std::string(alert ? "an alert is open" : "a panel is open") + "; tap one of its buttons:" + buttons;
}

// The controls in reach with their numbers, a picture button by its
// caption: " [1] 静音  [2] 免提  [3] 结束".
std::string controlsInReach(const ScreenReading& reading) {
  std::map<int, std::string> named;
  for (const auto& e : reading.elements()) {
    if (e.overlay || e.number == 0) continue;
    auto& text = named[e.number];
    if (text.empty() || (text.front() == '<' && !e.text.empty() && e.text.front() != '<')) text = e.text;
  }
  std::string controls;
  for (const auto& [number, text] : named)
    controls += (number == named.begin()->first ? " [" : "  [") + std::to_string(number) + "] " + text;
  return controls;
}

// Why `verb` (back, menu, close or tab) cannot act behind the screen in
// front, naming the controls in reach there; "" when it can. A screen that
// only its own controls close (a call) leaves no way past it; any other
// presented screen (a member picker) covers the side menu and the tab bar,
// and back closes it.
std::string screenInFront(const std::string& verb, platform::ScreenNumbering& numbering) {
  auto root = rootController();
  auto visible = root ? root->visibleController() : nullptr;
  if (!visible) return {};
  auto nav = visible->navigationController();
  if (visible->modalInPresentation || (nav && nav->modalInPresentation))
    return "this screen closes only by its own controls; tap one of them:" +
           controlsInReach(ScreenReader::read(numbering));
  if (verb != "back" && root->presentedViewController()) {
    std::string why = std::string("this screen is in front of the ") + (verb == "tab" ? "tab bar" : "side menu") +
                      "; back closes it";
    auto controls = controlsInReach(ScreenReader::read(numbering));
    return controls.empty() ? why : why + ", or tap one of its controls:" + controls;
  }
  return {};
}

// What to say when `named` calls for no one control.
Reply unresolved(const ScreenReading& reading, const ScreenChoice& choice, const std::string& named) {
  // A number names one control for the life of its page, never another.
  if (choice.goneNumber != 0) return failed("[" + std::to_string(choice.goneNumber) + "] is not on the screen now");
  if (choice.outcome == ScreenChoice::Outcome::NotShown) return failed("nothing on the screen is called \"" + capped(named) + "\"");
  if (choice.outcome == ScreenChoice::Outcome::NoControl) return failed("\"" + capped(named) + "\" is shown but takes no tap");
  std::string name = named;
  if (auto hash = named.rfind('#'); hash != std::string::npos && hash > 0 && reading.showing(named).empty())
    name = named.substr(0, hash);
  std::string message = "\"" + capped(name) + "\" is shown by " + std::to_string(choice.choices.size()) +
                        " controls; say which:";
  for (size_t k = 0; k < choice.choices.size(); ++k) {
    auto shown = reading.numbered(choice.choices[k]->number);
    message += "\n  " + capped(name) + "#" + std::to_string(k + 1) + "   " +
               (shown ? capped(reading.lines()[shown->line], 120) : "[" + std::to_string(choice.choices[k]->number) + "]");
  }
  return {true, message};
}

// The element `named` calls for, or the reply saying why there is none. With
// `anyElement`, text that takes no tap is good enough (a switch's row
// label, a row to swipe).
const ScreenElement* resolve(const ScreenReading& reading, const std::string& named, Reply& reply,
                             bool anyElement = false) {
  auto choice = reading.find(named);
  if (choice.outcome == ScreenChoice::Outcome::Found) return choice.element;
  if (anyElement && choice.outcome == ScreenChoice::Outcome::NoControl) return choice.element;
  reply = unresolved(reading, choice, named);
  return nullptr;
}

// The on-screen part of `view` when a touch at its middle reaches it; none
// when it is covered or off the screen.
std::optional<platform::Rect> reachableArea(const std::shared_ptr<platform::View>& view) {
  auto window = platform::Application::shared().keyWindow();
  if (!window || !view->isVisible()) return std::nullopt;
  platform::Rect f = view->convertRectTo(view->bounds(), nullptr);
  platform::Rect w = window->bounds();
  double x0 = std::max(f.minX(), w.minX()), y0 = std::max(f.minY(), w.minY());
  double x1 = std::min(f.maxX(), w.maxX()), y1 = std::min(f.maxY(), w.maxY());
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  platform::Rect area(x0, y0, x1 - x0, y1 - y0);
  auto hit = window->hitTest({area.midX(), area.midY()});
  if (!hit || !hit->isDescendantOf(*view)) return std::nullopt;
  return area;
}

// What a person calls the first empty text input in reach on the screen
// ("" when it has no name); none when every input in reach holds text.
// Reads the views as they are: it runs nothing on the main loop.
std::optional<std::string> emptyInputInReach() {
  auto window = platform::Application::shared().keyWindow();
  if (!window) return std::nullopt;
  for (auto& v : platform::findViews(window, [](const platform::View& v) { return v.isTextInput(); })) {
    auto field = std::dynamic_pointer_cast<platform::TextField>(v);
    auto text = std::dynamic_pointer_cast<platform::TextView>(v);
    const bool empty = field ? field->text().empty() : text && text->text().empty();
    if (empty && reachableArea(v)) return fieldName(v);
  }
  return std::nullopt;
}

// The list a person means: the one holding the element `named` calls for, else
// the largest one on screen; either way one for which `wanted` holds.
std::shared_ptr<platform::ScrollView> listFor(const ScreenReading& reading, const std::string& named,
                                              const std::function<bool(const platform::ScrollView&)>& wanted,
                                              Reply& reply) {
  if (!named.empty()) {
    auto element = resolve(reading, named, reply, true);
    if (!element || !element->view) return nullptr;
    for (auto v = element->view; v; v = v->superview())
      if (auto s = std::dynamic_pointer_cast<platform::ScrollView>(v); s && wanted(*s)) return s;
    reply = failed("no list holds \"" + capped(named) + "\"");
    return nullptr;
  }
  std::shared_ptr<platform::ScrollView> best;
  double bestArea = 0;
  for (auto& s : Driver::findAllOf<platform::ScrollView>()) {
    if (!wanted(*s)) continue;
    auto area = reachableArea(s);
    if (area && area->width() * area->height() > bestArea) {
      best = s;
      bestArea = area->width() * area->height();
    }
  }
  if (!best) reply = failed("no list on the screen does that");
  return best;
}

// The switch `element` names: itself, else the one switch in the row
// around it (its middle within the element's height, or the element's
// middle within its own). None, with `several` set, when the row holds more
// than one.
std::shared_ptr<platform::Switch> switchOf(const ScreenElement& element, bool& several) {
  several = false;
  if (!element.view) return nullptr;
  if (auto itself = std::dynamic_pointer_cast<platform::Switch>(element.view)) return itself;
  for (auto around = element.view->superview(); around; around = around->superview()) {
    std::vector<std::shared_ptr<platform::Switch>> inRow;
    for (auto& s : Driver::findAllOf<platform::Switch>(around)) {
      platform::Rect f = s->convertRectTo(s->bounds(), nullptr);
      if (f.midY() >= element.frame.minY() - 1 && f.midY() <= element.frame.maxY() + 1) inRow.push_back(s);
      else if (element.frame.midY() >= f.minY() && element.frame.midY() <= f.maxY()) inRow.push_back(s);
    }
    several = inRow.size() > 1;
    if (inRow.size() == 1) return inRow.front();
    if (several) return nullptr;
  }
  return nullptr;
}

// Whether `element` shows the chosen one of its kind: a selected button, the
// selected segment or tab (printed with a "*").
bool chosen(const ScreenElement& element) {
  if (auto tab = std::dynamic_pointer_cast<platform::TabBarButton>(element.view)) return tab->isSelected();
  if (auto segments = std::dynamic_pointer_cast<platform::SegmentedControl>(element.view))
    return element.segment >= 0 && segments->selectedSegmentIndex() == element.segment;
  if (auto button = std::dynamic_pointer_cast<platform::Button>(element.view)) return button->isSelected();
  return false;
}

// `element` as its line prints it, without the mark of a chosen one.
std::string shownAs(const ScreenElement& element) {
  std::string text = element.text;
  if (text.ends_with("*")) text.pop_back();
  return capped(text, 120);
}

// Whether the tap on `element` goes to what holds it rather than to a view
// of its own: its row (a list's cell), its list or web page (a scroll view),
// or its page (a controller's root view).
bool tapGoesToWhatHoldsIt(const ScreenElement& element) {
  const auto& taker = element.control;
  return !taker || taker->owningController() || std::dynamic_pointer_cast<platform::ScrollView>(taker) ||
         std::dynamic_pointer_cast<platform::TableViewCell>(taker) ||
         std::dynamic_pointer_cast<platform::CollectionViewCell>(taker);
}

// What a tap on `element` is, when it is no control (a text or a picture
// whose tap goes to its row, its list or its page): "a text" or "a
// picture"; else "".
std::string notAControl(const ScreenElement& element) {
  if (element.part >= 0 || std::dynamic_pointer_cast<platform::Control>(element.control)) return {};
  if (!tapGoesToWhatHoldsIt(element)) return {};
  if (std::dynamic_pointer_cast<platform::Label>(element.view)) return "a text";
  if (std::dynamic_pointer_cast<platform::ImageView>(element.view)) return "a picture";
  return {};
}

// Whether `element` takes taps through a recogniser of its own (or of the
// view it is drawn on, a message's bubble under its text), not as a control.
bool tapsItself(const ScreenElement& element) {
  return element.part < 0 && element.control && !std::dynamic_pointer_cast<platform::Control>(element.control) &&
         !tapGoesToWhatHoldsIt(element);
}

// Whether `view` answers a finger held on it (a message's menu).
bool takesAHold(const std::shared_ptr<platform::View>& view) {
  for (auto& g : view->gestureRecognizers())
    if (std::dynamic_pointer_cast<platform::LongPressGestureRecognizer>(g) && g->enabled) return true;
  return false;
}

// The error of the last call that failed since `failedBefore` calls had
// failed; none when none failed since.
std::optional<platform::HttpError> failedSince(size_t failedBefore) {
  auto http = platform::HttpClient::shared();
  if (http->failedCalls() == failedBefore) return std::nullopt;
  return http->lastFailedCall();
}

}  // namespace

const std::vector<TerminalDevice::Command>& TerminalDevice::commands() {
  static const std::vector<Command> table = {
      {"tap", &TerminalDevice::tap, "tap <text>|#n|<text>#k",
       "taps what shows the text, label or picture; #n: control n; #k: the k-th showing it", "tap 全部#2"},
      {"type", &TerminalDevice::type, "type <text>", "types into the focused field", "type 方块侠"},
      {"erase", &TerminalDevice::erase, "erase <n>",
       "deletes n characters before the caret of the focused field, as the delete key", "erase 2"},
      {"clear", &TerminalDevice::clear, "clear", "empties the focused field", "clear"},
      {"enter", &TerminalDevice::enter, "enter", "presses the focused field's return or search key", "enter"},
      {"hold", &TerminalDevice::hold, "hold <text> <seconds>", "touches, waits, lifts", "hold 按住通话 2"},
      {"wait", &TerminalDevice::wait, "wait <seconds>|until <text>|while <text>",
       "lets the app go on by itself that long, or until the screen shows (while it shows) the text, at most 60 s, "
       "before the next command",
       "wait until 收到：在吗"},
      {"toggle", &TerminalDevice::toggle, "toggle <text>", "flips the switch in the row showing the text",
       "toggle 新消息通知"},
      {"swipe", &TerminalDevice::swipe, "swipe [left|right] <text>",
       "swipes the row or page showing the text (left when not said)", "swipe left 红石中继器延迟详解"},
      {"pull", &TerminalDevice::pull, "pull [<text>]", "pulls the visible list (or the one showing the text) down",
       "pull"},
      {"more", &TerminalDevice::more, "more [<text>]", "drags the visible list to its end to load more", "more"},
      {"scroll", &TerminalDevice::scroll, "scroll <text>", "scrolls the visible lists until the text is in view",
       "scroll 今晚上线一起挖矿吗？"},
      {"back", &TerminalDevice::back, "back", "goes back (or closes a presented screen)", "back"},
      {"tab", &TerminalDevice::tab, "tab <title|n>", "selects a tab by title or number, counting from 1", "tab 1"},
      {"menu", &TerminalDevice::menu, "menu", "opens the side menu", "menu"},
      {"close", &TerminalDevice::close, "close", "closes the side menu", "close"},
      {"screen", &TerminalDevice::screen, "screen", "prints the screen now", "screen"},
      {"tree", &TerminalDevice::tree, "tree", "prints the full view tree now", "tree"},
      {"view", &TerminalDevice::view, "view compact|tree", "how screens are printed from now on", "view compact"},
      {"help", &TerminalDevice::help, "help", "lists the commands", "help"},
      {"quit", &TerminalDevice::quit, "quit", "leaves the app (so does the end of the input)", "quit"},
  };
  return table;
}

bool TerminalDevice::setsStyle(const std::string& line) { return split(line).first == "view"; }

bool TerminalDevice::endsSession(const std::string& line) {
  return split(line.substr(0, line.find_last_not_of(" \t") + 1)).first == "quit";
}

void TerminalDevice::refuseLongLine(const std::string& line) {
  if (repeatCommands_) say("> " + capped(line));
  sayReply(capped(line), failed("a line takes at most " + std::to_string(kLongestTypedLine) +
                                " characters; none of this one was run"));
}

void TerminalDevice::runCommand(const std::string& typed) {
  // Blanks after the last word are no part of what was typed (a text to
  // type, a name to tap).
  const std::string line = typed.substr(0, typed.find_last_not_of(" \t") + 1);
  auto [verb, argument] = split(line);
  if (repeatCommands_) say("> " + echoOf(verb, argument, line));
  const Command* command = nullptr;
  for (const auto& c : commands())
    if (verb == c.verb) command = &c;
  if (!command) {
    say("unknown command; \"help\" lists the commands");
    return;
  }
  const std::string echo = echoOf(verb, argument, line);
  Reply reply = (this->*(command->handler))(argument);
  // Stopped while it ran (SIGTERM, taken on the main loop as the command
  // settled): "bye" was the session's last word.
  if (stopped_) return;
  // What lies under an open alert is out of reach; what is in reach is
  // the alert's buttons.
  if (!reply.reacted && verb != "quit" && verb != "wait" && verb != "help")
    if (auto alert = openAlert(ScreenReader::read(numbering_)); !alert.empty()) reply.message = alert;
  sayReply(echo, reply);
  settledEcho_ = echo;
  screenAsked_ = reply.showScreen;
  reportOpenedLinks();
}

Reply TerminalDevice::tap(const std::string& argument) {
  if (argument.empty()) return failed("say what to tap: tap <text>|#n|<text>#k");
  auto reading = ScreenReader::read(numbering_);
  Reply reply;
  auto element = resolve(reading, argument, reply);
  if (!element) return reply;
  auto before = focus();
  const auto copies = platform::Pasteboard::general().changeCount();
  const auto seen = noticeable();
  // Why nothing may come of it, read before the tap changes the screen: the
  // app's word on the view tapped, the element chosen already, or a text or
  // picture that is no control (a label whose row holds the switch).
  auto appSays = hooks_.unseenOutcomeOfTap ? hooks_.unseenOutcomeOfTap(element->view) : std::function<std::string()>();
  const bool chosenAlready = chosen(*element);
  const std::string kind = notAControl(*element);
  const bool resting = element->resting;
  const bool ownTap = tapsItself(*element);
  const bool holdable = ownTap && takesAHold(element->control);
  bool several = false;
  const bool besideSwitch = !kind.empty() && switchOf(*element, several);
  const std::string name = shownAs(*element);
  // A tap on the field that has the focus leaves it there: what a person
  // calls that field ("" for another tap).
  std::string focusedAlready;
  if (before && element->view && (element->view == before || element->view->isDescendantOf(*before))) {
    focusedAlready = fieldName(before);
    if (focusedAlready.empty()) focusedAlready = name;
  }
  if (!Driver::tapElement(*element)) return failed();
  // A field taking the focus changes nothing else on the screen when the
  // keyboard is up already: say which field it was.
  auto now = focus();
  if (now && now != before) {
    if (auto named = fieldName(now); !named.empty()) return {true, "\"" + capped(named) + "\" has the focus"};
  }
  // What a copy put on the pasteboard shows nowhere: say it.
  if (platform::Pasteboard::general().changeCount() != copies)
    return {true, "copied \"" + capped(platform::Pasteboard::general().string().value_or("")) + "\""};
  // Once the screen has settled: a tap that nothing a person notices came
  // of says why, when that can be told. A control's tap that started no work
  // the device sees says nothing: its answer may still come (the messaging
  // service's). Nothing is judged before then: what the tap started ends
  // by the clock (a picker closing as its picture is taken), and a screen
  // judged halfway would answer by how fast the machine is.
  const bool startedWork = working();
  // A button that takes what an input holds (a send button, an editor's
  // "保存" in its bar) does nothing while the input is empty: said when the
  // tap started no work the device sees (a request, pending work: the chat
  // settings' rename waits on the messaging service as pending work).
  std::weak_ptr<platform::View> button;
  if (std::dynamic_pointer_cast<platform::Button>(element->view)) button = element->view;
  whenSettled_ = [appSays, seen, chosenAlready, focusedAlready, kind, resting, ownTap, holdable, besideSwitch,
                  startedWork, name, argument, button]() -> std::optional<Reply> {
    const bool changed = !(noticeable() == seen);
    // The app's word stands whatever the screen shows (a failed message
    // sent again comes back failed at the end of its chat).
    if (appSays)
      if (auto why = appSays(); !why.empty()) return changed ? Reply{true, why} : failed("nothing came of it: " + why);
    if (changed) return Reply{};
    // Say which input is empty, unless the tap took its button out of reach
    // (a picker's picture that closed the picker, with the page under it
    // and its empty input back in reach).
    auto tapped = button.lock();
    if (tapped && !startedWork && reachableArea(tapped))
      if (auto empty = emptyInputInReach())
        return failed("nothing came of it: " + (empty->empty() ? std::string("the input") : "\"" + capped(*empty) + "\"") +
                      " is empty");
    if (chosenAlready) return failed("nothing came of it: \"" + name + "\" is chosen already");
    if (!focusedAlready.empty() && !startedWork)
      return failed("nothing came of it: \"" + capped(focusedAlready) + "\" has the focus already");
    // A view that takes taps of its own and did nothing with this one (a
    // text message's bubble, whose menu a held finger opens).
    if (ownTap && !startedWork)
      return failed("nothing came of it: the tap on \"" + name + "\" had no effect" +
                    (holdable ? "; it answers a hold: hold " + capped(argument) + " 1" : ""));
    if (startedWork) return Reply{};
    // A part that takes taps once it is back (a picture's bubble while the
    // picture is sent): no control for the moment, not for good.
    if (resting) return failed("nothing came of it: \"" + name + "\" takes no taps for the moment");
    if (kind.empty()) return Reply{};
    if (besideSwitch)
      return failed("nothing came of it: \"" + name + "\" is " + kind + ", not a control; the switch beside it is: toggle " +
                    capped(argument));
    return failed("nothing came of it: \"" + name + "\" is " + kind + ", not a control");
  };
  return {};
}

Reply TerminalDevice::type(const std::string& argument) {
  // Blanks after the last word are dropped from the line: "type" and
  // "type   " both come here with nothing to type.
  if (argument.empty()) return failed("say what to type: type <text>");
  if (!focus()) return failed("no field has the focus: tap one first");
  const std::string before = focusedText();
  if (Driver::typeText(argument)) return {};
  // A field that holds a limited length takes what fits and refuses the
  // rest: it reacted, and the person learns how much it kept.
  const std::string after = focusedText();
  if (after != before)
    return {true, "the field kept the first " + std::to_string(platform::graphemeCount(after)) + " characters"};
  // Refused whole by an input that holds text and takes typing: it holds
  // all it takes (the inputs of the app refuse typing for their length
  // alone).
  if (!after.empty() && focus()->isTextInput())
    return failed("the field is full: it holds " + std::to_string(platform::graphemeCount(after)) + " characters");
  return failed();
}

Reply TerminalDevice::erase(const std::string& argument) {
  size_t n = 0;
  auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), n);
  if (error != std::errc() || end != argument.data() + argument.size() || n == 0 || n > kLongestErase)
    return failed("say how many characters: erase <n>, 1 to " + std::to_string(kLongestErase));
  if (!focus()) return failed("no field has the focus: tap one first");
  const size_t held = platform::codePointCount(focusedText());
  if (held == 0) return failed("the field is empty");
  // The delete key held for n characters: one edit, whatever n and the
  // text's length; a field that refuses it keeps its text whole.
  if (!Driver::deleteBackward(n)) return failed("the field keeps its text");
  if (held < n) return {true, "erased " + std::to_string(held) + " (the field is empty)"};
  return {};
}

Reply TerminalDevice::clear(const std::string&) {
  if (!focus()) return failed("no field has the focus: tap one first");
  if (focusedText().empty()) return failed("the field is empty");
  // Select all and delete: one edit of the whole text, however long.
  if (!Driver::deleteBackward(platform::codePointCount(focusedText())) || !focusedText().empty())
    return failed("the field keeps \"" + capped(focusedText()) + "\"");
  return {};
}

Reply TerminalDevice::enter(const std::string&) {
  auto field = focus();
  if (!field) return failed("no field has the focus");
  const auto before = noticeable();
  if (!Driver::pressReturn()) return failed();
  // A return key that nothing answers (a field without a next step): the
  // keyboard stays and the screen with it.
  if (!cameOf(before)) {
    const std::string name = fieldName(field);
    return failed("the return key of " + (name.empty() ? std::string("this field") : "\"" + capped(name) + "\"") +
                  " does nothing here");
  }
  return {};
}

Reply TerminalDevice::hold(const std::string& argument) {
  auto space = argument.rfind(' ');
  double seconds = -1;
  if (space != std::string::npos) {
    const std::string number = argument.substr(space + 1);
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (error != std::errc() || end != number.data() + number.size()) seconds = -1;
  }
  if (!(seconds >= 0 && seconds <= kLongestHold)) return failed("say how long: hold <text> <seconds>");
  auto reading = ScreenReader::read(numbering_);
  Reply reply;
  auto element = resolve(reading, argument.substr(0, space), reply);
  if (!element) return reply;
  if (!element->view) return failed("an overlay's button takes taps only");
  auto touch = Driver::touchDown(element->view);
  if (!touch) return failed();
  holding_ = true;
  fingerHeld_ = true;
  // The finger leaves `seconds` after it landed, by the clock, and its lift
  // says so: the work the touch down started, or a loaded machine, delays
  // when the lift is handled, never how long the finger was down.
  const auto liftAt = Driver::touchedAt(touch) + platform::seconds(seconds);
  const auto untilLift = std::max(platform::Clock::Duration::zero(), liftAt - loop_->clock()->now());
  holdTimer_ = platform::ScopedTimer(loop_, loop_->schedule(untilLift, [this, touch, liftAt] {
    // A touch whose view went out of sight under the finger (a screen came
    // over it) was cancelled then, and its lift does nothing.
    if (Driver::touchCancelled(touch))
      say("the touch was cancelled: what it held went out of sight");
    else if (!Driver::touchUp(touch, liftAt))
      say("nothing reacted to the lift");
    holdTimer_ = platform::ScopedTimer(loop_, loop_->schedule(platform::seconds(kAfterLift), [this] {
      holding_ = false;
      fingerHeld_ = false;
      lastSeen_.clear();
    }));
  }));
  return {};
}

Reply TerminalDevice::wait(const std::string& argument) {
  if (auto [word, rest] = split(argument); word == "until" || word == "while") {
    const std::string text = rest;
    const std::string echo = "wait " + word + " " + capped(text);
    if (text.empty()) return failed("say what to wait for: wait " + word + " <text>");
    holding_ = true;
    awaited_ = Awaited{text, word == "until"};
    holdTimer_ = platform::ScopedTimer(loop_, loop_->schedule(platform::seconds(kLongestWaitUntil), [this, echo] {
      const bool until = awaited_ && awaited_->shown;
      holding_ = false;
      awaited_.reset();
      lastSeen_.clear();
      const std::string limit = std::to_string(static_cast<int>(kLongestWaitUntil)) + " seconds";
      sayReply(echo, failed(until ? "it did not show within " + limit : "it still showed after " + limit));
    }));
    return {};
  }
  double seconds = -1;
  auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
  if (error != std::errc() || end != argument.data() + argument.size()) seconds = -1;
  if (!(seconds >= 0 && seconds <= kLongestHold)) return failed("say how long: wait <seconds>");
  holding_ = true;
  holdTimer_ = platform::ScopedTimer(loop_, loop_->schedule(platform::seconds(seconds), [this] {
    holding_ = false;
    lastSeen_.clear();
  }));
  return {};
}

Reply TerminalDevice::toggle(const std::string& argument) {
  if (argument.empty()) return failed("say which switch to flip: toggle <text>");
  auto reading = ScreenReader::read(numbering_);
  Reply reply;
  auto element = resolve(reading, argument, reply, true);
  if (!element) return reply;
  if (!element->view) return failed("no switch there");
  bool several = false;
  auto found = switchOf(*element, several);
  if (several) return failed("several switches there");
  if (!found) return failed("no switch there");
  // The app's word on a switch set back (a change the service refused),
  // once the screen has settled.
  auto appSays = hooks_.unseenOutcomeOfTap ? hooks_.unseenOutcomeOfTap(found) : std::function<std::string()>();
  const auto seen = noticeable();
  if (!Driver::tap(found)) return failed();
  if (appSays)
    whenSettled_ = [appSays, seen]() -> std::optional<Reply> {
      const auto why = appSays();
      if (why.empty()) return Reply{};
      return noticeable() == seen ? failed("nothing came of it: " + why) : Reply{true, why};
    };
  return {};
}

Reply TerminalDevice::swipe(const std::string& argument) {
  auto [word, rest] = split(argument);
  unsigned direction = platform::kSwipeLeft;
  std::string named = argument;
  if (word == "left" || word == "right") {
    direction = word == "left" ? platform::kSwipeLeft : platform::kSwipeRight;
    named = rest;
  }
  std::shared_ptr<platform::View> where;
  if (named.empty()) {
    // No text: the middle of the screen.
    auto window = platform::Application::shared().keyWindow();
    if (window) where = window->hitTest({window->bounds().midX(), window->bounds().midY()});
  } else {
    auto reading = ScreenReader::read(numbering_);
    Reply reply;
    auto element = resolve(reading, named, reply, true);
    // A direction a row or page does not go: say which ones it takes.
    if (!element && (word == "up" || word == "down") && reading.find(named).outcome == ScreenChoice::Outcome::NotShown)
      return failed("a swipe goes left or right: swipe [left|right] <text>");
    if (!element) return reply;
    where = element->view;
  }
  // The row the finger lands in, and whether its swipe menu is open
  // before the swipe.
  std::shared_ptr<platform::TableViewCell> row;
  for (auto v = where; v && !row; v = v->superview()) row = std::dynamic_pointer_cast<platform::TableViewCell>(v);
  const bool menuOpen = row && row->showingDeleteConfirmation();
  const auto before = noticeable();
  if (where && Driver::swipeAcross(where, direction)) {
    // The row or page follows the finger and settles a moment later: once
    // the screen has settled, a swipe that nothing came of says why (a row
    // whose menu is open already, as a second swipe to the left finds it).
    const bool startedWork = working();
    const bool left = direction == platform::kSwipeLeft;
    const bool inRow = row != nullptr;
    whenSettled_ = [before, startedWork, left, inRow, menuOpen]() -> std::optional<Reply> {
      if (startedWork || !(noticeable() == before)) return Reply{};
      if (inRow && left && menuOpen) return failed("nothing came of it: its row's swipe menu is open already");
      if (inRow && !left && !menuOpen) return failed("nothing came of it: its row shows no swipe menu to close");
      return failed("nothing came of it: what the finger moved sprang back");
    };
    return {};
  }
  if (Driver::blockedByModal()) return failed();
  // What a finger found there: no row with a menu to show or hide, no page
  // to turn.
  if (named.empty())
    return failed("nothing in the middle of the screen moves sideways; say what to swipe: swipe [left|right] <text>");
  if (!row) return failed("nothing there moves sideways");
  return failed(direction == platform::kSwipeLeft ? "its row has no swipe menu, and nothing under it moves sideways"
                                                  : "its row shows no swipe menu to close");
}

Reply TerminalDevice::pull(const std::string& argument) {
  // A modal alert or sheet takes every touch, a drag on the list under it too.
  if (Driver::blockedByModal()) return failed();
  Reply reply;
  auto withHeader = [](const platform::ScrollView& s) {
    return s.refreshHeader() && !s.refreshHeader()->isHidden();
  };
  // A list without a refresh header that bounces past its top (a chat's
  // history) reacts to the drag itself, through its delegate.
  auto bouncing = [](const platform::ScrollView& s) {
    return s.scrollEnabled && s.bounces && !s.pagingEnabled && s.contentSize().width <= s.frame().width();
  };
  const auto reading = ScreenReader::read(numbering_);
  auto list = listFor(reading, argument, withHeader, reply);
  if (!list) {
    Reply none;
    list = listFor(reading, argument, bouncing, none);
    if (!list) return reply;
    const auto before = noticeable();
    Driver::pullDown(list, kPullDistance);
    if (!cameOf(before)) return failed("the list springs back: it has nothing to load or refresh");
    // A drag that started a load of what lies above the list's top (a
    // chat's older messages, a moment later): once the screen has settled,
    // a load that made the list no longer says so. A drag that only brought
    // the list to its top shows that.
    if (!working()) return {};
    std::weak_ptr<platform::ScrollView> weakList = list;
    whenSettled_ = [weakList, height = list->contentSize().height]() -> std::optional<Reply> {
      auto l = weakList.lock();
      if (l && l->window() && l->contentSize().height <= height) return failed("the list has nothing older to load");
      return Reply{};
    };
    return {};
  }
  auto header = list->refreshHeader();
  const int refreshes = header->actionCount();
  const auto before = noticeable();
  const size_t failures = platform::HttpClient::shared()->failedCalls();
  Driver::pullToRefresh(list);
  if (header->actionCount() == refreshes) return failed("it is refreshing already");
  // The reload ends later (a request): once the screen settles with the
  // list refreshed, a reload whose request failed says so (whatever the
  // page showed of it), and one that brought back what was shown says so.
  std::weak_ptr<platform::RefreshHeader> weakHeader = header;
  whenSettled_ = [weakHeader, before, failures]() -> std::optional<Reply> {
    auto h = weakHeader.lock();
    if (h && h->isRefreshing()) return std::nullopt;
    if (auto failure = failedSince(failures)) return failed("the reload failed: " + failure->description);
    if (!h || !(noticeable() == before)) return Reply{};
    return Reply{true, "the list reloaded; nothing on it changed"};
  };
  return {};
}

Reply TerminalDevice::more(const std::string& argument) {
  if (Driver::blockedByModal()) return failed();
  Reply reply;
  auto list = listFor(
      ScreenReader::read(numbering_), argument,
      [](const platform::ScrollView& s) { return s.loadMoreFooter() != nullptr; }, reply);
  if (!list) return reply;
  // A list that loads nothing more is left where it is: the drag would
  // only scroll it.
  auto footer = list->loadMoreFooter();
  if (footer->isHidden()) return failed("the list shows no load-more footer");
  if (footer->state() == platform::LoadMoreFooter::State::NoMoreData) return failed("nothing more to load");
  if (footer->isRefreshing()) return failed("it is loading already");
  const size_t failures = platform::HttpClient::shared()->failedCalls();
  if (!Driver::loadMore(list)) return {true, "the list went to its end; it loads nothing more"};
  // The next page comes later: one whose request failed says so.
  whenSettled_ = [failures]() -> std::optional<Reply> {
    if (auto failure = failedSince(failures)) return failed("the next page failed to load: " + failure->description);
    return Reply{};
  };
  return {};
}

Reply TerminalDevice::scroll(const std::string& argument) {
  if (argument.empty()) return failed("say what to bring into view: scroll <text>");
  auto shown = [&] { return !ScreenReader::read().showing(argument).empty(); };
  if (shown()) return failed("\"" + capped(argument) + "\" is in view already");
  std::vector<std::pair<double, std::shared_ptr<platform::ScrollView>>> lists;
  for (auto& s : Driver::findAllOf<platform::ScrollView>())
    if (auto area = reachableArea(s); area && s->contentSize().height > s->frame().height())
      lists.push_back({area->width() * area->height(), s});
  std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Screen after screen of a long list: a stop asked for meanwhile (taken
  // as each step settles) ends the search at the next step.
  auto shownOrStopped = [&] { return stopped_ || shown(); };
  for (auto& [area, list] : lists)
    if (Driver::scrollUntil(list, shownOrStopped)) return {};
  return failed("no list on the screen shows \"" + capped(argument) + "\"");
}

Reply TerminalDevice::back(const std::string&) {
  // A modal alert takes every touch, the back button's too.
  if (Driver::blockedByModal()) return failed();
  // A screen that only its own controls close (a call screen) has no way
  // back: name those controls, as an open alert's buttons are named.
  if (auto why = screenInFront("back", numbering_); !why.empty()) return refusedInFront(why);
  auto visible = rootController() ? rootController()->visibleController() : nullptr;
  auto nav = visible ? visible->navigationController() : nullptr;
  if (nav && nav->viewControllers().size() > 1) {
    // A pushed screen with its own back control in place of the bar's.
    auto top = nav->topViewController();
    auto left = top ? top->navigationItem().leftBarButtonItem() : nullptr;
    if (!nav->navigationBar()->showsBackButton() && left) return {Driver::tapBarButton(left), {}};
    return {Driver::tapBack(nav), {}};
  }
  // At the root of a presented screen: close it, as its close button does.
  std::shared_ptr<platform::ViewController> shown =
      nav ? std::static_pointer_cast<platform::ViewController>(nav) : visible;
  if (!shown || !shown->presentingViewController()) return failed("nothing to go back to");
  shown->dismissViewController(true);
  return {};
}

Reply TerminalDevice::tab(const std::string& argument) {
  auto tabs = findTabs(rootController());
  if (!tabs) return failed("no tab bar");
  const auto& controllers = tabs->viewControllers();
  std::optional<size_t> index;
  for (size_t i = 0; i < controllers.size() && !index; ++i)
    if (controllers[i]->tabBarItem()->title == argument) index = i;
  size_t n = 0;
  auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), n);
  if (!index && error == std::errc() && end == argument.data() + argument.size() && n >= 1 && n <= controllers.size())
    index = n - 1;
  if (!index) return failed("tabs are 1 to " + std::to_string(controllers.size()) + " or their titles");
  // The bar is tapped as a finger would: only where it is in reach.
  if (Driver::blockedByModal()) return failed();
  if (auto why = screenInFront("tab", numbering_); !why.empty()) return refusedInFront(why);
  auto side = std::dynamic_pointer_cast<platform::SideMenuController>(rootController());
  if (side && (side->isLeftMenuVisible() || side->isRightMenuVisible()))
    return failed("the side menu is in front; close closes it");
  if (!tabs->isTabBarShown()) return failed("this page hides the tab bar; go back to a page that shows it");
  const bool shownAlready = tabs->selectedIndex() == *index;
  if (!Driver::tapTab(tabs, *index)) return failed();
  if (shownAlready) return {true, "the tab " + controllers[*index]->tabBarItem()->title + " is shown already"};
  return {};
}

Reply TerminalDevice::menu(const std::string&) {
  auto side = std::dynamic_pointer_cast<platform::SideMenuController>(rootController());
  if (!side) return failed("this app has no side menu");
  if (Driver::blockedByModal()) return failed();
  if (auto why = screenInFront("menu", numbering_); !why.empty()) return refusedInFront(why);
  if (side->isLeftMenuVisible()) return failed("the side menu is open already; close closes it");
  side->presentLeftMenuViewController();
  return {};
}

Reply TerminalDevice::close(const std::string&) {
  auto side = std::dynamic_pointer_cast<platform::SideMenuController>(rootController());
  if (!side) return failed("this app has no side menu");
  if (Driver::blockedByModal()) return failed();
  // A screen in front (a call) is what the person sees: its controls are
  // what is in reach, whether or not a side menu lies under it.
  if (auto why = screenInFront("close", numbering_); !why.empty()) return refusedInFront(why);
  if (!side->isLeftMenuVisible() && !side->isRightMenuVisible()) return failed("the side menu is not open");
  side->hideMenuViewController();
  return {};
}

Reply TerminalDevice::screen(const std::string&) {
  print(currentScreen(style_));
  return {};
}

Reply TerminalDevice::tree(const std::string&) {
  print(currentScreen(ScreenStyle::Tree));
  return {};
}

Reply TerminalDevice::view(const std::string& argument) {
  if (argument == "compact")
    style_ = ScreenStyle::Compact;
  else if (argument == "tree")
    style_ = ScreenStyle::Tree;
  else
    return failed("view compact or view tree");
  lastPrinted_.clear();  // print the screen in its new style
  return {};
}

Reply TerminalDevice::help(const std::string&) {
  // Columns padded by characters, not bytes (examples hold Chinese text).
  auto padded = [](const std::string& text, size_t width) {
    const size_t n = platform::codePointCount(text);
    return text + std::string(n < width ? width - n : 1, ' ');
  };
  std::string text = "commands, one per line (blank lines are ignored):";
  for (const auto& c : commands())
    text += "\n  " + padded(c.usage, 27) + padded(std::string("e.g. ") + c.example, 30) + c.what;
  return {true, text};
}

Reply TerminalDevice::quit(const std::string&) {
  stop();
  return {};
}

}  // namespace app

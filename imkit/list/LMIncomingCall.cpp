#include "imkit/list/LMIncomingCall.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace imkit {

namespace {

// Stands in for the incoming-call screen until voice calls land.
class IncomingCallPlaceholder : public platform::ViewController {
 public:
  explicit IncomingCallPlaceholder(std::string caller) : caller_(std::move(caller)) {}
  std::string className() const override { return "AcceptVoipViewController"; }
  void viewDidLoad() override {
    platform::ViewController::viewDidLoad();
    navigationItem().title = "语音通话";
    auto label = std::make_shared<platform::Label>(platform::Rect(0, 200, view()->frame().width(), 30));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(caller_);
    view()->addSubview(label);
  }

 private:
  std::string caller_;
};

// How many invitations present() remembers having opened.
constexpr size_t kRememberedInvitations = 32;

struct Heard {
  std::weak_ptr<imlib::LMMessage> message;
  uint64_t account = 0;
};

struct State {
  LMIncomingCall::Maker maker;
  std::weak_ptr<platform::ViewController> shown;
  // The invitations opened so far, oldest first: the received message
  // itself, which the kit hands every listener (held weakly: once no
  // listener holds it, nobody can hand it on again).
  std::deque<std::weak_ptr<imlib::LMMessage>> opened;
  // Guards `heard` and `account` (heard() comes on the kit's thread).
  std::mutex mutex;
  // The invitations the kit handed on, oldest first, with the account they
  // came for (the count of accounts ended before).
  std::deque<Heard> heard;
  uint64_t account = 0;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void LMIncomingCall::setMaker(Maker maker) { state().maker = std::move(maker); }

bool LMIncomingCall::isInvitation(const imlib::LMMessage& message) {
  const auto& content = message.content;
  return content && content->isExactly(content->contentType()) &&
         content->contentType().className == kLMVoipCallMessageClass;
}

double LMIncomingCall::ageOf(const imlib::LMMessage& message) {
  const double now = static_cast<double>(platform::Clock::shared()->wallMillis()) / 1000.0;
  return now - static_cast<double>(message.sentTime / 1000);
}

bool LMIncomingCall::isShown() {
  auto screen = state().shown.lock();
  auto view = screen ? screen->viewIfLoaded() : nullptr;
  return view && view->window();
}

void LMIncomingCall::heard(const std::shared_ptr<imlib::LMMessage>& message) {
  if (!message) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.heard.push_back({message, s.account});
  if (s.heard.size() > kRememberedInvitations) s.heard.pop_front();
}

void LMIncomingCall::accountEnded() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  ++s.account;
}

namespace {

// Whether `invitation` was handed on for an account that has ended since.
bool heardForAnEndedAccount(const std::shared_ptr<imlib::LMMessage>& invitation) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return std::any_of(s.heard.begin(), s.heard.end(),
                     [&](const Heard& h) { return h.message.lock() == invitation && h.account != s.account; });
}

}  // namespace

bool LMIncomingCall::present(const Screen& presenter, const std::shared_ptr<imlib::LMMessage>& invitation) {
  if (!presenter || !invitation || isShown() || presenter->presentedViewController()) return false;
  if (heardForAnEndedAccount(invitation)) return false;
  auto& opened = state().opened;
  if (std::any_of(opened.begin(), opened.end(), [&](const auto& o) { return o.lock() == invitation; })) return false;
  opened.push_back(invitation);
  if (opened.size() > kRememberedInvitations) opened.pop_front();
  Screen screen = state().maker ? state().maker(invitation) : nullptr;
  if (!screen) screen = std::make_shared<IncomingCallPlaceholder>(invitation->senderUserId);
  state().shown = screen;
  presenter->presentViewController(platform::NavigationController::make(screen), true);
  return true;
}

}  // namespace imkit

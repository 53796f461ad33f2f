// Fixtures for the chat settings tests: a scripted messaging client that
// records every settings request as one line and answers as scripted, at
// once or when released (on the test's thread or on a thread of its own, as
// the client's network thread would); a user-info provider; and a screen
// fixture that pushes the settings screen on a navigation stack.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/settings/LMChatSettingViewController.h"
#include "imkit/settings/LMSettingClient.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenReader.h"
#include "tests/imkit/KitFixture.h"

namespace imkit::testing {

inline std::string joinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

inline imlib::LMDiscussion discussion(std::string id, std::string name, std::string creator,
                                      std::vector<std::string> members, int inviteStatus = 0) {
  imlib::LMDiscussion d;
  d.discussionId = std::move(id);
  d.discussionName = std::move(name);
  d.creatorId = std::move(creator);
  d.memberIdList = std::move(members);
  d.inviteStatus = inviteStatus;
  d.conversationType = 2;
  return d;
}

class ScriptedSettings : public LMSettingClient {
 public:
  // --- script (set before the screen asks) ---
  std::map<std::string, bool> pinned;  // stored conversations by target: their pin flag
  bool clearSucceeds = true;
  std::optional<int> notificationStatus = 1;  // the read's answer; none: an error
  bool setNotificationSucceeds = true;
  bool inviteSwitchSucceeds = true;
  bool quitSucceeds = true;
  bool renameSucceeds = true;
  std::map<std::string, imlib::LMDiscussion> discussions;  // getDiscussion's answers
  std::optional<imlib::LMDiscussion> afterChange;          // invite and remove; none: an error
  std::optional<imlib::LMDiscussion> created;              // none: error 30000
  std::map<std::string, imlib::LMUserInfo> users;          // the service's users
  bool hold = false;

  // --- record: one line per request ---
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The requests starting with `verb`.
  std::vector<std::string> callsOf(const std::string& verb) const {
    std::vector<std::string> out;
    for (const auto& c : calls())
      if (c.rfind(verb + " ", 0) == 0 || c == verb) out.push_back(c);
    return out;
  }
  size_t held() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  // Runs the held answers on this thread.
  void release() {
    for (auto& p : takePending()) p();
  }
  // Drops the held answers unanswered (a request the client let go).
  void drop() { takePending(); }
  // Runs the held answers on a thread of their own and joins it: the answers
  // must not wait for the main loop, which does not run meanwhile.
  void releaseOnThread() {
    auto pending = takePending();
    std::thread([&pending] {
      for (auto& p : pending) p();
    }).join();
  }

  std::shared_ptr<imlib::LMConversation> getConversation(uint64_t type, const std::string& target) override {
    record("conversation? " + std::to_string(type) + " " + target);
    auto it = pinned.find(target);
    if (it == pinned.end()) return nullptr;
    auto c = std::make_shared<imlib::LMConversation>();
    c->conversationType = type;
    c->targetId = target;
    c->isTop = it->second;
    return c;
  }
  bool setConversationToTop(uint64_t type, const std::string& target, bool isTop) override {
    record("top " + std::to_string(type) + " " + target + " " + (isTop ? "1" : "0"));
    return false;  // the screen does not look at it
  }
  bool clearMessages(uint64_t type, const std::string& target) override {
    record("clear " + std::to_string(type) + " " + target);
    return clearSucceeds;
  }
  void getConversationNotificationStatus(uint64_t type, const std::string& target, LMStatusCallback completion,
                                         LMCodeCallback error) override {
    record("status? " + std::to_string(type) + " " + target);
    answer([completion, error, s = notificationStatus] { s ? completion(*s) : error(30000); });
  }
  void setConversationNotificationStatus(uint64_t type, const std::string& target, bool isBlocked,
                                         LMStatusCallback completion, LMCodeCallback error) override {
    record("notify " + std::to_string(type) + " " + target + " blocked=" + (isBlocked ? "1" : "0"));
    answer([completion, error, ok = setNotificationSucceeds, isBlocked] { ok ? completion(isBlocked ? 0 : 1) : error(30000); });
  }
  void getDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    record("discussion? " + id);
    auto it = discussions.find(id);
    std::optional<imlib::LMDiscussion> d;
    if (it != discussions.end()) d = it->second;
    answer([completion, error, d] { d ? completion(d) : error(30000); });
  }
  void refetchDiscussion(const std::string& id, LMDiscussionCallback completion, LMCodeCallback error) override {
    record("discussion! " + id);
    auto it = discussions.find(id);
    std::optional<imlib::LMDiscussion> d;
    if (it != discussions.end()) d = it->second;
    answer([completion, error, d] { d ? completion(d) : error(30000); });
  }
  void addMemberToDiscussion(const std::string& id, const std::vector<std::string>& ids,
                             LMDiscussionCallback completion, LMCodeCallback error) override {
    record("invite " + id + " " + joinIds(ids));
    answer([completion, error, d = afterChange] { d ? completion(d) : error(30000); });
  }
  void removeMemberFromDiscussion(const std::string& id, const std::string& userId, LMDiscussionCallback completion,
                                  LMCodeCallback error) override {
    record("remove " + id + " " + userId);
    answer([completion, error, d = afterChange] { d ? completion(d) : error(30000); });
  }
  void quitDiscussion(const std::string& id, LMDoneCallback completion, LMCodeCallback error) override {
    record("quit " + id);
    answer([completion, error, ok = quitSucceeds] { ok ? completion() : error(30000); });
  }
  void setDiscussionName(const std::string& id, const std::string& name, LMDoneCallback completion,
                         LMCodeCallback error) override {
    record("rename " + id + " " + name);
    answer([completion, error, ok = renameSucceeds] { ok ? completion() : error(30000); });
  }
  void setDiscussionInviteStatus(const std::string& id, bool isOpen, LMDoneCallback completion,
                                 LMCodeCallback error) override {
    record("open " + id + " " + (isOpen ? "1" : "0"));
    answer([completion, error, ok = inviteSwitchSucceeds] { ok ? completion() : error(30000); });
  }
  void createDiscussion(const std::string& name, const std::vector<std::string>& ids,
                        LMDiscussionCallback completion, LMCodeCallback error) override {
    record("create " + name + " " + joinIds(ids));
    answer([completion, error, d = created] { d ? completion(d) : error(30000); });
  }
  void getUserInfo(const std::string& id, LMUserInfoCallback completion, LMCodeCallback error) override {
    record("user? " + id);
    auto it = users.find(id);
    std::optional<imlib::LMUserInfo> u;
    if (it != users.end()) u = it->second;
    answer([completion, error, u] { u ? completion(*u) : error(404); });
  }

 private:
  void record(std::string line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
  }
  void answer(std::function<void()> call) {
    {
      std::lock_guard lock(mutex_);
      if (hold) {
        pending_.push_back(std::move(call));
        return;
      }
    }
    call();
  }
  std::vector<std::function<void()>> takePending() {
    std::lock_guard lock(mutex_);
    std::vector<std::function<void()>> out;
    out.swap(pending_);
    return out;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::function<void()>> pending_;
};

// The app's user-info provider: answers at once from `known`.
class KnownUsers : public LMIMUserInfoFetcherDelegagte {
 public:
  std::map<std::string, imlib::LMUserInfo> known;
  int asked = 0;
  void getUserInfoWithUserId(const std::string& id, Completion completion) override {
    ++asked;
    auto it = known.find(id);
    completion(it == known.end() ? std::nullopt : std::optional<imlib::LMUserInfo>(it->second));
  }
};

class SettingsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    client = std::make_shared<ScriptedSettings>();
    LMSettingClient::setShared(client);
    LMKitDataCenter::shareData().setCurrentUserId("me");
    provider = std::make_shared<KnownUsers>();
    LMKitDataCenter::setUserInfoProvider(provider);
  }
  void TearDown() override {
    window.reset();
    nav.reset();
    settings.reset();
    advance(1);
    LMSettingClient::setShared(nullptr);
    KitTest::TearDown();
  }

  void setScreenWidth(double width) {
    auto d = platform::Device::current();
    d.screenWidth = width;
    platform::Device::setCurrent(d);
  }

  // The settings screen of `target` and `type` pushed over `below` (at
  // least one screen), shown, its first answers handled.
  std::shared_ptr<LMChatSettingViewController> open(
      const std::string& target, uint64_t type,
      std::vector<std::shared_ptr<platform::ViewController>> below = {}) {
    if (below.empty()) below.push_back(std::make_shared<platform::ViewController>());
    nav = platform::NavigationController::make(below.front());
    for (size_t i = 1; i < below.size(); ++i) nav->pushViewController(below[i], false);
    settings = std::make_shared<LMChatSettingViewController>();
    settings->targetId = target;
    settings->conversationType = type;
    nav->pushViewController(settings, false);
    window = showWindow(nav);
    advance(1);
    return settings;
  }

  // Each row as "title", then "[on]"/"[off]" for a switch, ">" for a
  // disclosure, "=value" for the name row's value.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& cell : settings->cellArray()) {
      std::string line;
      for (const auto& v : cell->contentView()->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(v)) line += line.empty() ? label->text() : "=" + label->text();
      if (auto s = std::dynamic_pointer_cast<platform::Switch>(cell->accessoryView)) line += s->isOn() ? "[on]" : "[off]";
      if (cell->accessoryType == platform::TableViewCell::AccessoryType::DisclosureIndicator) line += ">";
      out.push_back(line);
    }
    return out;
  }
  std::string title() const {
    auto label = std::dynamic_pointer_cast<platform::Label>(settings->navigationItem().titleView);
    return label ? label->text() : "";
  }
  // The grid as "id" per member icon, "+" for the add button, "-" for delete.
  std::vector<std::string> grid() const {
    std::vector<std::string> out;
    for (const auto& icon : settings->iconArray()) {
      if (icon->type == LMHeadIconView::kMember) out.push_back(icon->userId());
      else out.push_back(icon->tag() == kLMSettingAddButtonTag ? "+" : "-");
    }
    return out;
  }
  // Taps what a person calls `name` (a text or a picture's name), as the
  // terminal does; false when no one control shows it.
  static bool tapNamed(const std::string& name) {
    platform::Driver::settle();
    auto reading = platform::ScreenReader::read();
    auto choice = reading.find(name);
    return choice.outcome == platform::ScreenChoice::Outcome::Found && platform::Driver::tapElement(*choice.element);
  }
  std::shared_ptr<LMHeadIconView> iconOf(const std::string& id) const {
    for (const auto& icon : settings->iconArray())
      if (icon->userId() == id) return icon;
    return nullptr;
  }

  std::shared_ptr<ScriptedSettings> client;
  std::shared_ptr<KnownUsers> provider;
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<LMChatSettingViewController> settings;
  std::shared_ptr<platform::Window> window;
};

}  // namespace imkit::testing

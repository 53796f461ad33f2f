// A fixture for the voice-call tests: virtual clock and main loop, a fresh
// application, a media engine of the test's own and the interface list
// back to its start (127.0.0.1 as "en0") afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imkit/voip/LMVoipManager.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaEngine.h"
#include "platform/system/IdleTimer.h"
#include "platform/system/NetworkInterfaces.h"
#include "platform/ui/Application.h"

namespace imkit::testing {

// Records each request; the test answers through the kept listener.
struct ScriptedSignalling {
  // Answers the last request from a thread of its own, as the signalling does.
  void answerData(const std::string& text) {
    // Copies the listener first, so the thread calls the one kept at this moment even if a later
    // request replaces it. The join returns only after OnData has run, so whatever the manager
    // posts is already waiting on the main loop. A request must have been made before, since only
    // the three request functions below set `listener`.
    auto l = listener;
    std::thread([l, text] { l->OnData(text.data(), static_cast<int>(text.size())); }).join();
  }
  // Captures `text` by value, so the `c_str()` pointer stays valid inside the thread until OnError
  // returns.
  void answerError(int code, const std::string& text) {
    auto l = listener;
    std::thread([l, code, text] { l->OnError(code, text.c_str()); }).join();
  }

  // One space-separated line per request, in call order, for example "start key tok steve bob
  // 12000".
  std::vector<std::string> requests;
  // The listener handed in with the most recent request; each new request replaces it.
  std::shared_ptr<LMVoipListener> listener;

  // Each function captures `this`, so this object must outlive every copy of the returned
  // signalling. The tests clear the manager's copy in TearDown for that reason.
  LMVoipSignalling make() {
    LMVoipSignalling s;
    s.startVoip = [this](const std::string& key, const std::string& token, const std::string& user,
                         const std::string& target, int32_t port, std::shared_ptr<LMVoipListener> l) {
      requests.push_back("start " + key + " " + token + " " + user + " " + target + " " + std::to_string(port));
      listener = std::move(l);
    };
    s.acceptVoip = [this](const std::string& key, const std::string& session, const std::string& with,
                          const std::string& ip, int32_t port, int32_t local, int32_t control,
                          std::shared_ptr<LMVoipListener> l) {
      requests.push_back("accept " + key + " " + session + " " + with + " " + ip + " " + std::to_string(port) +
                         " " + std::to_string(local) + " " + std::to_string(control));
      listener = std::move(l);
    };
    s.endVoip = [this](const std::string& key, const std::string& session, const std::string& with,
                       std::shared_ptr<LMVoipListener> l) {
      requests.push_back("end " + key + " " + session + " " + with);
      listener = std::move(l);
    };
    return s;
  }
};

class CallsTest : public ::testing::Test {
 protected:
  // The clock is created before the loop because the loop runs on it. The shared application and
  // audio session are reset so that nothing from an earlier test carries over.
  void SetUp() override {
    clock = std::make_shared<platform::VirtualClock>();
    platform::Clock::setShared(clock);
    loop = std::make_shared<platform::MainLoop>(clock);
    platform::MainLoop::setShared(loop);
    platform::Application::shared().reset();
    platform::AudioSession::shared().reset();
    engine = std::make_shared<platform::MediaEngine>();
    platform::MediaEngine::setShared(engine);
  }
  // Restores the shared state the tests change: no engine, the interface list back to its start,
  // the idle timer enabled again after calls disabled it, and a fresh application.
  void TearDown() override {
    platform::MediaEngine::setShared(nullptr);
    platform::NetworkInterfaces::shared().reset();
    platform::IdleTimer::setDisabled(false);
    platform::Application::shared().reset();
  }
  // Rounds to the nearest clock tick. For example, advance(0.4) followed by advance(0.6) moves the
  // loop one second in all.
  void advance(double seconds) {
    loop->advance(std::chrono::round<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  std::shared_ptr<platform::VirtualClock> clock;
  std::shared_ptr<platform::MainLoop> loop;
  std::shared_ptr<platform::MediaEngine> engine;
};

}  // namespace imkit::testing

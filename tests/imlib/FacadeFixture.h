// The facade against the local messaging service: a navigation server that
// points at the service and at the file store (which hands the service its
// upload tokens and file addresses), a temporary documents directory, virtual
// time, and one recorder that plays every delegate and logs what each heard.
//
// Each test is its own process (ctest runs every case alone), so the facade's
// one client and its store are that test's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imlib/LMUtilities.h"
#include "imlib/client/LMIMClient.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/PendingWork.h"
#include "platform/core/UserDefaults.h"
#include "platform/image/Image.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "testpeers/messaging/filestore/FileStoreServer.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/connection/Recorders.h"
#include "tests/connection/ChannelTeardown.h"
#include "tests/support/TempDir.h"

namespace facadetest {

using conntest::Event;
using conntest::EventLog;

inline std::function<bool(const Event&)> Is(const std::string& kind) {
  return [kind](const Event& e) { return e.kind == kind; };
}
inline std::function<bool(const Event&)> Is(const std::string& kind, int64_t code) {
  return [kind, code](const Event& e) { return e.kind == kind && e.code == code; };
}

// A grey picture of w x h pixels to send.
inline std::shared_ptr<platform::Image> Picture(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
  return platform::Image::fromPixels(w, h, 1, std::move(rgba));
}

// Plays every delegate of the facade; each call becomes one event:
//   connect-ok (text: user id), connect-error (code), status (code),
//   sent (code: status, text: message id), progress, send-error,
//   received (code: left; the message kept in received()),
//   download-progress, download-ok (text: path), download-error, reconnect.
class Recorder : public imlib::LMConnectDelegate,
                 public imlib::LMConnectionStatusDelegate,
                 public imlib::LMSendMessageDelegate,
                 public imlib::LMReceiveMessageDelegate,
                 public imlib::LMDownloadMediaDelegate,
                 public imlib::LMReconnectStatusDelegate {
 public:
  explicit Recorder(EventLog& log) : log_(log) {}
  void responseConnectSuccess(const std::string& userId) override {
    log_.add({"connect-ok", 0, userId});
  }
  void responseConnectError(int64_t code) override {
    log_.add({"connect-error", static_cast<int>(code), ""});
  }
  void responseConnectionStatus(int64_t status) override {
    log_.add({"status", static_cast<int>(status), ""});
  }
  void responseSendMessageStatus(int64_t status, int64_t id, const imlib::LMContext&) override {
    log_.add({"sent", static_cast<int>(status), std::to_string(id)});
  }
  void responseProgress(int percent, int64_t id, const imlib::LMContext&) override {
    log_.add({"progress", percent, std::to_string(id)});
  }
  void responseError(int code, int64_t id, const imlib::LMContext&) override {
    log_.add({"send-error", code, std::to_string(id)});
  }
  void responseOnReceived(const std::shared_ptr<imlib::LMMessage>& m, int left,
                          const imlib::LMContext&) override {
    {
      std::lock_guard lock(mutex_);
      received_.push_back(m);
    }
    log_.add({"received", left, m->targetId});
  }
  void responseProgress(int percent, const imlib::LMContext&) override {
    log_.add({"download-progress", percent, ""});
  }
  void responseSuccess(const std::string& path) override { log_.add({"download-ok", 0, path}); }
  void responseError(int code, const imlib::LMContext&) override {
    log_.add({"download-error", code, ""});
  }
  void reconnectStatus(int status) override { log_.add({"reconnect", status, ""}); }

  std::vector<std::shared_ptr<imlib::LMMessage>> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  EventLog& log_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<imlib::LMMessage>> received_;
};

class FacadeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock);
    loop = std::make_shared<platform::MainLoop>(clock);
    platform::MainLoop::setShared(loop);
    platform::setDataDirectory(dir.path());
    platform::UserDefaults::resetStandard(dir.path());
    if (getenv("FACADE_VERBOSE")) lmsdk::SetVerboseLogging(true);
    documents = imlib::LMUtilities::applicationDocumentsDirectory();
    std::filesystem::create_directories(documents);
    startService();
    navi.setNavi("127.0.0.1:" + std::to_string(service->port()), voipServer, files.uploadAddress());
    std::ofstream(documents + "/setting") << "[url]\nnav=" << navi.url() << "\n";
    recorder = std::make_shared<Recorder>(log);
  }

  void TearDown() override {
    imlib::LMIMClient::sharedLMIMClient().disconnect(false);
    EXPECT_TRUE(conntest::EndChannelThreads(*clock));
    files.release();
    EXPECT_TRUE(lmnet::WaitForTransferThreads());
    service.reset();
  }

  // Lets a test add to the service's options before it starts.
  virtual void shapeService(lmpeer::MessagingService::Options&) {}

  // Starts the service on `port` (0: a free one), as SetUp does.
  void startService(uint16_t port = 0) {
    lmpeer::MessagingService::Options options;
    options.clock = clock;
    options.uploadToken = [this] { return files.issueToken(); };
    options.fileUrl = [this](const std::string& key) { return files.urlOf(key); };
    options.port = port;
    shapeService(options);
    service = std::make_unique<lmpeer::MessagingService>(options);
  }

  imlib::LMIMClient& client() { return imlib::LMIMClient::sharedLMIMClient(); }

  void initFacade() { imlib::LMIMClient::init("test-app-key", std::nullopt); }

  std::string tokenOf(const std::string& userId) { return service->UserById(userId)->token; }

  // Sets up the facade, connects as `userId` and waits for the success and
  // for the connection's first pull to reach the service. The client's
  // worker sends that pull when it gets to it, on a loaded machine after
  // what the test asks next: a message the test's request makes (a
  // discussion's notice) would then come in that pull, whose deliveries
  // pause on the virtual clock and hold up the network thread, and with it
  // every answer, until the test moves time. Reaching the service first, the
  // pull is answered first, and such a message comes as a push.
  void connectAs(const std::string& userId) {
    initFacade();
    client().setConnectionStatusDelegate(recorder);
    client().setReceiveMessageDelegate(recorder, {});
    const size_t before = log.count(Is("connect-ok"));
    const size_t pulled = pullsAsked();
    imlib::LMIMClient::connect(tokenOf(userId), recorder);
    ASSERT_TRUE(log.await(Is("connect-ok"), before + 1)) << "no connection as " << userId;
    ASSERT_TRUE(service->server().WaitFor([&](const auto& frames) { return PullsIn(frames) > pulled; }))
        << "no pull after the connection as " << userId;
  }

  // As connectAs, and then waits until the connect's catch-up pull is over
  // (it is pending work, platform::PendingWork, from the connect until that
  // pull ends). What a peer sends from then on arrives pushed, one message
  // at a time; sent before, it may come in that pull, which hands messages
  // on 10 ms apart on the clock (see awaitAdvancing) and keeps the network
  // thread, and every answer behind it, in that pause until time moves.
  void connectCaughtUp(const std::string& userId) {
    const size_t pendingBefore = platform::PendingWork::count();
    ASSERT_NO_FATAL_FAILURE(connectAs(userId));
    ASSERT_TRUE(eventually([&] { return platform::PendingWork::count() <= pendingBefore; }))
        << "the catch-up of " << userId << "'s connect did not end";
  }

  // The pulls of the mailbox the service has seen.
  template <class Frames>
  static size_t PullsIn(const Frames& frames) {
    size_t n = 0;
    for (const auto& f : frames) n += f.type == lmnet::KMTP_QUERY && f.topic == lmsdk::topics::kPullMsg ? 1 : 0;
    return n;
  }
  size_t pullsAsked() { return PullsIn(service->server().Frames()); }

  // Waits for `n` matching events while moving virtual time in small steps,
  // for work that paces itself on the clock (a pull's deliveries).
  bool awaitAdvancing(const std::function<bool(const Event&)>& match, size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (log.await(match, n, std::chrono::milliseconds(20))) return true;
      clock->advance(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // Runs the main loop until pred() holds (work from the client's threads
  // arrives meanwhile); false after about ten seconds of real time.
  bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 500; ++i)
      if (loop->runUntil(pred, std::chrono::milliseconds(20))) return true;
    return pred();
  }

  std::shared_ptr<platform::MainLoop> loop;
  lmtest::TempDir dir;
  std::string documents;
  testpeers::FileStoreServer files;
  testpeers::NaviServer navi;
  std::unique_ptr<lmpeer::MessagingService> service;
  // What navigation names as "voipServer" ("" leaves it out).
  std::string voipServer;
  EventLog log;
  std::shared_ptr<Recorder> recorder;
};

}  // namespace facadetest

// The client facade against the local messaging service with its call
// server, the three call contents registered as the kit registers them.
#pragma once

#include "imkit/voip/LMVoipMessages.h"
#include "protocol-stack/Voip/Voip.h"
#include "tests/imlib/FacadeFixture.h"

namespace voiptest {

class VoipFacadeFixture : public facadetest::FacadeFixture {
 protected:
  void SetUp() override {
    calls = std::make_shared<testpeers::CallServer>(clock);
    voipServer = calls->address();
    FacadeFixture::SetUp();
    for (const auto* t : {&imkit::LMVoipAcceptMessage::type(), &imkit::LMVoipCallMessage::type(),
                          &imkit::LMVoipFinishMessage::type()})
      imlib::LMIMClient::registerMessageType(*t);
  }
  void TearDown() override {
    EXPECT_TRUE(lmvoip::WaitForVoipThreads());
    FacadeFixture::TearDown();
  }
  void shapeService(lmpeer::MessagingService::Options& options) override {
    options.calls = calls;
    options.callees = callees;
  }

  // A call state that navigates through this fixture's navigation server.
  std::shared_ptr<lmvoip::VoipCall> makeCall() {
    lmvoip::VoipCall::Options o;
    o.navigationUrl = [this] { return navi.url(); };
    return lmvoip::VoipCall::Make(o);
  }

  std::shared_ptr<testpeers::CallServer> calls;
  std::map<std::string, lmpeer::MessagingService::Callee> callees;
};

}  // namespace voiptest

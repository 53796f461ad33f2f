// Answerer: a messaging client of its own, logged in as one user of the local
// messaging service, that answers every private text it receives with
// "收到：" followed by the text, sent back to the sender as a stored text
// counted as unread. Other contents and other conversations get no answer.
// It answers each text as it arrives: a text its store took in just before a
// stop stays unanswered. The service's own answerers
// (MessagingService::Options::answerers, which messaging_peer uses) answer
// each text once across stops.
//
//   testpeers::Answerer redstone(naviUrl, "sample-token-10002", directory);
//   if (!redstone.start()) ...          // connected, or false after 30 s
//
// `directory` (made when missing) holds the client's store and the "setting"
// file naming the navigation; it must not be shared with another client. It
// may be kept from an earlier run (the store goes on; start() drops the
// navigation cached then).
//
// Thread safety: start() may be called from any thread; the answers are sent
// from the client's network thread as the texts arrive.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "protocol-stack/lmsdk/Listeners.h"

namespace lmsdk {
class LucloudClient;
}

namespace testpeers {

class Answerer {
 public:
  Answerer(std::string naviUrl, std::string token, std::string directory);
  ~Answerer();
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;

  // Connects and waits for the service's acceptance; false when it refused
  // or did not answer within 30 seconds of the shared clock.
  bool start();

 private:
  class Listeners;

  std::string naviUrl_;
  std::string token_;
  std::string directory_;
  std::unique_ptr<Listeners> listeners_;  // outlives the client's answers
  std::shared_ptr<lmsdk::LucloudClient> client_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<int> connectCode_;  // under mutex_
};

}  // namespace testpeers

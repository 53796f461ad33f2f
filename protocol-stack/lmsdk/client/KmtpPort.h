// KmtpPort: the one place where commands hand their bodies to the server.
//
// A command calls Publish (sent messages) or Query (every other request) with
// its topic, target id, qos and encoded body; the answer comes back through
// the ICallback given (Callme with a reply body, then exactly one Error). The
// client core gives its commands a ChannelPort over the current KMTP channel;
// tests give them a port that records the requests and answers them as the
// test says, so a command runs the same code against both.
//
// Contract for implementations: every request is answered exactly once, also
// one that cannot be sent (then before Publish/Query returns, on the calling
// thread): no channel 3001 "net unavaliable.", a channel being torn down 100
// "channel was freed!".
//
// Thread safety: Publish and Query may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "protocol-stack/lmsdk/ICallback.h"

namespace lmnet {
class KmtpWork;
}

namespace lmsdk {

class KmtpPort {
 public:
  virtual ~KmtpPort() = default;
  virtual void Publish(const std::string& topic, const std::string& targetId, int qos,
                       const std::string& body, std::shared_ptr<ICallback> callback) = 0;
  virtual void Query(const std::string& topic, const std::string& targetId, int qos,
                     const std::string& body, std::shared_ptr<ICallback> callback) = 0;
};

// Requests over one KMTP channel (null: no channel, every request 3001).
class ChannelPort final : public KmtpPort {
 public:
  explicit ChannelPort(std::shared_ptr<lmnet::KmtpWork> channel) : channel_(std::move(channel)) {}
  void Publish(const std::string& topic, const std::string& targetId, int qos,
               const std::string& body, std::shared_ptr<ICallback> callback) override;
  void Query(const std::string& topic, const std::string& targetId, int qos,
             const std::string& body, std::shared_ptr<ICallback> callback) override;
  const std::shared_ptr<lmnet::KmtpWork>& Channel() const { return channel_; }

 private:
  const std::shared_ptr<lmnet::KmtpWork> channel_;
};

}  // namespace lmsdk

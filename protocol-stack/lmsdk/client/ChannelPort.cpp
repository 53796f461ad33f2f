/*
 * Forwards a command's publish or query to the lmnet send function for this port's channel,
 * passing the topic, target id, qos, the body's bytes with their size, and the callback that will
 * get the answer.
 */
#include "protocol-stack/lmsdk/client/KmtpPort.h"

#include "protocol-stack/Sockets/connection/Channel.h"

namespace lmsdk {

void ChannelPort::Publish(const std::string& topic, const std::string& targetId, int qos,
                          const std::string& body, std::shared_ptr<ICallback> callback) {
  lmnet::SendPublish(channel_, topic.c_str(), targetId.c_str(), qos, 0, body.data(), body.size(),
                     std::move(callback));
}

void ChannelPort::Query(const std::string& topic, const std::string& targetId, int qos,
                        const std::string& body, std::shared_ptr<ICallback> callback) {
  lmnet::SendQuery(channel_, topic.c_str(), targetId.c_str(), qos, 0, body.data(), body.size(),
                   std::move(callback));
}

}  // namespace lmsdk

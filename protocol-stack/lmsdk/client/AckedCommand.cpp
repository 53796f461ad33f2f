#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"

namespace lmsdk {

void CAckedCommand::Encode() {
  if (request_.prepare) request_.prepare(*client_);
  Query(request_.topic, request_.targetId, request_.qos, request_.body);
}

void CAckedCommand::OnResult() {
  FreeReply();
  if (status_ == 0 && request_.settle) request_.settle(*client_);
  if (request_.listener != nullptr) request_.listener->OnResponse(status_);
}

}  // namespace lmsdk

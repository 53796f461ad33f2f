#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"

namespace lmsdk {

void CAckedCommand::Encode() {
  if (request_.prepare) request_.prepare(*client_);
  Query(request_.topic, request_.targetId, request_.qos, request_.body);
}

void CAckedCommand::OnResult() {
  FreeReply();
  int status = status_;
  if (status == 0 && request_.settle) {
    // What the answer settles belongs to the store file the request was
    // made from (and to that user's session): after a logout it is settled
    // nowhere, and the listener is not told it was.
    CMessageStore::FileHold file = HoldStoreFile();
    if (file) {
      request_.settle(*client_);
    } else {
      status = kStatusStoreClosed;
    }
  }
  if (request_.listener != nullptr) request_.listener->OnResponse(status);
}

}  // namespace lmsdk

#include "protocol-stack/lmsdk/client/CCommand.h"

#include <cstdlib>
#include <utility>

#include <google/protobuf/message_lite.h>

#include "protocol-stack/Sockets/connection/CLmSocket.h"
#include "protocol-stack/lmsdk/client/KmtpPort.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"

namespace lmsdk {

int CCommand::Callme(const char* data, int length) {
  if (data == nullptr || length <= 0) return 0;
  reply_.assign(data, static_cast<size_t>(length));
  hasReply_ = true;
  return 1;
}

namespace {

// Seconds as decimal text, in milliseconds; 64-bit so that times past 2038
// (and 2^31 ms) stay exact.
int64_t ServerMilliseconds(const char* text) {
  return text != nullptr ? static_cast<int64_t>(std::atoll(text)) * 1000 : 0;
}

}  // namespace

void CCommand::Error(int status, const char* text) {
  status_ = status;
  serverTime_ = ServerMilliseconds(text);
  if (status_ == 0) Decode();
  OnResult();
}

void CCommand::LateError(int status, const char* text) {
  status_ = status;
  serverTime_ = ServerMilliseconds(text);
  OnLateResult();
}

void CCommand::SetChannel(const std::shared_ptr<LucloudClient>& client) {
  if (!client) return;
  client_ = client;
  auto [port, epoch] = client->PortInEpoch();
  port_ = std::move(port);
  epoch_ = epoch;
  currentUserId_ = client->UserId();
  // Read after the port: a logout closes the store after it lets the port
  // go, and the next login makes its port after that, so a file still open
  // here means the port is not the next user's (see BelongToFile).
  storeGeneration_ = client->StorePtr()->Generation();
}

void CCommand::AnswerNow(int status) { Error(status, nullptr); }

bool CCommand::BelongToFile(uint64_t generation) {
  // Generations only grow: one other than the file open at SetChannel is
  // closed for good.
  const bool open = generation == storeGeneration_;
  storeGeneration_ = generation;
  return open;
}

CMessageStore::FileHold CCommand::HoldStoreFile() const {
  if (!client_) return CMessageStore::FileHold();
  return client_->StorePtr()->HoldFile(storeGeneration_);
}

std::string EncodeBody(const google::protobuf::MessageLite& body) {
  std::string bytes(body.ByteSizeLong(), '\0');
  body.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

void CCommand::Publish(const std::string& topic, const std::string& targetId, int qos,
                       std::string body) {
  Send(true, topic, targetId, qos, std::move(body));
}

void CCommand::Query(const std::string& topic, const std::string& targetId, int qos,
                     const google::protobuf::MessageLite& body) {
  Send(false, topic, targetId, qos, EncodeBody(body));
}

void CCommand::Query(const std::string& topic, const std::string& targetId, int qos,
                     std::string body) {
  Send(false, topic, targetId, qos, std::move(body));
}

void CCommand::Send(bool publish, const std::string& topic, const std::string& targetId, int qos,
                    std::string body) {
  // Local copies: the answer may end this command before the call returns.
  auto port = port_;
  auto self = shared_from_this();
  if (!port) {
    self->Error(lmnet::kStatusNetUnavailable, "net unavaliable.");
    return;
  }
  if (publish)
    port->Publish(topic, targetId, qos, body, std::move(self));
  else
    port->Query(topic, targetId, qos, body, std::move(self));
}

}  // namespace lmsdk

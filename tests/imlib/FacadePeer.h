// Another sample user beside the facade's own: a client core of its own in
// this process (its own store and local path), connected to the same local
// messaging service, sending texts and changing discussions as that user's
// app would.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "tests/connection/Recorders.h"
#include "tests/support/TempDir.h"

namespace facadetest {

class FacadePeer {
 public:
  ~FacadePeer() { disconnect(); }

  // Connects with `token` through the navigation of the "setting" file in
  // `documents` and waits for the acceptance; `device` is the CONNECT's
  // client id (the device's identity).
  bool connect(const std::string& documents, const std::string& token,
               const std::string& device = "") {
    disconnect();
    client_ = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), false);
    if (!client_->Init("test-app-key", "peer", device, dir_.str(), dir_.str())) return false;
    std::filesystem::copy_file(documents + "/setting", dir_.path() / "setting",
                               std::filesystem::copy_options::overwrite_existing);
    const size_t before = log_.count(is("peer-connect"));
    client_->Connect(token, &answers_);
    return log_.await(is("peer-connect"), before + 1);
  }

  // Sends each text as a private text to `to`; true once all were accepted.
  bool sendTexts(const std::string& to, const std::vector<std::string>& texts) {
    const size_t before = log_.count(is("peer-sent"));
    for (const auto& t : texts) {
      const std::string body = "{\"content\":\"" + t + "\"}";
      client_->SendMessage(to, 1, 3, "LM:TxtMsg", body, nullptr, 0, &answers_);
    }
    return log_.await(is("peer-sent"), before + texts.size());
  }

  // Sends one private message of `objectName` (registered with the
  // persistent flag `flag`, as that user's app registers it) and the JSON
  // `body` to `to`; true once it was accepted.
  bool sendContent(const std::string& to, const std::string& objectName, uint32_t flag, const std::string& body) {
    client_->RegisterMessageType(objectName, flag);
    const size_t before = log_.count(is("peer-sent"));
    client_->SendMessage(to, 1, 3, objectName, body, nullptr, 0, &answers_);
    return log_.await(is("peer-sent"), before + 1);
  }

  // Renames a discussion, or removes a member from it, as this user's chat
  // settings do; true once the service accepted it.
  bool renameDiscussion(const std::string& id, const std::string& name) {
    const size_t before = log_.count(is("peer-sent"));
    client_->RenameDiscussion(id, name, &answers_);
    return log_.await(is("peer-sent"), before + 1);
  }
  bool removeFromDiscussion(const std::string& id, const std::string& userId) {
    const size_t before = log_.count(is("peer-sent"));
    client_->RemoveMemberFromDiscussion(id, userId, &answers_);
    return log_.await(is("peer-sent"), before + 1);
  }

  void disconnect() {
    if (client_) client_->Disconnect(4);
    client_.reset();
  }

 private:
  // Successful answers of the peer's client, logged.
  class Answers : public lmsdk::ConnectAckListener, public lmsdk::PublishAckListener {
   public:
    explicit Answers(conntest::EventLog& log) : log_(log) {}
    void OnResponse(int32_t code, const char* text) override {
      if (code == 0) log_.add({"peer-connect", code, text ? text : ""});
    }
    void OnResponse(int32_t status) override {
      if (status == 0) log_.add({"peer-sent", status, ""});
    }

   private:
    conntest::EventLog& log_;
  };

  static std::function<bool(const conntest::Event&)> is(const std::string& kind) {
    return [kind](const conntest::Event& e) { return e.kind == kind; };
  }

  lmtest::TempDir dir_;
  conntest::EventLog log_;
  Answers answers_{log_};
  std::shared_ptr<lmsdk::LucloudClient> client_;
};

}  // namespace facadetest

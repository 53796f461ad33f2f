#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/client/MessageCommands.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

constexpr int32_t kChatRoom = 4;

pb::ChrmInput Placeholder() {
  pb::ChrmInput body;
  body.set_placeholder(0);
  return body;
}

}  // namespace

void CJoinChatRoomCommand::SetArgs(const CChatRoomArgs& args) {
  chatRoomId_ = args.chatRoomId;
  count_ = args.count;
  listener_ = args.listener;
}

void CJoinChatRoomCommand::Encode() {
  // The room starts empty: what it held is from an earlier stay.
  CMessageStore& store = client_->Store();
  store.RemoveConversation(chatRoomId_.c_str(), kChatRoom);
  store.ClearMessages(chatRoomId_.c_str(), kChatRoom);
  Query("joinChrm", chatRoomId_, 0, Placeholder());
}

void CJoinChatRoomCommand::OnResult() {
  FreeReply();
  if (status_ == 0) {
    client_->SetChatRoomId(chatRoomId_);
    client_->CancelChatCommand();
    auto pull = std::make_shared<CChatMessageCommand>();
    pull->SetChannel(client_);
    pull->SetArgs({chatRoomId_, 0, count_});
    pull->Encode();
  }
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

void CQuitChatRoomCommand::SetArgs(const CChatRoomArgs& args) {
  chatRoomId_ = args.chatRoomId;
  listener_ = args.listener;
}

void CQuitChatRoomCommand::Encode() { Query("exitChrm", chatRoomId_, 0, Placeholder()); }

void CQuitChatRoomCommand::OnResult() {
  FreeReply();
  if (status_ == 0) {
    std::string room = client_->ChatRoomId();
    CMessageStore& store = client_->Store();
    store.RemoveConversation(room.c_str(), kChatRoom);
    store.ClearMessages(room.c_str(), kChatRoom);
    client_->SetChatRoomId("");
    client_->CancelChatCommand();
  }
  if (listener_ != nullptr) listener_->OnResponse(status_);
}

}  // namespace lmsdk

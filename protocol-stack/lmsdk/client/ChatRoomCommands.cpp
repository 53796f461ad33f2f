/*
 * Builds the acknowledged requests that join and leave a chat room. Each one sends a placeholder
 * body on its topic with qos 0. On a status-0 answer it changes the client's current room and
 * cancels the running message pull. Joining then starts a new pull for the room.
 */
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/client/MessageCommands.h"
#include "protocol-stack/lmsdk/client/ServiceCommands.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

// The conversation type under which chat-room conversations and messages are stored;
// MessageTopicFor maps this type to chatMsg.
constexpr int32_t kChatRoom = 4;

pb::ChrmInput Placeholder() {
  pb::ChrmInput body;
  body.set_placeholder(0);
  return body;
}

// The room's stored conversation and its messages go.
void ForgetRoom(LucloudClient& client, const std::string& room) {
  CMessageStore& store = client.Store();
  store.RemoveConversation(room.c_str(), kChatRoom);
  store.ClearMessages(room.c_str(), kChatRoom);
}

}  // namespace

AckedRequest JoinChatRoomRequest(const std::string& chatRoomId, int32_t count,
                                 PublishAckListener* listener) {
  // The prepare step runs in Encode before the send, so the room's old rows are gone whatever the
  // answer. The settle step runs only on status 0 while the request's store file is still open.
  return {topics::kJoinChrm, chatRoomId, 0, EncodeBody(Placeholder()),
          // The room starts empty: what it held is from an earlier stay.
          [chatRoomId](LucloudClient& client) { ForgetRoom(client, chatRoomId); },
          [chatRoomId, count](LucloudClient& client) {
            // The room id is set and the earlier pull is cancelled before the new pull starts, so
            // only this room's pull remains listed; it starts at time 0 with the requested count.
            client.SetChatRoomId(chatRoomId);
            client.CancelChatCommand();
            auto pull = std::make_shared<CChatMessageCommand>();
            pull->SetChannel(client.shared_from_this());
            pull->SetArgs({chatRoomId, 0, count});
            pull->Encode();
          },
          listener};
}

AckedRequest QuitChatRoomRequest(const std::string& chatRoomId, PublishAckListener* listener) {
  return {topics::kExitChrm, chatRoomId, 0, EncodeBody(Placeholder()), nullptr,
          [](LucloudClient& client) {
            // The room the client is in, whichever the request named.
            ForgetRoom(client, client.ChatRoomId());
            // Cleared only after ForgetRoom has read it.
            client.SetChatRoomId("");
            client.CancelChatCommand();
          },
          listener};
}

}  // namespace lmsdk

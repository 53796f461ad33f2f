// The chat area's registration: the app's chat screen becomes the one every
// page opens through imkit::LMIM::makeChatViewController. Called once by the
// app's entry (and by tests) before the first chat opens.
#pragma once

namespace chat {

void registerChatScenes();

}  // namespace chat

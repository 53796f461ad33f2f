// The chat area's registration: the chat tab's scene ("chat" /
// "chatViewController", in place of the shell's placeholder page), and the
// app's chat screen as the one every page opens through
// imkit::LMIM::makeChatViewController. Called once by the app's entry (and
// by tests) before the root builds its tabs.
#pragma once

namespace chat {

void registerChatScenes();

}  // namespace chat

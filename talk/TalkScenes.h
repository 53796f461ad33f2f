// The thread-page area's scenes: "TalkDetail"/"talkDetail" (the thread
// page), "FollowTalk"/"followTalk" (the follow-up page) and
// "SendTalk"/"sendTalk" (the new-thread page), replacing the shell's
// placeholders behind shell::TalkDetail and shell::SendTalk.
//
// Thread safety: call on the main thread at start-up (app/main.cpp and the
// tests call it).
#pragma once

namespace talk {

void registerTalkScenes();

}  // namespace talk

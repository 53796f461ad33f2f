// The user-centre area's scenes, nibs and maker: the header scene
// "mine"/"mineHeadViewController", the row nibs "messageCell" and
// "SearchUserCell", and the user centre as the page that
// shell::mineTableViewController::make() gives (replacing the shell's
// placeholder).
//
// Thread safety: call on the main thread at start-up (app/main.cpp and the
// tests call it).
#pragma once

namespace mine {

void registerMineScenes();

}  // namespace mine

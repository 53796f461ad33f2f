// The thread-list area's storyboard scenes and nibs: "home" (the home page
// and its header), "live", "community", "TalkList", and the row nibs
// "mainTableViewCell" and "mainSubCell". Registering them replaces the
// shell's placeholders of the home, live and community tabs.
//
// Thread safety: call on the main thread at start-up, before the root is
// made (the shell registers its placeholders only for scenes still free).
#pragma once

namespace lists {

void registerMainScenes();

}  // namespace lists

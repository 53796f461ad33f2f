// Another user's page as the app opens it: the header scene
// "other"/"otherHeadViewController", and the page as the maker behind
// ZVUtils::pushOtherUserPage (shell::PageOpeners).
//
// Thread safety: call on the main thread at start-up (app/main.cpp and the
// tests call it).
#pragma once

namespace otherzone {

void registerOtherScenes();

}  // namespace otherzone

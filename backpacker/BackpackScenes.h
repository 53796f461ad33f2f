// The backpack as the app opens it: the followed users' scene
// "friends"/"friendsViewController" (grid and tile prototype), and the
// backpack as the maker behind ZVUtils::pushBackpackPage
// (shell::PageOpeners).
//
// Thread safety: call on the main thread at start-up (app/main.cpp and the
// tests call it).
#pragma once

namespace backpacker {

void registerBackpackScenes();

}  // namespace backpacker

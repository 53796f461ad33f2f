// The shell's storyboard scenes and nibs, and the placeholders of pages
// that other areas build.
//
// registerShellScenes() registers the storyboard "Main" (initial scene the
// root container; "contentViewController", a tab bar controller;
// "leftMenuViewController", the side menu) and the nib "LaunchScreen".
// registerPlaceholderPages() registers, for every page scene that no area
// has registered yet, a placeholder: the home page (with a working header,
// so login, logout and the side menu behave as with the real one), the live,
// chat and community tabs, the login, settings, thread, new-thread and
// search pages, and the page makers of the backpack and another user's page
// (shell/helpers/PageOpeners.h). Areas register their real scenes and
// makers before or after; a real one is never replaced.
//
// Thread safety: call on the main thread before the root is made.
#pragma once

namespace shell {

void registerShellScenes();
void registerPlaceholderPages();

}  // namespace shell

// The account area's pages: the scenes "NewLogin"/"newLogin",
// "UserRegister"/"userRegister", "UserInfo"/"userInfo" and
// "profile_layout"/"avatar_chose", "edit_nick", "pass_edit", "profile", and
// the city list behind lists::cityListViewController::make(). Registering
// them replaces the shell's placeholders of the login and settings pages.
//
// Thread safety: call on the main thread at start-up, before the root is
// made (the shell registers its placeholders only for scenes still free).
#pragma once

namespace account {

void registerAccountScenes();

}  // namespace account

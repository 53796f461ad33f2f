/*
 * Registers a factory for each account scene with the storyboard, keyed by storyboard and scene
 * name, then installs the city list. Avatar, Nickname and Profile_Password are all registered
 * under ProfileEditor's storyboard with their own scene names. Each factory builds a fresh page on
 * every instantiation.
 */
#include "account/AccountScenes.h"

#include "account/Avatar.h"
#include "account/NewLogin.h"
#include "account/Nickname.h"
#include "account/Profile.h"
#include "account/Profile_Password.h"
#include "account/UserInfo.h"
#include "account/UserRegister.h"
#include "main/CityList.h"
#include "platform/ui/Storyboard.h"

namespace account {

void registerAccountScenes() {
  using platform::Storyboard;
  Storyboard::registerScene(NewLogin::kStoryboard, NewLogin::kScene, [] { return std::make_shared<NewLogin>(); });
  Storyboard::registerScene(UserRegister::kStoryboard, UserRegister::kScene,
                            [] { return std::make_shared<UserRegister>(); });
  Storyboard::registerScene(UserInfo::kStoryboard, UserInfo::kScene, [] { return std::make_shared<UserInfo>(); });
  // The three editors share the ProfileEditor storyboard key; only the scene name tells them
  // apart.
  Storyboard::registerScene(ProfileEditor::kStoryboard, Avatar::kScene, [] { return std::make_shared<Avatar>(); });
  Storyboard::registerScene(ProfileEditor::kStoryboard, Nickname::kScene, [] { return std::make_shared<Nickname>(); });
  Storyboard::registerScene(ProfileEditor::kStoryboard, Profile_Password::kScene,
                            [] { return std::make_shared<Profile_Password>(); });
  Storyboard::registerScene(Profile::kStoryboard, Profile::kScene, [] { return std::make_shared<Profile>(); });
  lists::installCityList();
}

}  // namespace account

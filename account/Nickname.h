// Nickname: the nickname editor (storyboard "profile_layout", scene
// "edit_nick"), opened by the settings and profile pages with
// changeNickname(). One text field holds the nickname it was given; "保存"
// sends it as typed ("saveUser": "flag" "name", "userId", "nickName"),
// unless it is empty. Once the service saved it, it is the session's and
// the saved login's nickname, told to every screen showing the user
// (ZVUtils::saveUserNickname); the openers fetch the record again when
// they come back into view.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/ProfileEditor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextInput.h"

namespace account {

class Nickname : public ProfileEditor {
 public:
  static constexpr const char* kScene = "edit_nick";
  std::string className() const override { return "Nickname"; }

  std::weak_ptr<platform::TextField> nick_editor;
  // The nickname handed in by the opener.
  std::optional<std::string> username;

  // Pushes a new editor on `navigation` (animated) with `nickname`.
  static void changeNickname(const std::shared_ptr<platform::NavigationController>& navigation,
                             const std::optional<std::string>& nickname);

  void loadView() override;
  void viewDidLoad() override;
  void save() override;

 protected:
  std::string pageName() const override { return "userInfoSetNickName"; }
};

}  // namespace account

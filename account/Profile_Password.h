// Profile_Password: the password editor (storyboard "profile_layout",
// scene "pass_edit"), opened by the settings and profile pages with
// changePass() for accounts not made by QQ login. Three secure fields: the
// current password, the new one and the new one again. "保存" refuses an
// empty field ("密码不能为空") and two new passwords that differ
// ("两次密码输入不一致"; compared as canonically equivalent Unicode, nothing
// trimmed), then sends "saveUser" with "flag" "password", "userId",
// "old_password" and "new_password" as typed (no-store request). A refusal
// shows "保存信息失败", or "保存信息失败,原密码错误" when the service says the
// current password is wrong ("原密码错误"). Nothing typed here is kept, shown
// or written anywhere else.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "account/ProfileEditor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextInput.h"

namespace account {

class Profile_Password : public ProfileEditor {
 public:
  static constexpr const char* kScene = "pass_edit";
  std::string className() const override { return "Profile_Password"; }

  std::weak_ptr<platform::TextField> old_pass;
  std::weak_ptr<platform::TextField> new_pass;
  std::weak_ptr<platform::TextField> ensure_pass;

  // Pushes a new editor on `navigation`, animated.
  static void changePass(const std::shared_ptr<platform::NavigationController>& navigation);

  void loadView() override;
  void viewDidLoad() override;
  void save() override;

 protected:
  std::string pageName() const override { return "userInfoSetPassWord"; }
};

// Whether two texts are the same under Unicode canonical equivalence.
bool canonicallyEqual(const std::string& a, const std::string& b);

}  // namespace account

// UserRegister: registration by e-mail (storyboard "UserRegister", scene
// "userRegister"), opened by the login page with showUserRegisterView() on
// its own navigation controller.
//
// Three fields show their hint as their text ("注册邮箱", "密码",
// "用户昵称"; tags 10, 20, 30) until they are edited, and get it back when
// left empty; the password field hides what is typed from the moment its
// hint is cleared. "注册" refuses an empty field and a field in its hint
// state ("输入的信息不能为空"), then POSTs "userName", "passWord" and
// "nickName" as typed to registerUrl() (no-store request). "ok" shows
// "注册成功,请登录" and goes back to the login page; anything else shows
// "注册失败,请使用QQ登录". The page logs nobody in and keeps nothing.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TextInput.h"

namespace account {

class UserRegister : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboard = "UserRegister";
  static constexpr const char* kScene = "userRegister";
  static constexpr int kMailTag = 10;
  static constexpr int kPasswordTag = 20;
  static constexpr int kNickTag = 30;
  std::string className() const override { return "UserRegister"; }

  std::weak_ptr<platform::TextField> nickName;
  std::weak_ptr<platform::TextField> passWord;
  std::weak_ptr<platform::TextField> userName;

  // Pushes a new page on `navigation`, animated; nothing without one.
  static void showUserRegisterView(const std::shared_ptr<platform::NavigationController>& navigation);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void registerUserInfo();
  void dismissKeyboard();
  void textFieldDidBeginEditing(platform::TextField& field) override;
  void textFieldDidEndEditing(platform::TextField& field) override;

 private:
  std::shared_ptr<UserRegister> self() { return std::static_pointer_cast<UserRegister>(shared_from_this()); }
};

}  // namespace account

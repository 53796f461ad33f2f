// Profile: the compact profile page (storyboard "profile_layout", scene
// "profile"), opened only by loadProfile(). It fetches the logged-in
// user's record ("getUser") when its view loads and each time it comes into
// view and shows the nickname and the avatar; its controls open the
// nickname editor, the password editor (an alert "QQ用户不能修改密码" for
// accounts made by QQ login) and the avatar chooser once a record is there,
// and log out: after "你确定要注销吗？" / "确定" it writes "用户已退出！",
// runs the app's logout (shell/launch/Logout.h) and returns to the root
// page. It reports no page views and leaves the tab bar alone.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace account {

class Profile : public platform::ViewController, public platform::LegacyAlertViewDelegate {
 public:
  static constexpr const char* kStoryboard = "profile_layout";
  static constexpr const char* kScene = "profile";
  std::string className() const override { return "Profile"; }

  std::weak_ptr<platform::ImageView> useravatar;
  std::weak_ptr<platform::Label> username;

  // Pushes a new page on `navigation`, animated.
  static void loadProfile(const std::shared_ptr<platform::NavigationController>& navigation);

  const std::optional<platform::JsonValue>& user() const { return user_; }
  void setUser(std::optional<platform::JsonValue> record);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void loadData(bool firstLoad);
  void toNick();
  void toPass();
  void toAvatar();
  void exit();
  void alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) override;

 private:
  std::shared_ptr<Profile> self() { return std::static_pointer_cast<Profile>(shared_from_this()); }
  std::optional<platform::JsonValue> user_;
};

}  // namespace account

// UserInfo: the user settings page (storyboard "UserInfo", scene
// "userInfo"), opened by the side menu's settings row and the user centre's
// header through shell::UserInfo::showUserInfoPage with the side menu as
// its logout delegate.
//
// It fetches the logged-in user's record ("getUser") when its view loads
// and each time it comes into view, and shows the nickname, the city and a
// circular avatar (one image view, made once). Rows open the avatar
// chooser, the nickname editor, the password editor (refused to accounts
// made by QQ login: "QQ用户不能修改密码") and the city list; the first three
// wait for a record. A city chosen in the list is shown at once; the list
// makes it the saved and the session's city once the service takes it, and
// after a refusal the row shows the service's city again (its record). A
// fetch begun while the picked city awaits its save, or after its save was
// refused, says nothing of its own failure (the save's refusal, "保存信息失败",
// does) unless the service took the city by then. "退出当前账号" asks "你确定要注销吗？";
// "确定" has the delegate log the user out and returns to the root page.
// Shown while logged out, it goes back at once and sends nothing.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/cityListViewController.h"
#include "platform/core/JsonValue.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/pages/AccountPages.h"

namespace account {

class UserInfo : public shell::UserInfo, public lists::CityProtocol, public platform::LegacyAlertViewDelegate {
 public:
  static constexpr const char* kStoryboard = "UserInfo";
  static constexpr const char* kScene = "userInfo";

  std::shared_ptr<lists::cityListViewController> cityList;
  std::weak_ptr<platform::View> headImg_view;
  std::weak_ptr<platform::View> userName_view;
  std::weak_ptr<platform::View> passWord_view;
  std::weak_ptr<platform::View> addr_view;
  std::weak_ptr<platform::ImageView> headImg;
  std::weak_ptr<platform::Label> userName;
  std::weak_ptr<platform::Label> addr;
  // The circular avatar made from the record.
  std::shared_ptr<platform::ImageView> image;

  // The record of the last successful "getUser"; setting it shows it.
  const std::optional<platform::JsonValue>& user() const { return user_; }
  void setUser(std::optional<platform::JsonValue> record);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadData(bool firstLoad);
  void toHeadImgFunction();
  void toUserNameFunction();
  void toPassWordFunction();
  void toAddrFunction();
  void exit();
  void onSelectCity(const std::string& city) override;
  void onCityRefused(const std::string& kept) override;
  void alertViewClickedButtonAtIndex(platform::LegacyAlertView&, int index) override;

 private:
  std::shared_ptr<UserInfo> self() { return std::static_pointer_cast<UserInfo>(shared_from_this()); }
  void display();
  std::optional<platform::JsonValue> user_;
  // The city just picked, shown until a record carries it: a record fetched
  // while the city's save was still on its way must not put the old one back.
  std::optional<std::string> pickedCity_;
  // A city's save was refused since the last fetch began: the next fetch
  // leaves the word to the save's "保存信息失败".
  bool cityRefused_ = false;
};

}  // namespace account

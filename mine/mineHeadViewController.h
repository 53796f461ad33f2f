// mineHeadViewController: the header of the user centre (storyboard "mine",
// scene "mineHeadViewController"), 325 points high: the blurred avatar as
// background, the avatar in its level ring, nickname, city (the saved
// "UserAddress" when the header loads, else "未定位"; showCity: one saved
// meanwhile), settings and share buttons, and three round list buttons
// carrying the counts of messages ("消息", tag 1), dynamics ("动态", tag 2)
// and works ("作品", tag 3). While
// messages are listed a segmented control "@你" / "系统" lies along the
// bottom.
//
// It sends no request and holds no list: its page fills it with the user
// record of each "center" reply (update) and hears list switches through
// MineProtocol: (1, 0) messages "@你", (1, 1) messages "系统", (2, 2)
// dynamics, (3, 2) works. A tap on the messages button also puts the
// segmented control back on "@你". Settings opens the user settings page
// with the side menu as its logout delegate; share offers the user's web
// page ("/u/<id>") once a record has been shown.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/BlurredImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/ViewController.h"
#include "shell/pages/MFRoundProgressView.h"

namespace mine {

// How the user centre's header tells its page which list to show: iType 1
// messages, 2 dynamics, other works; iMsgType 0 "@你", 1 "系统", other none.
class MineProtocol {
 public:
  virtual ~MineProtocol() = default;
  virtual void onRefreshDataSource(int64_t iType, int64_t iMsgType) = 0;
};

class mineHeadViewController : public platform::ViewController, public platform::ShareDelegate {
 public:
  static constexpr const char* kStoryboard = "mine";
  static constexpr const char* kScene = "mineHeadViewController";
  static constexpr double kHeight = 325;
  static constexpr int kWorkTag = 3;

  std::string className() const override { return "mineHeadViewController"; }

  // Outlets (the view tree owns them).
  std::weak_ptr<platform::BlurredImageView> imageBg;
  std::weak_ptr<shell::MFRoundProgressView> roundProgressView;
  std::weak_ptr<platform::Label> nickname;
  std::weak_ptr<platform::Button> locationCity;
  std::weak_ptr<platform::Button> btnMsg;
  std::weak_ptr<platform::Button> btnDynamic;
  std::weak_ptr<platform::Button> btnWork;
  std::weak_ptr<platform::Button> btnShare;
  std::weak_ptr<platform::Button> btnSetting;

  std::weak_ptr<MineProtocol> Delegate;
  // The page showing the header (it owns the header).
  std::weak_ptr<platform::ViewController> parentVC;
  std::weak_ptr<platform::Button> lastSelected;
  std::shared_ptr<platform::SegmentedControl> segmentedControl;
  std::optional<std::string> headImg;
  int64_t userId = 0;
  int64_t bigType = 1;
  int64_t smallType = 1;

  void loadView() override;
  void viewDidLoad() override;

  void initSegmentedControl();
  void segmentSelected(platform::SegmentedControl& sender);
  void messageSelected(platform::Button& sender);
  // Shows `user` (a "center" reply's user record); `parent` presents shares.
  void update(const platform::JsonValue& user, const std::shared_ptr<platform::ViewController>& parent);
  // The city button shows `city` ("未定位" when empty).
  void showCity(const std::string& city);
  void onShare();
  void setUserInfoAction();
  void didFinishShare(const platform::ShareResponse& response) override;

 private:
  void tellDelegate();
};

}  // namespace mine

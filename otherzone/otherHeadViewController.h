// otherHeadViewController: the header of another user's page (storyboard
// "other", scene "otherHeadViewController"), 300 points high: the blurred
// avatar as background, the avatar in its level ring, nickname, city ("addr"
// when it is a text, else "未定位"), a share button and two round list
// buttons carrying the counts of dynamics ("动态", tag 1) and works ("作品",
// tag 2).
//
// It sends no request: its page fills it with the user record of each
// "center" reply (update) and hears the list chosen through OtherProtocol
// (1 dynamics, other works), also when the chosen button is tapped again.
// Share offers the user's web page ("/u/<id>") once a record has been shown.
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
#include "platform/ui/ViewController.h"
#include "shell/pages/MFRoundProgressView.h"

namespace otherzone {

// How another user's header tells its page which list to show: 1 the
// user's dynamics, any other value the user's works.
class OtherProtocol {
 public:
  virtual ~OtherProtocol() = default;
  virtual void onRefreshDataSource(int64_t iType) = 0;
};

class otherHeadViewController : public platform::ViewController, public platform::ShareDelegate {
 public:
  static constexpr const char* kStoryboard = "other";
  static constexpr const char* kScene = "otherHeadViewController";
  static constexpr double kHeight = 300;
  static constexpr int kWorkTag = 2;

  std::string className() const override { return "otherHeadViewController"; }

  std::weak_ptr<platform::BlurredImageView> imageBg;
  std::weak_ptr<shell::MFRoundProgressView> roundProgressView;
  std::weak_ptr<platform::Label> nickname;
  std::weak_ptr<platform::Button> locationCity;
  std::weak_ptr<platform::Button> btnDynamic;
  std::weak_ptr<platform::Button> btnWork;
  std::weak_ptr<platform::Button> btnShare;

  std::weak_ptr<OtherProtocol> Delegate;
  std::weak_ptr<platform::Button> lastSelected;
  std::optional<std::string> headImg;
  int64_t userId = 0;
  // The page showing the header (it owns the header).
  std::weak_ptr<platform::ViewController> parentVC;
  int64_t bigType = 1;

  void loadView() override;
  void viewDidLoad() override;
  void messageSelected(platform::Button& sender);
  void update(const platform::JsonValue& user, const std::shared_ptr<platform::ViewController>& parent);
  void onShare();
  void didFinishShare(const platform::ShareResponse& response) override;
};

}  // namespace otherzone

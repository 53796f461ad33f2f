// LMHeadIconView: one cell of the chat settings member grid, 75 x 90 points
// whatever frame it is given: a 57-point square portrait at (9, 9) with the
// person's name under it, a 20-point delete badge centred on the portrait's
// corner point (4, 4) shown in delete mode, and a single tap reported to
// its delegate. The grid's add and delete buttons are icons without a user
// id: a fixed picture, an empty name, and no lookup.
//
// A member icon looks its person up by itself as soon as it is built: the
// app's user-info provider first (LMKitDataCenter), then, when the provider
// knows nobody, the messaging service (LMSettingClient::getUserInfo). Until
// an answer comes it shows the default portrait and the raw user id; a
// lookup that fails everywhere leaves them.
//
// Threads: main thread only. Provider and client answers may come on any
// thread: they are posted to the main loop and hold the icon weakly, so an
// answer for a released icon does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imkit/cells/LMURLImageView.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace imkit {

class LMHeadIconView;

class LMHeadIconViewDelegate {
 public:
  virtual ~LMHeadIconViewDelegate() = default;
  virtual void headIconClicked(LMHeadIconView& icon) = 0;
};

class LMHeadIconView : public platform::View {
 public:
  static constexpr double kWidth = 75;
  static constexpr double kHeight = 90;
  // `type`: a member of the grid, or one of its buttons.
  static constexpr int64_t kMember = 0;
  static constexpr int64_t kButton = 1;

  // Built at the frame's origin, 75 x 90; a member icon (non-empty user id)
  // starts its lookup at once.
  static std::shared_ptr<LMHeadIconView> make(platform::Rect frame, const std::string& name,
                                              std::shared_ptr<platform::Image> fileIcon, const std::string& userId);
  std::string className() const override { return "LMHeadIconView"; }

  std::weak_ptr<LMHeadIconViewDelegate> delegate;
  int64_t type = kMember;

  const std::shared_ptr<platform::Image>& icon() const { return icon_; }
  const std::string& name() const { return name_; }
  const std::string& userId() const { return userId_; }
  // The person once found.
  const std::optional<imlib::LMUserInfo>& userInfo() const { return userInfo_; }
  int64_t portraitStyle() const { return portraitStyle_; }
  // 0: rounded square (radius 4); 1: circle (radius 28.5); other values keep
  // the radius.
  void setPortraitStyle(int64_t style);

  const std::shared_ptr<LMURLImageView>& headImageView() const { return headImageView_; }
  const std::shared_ptr<platform::ImageView>& deleteTip() const { return deleteTip_; }
  const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }

  // Shows the badge when hidden, hides it when shown.
  void changeDeleteTipVisiable();
  bool isDeleteTipShown() const { return !deleteTip_->isHidden(); }
  // The tap: tells the delegate.
  void singleTap();
  // Shows `user`: its portrait (loaded from its URI, the placeholder kept
  // meanwhile) and its name.
  void layoutUserInfoUI(const imlib::LMUserInfo& user);
  // Asks for the member's record (the app's provider, else the messaging
  // service) and shows it once answered (main loop): when the tile is
  // built, and again when the member was named anew.
  void getUserInfoFormDevloper();

 private:
  LMHeadIconView(platform::Rect frame, std::string name, std::shared_ptr<platform::Image> icon, std::string userId);
  void build();

  std::shared_ptr<platform::Image> icon_;
  std::string name_;
  std::string userId_;
  std::optional<imlib::LMUserInfo> userInfo_;
  int64_t portraitStyle_ = 0;
  std::shared_ptr<LMURLImageView> headImageView_;
  std::shared_ptr<platform::View> headImageViewCover_;
  std::shared_ptr<platform::ImageView> deleteTip_;
  std::shared_ptr<platform::Label> nameLabel_;
};

}  // namespace imkit

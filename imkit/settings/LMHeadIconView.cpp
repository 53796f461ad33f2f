/*
 * Builds one 75 x 90 tile of the member grid and, for a member, fills it in with that person's
 * record. `make` constructs the view, lets `build` lay out the portrait, badge cover, name label
 * and tap recognizer, then starts the lookup when the user id is non-empty. The lookup asks the
 * app's provider first and the messaging service second. Every answer goes through `showOnMain`,
 * which holds the tile weakly and calls `layoutUserInfoUI` on the main loop.
 */
#include "imkit/settings/LMHeadIconView.h"

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/settings/LMSettingClient.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/GestureRecognizer.h"

namespace imkit {

namespace {

constexpr double kPortraitSide = 57;
constexpr double kBadgeSide = 20;

// Hands `user` to the icon on the main loop while the icon lives.
void showOnMain(const std::weak_ptr<LMHeadIconView>& icon, const imlib::LMUserInfo& user) {
  // Captures `user` by value, so the posted work does not depend on the caller's record still
  // existing.
  platform::MainLoop::shared()->post([icon, user] {
    if (auto i = icon.lock()) i->layoutUserInfoUI(user);
  });
}

}  // namespace

// Only the frame's origin is used: width and height are always `kWidth` x `kHeight`, whatever size
// is passed.
LMHeadIconView::LMHeadIconView(platform::Rect frame, std::string name, std::shared_ptr<platform::Image> icon,
                               std::string userId)
    : platform::View(platform::Rect(frame.origin.x, frame.origin.y, kWidth, kHeight)),
      icon_(std::move(icon)),
      name_(std::move(name)),
      userId_(std::move(userId)) {}

std::shared_ptr<LMHeadIconView> LMHeadIconView::make(platform::Rect frame, const std::string& name,
                                                     std::shared_ptr<platform::Image> fileIcon,
                                                     const std::string& userId) {
  // `build` runs after the shared_ptr owns the view, because it calls `shared_from_this`, which
  // needs an existing owner.
  std::shared_ptr<LMHeadIconView> view(new LMHeadIconView(frame, name, std::move(fileIcon), userId));
  view->build();
  // Button tiles have an empty id and skip the lookup, keeping their fixed picture and name.
  if (!view->userId_.empty()) view->getUserInfoFormDevloper();
  return view;
}

void LMHeadIconView::build() {
  const platform::Rect portrait(9, 9, kPortraitSide, kPortraitSide);
  headImageView_ = std::make_shared<LMURLImageView>(icon_);
  headImageView_->setFrame(portrait);
  headImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
  headImageView_->layer().cornerRadius = 4;
  headImageView_->setClipsToBounds(true);
  addSubview(headImageView_);

  headImageViewCover_ = std::make_shared<platform::View>(portrait);
  addSubview(headImageViewCover_);
  deleteTip_ = std::make_shared<platform::ImageView>(LMKitUtility::imageNamed("delete_member_tip", kLMKitBundleName));
  // Half the badge side is 10, giving the frame (-6, -6, 20, 20) in cover coordinates. Its centre
  // (4, 4) lies at (13, 13) in the tile, because the cover sits at (9, 9).
  deleteTip_->setFrame(platform::Rect(4 - kBadgeSide / 2, 4 - kBadgeSide / 2, kBadgeSide, kBadgeSide));
  // Starts hidden. `changeDeleteTipVisiable` toggles it when the grid enters or leaves delete
  // mode.
  deleteTip_->setHidden(true);
  headImageViewCover_->addSubview(deleteTip_);

  // Same width as the portrait, so a long name is fitted within 57 points under it.
  nameLabel_ = std::make_shared<platform::Label>(platform::Rect(10, 65, kPortraitSide, 16));
  nameLabel_->setText(name_);
  nameLabel_->setBackgroundColor(platform::Color::clear());
  nameLabel_->setFont(platform::Font::system(12));
  nameLabel_->setTextAlignment(platform::TextAlignment::Center);
  addSubview(nameLabel_);

  std::weak_ptr<LMHeadIconView> weak = std::static_pointer_cast<LMHeadIconView>(shared_from_this());
  // The tap closure holds the tile only weakly; a tap on a released tile does nothing.
  addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto s = weak.lock()) s->singleTap();
  }));
  setBackgroundColor(platform::Color::clear());
}

void LMHeadIconView::setPortraitStyle(int64_t style) {
  portraitStyle_ = style;
  if (style == 0) headImageView_->layer().cornerRadius = 4;
  // 57 / 2 = 28.5 makes the square a circle; any other style leaves the current radius.
  if (style == 1) headImageView_->layer().cornerRadius = kPortraitSide / 2;
}

void LMHeadIconView::changeDeleteTipVisiable() { deleteTip_->setHidden(!deleteTip_->isHidden()); }

void LMHeadIconView::singleTap() {
  // With no delegate, or a released one, the tap is ignored.
  if (auto d = delegate.lock()) d->headIconClicked(*this);
}

void LMHeadIconView::getUserInfoFormDevloper() {
  std::weak_ptr<LMHeadIconView> weak = std::static_pointer_cast<LMHeadIconView>(shared_from_this());
  // The id is copied into the closures, so the answers never read the tile's members off the main
  // thread.
  const std::string id = userId_;
  LMKitDataCenter::getUserInfoFromProviderWithUserId(id, [weak, id](std::optional<imlib::LMUserInfo> user) {
    if (user) {
      showOnMain(weak, *user);
      return;
    }
    // The provider knows nobody: ask the messaging service. Its error
    // leaves the default portrait and the id.
    LMSettingClient::shared()->getUserInfo(
        id, [weak](const imlib::LMUserInfo& found) { showOnMain(weak, found); }, [](int) {});
  });
}

// Called on the main loop only.
void LMHeadIconView::layoutUserInfoUI(const imlib::LMUserInfo& user) {
  userInfo_ = user;
  // An empty URI keeps whatever image is shown, such as the placeholder.
  if (!user.portraitUri().empty()) headImageView_->setImageURL(user.portraitUri());
  nameLabel_->setText(user.name());
}

}  // namespace imkit

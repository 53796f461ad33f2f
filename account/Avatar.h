// Avatar: the avatar chooser (storyboard "profile_layout", scene
// "avatar_chose"), opened by the settings and profile pages with
// changeAvatar() and the user's current avatar (a full address or a stock
// file name).
//
// A preview shows the chosen avatar; a grid shows the fifteen stock
// avatars "0.png".."14.png" under the stock prefix (a setting of its own);
// under the grid, "选择本地图片" and its button open the photo picker for one
// photo. "保存" with nothing chosen only pops. A stock choice is saved by
// its file name ("saveUser": "flag" "headImg", "userId", "headImg"); a
// picked photo's thumbnail is first uploaded as the JPEG part "fileHeadImg"
// to uploadImageUrl(), and the address the upload answers in "msg" is then
// saved the same way. A later grid choice replaces a picked photo. A tap on
// "保存" while a save is under way is ignored. Once the service saved it,
// its address (a stock name behind the stock prefix) is the session's and
// the saved login's avatar, told to every screen showing the user
// (ZVUtils::saveUserAvatar); the openers fetch the record again.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/ProfileEditor.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPicker.h"

namespace account {

// A cell of the stock grid: its image view loads `url`.
class AvatarHolder : public platform::CollectionViewCell {
 public:
  static constexpr const char* kReuseId = "avt";
  explicit AvatarHolder(platform::Rect frame = {});
  std::string className() const override { return "AvatarHolder"; }

  std::shared_ptr<platform::ImageView> holder;
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> url);

 private:
  std::optional<std::string> url_;
};

class Avatar : public ProfileEditor,
               public platform::CollectionViewDataSource,
               public platform::CollectionViewDelegate,
               public platform::PhotoPickerDelegate {
 public:
  static constexpr const char* kScene = "avatar_chose";
  std::string className() const override { return "Avatar"; }

  // The stock avatars' address prefix (ends in "/").
  const std::string imgPrex;
  bool isNew = false;
  bool isLocationPic = false;
  std::shared_ptr<platform::ProgressHud> hud;
  const std::vector<std::string> avatars;
  std::weak_ptr<platform::ImageView> avatar;
  std::weak_ptr<platform::CollectionView> avatarList;
  std::shared_ptr<platform::Button> addPic;

  Avatar();

  // Pushes a new chooser on `navigation` (animated) showing `current`.
  static void changeAvatar(const std::shared_ptr<platform::NavigationController>& navigation,
                           const std::optional<std::string>& current);

  // The chosen avatar: a full address or a stock file name; setting it
  // shows it in the preview (once the view is loaded).
  const std::optional<std::string>& chosedAvatar() const { return chosedAvatar_; }
  void setChosedAvatar(std::optional<std::string> value);

  void loadView() override;
  void viewDidLoad() override;
  void save() override;
  void initAddPicButtton();
  void addPicAction();
  void choseAvatar();
  void postHeadInfoToServer();
  // True while an upload or save is out.
  bool isSaving() const { return saving_; }

  // Grid.
  int numberOfItems(platform::CollectionView&, int section) override;
  std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& grid,
                                                            platform::IndexPath path) override;
  // A stock avatar by its file name.
  std::string identityForItem(platform::CollectionView&, platform::IndexPath path) override;
  void didSelectItem(platform::CollectionView&, platform::IndexPath path) override;

  // Picker.
  void photoPickerDidFinish(platform::PhotoPickerController&, const std::vector<platform::PhotoAsset>& picked) override;
  void photoPickerDidReachMaximum(platform::PhotoPickerController&) override;

 protected:
  std::string pageName() const override { return "userInfoSetHeadImg"; }

 private:
  std::shared_ptr<Avatar> self() { return std::static_pointer_cast<Avatar>(shared_from_this()); }
  void uploadPicture();
  void saveEnded(SaveOutcome outcome);
  // The address a chosen avatar is shown from: a full address as it is, a
  // stock file name behind imgPrex.
  std::string addressOf(const std::string& chosen) const;
  std::optional<std::string> chosedAvatar_;
  bool saving_ = false;
};

// Whether `text` is a full address rather than a stock file name.
bool isFullImageAddress(const std::string& text);

}  // namespace account

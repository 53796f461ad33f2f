/*
 * Avatar chooser: a circular preview of the chosen avatar, a non-scrolling grid of stock avatars,
 * and a button that opens the photo picker for one photo. A grid tap or a picked photo sets
 * `isNew`; `isLocationPic` records whether the preview holds a picked photo. Saving then runs
 * either upload followed by save, or save alone. `saving_` blocks a second save until the upload
 * fails or the save outcome arrives. The async handlers hold a strong `keep` so the page outlives
 * its requests.
 */
#include "account/Avatar.h"

#include <cmath>

#include "account/AccountPage.h"
#include "platform/core/Console.h"
#include "platform/image/ImageCodec.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {

constexpr const char* kTitle = "修改头像";
constexpr const char* kEventName = "headImgPage";
constexpr const char* kAddPicText = "选择本地图片";
constexpr const char* kSaving = "保存中";
constexpr const char* kUploading = "保存中...";
constexpr const char* kUploadFailed = "图片上传失败,请稍候再试";
constexpr const char* kTooManyPictures = "亲,你传的图片已达到上限";
constexpr const char* kUploadPart = "fileHeadImg";
constexpr const char* kUploadFileName = "fileNameHeadImg.jpg";
constexpr const char* kJpegType = "image/jpeg";
// stockNames() builds "0.png" through "14.png" from this count.
constexpr int kStockCount = 15;
constexpr double kItemSide = 50;
constexpr double kSpacing = 10;

using platform::Rect;

void event(const std::string& type, const std::string& result) {
  platform::Analytics::shared().event(kEventName, {{"type", type}, {"result", result}});
}

std::vector<std::string> stockNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kStockCount; ++i) names.push_back(std::to_string(i) + ".png");
  return names;
}

}  // namespace

bool isFullImageAddress(const std::string& text) {
  return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

AvatarHolder::AvatarHolder(Rect frame) : platform::CollectionViewCell(frame) {
  holder = std::make_shared<platform::ImageView>(Rect(0, 0, frame.width(), frame.height()));
  holder->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
}

// The image view is added to the cell on its first use only, so a reused cell does not gain it
// twice; an absent URL loads the empty string.
void AvatarHolder::setUrl(std::optional<std::string> url) {
  url_ = std::move(url);
  if (!holder->superview()) contentView()->addSubview(holder);
  platform::setImageWithUrl(holder, url_.value_or(""));
}

Avatar::Avatar() : imgPrex(shell::stockAvatarUrl()), avatars(stockNames()) {}

void Avatar::changeAvatar(const std::shared_ptr<platform::NavigationController>& navigation,
                          const std::optional<std::string>& current) {
  // Nothing is pushed when the scene cannot be made or there is no navigation controller.
  auto page = platform::Storyboard::instantiateAs<Avatar>(kStoryboard, kScene);
  if (!page || !navigation) return;
  // If the preview does not exist yet, choseAvatar returns early and viewDidLoad shows the value
  // later.
  page->setChosedAvatar(current);
  navigation->pushViewController(page, true);
}

void Avatar::setChosedAvatar(std::optional<std::string> value) {
  chosedAvatar_ = std::move(value);
  choseAvatar();
}

void Avatar::loadView() {
  ProfileEditor::loadView();
  setTitle(kTitle);
  const double width = view()->bounds().width();
  // An 80-point square centred horizontally; a corner radius of half its side, with clipping,
  // makes it a circle.
  auto preview = std::make_shared<platform::ImageView>(Rect(width / 2 - 40, 80, 80, 80));
  preview->layer().cornerRadius = 40;
  preview->setClipsToBounds(true);
  view()->addSubview(preview);
  avatar = preview;
  platform::FlowLayout layout;
  layout.itemSize = {kItemSide, kItemSide};
  layout.minimumInteritemSpacing = kSpacing;
  layout.minimumLineSpacing = kSpacing;
  // Created with zero height; viewDidLoad sizes it once the item count is known.
  auto grid = std::make_shared<platform::CollectionView>(Rect(10, 175, width - 20, 0), layout);
  grid->registerClass(AvatarHolder::kReuseId,
                      [] { return std::make_shared<AvatarHolder>(Rect(0, 0, kItemSide, kItemSide)); });
  view()->addSubview(grid);
  avatarList = grid;
}

void Avatar::viewDidLoad() {
  initNavigation();
  // With no current avatar the first stock name is preselected, but `isNew` stays false, so saving
  // without a change only pops.
  if (chosedAvatar_)
    choseAvatar();
  else
    setChosedAvatar(avatars.front());
  auto grid = avatarList.lock();
  if (!grid) return;
  grid->setDataSource(selfAs<platform::CollectionViewDataSource>());
  grid->setDelegate(selfAs<platform::CollectionViewDelegate>());
  grid->scrollEnabled = false;
  // The grid is as tall as its lines, so that the photo controls under it
  // stay on the screen.
  const double perLine = std::max(1.0, std::floor((grid->frame().width() + kSpacing) / (kItemSide + kSpacing)));
  const double lines = std::ceil(static_cast<double>(avatars.size()) / perLine);
  Rect f = grid->frame();
  grid->setFrame(Rect(f.x(), f.y(), f.width(), lines * kItemSide + (lines - 1) * kSpacing));
  // Must follow the resize, because the label and button are placed from the grid's bottom edge.
  initAddPicButtton();
}

void Avatar::initAddPicButtton() {
  auto grid = avatarList.lock();
  if (!grid) return;
  const double bottom = grid->frame().y() + grid->frame().height();
  auto label = std::make_shared<platform::Label>(Rect(20, bottom + 15, 150, 25));
  label->setText(kAddPicText);
  label->setTextColor(platform::Color::rgba(0.263, 0.263, 0.263, 1.0));
  view()->addSubview(label);
  addPic = platform::Button::make(platform::ButtonType::Custom, Rect(10, bottom + 55, 60, 60));
  addPic->setImage(platform::Image::named("addImage"));
  // The page owns the button, so its action holds the page weakly.
  std::weak_ptr<Avatar> weak = self();
  addPic->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->addPicAction();
  });
  view()->addSubview(addPic);
}

void Avatar::addPicAction() {
  event("addPic", "all");
  auto picker = std::make_shared<platform::PhotoPickerController>();
  picker->setDelegate(selfAs<platform::PhotoPickerDelegate>());
  picker->maximumNumberOfSelection = 1;
  presentViewController(picker, true);
}

void Avatar::photoPickerDidFinish(platform::PhotoPickerController&, const std::vector<platform::PhotoAsset>& picked) {
  // Any result other than exactly one photo is ignored and changes nothing.
  if (picked.size() != 1) return;
  auto preview = avatar.lock();
  if (!preview) return;
  // The thumbnail placed in the preview is the image uploadPicture later encodes.
  preview->setImage(picked.front().thumbnail());
  isLocationPic = true;
  isNew = true;
}

void Avatar::photoPickerDidReachMaximum(platform::PhotoPickerController&) {
  shell::ZVUtils::showNotification(kTooManyPictures, 1);
}

void Avatar::choseAvatar() {
  auto preview = avatar.lock();
  if (!chosedAvatar_ || !preview) return;
  platform::setImageWithUrl(preview, addressOf(*chosedAvatar_));
}

std::string Avatar::addressOf(const std::string& chosen) const {
  return isFullImageAddress(chosen) ? chosen : imgPrex + chosen;
}

int Avatar::numberOfItems(platform::CollectionView&, int) { return static_cast<int>(avatars.size()); }

std::shared_ptr<platform::CollectionViewCell> Avatar::cellForItem(platform::CollectionView& grid,
                                                                  platform::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<AvatarHolder>(grid.dequeueReusableCell(AvatarHolder::kReuseId));
  if (!cell) return nullptr;
  // Grid entries are always stock names, so the prefix is added directly.
  cell->setUrl(imgPrex + avatars[static_cast<size_t>(path.row)]);
  return cell;
}

std::string Avatar::identityForItem(platform::CollectionView&, platform::IndexPath path) {
  // Out-of-range rows yield an empty identity instead of indexing past the list.
  if (path.row < 0 || static_cast<size_t>(path.row) >= avatars.size()) return {};
  return "avatar " + avatars[static_cast<size_t>(path.row)];
}

void Avatar::didSelectItem(platform::CollectionView&, platform::IndexPath path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= avatars.size()) return;
  setChosedAvatar(avatars[static_cast<size_t>(path.row)]);
  isNew = true;
  // The preview now shows the stock avatar: that is what gets saved.
  isLocationPic = false;
}

void Avatar::save() {
  event("savePic", "all");
  // The unchanged case is handled before the `saving_` guard, so it pops even while a save is
  // pending.
  if (!isNew) {
    backToPage();
    return;
  }
  if (saving_) return;
  saving_ = true;
  // The overlay is kept in `hud` so the failure paths and finishSave can hide it.
  hud = showOverlay(*this, isLocationPic ? kUploading : kSaving);
  if (isLocationPic)
    uploadPicture();
  else
    postHeadInfoToServer();
}

void Avatar::uploadPicture() {
  auto preview = avatar.lock();
  // Encoded at full quality; a missing preview or image leaves `jpeg` empty, which fails at once
  // without a request.
  auto jpeg = preview && preview->image() ? platform::encodeJpeg(*preview->image(), 1.0) : std::nullopt;
  // Clears `saving_` so a later tap on save can retry.
  auto uploadFailed = [](const std::shared_ptr<Avatar>& page) {
    if (page->hud) page->hud->hide(true);
    page->saving_ = false;
    shell::ZVUtils::showNotification(kUploadFailed, 2);
    event("addPic", "error");
  };
  auto keep = self();
  if (!jpeg) {
    uploadFailed(keep);
    return;
  }
  // The JPEG bytes are copied into the part's string body.
  platform::HttpFilePart part{kUploadPart, kUploadFileName, kJpegType, std::string(jpeg->begin(), jpeg->end())};
  platform::HttpClient::shared()->postMultipart(
      shell::uploadImageUrl(), {}, {part},
      [keep, uploadFailed](const platform::JsonValue& reply) {
        shell::ResponseEnvelope envelope(reply);
        // An "ok" without an address would save an empty avatar.
        if (!envelope.succeeded() || envelope.msg().empty()) {
          uploadFailed(keep);
          return;
        }
        platform::consoleLog(envelope.msg());
        // The uploaded address replaces the choice and then goes through the same save as a stock
        // avatar.
        keep->setChosedAvatar(envelope.msg());
        event("addPic", "success");
        keep->postHeadInfoToServer();
      },
      [keep, uploadFailed](const platform::HttpError&) { uploadFailed(keep); });
}

void Avatar::postHeadInfoToServer() {
  // With nothing chosen, the overlay is hidden and the guard is cleared without a request.
  if (!chosedAvatar_) {
    if (hud) hud->hide(true);
    saving_ = false;
    return;
  }
  auto keep = self();
  // The user id and display address are captured at send time, so the saved avatar matches this
  // request.
  const int64_t userId = shell::appUserId;
  const std::string address = addressOf(*chosedAvatar_);
  // The service receives the chosen value as is (stock name or uploaded address); locally the full
  // address is stored.
  postSave({{"flag", "headImg"}, {"userId", userId}, {"headImg", *chosedAvatar_}}, {},
           [keep, userId, address](SaveOutcome outcome, const platform::HttpError*, const std::string&) {
             // The app shows the new avatar wherever it shows the user.
             if (outcome == SaveOutcome::Saved) shell::ZVUtils::saveUserAvatar(userId, address);
             keep->saveEnded(outcome);
           });
}

// Runs for every save outcome, clearing the guard before the outcome is logged and handed on with
// the overlay.
void Avatar::saveEnded(SaveOutcome outcome) {
  saving_ = false;
  event("savePic", outcome == SaveOutcome::Saved ? "success" : "error");
  finishSave(outcome, hud);
}

}  // namespace account

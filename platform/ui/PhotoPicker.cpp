/*
 * Implements the library thumbnail, the shared library's save, and the two pickers' views and user
 * actions. Both pickers read the shared PhotoLibrary at each call. PhotoPickerController keeps a
 * selection of asset indexes and shows it on weak references to its asset buttons, while
 * ImagePickerController hands one picture to its delegate at once. Actions hold a strong reference
 * to the picker while the delegate runs; buttons reach the picker through a weak one.
 */
#include "platform/ui/PhotoPicker.h"

#include <algorithm>

#include "platform/core/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace platform {

std::shared_ptr<Image> PhotoAsset::thumbnail() const {
  if (!image) return nullptr;
  const Size square{kThumbnailPixels, kThumbnailPixels};
  if (!image->hasPixels()) return Image::placeholder(square, 1, identifier);
  const int w = image->pixelWidth();
  const int h = image->pixelHeight();
  // Crops the centre square, copying four bytes a pixel: a 400 x 300 photo gives side 300, x0 50
  // and y0 0, and row y is copied from pixel (50, y).
  const int side = std::min(w, h);
  const int x0 = (w - side) / 2;
  const int y0 = (h - side) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
  const auto& src = image->pixels();
  for (int y = 0; y < side; ++y) {
    const size_t from = (static_cast<size_t>(y0 + y) * static_cast<size_t>(w) + static_cast<size_t>(x0)) * 4;
    std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(from), static_cast<size_t>(side) * 4,
                rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(side) * 4));
  }
  auto centre = Image::fromPixels(side, side, 1, std::move(rgba), identifier);
  return redrawImage(*centre, square, 1)->withLabel(identifier);
}

namespace {

constexpr double kSide = 75, kGap = 4, kTop = 64;

// One button per asset (its thumbnail, titled with its identifier) in rows
// under the pickers' top bar; a tap tells `tapped` the asset's index.
std::vector<std::weak_ptr<View>> addAssetButtons(View& root, const std::vector<PhotoAsset>& all,
                                                 const std::function<void(size_t)>& tapped) {
  std::vector<std::weak_ptr<View>> buttons;
  const double width = root.bounds().width();
  // Counts how many 79-point cells fit after the first 4-point gap, with at least one per row. A
  // 320-point view holds 4 a row, so asset 5 sits at x 83, y 143.
  const size_t perRow = std::max<size_t>(1, static_cast<size_t>((width - kGap) / (kSide + kGap)));
  for (size_t i = 0; i < all.size(); ++i) {
    const double x = kGap + static_cast<double>(i % perRow) * (kSide + kGap);
    const double y = kTop + static_cast<double>(i / perRow) * (kSide + kGap);
    auto b = Button::make(ButtonType::Custom, Rect(x, y, kSide, kSide));
    b->setBackgroundImage(all[i].thumbnail());
    b->setTitle(all[i].identifier);
    b->addAction(kTouchUpInside, [tapped, i] { tapped(i); });
    root.addSubview(b);
    buttons.push_back(b);
  }
  return buttons;
}

}  // namespace

PhotoLibrary& PhotoLibrary::shared() {
  static PhotoLibrary l;
  return l;
}

void PhotoLibrary::saveImageToAlbum(std::shared_ptr<Image> image,
                                    std::function<void(const std::optional<std::string>&)> completion) {
  std::optional<std::string> error;
  // A scripted error wins over every other check, even a missing image, and is used up by this
  // call. The image is kept only when no error is set.
  if (nextSaveError) {
    error = std::move(nextSaveError);
    nextSaveError.reset();
  } else if (!image) {
    error = "no image";
  } else if (!authorized) {
    error = "the user denied access to the photo album";
  } else {
    saved_.push_back(std::move(image));
  }
  if (!completion) return;
  // The completion is posted rather than called, so it never runs before saveImageToAlbum returns.
  MainLoop::shared()->post([completion = std::move(completion), error] { completion(error); });
}

std::vector<PhotoAsset> PhotoPickerController::assets() const {
  auto& lib = PhotoLibrary::shared();
  return lib.authorized ? lib.assets() : std::vector<PhotoAsset>{};
}

void PhotoPickerController::viewDidLoad() {
  if (title().empty()) setTitle(kTitle);
  auto root = view();
  root->setBackgroundColor(Color::white());
  const double width = root->bounds().width();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Buttons reach the picker through a weak reference, so they do not keep it alive.
  auto picker = [weak] { return std::static_pointer_cast<PhotoPickerController>(weak.lock()); };
  auto cancel = Button::make(ButtonType::System, Rect(8, 24, 60, 32));
  cancel->setTitle(kCancelTitle);
  cancel->addAction(kTouchUpInside, [picker] {
    if (auto p = picker()) p->userCancel();
  });
  auto done = Button::make(ButtonType::System, Rect(width - 68, 24, 60, 32));
  done->setTitle(kDoneTitle);
  done->addAction(kTouchUpInside, [picker] {
    if (auto p = picker()) p->userDone();
  });
  root->addSubview(cancel);
  root->addSubview(done);
  assetButtons_ = addAssetButtons(*root, assets(), [picker](size_t i) {
    if (auto p = picker()) p->userToggle(i);
  });
}

void PhotoPickerController::showSelection() {
  for (size_t i = 0; i < assetButtons_.size(); ++i)
    if (auto b = std::dynamic_pointer_cast<Button>(assetButtons_[i].lock()))
      b->setSelected(std::find(selection_.begin(), selection_.end(), i) != selection_.end());
}

bool PhotoPickerController::userToggle(size_t index) {
  // Indexes are checked against the library as it is now, since assets() reads it anew on each
  // call.
  if (index >= assets().size()) return false;
  auto it = std::find(selection_.begin(), selection_.end(), index);
  // Deselecting is checked before the maximum, so a selected asset can always be deselected, even
  // at the maximum.
  if (it != selection_.end()) {
    selection_.erase(it);
    showSelection();
    return true;
  }
  // With the default maximum of 4 and four assets chosen, a fifth tap is refused and only the
  // delegate hears of it. The selection and the buttons stay as they were.
  if (static_cast<int>(selection_.size()) >= maximumNumberOfSelection) {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->photoPickerDidReachMaximum(*this);
    return false;
  }
  selection_.push_back(index);
  showSelection();
  return true;
}

void PhotoPickerController::userDone() {
  auto keep = shared_from_this();
  auto all = assets();
  std::vector<PhotoAsset> picked;
  for (size_t i : selection_) {
    // Indexes past the library's current end are skipped, so the delegate gets only assets that
    // still exist.
    if (i >= all.size()) continue;
    // This is a copy of the library's entry, so labelling its picture below replaces the image
    // pointer in the copy, not in the library.
    PhotoAsset asset = all[i];
    // A picture from the library is known by its asset's name.
    if (asset.image && asset.image->label().empty()) asset.image = asset.image->withLabel(asset.identifier);
    picked.push_back(std::move(asset));
  }
  // Captures the strong reference and a copy of the selection, so both outlive this call until the
  // dismissal completes.
  auto finish = [keep, picked] {
    auto self = std::static_pointer_cast<PhotoPickerController>(keep);
    if (auto d = self->delegate_.lock()) d->photoPickerDidFinish(*self, picked);
  };
  // When the picker is presented, the delegate hears only after the dismissal finishes; otherwise
  // it hears at once.
  if (presentingViewController())
    dismissViewController(true, finish);
  else
    finish();
}

void PhotoPickerController::userCancel() {
  auto keep = shared_from_this();
  auto cancel = [keep] {
    auto self = std::static_pointer_cast<PhotoPickerController>(keep);
    if (auto d = self->delegate_.lock()) d->photoPickerDidCancel(*self);
  };
  if (presentingViewController())
    dismissViewController(true, cancel);
  else
    cancel();
}

void ImagePickerController::viewDidLoad() {
  if (title().empty()) setTitle(sourceType == Source::Camera ? kCameraTitle : kLibraryTitle);
  auto root = view();
  root->setBackgroundColor(Color::white());
  const double width = root->bounds().width();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto picker = [weak] { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };
  auto cancel = Button::make(ButtonType::System, Rect(8, 24, 60, 32));
  cancel->setTitle(kCancelTitle);
  cancel->addAction(kTouchUpInside, [picker] {
    if (auto p = picker()) p->userCancel();
  });
  root->addSubview(cancel);
  // The camera view shows only the cancel and shutter buttons; the early return skips the asset
  // buttons.
  if (sourceType == Source::Camera) {
    auto shutter = Button::make(ButtonType::System, Rect(width / 2 - 40, kTop, 80, 32));
    shutter->setTitle(kShutterTitle);
    shutter->addAction(kTouchUpInside, [picker] {
      if (auto p = picker()) p->userPick();
    });
    root->addSubview(shutter);
    return;
  }
  auto& lib = PhotoLibrary::shared();
  // Any source other than the camera lists the library's assets. The buttons are not kept, since a
  // pick finishes at once and no selection is shown.
  addAssetButtons(*root, lib.authorized ? lib.assets() : std::vector<PhotoAsset>{}, [picker](size_t i) {
    if (auto p = picker()) p->userPick(i);
  });
}

bool ImagePickerController::isSourceAvailable(Source s) {
  auto& lib = PhotoLibrary::shared();
  // Every source other than the camera depends only on the library being authorised.
  if (s == Source::Camera) return lib.cameraAvailable;
  return lib.authorized;
}

bool ImagePickerController::userPick(size_t index) {
  auto& lib = PhotoLibrary::shared();
  std::shared_ptr<Image> image;
  if (sourceType == Source::Camera) {
    if (!lib.cameraAvailable) return false;
    // The camera ignores index and hands over the scripted picture. The picture is not cleared, so
    // each pick returns the same one.
    image = lib.nextCameraPicture;
  } else {
    if (!lib.authorized || index >= lib.assets().size()) return false;
    const PhotoAsset& asset = lib.assets()[index];
    image = asset.image;
    // A picture from the library is known by its asset's name.
    if (image && image->label().empty()) image = image->withLabel(asset.identifier);
  }
  // With nothing to hand over (no scripted camera picture, or an asset without an image), the pick
  // is refused without telling the delegate.
  if (!image) return false;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->imagePickerDidFinish(*this, image);
  return true;
}

void ImagePickerController::userCancel() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->imagePickerDidCancel(*this);
}

}  // namespace platform

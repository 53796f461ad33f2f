#include "platform/ui/PhotoPicker.h"

#include <algorithm>

namespace platform {

PhotoLibrary& PhotoLibrary::shared() {
  static PhotoLibrary l;
  return l;
}

std::vector<PhotoAsset> PhotoPickerController::assets() const {
  auto& lib = PhotoLibrary::shared();
  return lib.authorized ? lib.assets() : std::vector<PhotoAsset>{};
}

bool PhotoPickerController::userToggle(size_t index) {
  if (index >= assets().size()) return false;
  auto it = std::find(selection_.begin(), selection_.end(), index);
  if (it != selection_.end()) {
    selection_.erase(it);
    return true;
  }
  if (static_cast<int>(selection_.size()) >= maximumNumberOfSelection) return false;
  selection_.push_back(index);
  return true;
}

void PhotoPickerController::userDone() {
  auto keep = shared_from_this();
  auto all = assets();
  std::vector<PhotoAsset> picked;
  for (size_t i : selection_)
    if (i < all.size()) picked.push_back(all[i]);
  auto finish = [keep, picked] {
    auto self = std::static_pointer_cast<PhotoPickerController>(keep);
    if (auto d = self->delegate_.lock()) d->photoPickerDidFinish(*self, picked);
  };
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

bool ImagePickerController::isSourceAvailable(Source s) {
  auto& lib = PhotoLibrary::shared();
  if (s == Source::Camera) return lib.cameraAvailable;
  return lib.authorized;
}

bool ImagePickerController::userPick(size_t index) {
  auto& lib = PhotoLibrary::shared();
  std::shared_ptr<Image> image;
  if (sourceType == Source::Camera) {
    if (!lib.cameraAvailable) return false;
    image = lib.nextCameraPicture;
  } else {
    if (!lib.authorized || index >= lib.assets().size()) return false;
    image = lib.assets()[index].image;
  }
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

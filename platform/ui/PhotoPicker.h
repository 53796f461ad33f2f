// Pictures from the device: the photo library (its assets are set by the
// run or the test), a multi-photo picker over it, and the single-image
// picker of the camera or the library.
//
// PhotoPickerController lists the library's assets; a user's taps select
// up to maximumNumberOfSelection of them (a tap on a selected one
// deselects it; taps beyond the maximum are refused and the delegate is
// told), "done" dismisses the
// picker and hands the delegate the selection in the order chosen, "cancel"
// dismisses it and tells the delegate. Its view shows one button per asset
// (its thumbnail, titled with its identifier, selected while chosen) and
// the buttons kDoneTitle and kCancelTitle, so a finger reaches all of it.
//
// ImagePickerController: a source (camera or library), available unless the
// device lacks it; the user takes or chooses one picture (or cancels) and
// the delegate is told (a library picture without a label of its own is
// labelled with its asset's identifier); the delegate dismisses the picker. Its view shows
// kCancelTitle and, for the library, one button per asset titled with its
// identifier (for the camera one button kShutterTitle), so a finger reaches
// them.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/ui/ViewController.h"

namespace platform {

struct PhotoAsset {
  std::string identifier;
  std::shared_ptr<Image> image;

  // The library's square thumbnail of the photo: its centre square drawn
  // at kThumbnailPixels x kThumbnailPixels pixels, scale 1 (a placeholder
  // of that size when the photo has no pixels; none without a photo).
  static constexpr int kThumbnailPixels = 150;
  std::shared_ptr<Image> thumbnail() const;
};

class PhotoLibrary {
 public:
  static PhotoLibrary& shared();
  void setAssets(std::vector<PhotoAsset> assets) { assets_ = std::move(assets); }
  const std::vector<PhotoAsset>& assets() const { return assets_; }
  bool authorized = true;
  bool cameraAvailable = false;
  // The picture the camera takes next.
  std::shared_ptr<Image> nextCameraPicture;

  // Writes `image` to the saved-photos album. The completion runs on the
  // main loop (never inside the call) with none on success or the error
  // text: the scripted nextSaveError (used once), "no image" without an
  // image, or the denial when not authorised.
  void saveImageToAlbum(std::shared_ptr<Image> image, std::function<void(const std::optional<std::string>& error)> completion);
  std::optional<std::string> nextSaveError;
  const std::vector<std::shared_ptr<Image>>& savedImages() const { return saved_; }

  void reset() { *this = PhotoLibrary(); }

 private:
  std::vector<PhotoAsset> assets_;
  std::vector<std::shared_ptr<Image>> saved_;
};

class PhotoPickerController;

class PhotoPickerDelegate {
 public:
  virtual ~PhotoPickerDelegate() = default;
  // `picked` in the order chosen, each picture named by its asset's
  // identifier unless it has a name of its own.
  virtual void photoPickerDidFinish(PhotoPickerController&, const std::vector<PhotoAsset>& picked) { (void)picked; }
  virtual void photoPickerDidCancel(PhotoPickerController&) {}
  // The user tried to select more than maximumNumberOfSelection photos.
  virtual void photoPickerDidReachMaximum(PhotoPickerController&) {}
};

class PhotoPickerController : public ViewController {
 public:
  static constexpr const char* kDoneTitle = "完成";
  static constexpr const char* kCancelTitle = "取消";
  // Its title unless one was set: what names it.
  static constexpr const char* kTitle = "照片";
  std::string className() const override { return "PhotoPickerController"; }
  void viewDidLoad() override;
  int maximumNumberOfSelection = 4;
  void setDelegate(std::weak_ptr<PhotoPickerDelegate> d) { delegate_ = std::move(d); }
  // What the library holds when the picker shows (none when not authorised).
  std::vector<PhotoAsset> assets() const;
  const std::vector<size_t>& selection() const { return selection_; }

  // The user: toggles asset `index`; false when refused.
  bool userToggle(size_t index);
  void userDone();
  void userCancel();

 private:
  void showSelection();
  std::weak_ptr<PhotoPickerDelegate> delegate_;
  std::vector<size_t> selection_;
  std::vector<std::weak_ptr<View>> assetButtons_;
};

class ImagePickerController;

class ImagePickerDelegate {
 public:
  virtual ~ImagePickerDelegate() = default;
  virtual void imagePickerDidFinish(ImagePickerController&, const std::shared_ptr<Image>& image) { (void)image; }
  virtual void imagePickerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ViewController {
 public:
  enum class Source { PhotoLibrary, Camera, SavedPhotosAlbum };
  static constexpr const char* kCancelTitle = "取消";
  static constexpr const char* kShutterTitle = "拍照";
  // Its title unless one was set, by source: what names it.
  static constexpr const char* kLibraryTitle = "照片";
  static constexpr const char* kCameraTitle = "相机";
  std::string className() const override { return "ImagePickerController"; }
  void viewDidLoad() override;
  static bool isSourceAvailable(Source s);
  Source sourceType = Source::PhotoLibrary;
  bool allowsEditing = false;
  void setDelegate(std::weak_ptr<ImagePickerDelegate> d) { delegate_ = std::move(d); }

  // The user takes a picture (camera) or picks library asset `index`.
  bool userPick(size_t index = 0);
  void userCancel();

 private:
  std::weak_ptr<ImagePickerDelegate> delegate_;
};

}  // namespace platform

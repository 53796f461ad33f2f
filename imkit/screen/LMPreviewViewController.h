// LMPreviewViewController: a picture message full size on a black screen.
// A picture on the server is downloaded through the client (progress shown
// in the 135 x 135 progress view) and shown fitted to the screen (scaled
// down by the larger of width/W and height/H when above 1, never enlarged),
// centred, zoomable from 1 to 10 and kept centred while smaller than the
// view; the user's own picture that was never uploaded (sending or failed)
// shows at once from its local file, fitted, without zoom. A failed
// download shows the kit image "downlaod_picture_fail" at its own size.
// "取消" closes the preview; "保存" writes the message's picture to the
// album and says "图片保存成功" or "图片保存失败"; while that picture has not
// loaded (the download running or failed) it writes nothing and says
// "图片保存失败";
// the alert closes with the preview, and an answer arriving after it has
// closed shows none.
//
// The download listener holds the screen weakly: a preview closed during
// its download goes away, and the late answers find nobody. Answers move
// to the main loop; didDownloadImage runs there after the picture (or the
// failure image) is in place.
//
// Thread safety: main thread only (the download listener: any thread).
#pragma once

#include <memory>
#include <string>

#include "imlib/model/LMMessage.h"
#include "imkit/core/LMBasicViewController.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace imkit {

class LMImageMsgProgressView;

class LMPreviewViewController : public LMBasicViewController, public platform::ScrollViewDelegate {
 public:
  static constexpr double kMaxZoom = 10;
  std::string className() const override { return "LMPreviewViewController"; }

  std::shared_ptr<imlib::LMMessage> lmMessage;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // Closes the save's alert when it is still up.
  void viewWillDisappear(bool animated) override;
  void startDownload(const std::shared_ptr<imlib::LMMessage>& message);

  // The download's answers (main loop).
  void responseProgress(int progress);
  void responseSuccess(const std::string& path);
  void responseError(int code);

  void createScaleView(const std::shared_ptr<platform::Image>& image);
  std::shared_ptr<platform::ImageView> createUIImageView(const std::shared_ptr<platform::Image>& image,
                                                         const std::shared_ptr<platform::View>& parent);
  // The frame of an image of `size` fitted into `bounds`.
  static platform::Rect fittedFrame(platform::Size size, platform::Size bounds);

  std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView&) override { return imageView_; }
  void scrollViewDidZoom(platform::ScrollView& scroll) override;

  void leftBarButtonItemPressed();
  void rightBarButtonItemPressed();
  virtual void didDownloadImage(const std::shared_ptr<platform::Image>& image) { (void)image; }

  const std::shared_ptr<platform::ImageView>& previewImage() const { return previewImage_; }
  const std::shared_ptr<LMImageMsgProgressView>& progressView() const { return progressView_; }
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }

 private:
  void dropProgress();
  std::shared_ptr<platform::ImageView> previewImage_;
  std::shared_ptr<LMImageMsgProgressView> progressView_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::ImageView> imageView_;
  // The message's picture once loaded (never the failure image): what
  // "保存" writes.
  std::shared_ptr<platform::Image> picture_;
  std::weak_ptr<platform::LegacyAlertView> saveAlert_;
  bool closed_ = false;  // between viewWillDisappear and the next viewWillAppear
};

}  // namespace imkit

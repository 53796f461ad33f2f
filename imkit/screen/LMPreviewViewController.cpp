/*
 * Shows one picture message. viewDidLoad builds the bar buttons and the full-screen previewImage_,
 * and viewDidAppear places the progress view and calls startDownload, which either asks the chat
 * client for the picture or reads an unsent picture's local file. Client answers reach
 * responseProgress, responseSuccess and responseError through DownloadListener on the main loop;
 * success stacks a zooming scroll view over the preview, and each answer other than progress ends
 * in didDownloadImage. picture_ holds the loaded picture for saving, and closed_ with saveAlert_
 * keep a late save answer off other screens.
 */
#include "imkit/screen/LMPreviewViewController.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/cells/LMImageMsgProgressView.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/screen/LMChatClient.h"
#include "imlib/model/LMImageMessage.h"
#include "platform/core/MainLoop.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPicker.h"

namespace imkit {

namespace {

// A missing, unreadable or empty file gives nullptr; otherwise the result is whatever decodeImage
// makes of the whole file's bytes.
std::shared_ptr<platform::Image> imageFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : platform::decodeImage(bytes);
}

// The picture as the chat names it, also in a later run, so the viewer
// shows which picture it is.
std::shared_ptr<platform::Image> namedAsInChat(const std::shared_ptr<platform::Image>& image,
                                               const std::shared_ptr<imlib::LMMessage>& message) {
  // A null image, one already labelled, or no message is returned untouched, and an empty name
  // leaves the image unlabelled.
  if (!image || !image->label().empty() || !message) return image;
  std::string name = pictureNameOf(*message);
  return name.empty() ? image : image->withLabel(std::move(name));
}

// The download's answers, moved to the main loop for a preview still there.
class DownloadListener : public LMChatDownloadListener {
 public:
  explicit DownloadListener(std::weak_ptr<LMPreviewViewController> p) : preview_(std::move(p)) {}
  void responseProgress(int progress) override {
    onMain([progress](LMPreviewViewController& p) { p.responseProgress(progress); });
  }
  void responseSuccess(const std::string& path) override {
    onMain([path](LMPreviewViewController& p) { p.responseSuccess(path); });
  }
  void responseError(int code) override {
    onMain([code](LMPreviewViewController& p) { p.responseError(code); });
  }

 private:
  // Each answer's data is copied into the posted task, and the weak lock drops the task when the
  // preview has gone by the time the main loop runs it.
  void onMain(std::function<void(LMPreviewViewController&)> work) {
    platform::MainLoop::shared()->post([weak = preview_, work = std::move(work)] {
      if (auto p = weak.lock()) work(*p);
    });
  }
  std::weak_ptr<LMPreviewViewController> preview_;
};

}  // namespace

platform::Rect LMPreviewViewController::fittedFrame(platform::Size size, platform::Size bounds) {
  if (bounds.width <= 0 || bounds.height <= 0) return {0, 0, size.width, size.height};
  // The larger ratio decides, so the aspect is kept: 2000 x 1000 into 320 x 480 gives s = 6.25 and
  // 320 x 160; a smaller image, or empty bounds, keeps its own size.
  const double s = std::max(size.width / bounds.width, size.height / bounds.height);
  if (s > 1) return {0, 0, size.width / s, size.height / s};
  return {0, 0, size.width, size.height};
}

void LMPreviewViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  std::weak_ptr<LMPreviewViewController> weak = std::static_pointer_cast<LMPreviewViewController>(shared_from_this());
  auto cancel = platform::BarButtonItem::withTitle("取消", platform::BarButtonItem::Style::Plain, [weak] {
    if (auto p = weak.lock()) p->leftBarButtonItemPressed();
  });
  cancel->tintColor = platform::Color::white();
  auto save = platform::BarButtonItem::withTitle("保存", platform::BarButtonItem::Style::Plain, [weak] {
    if (auto p = weak.lock()) p->rightBarButtonItemPressed();
  });
  save->tintColor = platform::Color::white();
  navigationItem().setLeftBarButtonItem(cancel);
  navigationItem().setRightBarButtonItem(save);
  view()->setBackgroundColor(platform::Color::black());
  previewImage_ = std::make_shared<platform::ImageView>(view()->bounds());
  view()->addSubview(previewImage_);
  // Made here but only added and centred in viewDidAppear, once the view's bounds are final.
  progressView_ = LMImageMsgProgressView::make({0, 0, 135, 135});
}

void LMPreviewViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  if (!progressView_) return;
  auto b = view()->bounds();
  progressView_->setFrame({(b.width() - 135) / 2, (b.height() - 135) / 2, 135, 135});
  view()->addSubview(progressView_);
  progressView_->startActive();
  startDownload(lmMessage);
}

void LMPreviewViewController::dropProgress() {
  if (!progressView_) return;
  progressView_->stopActive();
  progressView_->removeFromSuperview();
}

void LMPreviewViewController::startDownload(const std::shared_ptr<imlib::LMMessage>& message) {
  if (!message) return;
  auto content = std::dynamic_pointer_cast<imlib::LMImageMessage>(message->content);
  const std::string url = content && content->imageUrl ? *content->imageUrl : "";
  // Only a message neither failed nor still sending is fetched; the listener holds the preview
  // weakly, so the download does not keep it alive.
  if (message->sentStatus != imlib::SentStatus_FAILED && message->sentStatus != imlib::SentStatus_SENDING) {
    auto listener =
        std::make_shared<DownloadListener>(std::static_pointer_cast<LMPreviewViewController>(shared_from_this()));
    LMChatClient::shared()->downloadMedia(message->conversationType, message->targetId, 1, url, listener);
    return;
  }
  // The user's own picture that never reached the server: from its file.
  auto image = namedAsInChat(url.empty() ? nullptr : imageFromFile(url), message);
  dropProgress();
  picture_ = image;
  if (image) {
    auto b = view()->bounds();
    auto f = fittedFrame(image->size(), b.size);
    previewImage_->setImage(image);
    // Centred at its fitted size in the plain image view, with no scroll view and so no zoom.
    previewImage_->setFrame({(b.width() - f.width()) / 2, (b.height() - f.height()) / 2, f.width(), f.height()});
  }
  didDownloadImage(image);
}

void LMPreviewViewController::responseProgress(int progress) {
  if (progressView_) progressView_->setProgress(progress);
}

void LMPreviewViewController::responseSuccess(const std::string& path) {
  auto image = namedAsInChat(imageFromFile(path), lmMessage);
  dropProgress();
  picture_ = image;
  // The plain view gets the picture too, and a loaded one is then covered by the zooming scroll
  // view built on top of it.
  previewImage_->setImage(image);
  if (image) createScaleView(image);
  didDownloadImage(image);
}

void LMPreviewViewController::responseError(int) {
  dropProgress();
  // picture_ is not touched here, so the failure image never becomes what save writes.
  auto failed = LMKitUtility::imageNamed("downlaod_picture_fail", kLMKitBundleName);
  previewImage_->setImage(failed);
  if (failed) {
    auto b = view()->bounds();
    auto s = failed->size();
    previewImage_->setFrame({(b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height});
  }
  didDownloadImage(nullptr);
}

// Called only with a non-null image, since createUIImageView reads its size.
void LMPreviewViewController::createScaleView(const std::shared_ptr<platform::Image>& image) {
  auto b = view()->bounds();
  scrollView_ = std::make_shared<platform::ScrollView>(b);
  scrollView_->setBackgroundColor(platform::Color::black());
  scrollView_->setDelegate(std::static_pointer_cast<LMPreviewViewController>(shared_from_this()));
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->showsVerticalScrollIndicator = false;
  scrollView_->maximumZoomScale = kMaxZoom;
  imageView_ = createUIImageView(image, scrollView_);
  scrollView_->setContentSize(b.size);
  // The minimum is set before the zoom scale, so setting the scale to it starts the picture at 1.
  scrollView_->minimumZoomScale = 1;
  scrollView_->setZoomScale(scrollView_->minimumZoomScale);
  scrollView_->addSubview(imageView_);
  auto f = imageView_->frame();
  imageView_->setFrame({(b.width() - f.width()) / 2, (b.height() - f.height()) / 2, f.width(), f.height()});
  view()->addSubview(scrollView_);
}

std::shared_ptr<platform::ImageView> LMPreviewViewController::createUIImageView(
    const std::shared_ptr<platform::Image>& image, const std::shared_ptr<platform::View>& parent) {
  auto imageView = std::make_shared<platform::ImageView>(image);
  imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
  imageView->setFrame(fittedFrame(image->size(), parent->bounds().size));
  return imageView;
}

void LMPreviewViewController::scrollViewDidZoom(platform::ScrollView& scroll) {
  if (!imageView_) return;
  auto b = scroll.bounds();
  auto content = scroll.contentSize();
  auto f = imageView_->frame();
  // An axis larger than the visible bounds is centred in the content, a smaller one in the bounds:
  // a 200-wide image in 320-wide bounds gets x = 160 - 100 = 60.
  const double cx = f.width() > b.width() ? content.width / 2 : b.width() / 2;
  const double cy = f.height() > b.height() ? content.height / 2 : b.height() / 2;
  imageView_->setFrame({cx - f.width() / 2, cy - f.height() / 2, f.width(), f.height()});
}

// Dismisses through the navigation controller when the preview is inside one, otherwise dismisses
// itself.
void LMPreviewViewController::leftBarButtonItemPressed() {
  if (auto nav = navigationController())
    nav->dismissViewController(true);
  else
    dismissViewController(true);
}

void LMPreviewViewController::rightBarButtonItemPressed() {
  // No picture loaded (a download still running, or failed: the failure
  // image is no picture of the message) saves nothing: the album reports
  // the failure.
  std::weak_ptr<LMPreviewViewController> weak =
      std::static_pointer_cast<LMPreviewViewController>(shared_from_this());
  platform::PhotoLibrary::shared().saveImageToAlbum(
      picture_, [weak](const std::optional<std::string>& error) {
        // The answer is the preview's own: once it has closed there is
        // nothing to answer on.
        auto self = weak.lock();
        if (!self || self->closed_) return;
        auto alert = platform::LegacyAlertView::make("", error ? "图片保存失败" : "图片保存成功", {},
                                                     std::string("确定"));
        alert->show();
        self->saveAlert_ = alert;
      });
}

void LMPreviewViewController::viewWillDisappear(bool animated) {
  LMBasicViewController::viewWillDisappear(animated);
  // The save's alert goes with the preview rather than staying over the
  // screen below it.
  closed_ = true;
  // closed_ is set first so a pending save answer finds the preview closed; the alert is dismissed
  // on its cancel button without animation.
  if (auto alert = saveAlert_.lock(); alert && alert->isShowing())
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
  saveAlert_.reset();
}

void LMPreviewViewController::viewWillAppear(bool animated) {
  LMBasicViewController::viewWillAppear(animated);
  // Reopening lets save alerts show again.
  closed_ = false;
}

}  // namespace imkit

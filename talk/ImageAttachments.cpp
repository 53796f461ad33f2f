/*
 * Keeps the photo row and sends its images. initimage places the add button; addPicAction opens
 * the picker limited to the free slots, and photos coming back through photoPickerDidFinish reach
 * addAsset, which puts a thumbnail where the add button stood and moves the add button one slot
 * right. image_array and image_button stay in step, thumbnails in image order with the add button
 * last, and removeImg shifts later buttons left and erases the pair at one index. upload packs
 * every image into one multipart request and passes the answer's outcome to the page's two
 * callbacks.
 */
#include "talk/ImageAttachments.h"

#include "platform/core/Console.h"
#include "platform/image/ImageCodec.h"
#include "platform/services/Analytics.h"
#include "shell/AppConstants.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace talk {

namespace {

constexpr const char* kFull = "最多同时支持四张图片上传";
constexpr const char* kUploadFailed = "图片上传失败,请稍候再试";
constexpr double kGap = 10;
// Smallest file: the pictures go out at the lowest JPEG quality.
constexpr double kJpegQuality = 0.0;

}  // namespace

void ImageAttachments::event(const char* result) {
  platform::Analytics::shared().event(settings_.eventId, {{"type", settings_.addType}, {"result", result}});
}

// Run this before any photo is added: addAsset reads pic_wight, container_ and the add button's
// frame, all set here. The add button is image_button's only entry now and stays its last.
void ImageAttachments::initimage(const std::shared_ptr<platform::View>& container, double rowY, double side) {
  container_ = container;
  pic_wight = side;
  addPic = platform::Button::make(platform::ButtonType::Custom, platform::Rect(settings_.leftMargin, rowY, side, side));
  addPic->setImage(platform::Image::named("addImage"));
  std::weak_ptr<ImageAttachments> weak = weak_from_this();
  addPic->addAction(platform::kTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->addPicAction();
  });
  image_button.push_back(addPic);
  container->addSubview(addPic);
}

void ImageAttachments::addPicAction() {
  if (settings_.addLine) platform::consoleLog(*settings_.addLine);
  event("all");
  // image_button counts the add button too, so with four photos attached its size is 5 and the
  // banner shows; with three it is 4 and the picker opens.
  if (image_button.size() > kMaxImages) {
    shell::ZVUtils::showNotification(kFull, settings_.fullBannerKind);
    return;
  }
  auto presenter = presenter_.lock();
  if (!presenter) return;
  auto picker = std::make_shared<platform::PhotoPickerController>();
  picker->setDelegate(weak_from_this());
  // Only the free slots can be picked: with one photo attached the picker allows 3.
  picker->maximumNumberOfSelection = static_cast<int>(kMaxImages - image_array.size());
  presenter->presentViewController(picker, true);
}

void ImageAttachments::photoPickerDidFinish(platform::PhotoPickerController&,
                                            const std::vector<platform::PhotoAsset>& picked) {
  for (size_t i = 0; i < picked.size(); ++i) addAsset(picked[i], i);
}

void ImageAttachments::photoPickerDidReachMaximum(platform::PhotoPickerController&) {
  if (settings_.overLimit) settings_.overLimit();
}

void ImageAttachments::addAsset(const platform::PhotoAsset& asset, size_t position) {
  auto container = container_.lock();
  if (!container || !asset.image) return;
  platform::consoleLog(std::to_string(position));
  const size_t n = image_button.size();
  // n - 1 is the number of photos attached, which is the slot the add button holds now: with two
  // attached, n is 3 and the thumbnail goes at leftMargin + 2 × (pic_wight + 10).
  auto thumb = platform::Button::make(
      platform::ButtonType::Custom,
      platform::Rect(settings_.leftMargin + static_cast<double>(n - 1) * (pic_wight + kGap), addPic->frame().y(),
                     pic_wight, pic_wight));
  thumb->setImage(asset.image);
  thumb->setTag(image_button_tag++);
  std::weak_ptr<ImageAttachments> weak = weak_from_this();
  std::weak_ptr<platform::Button> button = thumb;
  thumb->addAction(platform::kTouchUpInside, [weak, button] {
    auto self = weak.lock();
    auto sender = button.lock();
    if (self && sender) self->removeImg(*sender);
  });
  // Inserted just before the add button, so image_button keeps the order of image_array with the
  // add button last.
  image_button.insert(image_button.end() - 1, thumb);
  image_array.push_back(asset.image);
  platform::Rect f = addPic->frame();
  addPic->setFrame(platform::Rect(f.x() + pic_wight + kGap, f.y(), f.width(), f.height()));
  container->addSubview(thumb);
}

void ImageAttachments::removeImg(platform::Button& sender) {
  platform::consoleLog(std::to_string(sender.tag()));
  if (settings_.removalEventId) platform::Analytics::shared().event(*settings_.removalEventId, {{"type", "removePic"}});
  size_t index = image_button.size();
  for (size_t i = 0; i < image_button.size(); ++i)
    if (image_button[i]->tag() == sender.tag()) {
      index = i;
      break;
    }
  const double x = sender.frame().x();
  // Every button right of the removed one, the add button included, moves one slot left to close
  // the gap.
  for (const auto& b : image_button) {
    platform::Rect f = b->frame();
    if (f.x() > x) b->setFrame(platform::Rect(f.x() - pic_wight - kGap, f.y(), f.width(), f.height()));
  }
  sender.setHidden(true);
  // The add button is last and never found by a thumbnail's tag first.
  if (index + 1 >= image_button.size()) return;
  image_button.erase(image_button.begin() + static_cast<std::ptrdiff_t>(index));
  image_array.erase(image_array.begin() + static_cast<std::ptrdiff_t>(index));
}

void ImageAttachments::upload(const std::shared_ptr<platform::HttpClient>& http,
                              std::function<void(const std::string& msg)> uploaded, std::function<void()> refused) {
  std::vector<platform::HttpFilePart> parts;
  for (size_t i = 0; i < image_array.size(); ++i) {
    auto jpeg = platform::encodeJpeg(*image_array[i], kJpegQuality);
    const std::string n = std::to_string(i);
    parts.push_back({"file" + n, "fileName" + n + ".jpg", "image/jpeg",
                     jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string()});
  }
  // keep holds the attachments alive until the request answers, so the callbacks can still read
  // settings_ and log events.
  auto keep = shared_from_this();
  auto fail = [keep, refused] {
    refused();
    shell::ZVUtils::showNotification(kUploadFailed, 2);
    keep->event("error");
  };
  http->postMultipart(
      shell::uploadImageUrl(), {}, parts,
      [keep, uploaded, fail](const platform::JsonValue& reply) {
        shell::ResponseEnvelope envelope(reply);
        if (!envelope.succeeded()) return fail();
        platform::consoleLog(envelope.msg());
        // successEventBeforePost decides whether "success" is logged before or after the page's
        // handler, which starts the page's post.
        if (keep->settings_.successEventBeforePost) keep->event("success");
        uploaded(envelope.msg());
        if (!keep->settings_.successEventBeforePost) keep->event("success");
      },
      [fail](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        fail();
      });
}

}  // namespace talk

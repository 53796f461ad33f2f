// ImageAttachments: the row of up to four photos that a posting page (the
// follow-up page, the new-thread page) attaches to its text, and their
// upload. One mechanism; each page gives its Settings.
//
// The row: square thumbnails in slots of `pic_wight` + 10 points from the
// left margin, then the add button ("addImage") in the slot after the last
// one. The add button opens the multi-photo picker for the photos still
// free (4 minus those attached), or shows "最多同时支持四张图片上传" with the
// page's banner kind when four are attached. A tap on a thumbnail removes
// it: the later ones and the add button move one slot left; the removed
// thumbnail is hidden. Thumbnail tags count up from 0 and are never reused.
//
// The upload: one multipart POST to uploadImageUrl() with image i as part
// "file<i>", file name "fileName<i>.jpg", "image/jpeg" at JPEG quality 0.
// An answer whose "state" is "ok" hands its "msg" to the page (which appends
// it to the text it posts); any other answer, an answer without a JSON
// body and a failed request are refusals: the page's refusal handler runs
// (it enables its send button and removes its overlay), then the banner
// "图片上传失败,请稍候再试" shows and the error event is logged. The images
// stay attached for the next send.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/PhotoPicker.h"

namespace talk {

class ImageAttachments : public platform::PhotoPickerDelegate,
                         public std::enable_shared_from_this<ImageAttachments> {
 public:
  static constexpr size_t kMaxImages = 4;

  struct Settings {
    double leftMargin = 10;
    // Analytics event of the add button and the upload, and its "type".
    std::string eventId;
    std::string addType;
    int fullBannerKind = 1;
    // What the page does when the picker refuses one photo too many.
    std::function<void()> overLimit;
    // Logged as {"type": "removePic"} before a thumbnail goes, when set.
    std::optional<std::string> removalEventId;
    // Whether the upload's success event is logged before the page posts.
    bool successEventBeforePost = false;
    // The console line of a tap on the add button, before anything else;
    // none: no line.
    std::optional<std::string> addLine;
  };

  // `presenter`: the page that presents the picker.
  ImageAttachments(Settings settings, std::weak_ptr<platform::ViewController> presenter)
      : settings_(std::move(settings)), presenter_(std::move(presenter)) {}

  std::vector<std::shared_ptr<platform::Image>> image_array;
  // Thumbnails in the order of image_array, then the add button.
  std::vector<std::shared_ptr<platform::Button>> image_button;
  int image_button_tag = 0;
  std::shared_ptr<platform::Button> addPic;
  double pic_wight = 0;

  // Builds the row: the add button at (left margin, `rowY`), `side` square,
  // in `container`.
  void initimage(const std::shared_ptr<platform::View>& container, double rowY, double side);
  void addPicAction();
  void removeImg(platform::Button& sender);
  // Attaches one picked photo (`position`: its place in the picked list).
  void addAsset(const platform::PhotoAsset& asset, size_t position);

  // Uploads every attached image through `http`. `uploaded` gets the
  // answer's "msg"; `refused` runs first on any refusal or failure.
  void upload(const std::shared_ptr<platform::HttpClient>& http, std::function<void(const std::string& msg)> uploaded,
              std::function<void()> refused);

  void photoPickerDidFinish(platform::PhotoPickerController&, const std::vector<platform::PhotoAsset>& picked) override;
  void photoPickerDidReachMaximum(platform::PhotoPickerController&) override;

 private:
  void event(const char* result);

  Settings settings_;
  std::weak_ptr<platform::ViewController> presenter_;
  std::weak_ptr<platform::View> container_;
};

}  // namespace talk

// UserHeaderParts: what the two user headers (the user centre's and another
// user's) share: the rounded list buttons with their captions, the blurred
// avatar background, the city title and the share of a user's web page.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/BlurredImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/pages/MFRoundProgressView.h"

namespace mine {

// The views both headers lay out alike, in a root `height` high: the
// background, the ring, the nickname and the city. The page lays a header
// 64 points under the bars, so everything a finger reaches sits below
// y = 128.
struct UserHeaderViews {
  std::shared_ptr<platform::View> root;
  std::shared_ptr<platform::BlurredImageView> background;
  std::shared_ptr<shell::MFRoundProgressView> ring;
  std::shared_ptr<platform::Label> nickname;
  std::shared_ptr<platform::Button> city;
};
UserHeaderViews layOutUserHeader(double height);
// A round list button of the header with `tag`, added to `root`.
std::shared_ptr<platform::Button> addListButton(platform::View& root, platform::Rect frame, int tag);
// A small white button with a title and a picture at the header's right.
std::shared_ptr<platform::Button> addCornerButton(platform::View& root, platform::Rect frame, const char* title,
                                                  const char* image);

// The city a user record shows: "addr" when it is a text (an empty one
// included), else "未定位".
std::string cityTitle(const platform::JsonValue& user);

// Gives a list button its selected look (white on "#40C84D"), corners of
// radius 25, a clear tint and a title raised by 10 points, and lays the
// caption `text` (12 points, white, centred) along its bottom, 14 points
// high, 20 above the bottom edge, as wide as `reference` (both headers size
// every caption from their first list button).
void addSubTextToBtn(const std::string& text, platform::Button& button, const platform::Button& reference);

// Marks `sender` selected and `lastSelected` (when another button) not.
void selectListButton(platform::Button& sender, std::weak_ptr<platform::Button>& lastSelected);

// Loads the avatar at `url` into the background (the image "Avatar" until
// it arrives) and, when the load ends with or without a picture, shows a
// blurred copy (box 8, one pass) of what the background then shows. An
// empty address changes nothing.
void loadBlurredBackground(const std::shared_ptr<platform::BlurredImageView>& background, const std::string& url);

// The address of user `userId`'s web page: the web site followed by "/u/"
// and the id.
std::string userPageLink(int64_t userId);

// The share of a user's page from a header: the events `headerEvent`
// {"Type": "Share"} and "Share" {"Address": address, "Type": "start"}, then
// the share panel over `presenter` with the text "我的砖趣", the image
// "share_default" and the link; `delegate` hears the outcome.
void shareUserPage(const std::string& headerEvent, const std::string& address,
                   const std::shared_ptr<platform::ViewController>& presenter, int64_t userId,
                   std::weak_ptr<platform::ShareDelegate> delegate);

// Which the outcome of a share made tells first: the user centre's header
// reports before it shows, another user's header shows before it reports.
enum class ShareOutcomeOrder { EventFirst, BannerFirst };

// The outcome of such a share: on code 200 the banner "分享成功" (type 3)
// and the event "Share" {"Address": address, "Type": "Success"}, in `order`;
// else nothing.
void finishUserPageShare(const platform::ShareResponse& response, const std::string& address,
                         ShareOutcomeOrder order);

}  // namespace mine

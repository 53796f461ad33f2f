/*
 * Builds the parts both user headers share and the helpers they run on them. layOutUserHeader
 * returns the root with its background, ring, nickname and city at fixed frames. addListButton and
 * addCornerButton add further buttons to that root, and addSubTextToBtn then gives a list button
 * its selected look and its caption. selectListButton keeps one list button selected through a
 * weak pointer the caller holds between taps. A share takes two calls: shareUserPage opens the
 * panel, and the response that later reaches the delegate goes to finishUserPageShare with the
 * same address.
 */
#include "mine/UserHeaderParts.h"

#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"
#include "shell/helpers/ShareUtil.h"

namespace mine {

namespace {

constexpr const char* kSelectedColor = "#40C84D";
constexpr const char* kCaptionColor = "#FFFFFF";
constexpr const char* kShareText = "我的砖趣";
constexpr const char* kShared = "分享成功";
constexpr int kShareSucceeded = 200;
constexpr int kBlurBox = 8;
constexpr const char* kNoCity = "未定位";

using platform::Color;
using platform::Rect;

}  // namespace

// Frames are laid for a root 320 points wide. The background and the nickname follow the root's
// width through their autoresizing masks, while the ring and the city button keep their frames.
UserHeaderViews layOutUserHeader(double height) {
  UserHeaderViews v;
  v.root = std::make_shared<platform::View>(Rect(0, 0, 320, height));
  v.root->setBackgroundColor(Color::hex("#3F9E4B"));
  // The background fills by aspect, so it may be larger than the root; clipping cuts it at the
  // root's edges.
  v.root->setClipsToBounds(true);
  v.background = std::make_shared<platform::BlurredImageView>(Rect(0, 0, 320, height));
  v.background->setImage(platform::Image::named("mine_bg"));
  v.background->setContentMode(platform::ContentMode::ScaleAspectFill);
  v.background->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  // The background is added first, so it lies under the ring, nickname and city added after it.
  v.root->addSubview(v.background);
  v.ring = std::make_shared<shell::MFRoundProgressView>();
  v.ring->setFrame(Rect(20, 132, 80, 80));
  v.root->addSubview(v.ring);
  v.nickname = std::make_shared<platform::Label>(Rect(110, 142, 140, 22));
  v.nickname->setFont(platform::Font::boldSystem(17));
  v.nickname->setTextColor(Color::white());
  v.nickname->setAutoresizingMask(platform::kFlexibleWidth);
  v.root->addSubview(v.nickname);
  v.city = platform::Button::make(platform::ButtonType::Custom, Rect(110, 172, 140, 18));
  v.city->titleLabel()->setFont(platform::Font::system(12));
  v.city->setTitleColor(Color::white());
  v.root->addSubview(v.city);
  return v;
}

std::shared_ptr<platform::Button> addListButton(platform::View& root, Rect frame, int tag) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->setTag(tag);
  // A white at alpha 0.25 lets the blurred background show through an unselected button;
  // addSubTextToBtn gives the selected look.
  b->setBackgroundColor(Color::rgba(1, 1, 1, 0.25));
  b->setTitleColor(Color::white());
  b->titleLabel()->setFont(platform::Font::boldSystem(16));
  // With both side margins flexible, the button keeps its size when the root's width changes, and
  // the margins on both sides take up the change.
  b->setAutoresizingMask(platform::kFlexibleLeftMargin | platform::kFlexibleRightMargin);
  root.addSubview(b);
  return b;
}

std::shared_ptr<platform::Button> addCornerButton(platform::View& root, Rect frame, const char* title,
                                                  const char* image) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->setTitle(title);
  b->setImage(platform::Image::named(image));
  b->setTitleColor(Color::white());
  b->titleLabel()->setFont(platform::Font::system(13));
  // Only the left margin is flexible, so the button keeps its distance from the root's right edge.
  b->setAutoresizingMask(platform::kFlexibleLeftMargin);
  root.addSubview(b);
  return b;
}

void addSubTextToBtn(const std::string& text, platform::Button& button, const platform::Button& reference) {
  // The selected look is a background image made from one colour, set for the selected state only,
  // so the normal state keeps the translucent colour from addListButton.
  button.setBackgroundImage(shell::applicationCreateImageWithColor(platform::Color::hex(kSelectedColor)),
                            platform::kStateSelected);
  button.setTitleColor(platform::Color::white(), platform::kStateSelected);
  button.setClipsToBounds(true);
  button.layer().cornerRadius = 25;
  button.setTintColor(platform::Color::clear());
  // Raising the title makes room under it for the caption added below.
  button.setTitleEdgeInsets({-10, 0, 0, 0});
  // The caption is sized from `reference`, not from `button`. For a reference of 100 by 60, the
  // caption frame is (0, 40, 100, 14), so it ends 6 points above the bottom.
  const auto size = reference.bounds().size;
  auto caption = std::make_shared<platform::Label>(platform::Rect(0, size.height - 20, size.width, 14));
  caption->setText(text);
  caption->setFont(caption->font().withSize(12));
  caption->setTextColor(platform::Color::hex(kCaptionColor));
  caption->setHighlightedTextColor(platform::Color::white());
  caption->setTextAlignment(platform::TextAlignment::Center);
  button.addSubview(caption);
}

void selectListButton(platform::Button& sender, std::weak_ptr<platform::Button>& lastSelected) {
  // The sender is selected first. The pointer comparison keeps a second tap on the same button
  // from clearing its own selection.
  sender.setSelected(true);
  auto last = lastSelected.lock();
  if (last && last.get() != &sender) last->setSelected(false);
  // shared_from_this needs the button to be owned by a shared_ptr, as Button::make gives. The cast
  // is needed because that call returns a base type. Keeping only a weak pointer means a button
  // that was removed is not kept alive; lock then yields null and nothing is deselected.
  lastSelected = std::static_pointer_cast<platform::Button>(sender.shared_from_this());
}

void loadBlurredBackground(const std::shared_ptr<platform::BlurredImageView>& background, const std::string& url) {
  if (!background || url.empty()) return;
  std::weak_ptr<platform::BlurredImageView> weak = background;
  // The callback captures the background weakly, so a background dropped before the load ends is
  // not kept alive, and the callback then does nothing.
  platform::setImageWithUrl(background, url, platform::Image::named("Avatar"), [weak](std::shared_ptr<platform::Image>) {
    auto bg = weak.lock();
    if (!bg) return;
    bg->boxSize = kBlurBox;
    bg->passes = 1;
    // The callback's image argument is ignored; reading bg->image() blurs whatever ended up shown,
    // the placeholder included.
    bg->setImageToBlur(bg->image());
  });
}

// value_or applies only when "addr" is missing or not a text; an empty text is returned as it is.
std::string cityTitle(const platform::JsonValue& user) { return user.string("addr").value_or(kNoCity); }

// For user 42, the link is the web site followed by "/u/42".
std::string userPageLink(int64_t userId) { return shell::webSiteUrl() + "/u/" + std::to_string(userId); }

void shareUserPage(const std::string& headerEvent, const std::string& address,
                   const std::shared_ptr<platform::ViewController>& presenter, int64_t userId,
                   std::weak_ptr<platform::ShareDelegate> delegate) {
  auto& analytics = platform::Analytics::shared();
  analytics.event(headerEvent, {{"Type", "Share"}});
  const std::string link = userPageLink(userId);
  analytics.event("Share", {{"Address", address}, {"Type", "start"}});
  // The weak delegate is handed on by move. Nothing here waits for the outcome, which comes later
  // through that delegate.
  shell::ShareUtil::showShare(presenter, kShareText, shell::defaultShareImage(), link, std::move(delegate));
}

void finishUserPageShare(const platform::ShareResponse& response, const std::string& address,
                         ShareOutcomeOrder order) {
  // Any code other than 200 returns before both the banner and the event.
  if (response.responseCode != kShareSucceeded) return;
  // The lambda captures `address` by reference and runs only within this call. That lets one
  // definition serve both orders below.
  auto report = [&] { platform::Analytics::shared().event("Share", {{"Address", address}, {"Type", "Success"}}); };
  if (order == ShareOutcomeOrder::EventFirst) report();
  shell::ZVUtils::showNotification(kShared, 3);
  if (order == ShareOutcomeOrder::BannerFirst) report();
}

}  // namespace mine

/*
 * Builds and fills the large home row and supplies loadAvatar, the avatar loader the compact row
 * also uses. registerNib creates the views, and awakeFromNib makes the small buttons passive and
 * rounds the avatar. On each fill, update picks one of two layouts by section and resets the title
 * and image of both shared buttons. This way a row reused across kinds keeps nothing from its last
 * use. The picture comes through an asynchronous load whose completion touches the view only if it
 * still exists.
 */
#include "main/mainTableViewCell.h"

#include "platform/core/Device.h"
#include "platform/image/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace lists {

namespace {

// Status titles for live rows, chosen by the row's "isLive".
constexpr const char* kLiveNow = "正在直播";
constexpr const char* kLivePaused = "暂停直播";
constexpr const char* kReplyIcon = "replys";
// Image name shown while the picture loads and when a row has no picture.
constexpr const char* kPicturePlaceholder = "loading";

using platform::Rect;

// Shared style of the row's four small buttons: a 12-point grey title on a custom button.
std::shared_ptr<platform::Button> smallButton(Rect frame) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->titleLabel()->setFont(platform::Font::system(12));
  b->setTitleColor(platform::Color::gray());
  return b;
}

}  // namespace

void loadAvatar(const std::shared_ptr<platform::Button>& button, const std::string& url,
                std::shared_ptr<platform::Image> placeholder, double side) {
  // A null button ends here, before any load starts.
  if (!button) return;
  std::weak_ptr<platform::Button> weak = button;
  // A new load replaces the one still running for this button, so a late
  // avatar of an earlier row never lands here.
  platform::setImageWithUrl(button, url, platform::kStateNormal, std::move(placeholder),
                            [weak, side](std::shared_ptr<platform::Image> image) {
                              // The completion holds the button weakly and ignores a missing
                              // image, so a failed load keeps the placeholder and a button freed
                              // meanwhile is left alone.
                              auto b = weak.lock();
                              if (!b || !image) return;
                              // Redrawn at the device scale; for example, side 20 on a 2x screen
                              // gives a 20-point image drawn with 40 pixels.
                              b->setImage(platform::redrawImage(*image, {side, side},
                                                                platform::Device::current().scale),
                                          platform::kStateNormal);
                            });
}

void mainTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  selectionStyle = SelectionStyle::None;
  // The row's small buttons only show things (no action of their own): a
  // finger on one, like one on the author's name, opens the row.
  for (const auto& weak : {userName, replys, liveType, liveStatus})
    if (auto b = weak.lock()) b->setUserInteractionEnabled(false);
  // Clipping with radius 10, half of the 20-point avatar, makes the avatar round.
  if (auto u = userName.lock()) {
    u->imageView()->setClipsToBounds(true);
    u->imageView()->layer().cornerRadius = 10;
    u->setTitleEdgeInsets({0, 2, 0, 0});
  }
  if (auto r = replys.lock()) r->setTitleEdgeInsets({0, 2, 0, 0});
  // Two points of space on each side of the status icon.
  if (auto s = liveStatus.lock()) s->setImageEdgeInsets({0, 2, 0, 2});
}

// Section 0 gives the live layout and any other section the thread layout. Both branches set the
// title and image of liveType and liveStatus, so neither layout leaks into the other.
void mainTableViewCell::update(const platform::JsonValue& item, int section) {
  if (auto t = title.lock()) {
    t->setText(item.text("talkTitle"));
    t->sizeOfMultiLineText();
  }
  auto name = userName.lock();
  if (name) name->setTitle(item.text("userName"));
  // Runs even when the name button is missing or "headImg" is empty, so the earlier avatar is
  // always replaced.
  loadAvatar(name, item.text("headImg"), shell::defaultSmallAvatarImage(), kAvatarSide);
  auto type = liveType.lock();
  auto status = liveStatus.lock();
  if (section != 0) {
    // Thread layout: the replys button is hidden, liveType takes the reply count with the reply
    // icon, and liveStatus takes the reply age.
    if (auto r = replys.lock()) r->setHidden(true);
    if (type) {
      type->setTitle(item.text("replyNum"));
      type->setImage(platform::Image::named(kReplyIcon));
    }
    if (status) {
      status->setTitle(shell::ZVUtils::timeAgoText(item.text("replyTime")));
      // Status gets a white-coloured image in this branch and no image in the live branch.
      status->setImage(shell::applicationCreateImageWithColor(platform::Color::white()));
    }
  } else {
    if (auto r = replys.lock()) {
      r->setHidden(false);
      r->setTitle(item.text("replyNum"));
    }
    if (type) {
      type->setTitle(item.text("talkType"));
      type->setImage(nullptr);
    }
    if (status) {
      // A "isLive" that reads as true gives the live title; anything else gives the paused title.
      status->setTitle(item.truth("isLive") ? kLiveNow : kLivePaused);
      status->setImage(nullptr);
    }
  }
  if (auto picture = imageV.lock()) {
    auto placeholder = platform::Image::named(kPicturePlaceholder);
    // Only a string "mobilePic" starts a load; a missing or non-string value takes the else
    // branch.
    if (auto url = item.string("mobilePic")) {
      // Shown as the picture on its way; one that will not come (no usable
      // address, a failed load) leaves it as the row's placeholder.
      std::weak_ptr<platform::ImageView> weak = picture;
      platform::setImageWithUrl(picture, *url, placeholder, [weak, placeholder](std::shared_ptr<platform::Image> got) {
        if (auto view = weak.lock(); view && !got) view->setPlaceholderImage(placeholder);
      });
    } else {
      // No picture of its own: the placeholder, never the previous row's.
      platform::cancelImageLoad(picture);
      picture->setPlaceholderImage(placeholder);
    }
  }
}

void mainTableViewCell::registerNib() {
  platform::Nib::registerNib(kNibName, [](const std::any&) {
    auto cell = std::make_shared<mainTableViewCell>();
    // Built 320 points wide: the title and picture stretch with the width, and the type and status
    // buttons keep their distance from the right edge.
    cell->setFrame(Rect(0, 0, 320, kRowHeight));
    auto content = cell->contentView();
    content->setFrame(Rect(0, 0, 320, kRowHeight));

    auto titleLabel = std::make_shared<platform::Label>(Rect(10, 8, 300, 36));
    titleLabel->setFont(platform::Font::system(15));
    titleLabel->setNumberOfLines(2);
    titleLabel->setAutoresizingMask(platform::kFlexibleWidth);
    content->addSubview(titleLabel);
    cell->title = titleLabel;

    auto picture = std::make_shared<platform::ImageView>(Rect(10, 48, 300, 132));
    picture->setContentMode(platform::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setAutoresizingMask(platform::kFlexibleWidth);
    content->addSubview(picture);
    cell->imageV = picture;

    auto name = smallButton(Rect(10, 188, 130, 24));
    content->addSubview(name);
    cell->userName = name;
    auto replyCount = smallButton(Rect(140, 188, 50, 24));
    content->addSubview(replyCount);
    cell->replys = replyCount;
    auto type = smallButton(Rect(190, 188, 60, 24));
    type->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(type);
    cell->liveType = type;
    auto status = smallButton(Rect(250, 188, 64, 24));
    status->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(status);
    cell->liveStatus = status;
    return std::vector<std::shared_ptr<platform::View>>{cell};
  });
}

// Tries the reuse pool, then the nib's last top-level object, then a bare row; the bare row has no
// outlets, so update leaves it blank.
std::shared_ptr<mainTableViewCell> mainTableViewCell::dequeue(platform::TableView& table) {
  auto cell = std::dynamic_pointer_cast<mainTableViewCell>(table.dequeueReusableCell(kNibName));
  if (cell) return cell;
  auto views = platform::Nib::load(kNibName);
  if (!views.empty()) cell = std::dynamic_pointer_cast<mainTableViewCell>(views.back());
  return cell ? cell : std::make_shared<mainTableViewCell>();
}

}  // namespace lists

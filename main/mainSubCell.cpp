/*
 * Lays out and fills the compact thread row. registerNib builds its views in code under the nib
 * name, awakeFromNib styles them and adds the separator bands, and update fills every outlet from
 * one row of a list reply. dequeue tries a reused row, then the nib, then a bare row, so the
 * caller always gets a cell. A bare row has no outlets, so update leaves it blank. Outlets are
 * weak and checked at each use.
 */
#include "main/mainSubCell.h"

#include "main/mainTableViewCell.h"
#include "platform/ui/CellLoading.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace lists {

namespace {

// Image names of the pinned and featured badges, loaded in registerNib.
constexpr const char* kPinnedBadge = "jian";
constexpr const char* kFeaturedBadge = "jing";
constexpr const char* kRuleColor = "#E1E3E5";
constexpr const char* kGapColor = "#EFF0F2";
// A flag field must equal this text for its badge to show; any other text hides the badge.
constexpr const char* kFlagSet = "1";

using platform::Rect;

// Adds a solid strip of one colour to the cell. The strip ignores touches, so taps on it still
// reach the row.
void addBand(platform::View& cell, Rect frame, const char* color) {
  auto band = std::make_shared<platform::View>(frame);
  band->setBackgroundColor(platform::Color::hex(color));
  band->setUserInteractionEnabled(false);
  cell.addSubview(band);
}

}  // namespace

// The badges start hidden here; update shows them row by row.
void mainSubCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  selectionStyle = SelectionStyle::None;
  if (auto u = username.lock()) {
    u->imageView()->setClipsToBounds(true);
    u->imageView()->layer().cornerRadius = 10;
    u->setTitleEdgeInsets({0, 2, 0, 0});
  }
  if (auto r = replys.lock()) r->setTitleEdgeInsets({-2, 0, 0, 0});
  if (auto b = imgJian.lock()) b->setHidden(true);
  if (auto b = imgJing.lock()) b->setHidden(true);
  // The bands span the screen width rather than the cell's and use the cell height at load time:
  // 80 from registerNib puts the bottom rule at y 79.5.
  const double width = platform::Screen::bounds().width();
  const double height = frame().height();
  // An 8-point grey gap, a hairline under it and one at the bottom.
  addBand(*this, Rect(0, height - 0.5, width, 0.5), kRuleColor);
  addBand(*this, Rect(0, 8, width, 0.5), kRuleColor);
  // The gap covers the top 8 points, so the title placed at y 16 sits below the gap and its
  // hairline at y 8.
  addBand(*this, Rect(0, 0, width, 8), kGapColor);
}

void mainSubCell::update(const platform::JsonValue& row) {
  if (auto t = title.lock()) t->setText(row.text("talkTitle"));
  // Rows with a string "headImg" or "userName" use it; otherwise "icon" or "forumName" is used.
  // Each field is checked on its own, so one row may mix the two sources.
  const std::string avatar = row.string("headImg") ? row.text("headImg") : row.text("icon");
  const std::string name = row.string("userName") ? row.text("userName") : row.text("forumName");
  auto user = username.lock();
  // Runs even with an empty address, so a reused row always drops the earlier avatar; loadAvatar
  // returns at once for a null button.
  loadAvatar(user, avatar, shell::defaultSmallAvatarImage(), kAvatarSide);
  if (user) user->setTitle(name);
  if (auto r = replys.lock()) r->setTitle(row.text("replyNum"));
  // "replyTime" is turned into relative text by timeAgoText.
  if (auto t = times.lock()) t->setText(shell::ZVUtils::timeAgoText(row.text("replyTime")));
  if (auto b = imgJian.lock()) b->setHidden(row.text("isDing") != kFlagSet);
  if (auto b = imgJing.lock()) b->setHidden(row.text("isJing") != kFlagSet);
}

// dequeueOrLoadCell tries the reuse pool, then the nib; a bare mainSubCell covers the case where
// both give nothing.
std::shared_ptr<mainSubCell> mainSubCell::dequeue(platform::TableView& table) {
  auto cell = platform::dequeueOrLoadCell<mainSubCell>(table, kNibName, kNibName);
  return cell ? cell : std::make_shared<mainSubCell>();
}

void mainSubCell::registerNib() {
  platform::Nib::registerNib(kNibName, [](const std::any&) {
    auto cell = std::make_shared<mainSubCell>();
    // Built 320 points wide: the title stretches with the width, and the badges and the age label
    // keep their distance from the right edge through their autoresizing masks.
    cell->setFrame(Rect(0, 0, 320, kRowHeight));
    auto content = cell->contentView();
    content->setFrame(Rect(0, 0, 320, kRowHeight));

    auto titleLabel = std::make_shared<platform::Label>(Rect(10, 16, 250, 22));
    titleLabel->setFont(platform::Font::system(15));
    titleLabel->setAutoresizingMask(platform::kFlexibleWidth);
    content->addSubview(titleLabel);
    cell->title = titleLabel;

    auto jian = std::make_shared<platform::ImageView>(platform::Image::named(kPinnedBadge));
    jian->setFrame(Rect(266, 18, 18, 18));
    jian->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(jian);
    cell->imgJian = jian;
    auto jing = std::make_shared<platform::ImageView>(platform::Image::named(kFeaturedBadge));
    jing->setFrame(Rect(290, 18, 18, 18));
    jing->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(jing);
    cell->imgJing = jing;

    auto user = platform::Button::make(platform::ButtonType::Custom, Rect(10, 46, 150, 24));
    user->titleLabel()->setFont(platform::Font::system(12));
    user->setTitleColor(platform::Color::gray());
    content->addSubview(user);
    cell->username = user;
    auto replyCount = platform::Button::make(platform::ButtonType::Custom, Rect(170, 46, 50, 24));
    replyCount->titleLabel()->setFont(platform::Font::system(12));
    replyCount->setTitleColor(platform::Color::gray());
    replyCount->setImage(platform::Image::named("replys"));
    content->addSubview(replyCount);
    cell->replys = replyCount;
    auto age = std::make_shared<platform::Label>(Rect(226, 46, 84, 24));
    age->setFont(platform::Font::system(12));
    age->setTextColor(platform::Color::gray());
    age->setTextAlignment(platform::TextAlignment::Right);
    age->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(age);
    cell->times = age;
    return std::vector<std::shared_ptr<platform::View>>{cell};
  });
}

}  // namespace lists

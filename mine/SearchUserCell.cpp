/*
 * Builds and fills the user-search row. registerNib installs a builder that lays the cell out in
 * code and keeps weak handles to its avatar, nickname, level badge and city button. awakeFromNib
 * styles whichever of those handles are attached and adds the separator. dequeue reuses or loads a
 * row, and update writes one user record into it.
 */
#include "mine/SearchUserCell.h"

#include "mine/UserHeaderParts.h"

#include "platform/ui/CellLoading.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"

namespace mine {

namespace {

constexpr const char* kBadgeColor = "#FCAA38";
constexpr const char* kSeparatorColor = "#EFF0F2";

using platform::Rect;

}  // namespace

void SearchUserCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  // A radius of 7 against the badge's 16-point height leaves almost half-circle ends.
  if (auto level = userLevel.lock()) {
    level->setBackgroundColor(platform::Color::hex(kBadgeColor));
    level->setClipsToBounds(true);
    level->layer().cornerRadius = 7;
  }
  if (auto avatar = userAvatar.lock()) {
    avatar->setClipsToBounds(true);
    // 25 is half the 50×50 avatar, so clipping makes it a circle; the border is black at 10%
    // opacity.
    avatar->layer().cornerRadius = 25;
    avatar->layer().borderColor = platform::Color::hex("#000000", 0.1);
    avatar->layer().borderWidth = 1;
  }
  // Placed once from the nib's height: rows are always shown 80 high.
  auto line = std::make_shared<platform::View>(
      Rect(0, frame().height() - 1, platform::Screen::bounds().width(), 1));
  line->setBackgroundColor(platform::Color::hex(kSeparatorColor));
  // The line goes on the cell itself, not contentView: with the nib's height of 80 it sits at y 79
  // and spans the screen's width.
  addSubview(line);
}

void SearchUserCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  // The style is reset after the base call on every selection change, so it overrides any style
  // set elsewhere.
  selectionStyle = SelectionStyle::None;
}

void SearchUserCell::update(const platform::JsonValue& user) {
  // The default avatar is the placeholder for the "headImg" image.
  platform::setImageWithUrl(userAvatar.lock(), user.text("headImg"), shell::defaultAvatarImage());
  if (auto nick = userNick.lock()) nick->setText(user.text("nike"));
  // A "level" of "3" shows as "LV.3" in the 40-point badge.
  if (auto level = userLevel.lock()) level->setText("LV." + user.text("level"));
  if (auto addr = userAddr.lock()) addr->setTitle(cityTitle(user));
}

std::shared_ptr<SearchUserCell> SearchUserCell::dequeue(platform::TableView& table) {
  // The nib name serves as both the reuse identifier and the nib; if neither gives a cell, the
  // fallback has empty weak handles.
  auto cell = platform::dequeueOrLoadCell<SearchUserCell>(table, kNibName, kNibName);
  return cell ? cell : std::make_shared<SearchUserCell>();
}

void SearchUserCell::registerNib() {
  platform::Nib::registerNib(kNibName, [](const std::any&) {
    auto cell = std::make_shared<SearchUserCell>();
    // The layout is for a 320-wide cell: the 50-high avatar at y 15 leaves 15 below it (15+50+15 =
    // 80).
    cell->setFrame(Rect(0, 0, 320, kRowHeight));
    auto content = cell->contentView();
    content->setFrame(Rect(0, 0, 320, kRowHeight));
    auto avatar = std::make_shared<platform::ImageView>(Rect(15, 15, 50, 50));
    content->addSubview(avatar);
    cell->userAvatar = avatar;
    auto nick = std::make_shared<platform::Label>(Rect(75, 18, 160, 20));
    nick->setFont(platform::Font::system(15));
    content->addSubview(nick);
    cell->userNick = nick;
    auto level = std::make_shared<platform::Label>(Rect(75, 44, 40, 16));
    level->setFont(platform::Font::system(11));
    level->setTextColor(platform::Color::white());
    level->setTextAlignment(platform::TextAlignment::Center);
    content->addSubview(level);
    cell->userLevel = level;
    auto addr = platform::Button::make(platform::ButtonType::Custom, Rect(120, 44, 120, 16));
    addr->titleLabel()->setFont(platform::Font::system(12));
    addr->setTitleColor(platform::Color::gray());
    // The city is a button only for its title; with interaction off, a tap reaches the row.
    addr->setUserInteractionEnabled(false);
    content->addSubview(addr);
    cell->userAddr = addr;
    // The builder ignores its argument and returns the cell as the only view.
    return std::vector<std::shared_ptr<platform::View>>{cell};
  });
}

}  // namespace mine

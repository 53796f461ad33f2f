/*
 * Draws one row of the message or dynamic list in one of three layouts, chosen by update from the
 * list kind and the message kind: a reply, a system message, or an activity. registerNib builds
 * the cell and its subviews in code; the cell's fields only point weakly to views owned by its
 * content view, so each use goes through lock. Cells are reused, so each layout sets every subview
 * it shows, resets the clipping, colour and line count another layout may have changed, and hides
 * or shows the second message label.
 */
#include "mine/messageCell.h"

#include "main/mainTableViewCell.h"
#include "platform/ui/CellLoading.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImage.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace mine {

namespace {

constexpr const char* kReplyByOther = "talk_reply_by_other";
constexpr const char* kReply = "talk_reply";
constexpr const char* kAdd = "talk_add";
constexpr const char* kWordsReplyByOther = "  回复你的帖子";
constexpr const char* kWordsReply = "回复了";
constexpr const char* kWordsAdd = "创造了";
constexpr const char* kWordsMention = "  @了你";
constexpr const char* kSystemTitle = "系统消息";
constexpr const char* kTitleColor = "#A4A5A6";
constexpr const char* kSystemTextColor = "#4C4D4E";
constexpr const char* kReplyIcon = "mine_reply";
constexpr const char* kCreateIcon = "mine_create";
constexpr const char* kOpenQuote = "《";
constexpr const char* kCloseQuote = "》";

using platform::Rect;

}  // namespace

// "talk_add" gives "创造了". Any unknown type, the empty one included, gives the mention words.
std::string messageCell::actionWords(const std::string& type) {
  if (type == kReplyByOther) return kWordsReplyByOther;
  if (type == kReply) return kWordsReply;
  if (type == kAdd) return kWordsAdd;
  return kWordsMention;
}

void messageCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  if (auto u = username.lock()) {
    u->imageView()->setClipsToBounds(true);
    // A radius of half the avatar side makes the square avatar round.
    u->imageView()->layer().cornerRadius = kAvatarSide / 2;
    u->setTitleEdgeInsets({0, 2, 0, 0});
  }
}

void messageCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  // The style is set after the base call on every selection, so the row never keeps a selection
  // highlight, whatever style it had before.
  selectionStyle = SelectionStyle::None;
}

void messageCell::update(const platform::JsonValue& row, const std::string& listKind,
                         const std::string& messageKind) {
  // Any other list kind, "work" included, leaves the cell as it was.
  if (listKind == "message") {
    if (messageKind == "reply")
      replyLayout(row);
    else
      systemLayout(row);
  } else if (listKind == "dynamic") {
    activityLayout(row);
  }
}

void messageCell::showThreadTitle(const platform::JsonValue& row) {
  if (auto m = message.lock()) {
    m->setNumberOfLines(1);
    m->setTextColor(platform::Color::hex(kTitleColor));
    // A title "A" shows as "《A》" on one line, in the grey title colour.
    m->setText(kOpenQuote + row.text("talkTitle") + kCloseQuote);
  }
}

void messageCell::replyLayout(const platform::JsonValue& row) {
  auto u = username.lock();
  if (u) {
    // A "talk_reply" row from user Li shows "Li回复了".
    u->setTitle(row.text("userName") + actionWords(row.text("type")));
    // Clipping is turned back on because activityLayout turns it off on a cell that may be reused
    // here.
    u->imageView()->setClipsToBounds(true);
  }
  lists::loadAvatar(u, row.text("headImg"), shell::defaultSmallAvatarImage(), kAvatarSide);
  if (auto t = time.lock()) t->setText(shell::ZVUtils::timeAgoText(row.text("insertTime")));
  showThreadTitle(row);
  if (auto m = message1.lock()) {
    m->setHidden(false);
    m->setText(row.text("cont"));
  }
}

void messageCell::systemLayout(const platform::JsonValue& row) {
  auto u = username.lock();
  // Clipping is turned back on for the same reason as in replyLayout.
  if (u) u->imageView()->setClipsToBounds(true);
  lists::loadAvatar(u, row.text("headImg"), shell::defaultSmallAvatarImage(), kAvatarSide);
  if (u) u->setTitle(kSystemTitle);
  if (auto t = time.lock()) t->setText(shell::ZVUtils::timeAgoText(row.text("insertTime")));
  if (auto m = message.lock()) {
    // Two lines in the darker text colour; showThreadTitle sets one line and the grey colour again
    // for the other layouts.
    m->setNumberOfLines(2);
    m->setTextColor(platform::Color::hex(kSystemTextColor));
    m->setText(row.text("showText"));
  }
  // The content's text stays: a later reply or activity row sets its own.
  if (auto m = message1.lock()) m->setHidden(true);
}

void messageCell::activityLayout(const platform::JsonValue& row) {
  // Only "talk_reply" takes the reply icon; every other type takes the create icon.
  const std::string type = row.text("type");
  if (auto u = username.lock()) {
    // The icon is not a round avatar: no clipping. An avatar still loading
    // for an earlier row must not land on it.
    u->imageView()->setClipsToBounds(false);
    platform::cancelImageLoad(u);
    u->setTitle(actionWords(type));
    u->setImage(platform::Image::named(type == kReply ? kReplyIcon : kCreateIcon));
  }
  if (auto t = time.lock()) t->setText(shell::ZVUtils::timeAgoText(row.text("insertTime")));
  showThreadTitle(row);
  if (auto m = message1.lock()) {
    m->setHidden(false);
    m->setText(row.text("cont"));
  }
}

std::shared_ptr<messageCell> messageCell::dequeue(platform::TableView& table) {
  auto cell = platform::dequeueOrLoadCell<messageCell>(table, kNibName, kNibName);
  // A cell that could not be dequeued or loaded has no subviews. Its weak fields then lock to
  // null, so its updates change nothing.
  return cell ? cell : std::make_shared<messageCell>();
}

void messageCell::registerNib() {
  platform::Nib::registerNib(kNibName, [](const std::any&) {
    auto cell = std::make_shared<messageCell>();
    // The cell is built 320 points wide; the labels and the rule follow later width changes
    // through their autoresizing masks.
    cell->setFrame(Rect(0, 0, 320, kRowHeight));
    auto content = cell->contentView();
    content->setFrame(Rect(0, 0, 320, kRowHeight));

    auto header = platform::Button::make(platform::ButtonType::Custom, Rect(10, 10, 220, 22));
    header->titleLabel()->setFont(platform::Font::system(13));
    header->setTitleColor(platform::Color::hex("#3F9E4B"));
    // The header button takes no touches, so a tap on it reaches the row's selection.
    header->setUserInteractionEnabled(false);
    content->addSubview(header);
    // The field points only weakly; the content view's subviews keep the button alive.
    cell->username = header;

    auto age = std::make_shared<platform::Label>(Rect(230, 10, 80, 22));
    age->setFont(platform::Font::system(11));
    age->setTextColor(platform::Color::gray());
    age->setTextAlignment(platform::TextAlignment::Right);
    age->setAutoresizingMask(platform::kFlexibleLeftMargin);
    content->addSubview(age);
    cell->time = age;

    auto first = std::make_shared<platform::Label>(Rect(10, 38, 300, 20));
    first->setFont(platform::Font::system(14));
    first->setAutoresizingMask(platform::kFlexibleWidth);
    content->addSubview(first);
    cell->message = first;

    auto second = std::make_shared<platform::Label>(Rect(10, 62, 300, 30));
    second->setFont(platform::Font::system(14));
    second->setNumberOfLines(2);
    second->setAutoresizingMask(platform::kFlexibleWidth);
    content->addSubview(second);
    cell->message1 = second;

    cell->sysImg = std::make_shared<platform::ImageView>(Rect(290, 40, 20, 20));
    // A half-point rule along the bottom edge; its flexible top margin keeps it there when the
    // cell's height changes.
    auto rule = std::make_shared<platform::View>(Rect(0, kRowHeight - 0.5, 320, 0.5));
    rule->setBackgroundColor(platform::Color::hex("#E1E3E5"));
    rule->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin);
    content->addSubview(rule);
    // The cell is the nib's one top-level view.
    return std::vector<std::shared_ptr<platform::View>>{cell};
  });
}

}  // namespace mine

// The widgets that show a user: the level ring (its drawing, badge and
// avatar), the message row by list and message kind, the user tile and the
// search user row, each filled from tables of records and reused; and the
// community peer's follow acts as the pages rely on them.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "backpacker/CollectionCell.h"
#include "mine/SearchUserCell.h"
#include "mine/messageCell.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Storyboard.h"
#include "testpeers/community/SampleCommunity.h"
#include "tests/mine/UserPagesFixture.h"

namespace userpagestest {
namespace {

using platform::DrawCommand;
using platform::Rect;

// Arc angles are checked in radians, so the ring's start angle -2π/3 and each sweep of
// 2π·percent/100 are built from this constant.
constexpr double kPi = 3.14159265358979323846;

// The case tables are written as JSON text, and the parse result is unwrapped with value(), so
// every literal in them must parse.
platform::JsonValue json(const std::string& text) { return platform::JsonValue::parse(text).value(); }

// These helpers build widgets on their own, outside any page, so each widget's filling can be
// checked directly.
class UserWidgetsTest : public UserPagesTest {
 protected:
  // This is a square ring at the origin. The default side of 80 is what the expected geometry
  // assumes: the track is inset 7.5 on each side, so it is 80-15 = 65 wide, and the arc radius is
  // 65/2 = 32.5.
  std::shared_ptr<shell::MFRoundProgressView> ring(double side = 80) {
    auto r = std::make_shared<shell::MFRoundProgressView>();
    r->setFrame(Rect(0, 0, side, side));
    return r;
  }
  // Loads the nib and casts its last top-level view to Cell. The result is null when the nib is
  // empty or that view is another type, which is why callers ASSERT it.
  template <class Cell>
  std::shared_ptr<Cell> fromNib(const char* name) {
    auto views = platform::Nib::load(name);
    return views.empty() ? nullptr : std::dynamic_pointer_cast<Cell>(views.back());
  }
  // Avatars are compared by the label of the button's normal-state image; with no image the result
  // is "", which never equals a picture name.
  std::string avatarOf(const std::shared_ptr<platform::Button>& b) {
    auto image = b->image(platform::kStateNormal);
    return image ? image->label() : "";
  }
};

// A non-integer percent is truncated: 99.9 shows "99". Percents too large for an integer (1e30,
// and 9.3e18, just above the int64 maximum) still draw the arc but no number. Infinity and NaN
// draw neither the arc nor the number. The track oval is drawn in every case.
TEST_F(UserWidgetsTest, RingDrawsTrackArcAndTheWholePercentWhileItHasNoAvatar) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double percent;
    const char* number;  // nullptr: no number drawn
    bool arc;
  };
  const Case cases[] = {{0, "0", true},         {25, "25", true},        {50, "50", true},
                        {99.9, "99", true},     {100, "100", true},      {-5, "-5", true},
                        {1e30, nullptr, true},  {9.3e18, nullptr, true}, {inf, nullptr, false},
                        {std::nan(""), nullptr, false}};
  auto r = ring();
  // An empty address leaves the number uncovered, so every case can check the text command.
  r->setImageUrl("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    r->setPercent(c.percent);
    const auto& drawing = r->drawing();
    auto tracks = drawing.commandsOf(DrawCommand::Kind::StrokeOval);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].rect, Rect(7.5, 7.5, 65, 65));
    EXPECT_EQ(tracks[0].lineWidth, 2);
    EXPECT_EQ(tracks[0].color.alpha, 0.4);
    auto arcs = drawing.commandsOf(DrawCommand::Kind::StrokeArc);
    ASSERT_EQ(arcs.size(), c.arc ? 1u : 0u);
    if (c.arc) {
      EXPECT_DOUBLE_EQ(arcs[0].startAngle, -2 * kPi / 3);
      // The sweep is relative to the fixed start angle: 25 ends at -2π/3 + π/2 = -π/6, and -5 ends
      // just before the start.
      EXPECT_DOUBLE_EQ(arcs[0].endAngle, -2 * kPi / 3 + 2 * kPi * c.percent / 100);
      EXPECT_EQ(arcs[0].radius, 32.5);
      EXPECT_TRUE(arcs[0].clockwise);
      EXPECT_EQ(arcs[0].lineCap, platform::LineCap::Round);
      EXPECT_EQ(arcs[0].color.toHex(), "#40C74D");
    }
    auto texts = drawing.commandsOf(DrawCommand::Kind::Text);
    std::string description;
    // The self-description carries number="…" only when a number is drawn, so it tracks the text
    // command case by case.
    r->describeSelf(description);
    if (!c.number) {
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(description.find("number="), std::string::npos);
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, c.number);
    EXPECT_EQ(texts[0].font.name, "HelveticaNeue-Light");
    // The font size is one third of the side: 80/3 ≈ 26.67.
    EXPECT_DOUBLE_EQ(texts[0].font.pointSize, 80.0 / 3);
    EXPECT_EQ(texts[0].alignment, platform::TextAlignment::Center);
    // The text's rect is centred vertically in the 80-point ring: y = (80 − height)/2.
    EXPECT_DOUBLE_EQ(texts[0].rect.y(), (80 - texts[0].rect.height()) / 2) << "centred";
    EXPECT_EQ(texts[0].clip, Rect(0, 0, 80, 80));
    EXPECT_NE(description.find(std::string("number=\"") + c.number + "\""), std::string::npos);
  }
}

// A new ring starts at 50 percent and shows the number. showUser then takes the percent from
// "process" × 100, the avatar from "headImg" and the badge from "level".
TEST_F(UserWidgetsTest, RingCarriesTheAvatarUnderTheLevelBadge) {
  auto r = ring();
  EXPECT_EQ(r->percent(), 50);
  EXPECT_TRUE(r->subviews().empty()) << "a new ring has neither avatar nor badge";
  ASSERT_EQ(r->drawing().commandsOf(DrawCommand::Kind::Text).size(), 1u);

  r->showUser(json(R"({"process":0.25,"headImg":")" + peer->origin() + R"(/images/avatar_10002.png","level":12})"));
  EXPECT_EQ(r->percent(), 25);
  EXPECT_FALSE(r->showsPercent());
  EXPECT_TRUE(r->drawing().commandsOf(DrawCommand::Kind::Text).empty()) << "the avatar covers the number";
  // The avatar is inset 9 on each side (80 − 18 = 62), and its corner radius of half that width,
  // 31, makes it a circle. At a side of 100 the same inset gives 82.
  EXPECT_EQ(r->imageView()->frame(), Rect(9, 9, 62, 62));
  EXPECT_EQ(r->imageView()->layer().cornerRadius, 31);
  EXPECT_EQ(r->levelBadge()->frame(), Rect(8, 5, 24, 24));
  EXPECT_EQ(r->levelBadge()->currentTitle(), "lv.12");
  EXPECT_EQ(r->levelBadge()->currentBackgroundImage()->label(), "level_bg");
  ASSERT_EQ(r->subviews().size(), 2u);
  EXPECT_EQ(r->subviews().back(), r->levelBadge()) << "the badge lies above the avatar";
  // The avatar's address is checked only after drain lets the peer's image download finish.
  drain();
  EXPECT_EQ(r->imageView()->image()->label(), peer->origin() + "/images/avatar_10002.png");

  // No address, or an empty one, shows the default avatar over the number.
  r->setFrame(Rect(0, 0, 100, 100));
  r->setImageUrl(std::nullopt);
  EXPECT_TRUE(r->showsPercent());
  EXPECT_EQ(r->imageView()->frame(), Rect(9, 9, 82, 82));
  EXPECT_EQ(r->imageView()->image()->label(), "Avatar");
  // "1" cannot be loaded, so the default avatar stays, yet any non-empty address still hides the
  // number.
  r->setImageUrl("1");
  drain();
  EXPECT_FALSE(r->showsPercent());
  EXPECT_EQ(r->imageView()->image()->label(), "Avatar");
  // The level is shown as given, with no range check: -1 becomes "lv.-1".
  r->setLevel(-1);
  EXPECT_EQ(r->levelBadge()->currentTitle(), "lv.-1");

  // "process" out of every range draws no number and fails nothing.
  r->setImageUrl("");
  // Scaled by 100, none of these values fits an int64 (1e17 gives 1e19), so none may be drawn as a
  // number.
  for (const char* process : {"1e39", "-1e39", "1e17"}) {
    SCOPED_TRACE(process);
    r->showUser(json(std::string(R"({"headImg":"","process":)") + process + "}"));
    EXPECT_TRUE(r->drawing().commandsOf(DrawCommand::Kind::Text).empty());
  }
}

// "message" rows show the sender's avatar, clipped, with "SmallAvatar" when none is given.
// "dynamic" rows show a fixed icon, unclipped, and leave the user name out of the title. System
// rows use two lines in a darker colour and hide the second label. A missing userName leaves just
// the padding before "@了你".
TEST_F(UserWidgetsTest, MessageRowLayoutsByListMessageKindAndType) {
  struct Case {
    const char* row;
    const char* list;
    const char* kind;
    const char* title;
    const char* message;
    int lines;
    const char* color;
    bool secondShown;
    bool clipped;
    const char* icon;  // "" when an avatar is loaded
  };
  const Case cases[] = {
      {R"({"type":"talk_reply_by_other","userName":"甲","talkTitle":"T","cont":"C"})", "message", "reply",
       "甲  回复你的帖子", "《T》", 1, "#A4A5A6", true, true, ""},
      {R"({"type":"talk_reply","userName":"甲","talkTitle":"T","cont":"C"})", "message", "reply", "甲回复了", "《T》",
       1, "#A4A5A6", true, true, ""},
      {R"({"type":"talk_add","userName":"甲","talkTitle":"T","cont":"C"})", "message", "reply", "甲创造了", "《T》", 1,
       "#A4A5A6", true, true, ""},
      {R"({"type":"at","userName":"甲","cont":"C"})", "message", "reply", "甲  @了你", "《》", 1, "#A4A5A6", true,
       true, ""},
      {R"({"cont":"C"})", "message", "reply", "  @了你", "《》", 1, "#A4A5A6", true, true, ""},
      {R"({"showText":"欢迎","userName":"甲"})", "message", "system", "系统消息", "欢迎", 2, "#4C4D4E", false, true,
       ""},
      {R"({"showText":"欢迎"})", "message", "", "系统消息", "欢迎", 2, "#4C4D4E", false, true, ""},
      {R"({"type":"talk_reply","userName":"甲","talkTitle":"T","cont":"C"})", "dynamic", "", "回复了", "《T》", 1,
       "#A4A5A6", true, false, "mine_reply"},
      {R"({"type":"talk_reply_by_other","talkTitle":"T","cont":"C"})", "dynamic", "reply", "  回复你的帖子", "《T》",
       1, "#A4A5A6", true, false, "mine_create"},
      {R"({"type":"talk_add","talkTitle":"T","cont":"C"})", "dynamic", "", "创造了", "《T》", 1, "#A4A5A6", true,
       false, "mine_create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + "/" + c.kind + " " + c.row);
    // A fresh cell per case keeps earlier rows' state out; the checks after the loop show what a
    // reused cell keeps.
    auto cell = fromNib<mine::messageCell>("messageCell");
    ASSERT_TRUE(cell);
    cell->update(json(c.row), c.list, c.kind);
    auto header = cell->username.lock();
    EXPECT_EQ(header->currentTitle(), c.title);
    EXPECT_EQ(cell->message.lock()->text(), c.message);
    EXPECT_EQ(cell->message.lock()->numberOfLines(), c.lines);
    EXPECT_EQ(cell->message.lock()->textColor().toHex(), c.color);
    EXPECT_EQ(!cell->message1.lock()->isHidden(), c.secondShown);
    if (c.secondShown) {
      EXPECT_EQ(cell->message1.lock()->text(), "C");
    }
    EXPECT_EQ(header->imageView()->clipsToBounds(), c.clipped);
    EXPECT_EQ(avatarOf(header), *c.icon ? c.icon : "SmallAvatar");
  }
  // Works rows are not this row's: nothing changes.
  auto cell = fromNib<mine::messageCell>("messageCell");
  // The second update's list, "work", is not one this row handles, so the texts from the first
  // update stay.
  cell->update(json(R"({"type":"talk_add","talkTitle":"T","cont":"C"})"), "dynamic", "");
  cell->update(json(R"({"talkTitle":"X","cont":"Y","userName":"乙"})"), "work", "reply");
  EXPECT_EQ(cell->message.lock()->text(), "《T》");
  EXPECT_EQ(cell->username.lock()->currentTitle(), "创造了");
  // A system row keeps the hidden text of the reply before it.
  cell->update(json(R"({"showText":"S"})"), "message", "system");
  EXPECT_TRUE(cell->message1.lock()->isHidden());
  EXPECT_EQ(cell->message1.lock()->text(), "C");
  cell->setSelected(true, false);
  EXPECT_EQ(cell->selectionStyle, platform::TableViewCell::SelectionStyle::None);
}

// A reused row must show only its latest row's avatar. The earlier avatar's download is held until
// after the cell has been refilled, either with a dynamic row (a fixed icon) or with another reply
// whose avatar loads first.
TEST_F(UserWidgetsTest, AReusedMessageRowNeverShowsALateAvatarOfAnEarlierRow) {
  const std::string slow = "/images/avatar_10002.png";
  const std::string fast = "/images/avatar_10003.png";
  auto reply = [&](const std::string& path) {
    return json(R"({"type":"talk_reply","userName":"甲","headImg":")" + peer->origin() + path + R"("})");
  };
  for (const char* next : {"activity", "reply"}) {
    SCOPED_TRACE(next);
    // Each pass gets its own downloader and cache directory, so the second pass cannot be served
    // the first pass's cached picture.
    platform::ImageDownloader::setShared(std::make_shared<platform::ImageDownloader>(http, dir.path() / next));
    auto cell = fromNib<mine::messageCell>("messageCell");
    peer->holdNext(slow);
    cell->update(reply(slow), "message", "reply");
    ASSERT_TRUE(peer->waitForHeld(1));
    if (std::string(next) == "activity")
      cell->update(json(R"({"type":"talk_add"})"), "dynamic", "");
    else
      cell->update(reply(fast), "message", "reply");
    // Only the held download remains pending at this point, so the refill's own avatar, if any,
    // has already arrived before the late one is released.
    waitUntil([&] { return http->pendingCount() == 1; });
    peer->release();
    drain();
    EXPECT_EQ(avatarOf(cell->username.lock()),
              std::string(next) == "activity" ? "mine_create" : peer->origin() + fast);
  }
}

// One dequeued tile is refilled with every record, so a field the record lacks must be cleared
// rather than kept. String ids and levels are read as numbers ("7" → 7, "3" → 3). "process" 1
// gives 100 percent. An empty "addr" shows "", while null or a non-string shows "未定位".
TEST_F(UserWidgetsTest, UserTileShowsEveryFieldOfEachRecordAndNothingOfTheLast) {
  struct Case {
    const char* record;
    double percent;
    std::string url;
    int64_t level;
    const char* nickname;
    const char* city;
    int64_t userId;
  };
  const Case cases[] = {
      {R"({"id":10002,"nike":"红石工程师","headImg":"h","level":20,"process":0.5,"addr":"上海"})", 50, "h", 20,
       "红石工程师", "上海", 10002},
      {R"({"id":"7","process":1,"addr":""})", 100, "", 0, "", "", 7},
      {R"({"addr":null})", 0, "", 0, "", "未定位", 0},
      {R"({"addr":5,"level":"3"})", 0, "", 3, "", "未定位", 0},
  };
  platform::CollectionView grid(Rect(0, 0, 320, 480));
  backpacker::CollectionCell::registerPrototype(grid);
  auto tile = std::dynamic_pointer_cast<backpacker::CollectionCell>(grid.dequeueReusableCell("CollectionCell"));
  ASSERT_TRUE(tile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    tile->update(json(c.record));
    auto r = tile->roundProgressView.lock();
    EXPECT_EQ(r->percent(), c.percent);
    // The image address is always set after update, "" when the record has no headImg, so
    // dereferencing it is part of the check.
    EXPECT_EQ(*r->imageUrl(), c.url);
    EXPECT_EQ(r->level(), c.level);
    EXPECT_EQ(tile->nickname.lock()->text(), c.nickname);
    EXPECT_EQ(tile->locationCity.lock()->currentTitle(), c.city);
    EXPECT_EQ(tile->userId, c.userId);
  }
}

// The level label is "LV." followed by the level, so a missing level leaves just "LV." and the
// string "7" gives "LV.7". A missing or unloadable headImg shows the "Avatar" default.
TEST_F(UserWidgetsTest, SearchUserRowShowsEachRecordWhole) {
  struct Case {
    std::string record;
    std::string avatar;
    const char* nick;
    const char* level;
    const char* city;
  };
  const std::string url = peer->origin() + "/images/avatar_10004.png";
  const Case cases[] = {
      {R"({"nike":"像素画家","level":12,"addr":"成都","headImg":")" + url + R"("})", url, "像素画家", "LV.12", "成都"},
      {R"({"addr":""})", "Avatar", "", "LV.", ""},
      {R"({"addr":null,"level":"7"})", "Avatar", "", "LV.7", "未定位"},
      {R"({"addr":3,"headImg":"not a url"})", "Avatar", "", "LV.", "未定位"},
  };
  auto cell = fromNib<mine::SearchUserCell>("SearchUserCell");
  ASSERT_TRUE(cell);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    cell->update(json(c.record));
    // drain lets the avatar download finish before its picture is read.
    drain();
    EXPECT_EQ(cell->userAvatar.lock()->image()->label(), c.avatar);
    EXPECT_EQ(cell->userNick.lock()->text(), c.nick);
    EXPECT_EQ(cell->userLevel.lock()->text(), c.level);
    EXPECT_EQ(cell->userAddr.lock()->currentTitle(), c.city);
  }
  auto avatar = cell->userAvatar.lock();
  EXPECT_EQ(avatar->layer().cornerRadius, 25);
  EXPECT_EQ(avatar->layer().borderWidth, 1);
  EXPECT_EQ(cell->userLevel.lock()->backgroundColor()->toHex(), "#FCAA38");
  // The separator is found by its exact frame: a 1-point line at y 79 across the full 320 width.
  auto lines = Driver::findAll([](const platform::View& v) { return v.frame() == Rect(0, 79, 320, 1); }, cell);
  EXPECT_EQ(lines.size(), 1u) << "the separator along the bottom";
  cell->setSelected(true, false);
  EXPECT_EQ(cell->selectionStyle, platform::TableViewCell::SelectionStyle::None);
}

// These are the peer's follow acts, called directly over HTTP. Following oneself, an unknown user
// (99) or from owner 0 gives "error". A repeated follow answers "ok" but is stored once, and
// "cancleAttention" is the act the peer answers to.
TEST_F(UserWidgetsTest, FollowActsRefuseOneselfAndUnknownUsersAndChangeWhatIsRead) {
  auto ask = [&](const std::string& act, int64_t owner, int64_t other) {
    std::string state;
    http->post(peer->apiBaseUrl(), {{"act", act}, {"ownerId", owner}, {"otherId", other}},
               [&](const platform::JsonValue& reply) { state = reply.text("state"); },
               [&](const platform::HttpError&) { state = "failed"; });
    // The callbacks write state by reference, so drain must run them before the value is returned.
    drain();
    return state;
  };
  EXPECT_EQ(ask("isAttention", 10002, 10003), "no");
  EXPECT_EQ(ask("attention", 10002, 10002), "error");
  EXPECT_EQ(ask("attention", 10002, 99), "error");
  EXPECT_EQ(ask("attention", 0, 10003), "error");
  EXPECT_EQ(ask("attention", 10002, 10003), "ok");
  EXPECT_EQ(ask("attention", 10002, 10003), "ok");
  EXPECT_EQ(ask("isAttention", 10002, 10003), "ok");
  auto follows = peer->community()->read([](const testpeers::SampleData& d) { return d.follows; });
  EXPECT_EQ(std::count(follows.begin(), follows.end(), std::pair<int64_t, int64_t>(10002, 10003)), 1);
  EXPECT_EQ(ask("cancleAttention", 10002, 10003), "ok");
  EXPECT_EQ(ask("isAttention", 10002, 10003), "no");
}

}  // namespace
}  // namespace userpagestest

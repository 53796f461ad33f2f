// The two thread row cells: what each shows for a row, the live and thread
// layouts of the large row and its reuse between them, the compact row's
// fallbacks and badges, the 20-point avatar, and reused rows that never
// show the previous row's picture or avatar, even when it arrives late.
#include <gmock/gmock.h>

#include "main/mainSubCell.h"
#include "main/mainTableViewCell.h"
#include "platform/ui/WebImage.h"
#include "tests/main/ListsFixture.h"

namespace liststest {
namespace {

using lists::mainSubCell;
using lists::mainTableViewCell;
using testpeers::PeerReply;

platform::JsonValue row(const std::string& json) { return *platform::JsonValue::parse(json); }

class RowCellsTest : public ListsTest {
 protected:
  // Loads the cell's nib and takes its last top-level view, downcast to the cell type; the pointer
  // is null if that view is of another type.
  std::shared_ptr<mainTableViewCell> bigCell() {
    auto views = platform::Nib::load(mainTableViewCell::kNibName);
    return std::dynamic_pointer_cast<mainTableViewCell>(views.back());
  }
  // Same as bigCell(), but for the compact cell's nib.
  std::shared_ptr<mainSubCell> subCell() {
    auto views = platform::Nib::load(mainSubCell::kNibName);
    return std::dynamic_pointer_cast<mainSubCell>(views.back());
  }
  // Turns an image into its label, with "none" for no image, so expectations compare plain
  // strings, including the empty case.
  std::string image(const std::shared_ptr<platform::Image>& i) { return i ? i->label() : "none"; }
  // Prefixes the test peer's origin, so the addresses in a row point the cell's loads at the peer.
  std::string url(const std::string& path) { return peer->origin() + path; }
  // The image paths the peer was asked for.
  std::vector<std::string> fetched() {
    std::vector<std::string> out;
    // Only requests with an empty act() count as fetches. Paths stay in request order, so
    // ElementsAre checks both the count and the order.
    for (const auto& r : peer->requests())
      if (r.act().empty()) out.push_back(r.path);
    return out;
  }
};

// Truthy values such as true, 1, "1", " 01" and "yes" show the live title. false, 0, "0", null,
// "no" and a missing key show the paused one.
TEST_F(RowCellsTest, LiveRowsShowTheirStateByTheTruthOfIsLive) {
  struct Case {
    std::string isLive;
    std::string shown;
  };
  const std::vector<Case> cases{{"true", "正在直播"},   {"1", "正在直播"},      {"\"1\"", "正在直播"},
                                {"\" 01\"", "正在直播"}, {"\"yes\"", "正在直播"}, {"false", "暂停直播"},
                                {"0", "暂停直播"},       {"\"0\"", "暂停直播"},   {"null", "暂停直播"},
                                {"\"no\"", "暂停直播"}};
  // One cell is reused across all cases, so each update must overwrite the title left by the
  // previous case.
  auto cell = bigCell();
  for (const auto& c : cases) {
    cell->update(row(R"({"isLive":)" + c.isLive + "}"), 0);
    EXPECT_EQ(cell->liveStatus.lock()->currentTitle(), c.shown) << c.isLive;
  }
  // A row with no isLive key shows the same as false.
  cell->update(row("{}"), 0);
  EXPECT_EQ(cell->liveStatus.lock()->currentTitle(), "暂停直播");
}

// The same cell goes from section 0 (live item) to section 1 (thread) and back. The third step
// proves the live layout comes back after a thread.
TEST_F(RowCellsTest, ARowShowsALiveItemOrAThreadAndIsReusedBetweenThem) {
  auto cell = bigCell();
  const auto live = row(R"({"talkTitle":"直播中","userName":"甲","replyNum":5,"talkType":"生存直播","isLive":1})");
  const auto thread = row(R"({"talkTitle":"帖子","userName":"乙","replyNum":12,"replyTime":"not a time"})");
  struct Step {
    const platform::JsonValue* item;
    int section;
    std::string title, name, type, status;
    bool replysShown;
  };
  // For the thread row, liveType shows replyNum ("12") and liveStatus shows the time-error text,
  // because "not a time" does not parse. The replys button is hidden. Live rows show replyNum
  // ("5") on replys instead.
  const std::vector<Step> steps{{&live, 0, "直播中", "甲", "生存直播", "正在直播", true},
                                {&thread, 1, "帖子", "乙", "12", "时间格式出错", false},
                                {&live, 0, "直播中", "甲", "生存直播", "正在直播", true}};
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& s = steps[i];
    cell->update(*s.item, s.section);
    EXPECT_EQ(cell->title.lock()->text(), s.title);
    EXPECT_EQ(cell->userName.lock()->currentTitle(), s.name);
    EXPECT_EQ(cell->liveType.lock()->currentTitle(), s.type);
    EXPECT_EQ(cell->liveStatus.lock()->currentTitle(), s.status);
    EXPECT_EQ(!cell->replys.lock()->isHidden(), s.replysShown);
    if (s.replysShown) {
      EXPECT_EQ(cell->replys.lock()->currentTitle(), "5");
    }
    // liveType carries the "replys" image only in the thread section and no image in the live
    // section.
    EXPECT_EQ(image(cell->liveType.lock()->image()), s.section ? "replys" : "none");
  }
  // An empty thread row blanks the title and name, and the cell still has no selection style.
  cell->update(row("{}"), 1);
  EXPECT_EQ(cell->title.lock()->text(), "");
  EXPECT_EQ(cell->userName.lock()->currentTitle(), "");
  EXPECT_EQ(cell->selectionStyle, platform::TableViewCell::SelectionStyle::None);
}

// A name that is not a string (number or null) falls back to forumName, while an empty string
// stays empty. The avatar falls back from headImg to icon the same way. An empty headImg loads
// nothing. Badges show only for "1" or 1, not for "01", " 1", true or "0".
TEST_F(RowCellsTest, ACompactRowFallsBackOnlyWhenTheKeyIsNoStringAndShowsSetBadges) {
  struct Case {
    std::string json;
    std::string name, replies, avatarPath;
    bool pinned, featured;
  };
  const std::vector<Case> cases{
      {R"({"userName":"甲","forumName":"论坛","headImg":"/h.png","icon":"/i.png","isDing":"1","isJing":1})", "甲", "",
       "/h.png", true, true},
      {R"({"userName":7,"forumName":"论坛","headImg":7,"icon":"/i.png","isDing":"0","isJing":"01"})", "论坛", "",
       "/i.png", false, false},
      {R"({"userName":null,"forumName":"论坛","headImg":null,"icon":"/j.png","isDing":true,"isJing":" 1"})", "论坛",
       "", "/j.png", false, false},
      {R"({"userName":"","forumName":"论坛","headImg":"","icon":"/i.png","replyNum":0})", "", "0", "", false, false},
      // Each badge follows its own flag.
      {R"({"userName":"乙","isDing":"1","isJing":"0"})", "乙", "", "", true, false},
      {R"({"userName":"丙","isDing":"0","isJing":1})", "丙", "", "", false, true},
  };
  auto cell = subCell();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Clearing the log means fetched() sees only the loads caused by this case's update.
    peer->clearLog();
    std::string json = c.json;
    // Replaces the first occurrence of each relative path with the peer's full URL. The peer logs
    // only the path, which is why avatarPath stays relative.
    for (const std::string path : {"/h.png", "/i.png", "/j.png"})
      if (auto at = json.find(path); at != std::string::npos) json.replace(at, path.size(), url(path));
    cell->update(row(json));
    // Lets the asynchronous avatar load finish before the checks.
    drain();
    EXPECT_EQ(cell->username.lock()->currentTitle(), c.name);
    EXPECT_EQ(cell->replys.lock()->currentTitle(), c.replies);
    EXPECT_EQ(!cell->imgJian.lock()->isHidden(), c.pinned);
    EXPECT_EQ(!cell->imgJing.lock()->isHidden(), c.featured);
    // With no usable avatar address, nothing is requested and the placeholder avatar stays.
    if (c.avatarPath.empty()) {
      EXPECT_TRUE(fetched().empty());
      EXPECT_EQ(image(cell->username.lock()->image()), "SmallAvatar");
    } else {
      EXPECT_THAT(fetched(), testing::ElementsAre(c.avatarPath));
    }
  }
}

// A 300×300 PNG is scaled down to 20×20 points at the device's scale. The compact cell rounds it
// with a corner radius of 10, half its side. A load that fails leaves the placeholder.
TEST_F(RowCellsTest, ADeliveredAvatarShowsAtTwentyPointsAndAFailedOneLeavesThePlaceholder) {
  auto big = platform::encodePng(*platform::Image::colorImage(platform::Color::white(), {300, 300}));
  peer->script("/big.png", PeerReply::raw(std::string(big->begin(), big->end()), "image/png"));
  auto cell = bigCell();
  cell->update(row(R"({"headImg":")" + url("/big.png") + R"("})"), 0);
  drain();
  auto avatar = cell->userName.lock()->image();
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->size(), (platform::Size{20, 20}));
  EXPECT_EQ(avatar->scale(), platform::Device::current().scale);

  auto compact = subCell();
  compact->update(row(R"({"headImg":")" + url("/big.png") + R"("})"));
  drain();
  EXPECT_EQ(compact->username.lock()->image()->size(), (platform::Size{20, 20}));
  EXPECT_EQ(compact->username.lock()->imageView()->layer().cornerRadius, 10);

  cell->update(row(R"({"headImg":")" + url("/missing.gif") + R"("})"), 0);
  drain();
  EXPECT_EQ(image(cell->userName.lock()->image()), "SmallAvatar");
}

TEST_F(RowCellsTest, AReusedRowNeverShowsTheEarlierRowsPictureOrAvatar) {
  // Each held reply is withheld until release(), and scriptOnce applies it to the first request
  // only. waitForHeld(2) ensures both loads are in flight before the row is replaced.
  peer->scriptOnce("/slow.jpg", PeerReply::raw("", "image/jpeg").held());
  peer->scriptOnce("/slowface.png", PeerReply::raw("", "image/png").held());
  auto cell = bigCell();
  cell->update(row(R"({"mobilePic":")" + url("/slow.jpg") + R"(","headImg":")" + url("/slowface.png") + R"("})"), 1);
  ASSERT_TRUE(peer->waitForHeld(2));
  auto picture = cell->imageV.lock();
  // The placeholder of a picture on its way is no placeholder for good.
  EXPECT_EQ(image(picture->image()), "loading");
  EXPECT_FALSE(picture->showsPlaceholder());
  // The cell moves on to a row without a picture or avatar while both old loads are still pending.
  // The replies are released only afterwards, so they arrive late for a row that no longer wants
  // them.
  cell->update(row(R"({"mobilePic":null,"headImg":""})"), 1);
  peer->clearScripts();
  peer->release();
  drain();
  EXPECT_EQ(image(picture->image()), "loading");
  EXPECT_TRUE(picture->showsPlaceholder()) << "a row without a picture shows the placeholder as one";
  EXPECT_EQ(image(cell->userName.lock()->image()), "SmallAvatar");

  // A picture shown for one row goes when the next row has none.
  cell->update(row(R"({"mobilePic":")" + url("/pic.jpg") + R"("})"), 0);
  drain();
  EXPECT_EQ(image(picture->image()), url("/pic.jpg"));
  EXPECT_FALSE(picture->showsPlaceholder());
  // A non-string mobilePic resets the picture at once, without drain(), so the earlier row's
  // picture never lingers.
  cell->update(row(R"({"mobilePic":3})"), 0);
  EXPECT_EQ(image(picture->image()), "loading");
  EXPECT_TRUE(picture->showsPlaceholder());
  // One whose picture does not come (no usable address, a failed load)
  // keeps the placeholder as one too.
  peer->scriptOnce("/missing.jpg", PeerReply::httpStatus(404));
  for (const std::string& address : {std::string("不是地址"), url("/missing.jpg")}) {
    SCOPED_TRACE(address);
    cell->update(row(R"({"mobilePic":")" + address + R"("})"), 0);
    drain();
    EXPECT_EQ(image(picture->image()), "loading");
    EXPECT_TRUE(picture->showsPlaceholder());
  }
}

}  // namespace
}  // namespace liststest

// The member grid of the settings screen: its geometry on three phone
// widths, which buttons show, delete mode and removing a member, inviting
// into a discussion, and turning a private chat into a discussion that
// closes back to the conversation list.
#include <gmock/gmock.h>

#include <cstdio>

#include "imkit/list/LMChatListViewController.h"
#include "platform/ui/Application.h"
#include "tests/imkit_settings/SettingsFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Driver;
using platform::Rect;

// "x,y,w,h" to a thousandth of a point.
std::string frameText(const Rect& r) {
  // Rendering to text at three decimals lets frames such as 95.625 compare without exact floating
  // equality, and a failure shows a readable diff.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.3f,%.3f,%.3f,%.3f", r.x(), r.y(), r.width(), r.height());
  return buffer;
}

// The user first, then four others: five icons, enough to need a second row when only four columns
// fit.
const std::vector<std::string> kFive = {"me", "a", "b", "c", "d"};

// One phone width with the expected panel, header and icon frames, all in points.
struct WidthCase {
  double width;
  Rect panel;
  Rect header;
  std::vector<Rect> icons;
};
// Names the case by its width in gtest output.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.width; }


class GridWidthTest : public SettingsTest, public ::testing::WithParamInterface<WidthCase> {};

// With "a" as creator and invitation closed (status 1), there is no add or delete button, so only
// member icons are laid out.
TEST_P(GridWidthTest, IconsFillEqualCellsOfTheWidthInRowsOf90Points) {
  const WidthCase& c = GetParam();
  setScreenWidth(c.width);
  // Not the creator, invitation closed: five icons and no buttons.
  client->discussions["d1"] = discussion("d1", "五人", "a", kFive, 1);
  open("d1", 2);
  ASSERT_THAT(grid(), ElementsAre("me", "a", "b", "c", "d"));
  EXPECT_EQ(settings->headsPadView()->frame(), c.panel);
  EXPECT_EQ(settings->outerHeadPadView()->frame(), c.header);
  EXPECT_EQ(settings->headsPadView()->superview(), settings->outerHeadPadView());
  EXPECT_EQ(settings->headsPadView()->layer().cornerRadius, 4);
  // Frames are gathered and compared as one list, so a failure shows every icon's position at
  // once.
  std::vector<std::string> frames, expected;
  for (const auto& icon : settings->iconArray()) {
    EXPECT_EQ(icon->superview(), settings->headsPadView());
    frames.push_back(frameText(icon->frame()));
  }
  for (const auto& r : c.icons) expected.push_back(frameText(r));
  EXPECT_EQ(frames, expected);
}

// The panel is the width less 10 on each side, 90 high per row, and the header adds 10 above and
// below it. In these cases the column count is the panel width over 75 rounded down (300→4, 355→4,
// 394→5). Each cell is the panel width over the columns, and an icon sits (cell − 75)/2 into its
// cell. For example, (88.75 − 75)/2 = 6.875, and the next icon starts at 88.75 + 6.875 = 95.625.
INSTANTIATE_TEST_SUITE_P(
    Widths, GridWidthTest,
    ::testing::Values(
        // 4 columns of 75: no side gap; 2 rows.
        WidthCase{320, Rect(10, 10, 300, 180), Rect(0, 0, 320, 200),
                  {Rect(0, 0, 75, 90), Rect(75, 0, 75, 90), Rect(150, 0, 75, 90), Rect(225, 0, 75, 90),
                   Rect(0, 90, 75, 90)}},
        // 4 columns of 88.75: each icon 6.875 into its cell.
        WidthCase{375, Rect(10, 10, 355, 180), Rect(0, 0, 375, 200),
                  {Rect(6.875, 0, 75, 90), Rect(95.625, 0, 75, 90), Rect(184.375, 0, 75, 90),
                   Rect(273.125, 0, 75, 90), Rect(6.875, 90, 75, 90)}},
        // 5 columns of 78.8: one row.
        WidthCase{414, Rect(10, 10, 394, 90), Rect(0, 0, 414, 110),
                  {Rect(1.9, 0, 75, 90), Rect(80.7, 0, 75, 90), Rect(159.5, 0, 75, 90), Rect(238.3, 0, 75, 90),
                   Rect(317.1, 0, 75, 90)}}),
    [](const auto& info) { return "W" + std::to_string(static_cast<int>(info.param.width)); });

// The creator and invitation status of a two-member discussion, with the grid expected for them.
struct ButtonsCase {
  const char* name;
  const char* creator;
  int inviteStatus;
  std::vector<std::string> grid;
};
void PrintTo(const ButtonsCase& c, std::ostream* os) { *os << c.name; }


class GridButtonsTest : public SettingsTest, public ::testing::WithParamInterface<ButtonsCase> {};

// Add shows while the status is 0 or the user created the discussion. Delete shows only to the
// creator, and add comes before it.
TEST_P(GridButtonsTest, AddShowsWhileTheUserMayInviteDeleteOnlyForTheCreator) {
  const ButtonsCase& c = GetParam();
  client->discussions["d1"] = discussion("d1", "周末", c.creator, {"me", "a"}, c.inviteStatus);
  open("d1", 2);
  EXPECT_EQ(grid(), c.grid);
}

// CreatorClosed still shows add although invitation is closed (1): the creator may invite even
// then.
INSTANTIATE_TEST_SUITE_P(
    Buttons, GridButtonsTest,
    ::testing::Values(ButtonsCase{"MemberOpen", "a", 0, {"me", "a", "+"}},
                      ButtonsCase{"MemberClosed", "a", 1, {"me", "a"}},
                      ButtonsCase{"CreatorOpen", "me", 0, {"me", "a", "+", "-"}},
                      ButtonsCase{"CreatorClosed", "me", 1, {"me", "a", "+", "-"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A private chat (type 1) shows the peer but not the user. One row gives a header of 90 + 20 =
// 110. initViewData rebuilds the grid and asks the notification status again, so the count goes
// from 1 to 2.
TEST_F(SettingsTest, APrivateChatShowsThePeerAndTheAddButtonInOneRow) {
  open("peer", 1);
  EXPECT_THAT(grid(), ElementsAre("peer", "+"));
  EXPECT_EQ(settings->outerHeadPadView()->frame(), Rect(0, 0, 320, 110));
  // A rebuild asks the notification status again.
  EXPECT_EQ(client->callsOf("status?").size(), 1u);
  settings->initViewData({"peer"});
  EXPECT_EQ(client->callsOf("status?").size(), 2u);
}

// A nickname or an avatar the user saves while a discussion's settings are
// open reaches his own tile there at once; the others' tiles stay.
TEST_F(SettingsTest, HisTileShowsTheNicknameAndAvatarHeSavesWhileTheSettingsAreOpen) {
  // The provider keeps the old record, so the new nickname and avatar can reach the user's tile
  // only through setMainUser.
  provider->known = {{"me", imlib::LMUserInfo("me", "方块小王子", "http://127.0.0.1:1/avatar_10001.png")},
                     {"u2", imlib::LMUserInfo("u2", "红石工程师", "http://127.0.0.1:1/avatar_10002.png")}};
  client->discussions["d2001"] = discussion("d2001", "周末建筑队", "me", {"me", "u2"});
  open("d2001", 2);
  auto shown = [&](const std::string& id) {
    auto icon = iconOf(id);
    return icon ? icon->nameLabel()->text() + " " + icon->headImageView()->imageURL() : std::string("(none)");
  };
  EXPECT_EQ(shown("me"), "方块小王子 http://127.0.0.1:1/avatar_10001.png");

  LMKitDataCenter::shareData().setMainUser(imlib::LMUserInfo("me", "方块小王子二号", "http://127.0.0.1:1/3.png"));
  advance(0);
  EXPECT_EQ(shown("me"), "方块小王子二号 http://127.0.0.1:1/3.png");
  EXPECT_EQ(shown("u2"), "红石工程师 http://127.0.0.1:1/avatar_10002.png");
}

// A member named anew (the app's directory answers him otherwise, or the
// client was told another record) shows so on his tile at once; the other
// tiles stay.
TEST_F(SettingsTest, AMemberNamedAnewShowsSoOnHisTile) {
  // Both records change at the provider, but only u1 is announced. Passing no record makes his
  // tile take the provider's new answer, while u2 keeps what it showed.
  provider->known = {{"u1", imlib::LMUserInfo("u1", "方块小王子", "avatar_10001.png")},
                     {"u2", imlib::LMUserInfo("u2", "红石工程师", "avatar_10002.png")}};
  client->discussions["d2001"] = discussion("d2001", "周末建筑队", "me", {"me", "u1", "u2"});
  open("d2001", 2);
  auto shown = [&](const std::string& id) {
    auto icon = iconOf(id);
    return icon ? icon->nameLabel()->text() + " " + icon->headImageView()->imageURL() : std::string("(none)");
  };
  EXPECT_EQ(shown("u1"), "方块小王子 avatar_10001.png");

  provider->known["u1"] = imlib::LMUserInfo("u1", "钻石史蒂夫", "3.png");
  provider->known["u2"] = imlib::LMUserInfo("u2", "红石大师", "r2.png");
  LMKitDataCenter::userInfoChanged("u1", std::nullopt);
  advance(0);
  EXPECT_EQ(shown("u1"), "钻石史蒂夫 3.png");
  EXPECT_EQ(shown("u2"), "红石工程师 avatar_10002.png") << "not named anew";
}

class DeleteModeTest : public SettingsTest {
 protected:
  // Ids of the icons whose delete badge shows, in grid order.
  std::vector<std::string> badged() {
    std::vector<std::string> out;
    for (const auto& icon : settings->iconArray())
      if (icon->isDeleteTipShown()) out.push_back(icon->userId());
    return out;
  }
  // Fails the test when nothing handled the tap, for example a null icon from button or iconOf.
  void tapIcon(const std::shared_ptr<LMHeadIconView>& icon) { ASSERT_TRUE(Driver::tap(icon)); }
  // Buttons are told apart by tag. Returns null when the grid has no button with that tag.
  std::shared_ptr<LMHeadIconView> button(int tag) {
    for (const auto& icon : settings->iconArray())
      if (icon->type == LMHeadIconView::kButton && icon->tag() == tag) return icon;
    return nullptr;
  }
};

// The delete button toggles badges on every member but the user. In delete mode, tapping a badged
// member asks the service to remove him. The grid is then rebuilt from the discussion the answer
// carries (afterChange), and the rebuilt header is set on the table again.
TEST_F(DeleteModeTest, DeleteBadgesEveryoneButTheUserAndARemovalRebuildsFromTheAnswer) {
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a", "b"});
  open("d1", 2);
  tapIcon(button(kLMSettingDeleteButtonTag));
  EXPECT_THAT(badged(), ElementsAre("a", "b"));
  tapIcon(button(kLMSettingDeleteButtonTag));
  EXPECT_THAT(badged(), IsEmpty());

  tapIcon(button(kLMSettingDeleteButtonTag));
  client->afterChange = discussion("d1", "周末", "me", {"me", "b"});
  tapIcon(iconOf("a"));
  advance(1);
  EXPECT_THAT(client->callsOf("remove"), ElementsAre("remove d1 a"));
  EXPECT_THAT(grid(), ElementsAre("me", "b", "+", "-"));
  EXPECT_THAT(badged(), IsEmpty()) << "a rebuild ends delete mode";
  EXPECT_EQ(settings->tableView()->tableHeaderView(), settings->outerHeadPadView());
}

// With afterChange empty, the remove answer is error 30000. The grid is not rebuilt and delete
// mode stays, badge and all.
TEST_F(DeleteModeTest, AFailedRemovalKeepsTheGridAndItsBadges) {
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"});
  open("d1", 2);
  tapIcon(button(kLMSettingDeleteButtonTag));
  client->afterChange.reset();
  tapIcon(iconOf("a"));
  advance(1);
  EXPECT_THAT(grid(), ElementsAre("me", "a", "+", "-"));
  EXPECT_THAT(badged(), ElementsAre("a"));
}

// Outside delete mode, a member tap goes only to the portrait callback, and with none set it does
// nothing. With one set, it receives the settings screen and the provider's record. Since "me" is
// unknown to the provider, the callback gets an empty id with the name 用户.
TEST_F(DeleteModeTest, AMemberTapOutsideDeleteModeGoesToThePortraitCallbackIfAny) {
  provider->known["a"] = imlib::LMUserInfo("a", "阿", "");
  client->discussions["d1"] = discussion("d1", "周末", "me", {"me", "a"});
  open("d1", 2);
  tapIcon(iconOf("a"));  // no callback: nothing
  EXPECT_THAT(client->callsOf("remove"), IsEmpty());

  std::vector<std::string> tapped;
  LMKitDataCenter::shareData().setUserPortraitclickBlock(
      [&](const std::shared_ptr<platform::ViewController>& presenter, const imlib::LMUserInfo& user) {
        EXPECT_EQ(presenter, settings);
        tapped.push_back(user.userId() + ":" + user.name());
      });
  tapIcon(iconOf("a"));
  // The user's own icon has no badge in delete mode: its tap still goes to the callback.
  tapIcon(button(kLMSettingDeleteButtonTag));
  tapIcon(iconOf("me"));
  EXPECT_THAT(tapped, ElementsAre("a:阿", ":用户"));
  EXPECT_THAT(client->callsOf("remove"), IsEmpty());
}

// The picker the add button presented.
std::shared_ptr<LMSelectPersonViewController> presentedPicker(const LMChatSettingViewController& settings) {
  // The picker is presented inside its own navigation controller from the settings' stack. Returns
  // null when something else, or nothing, is presented.
  auto wrapper = std::dynamic_pointer_cast<platform::NavigationController>(
      settings.navigationController()->presentedViewController());
  return wrapper ? std::dynamic_pointer_cast<LMSelectPersonViewController>(wrapper->topViewController()) : nullptr;
}

// The user is not the creator, so add shows only because invitation is open (0). The picker is
// multi-select in mode 2, preselects the other members without the user, and carries the
// discussion to invite into. Picked ids go out joined by commas, and the grid rebuilds from
// afterChange. An empty pick sends nothing.
TEST_F(SettingsTest, InvitingPassesTheOtherMembersToThePickerAndAddsThePickedIds) {
  client->discussions["d1"] = discussion("d1", "周末", "a", {"me", "a"}, 0);
  open("d1", 2);
  ASSERT_TRUE(tapNamed("add_members"));
  advance(1);
  auto picker = presentedPicker(*settings);
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->isMultiSelect);
  EXPECT_EQ(picker->useMode, 2);
  EXPECT_THAT(picker->preSelectedUserIds, ElementsAre("a"));
  ASSERT_TRUE(picker->discussionInfo_invite);
  EXPECT_EQ(picker->discussionInfo_invite->discussionId, "d1");

  client->afterChange = discussion("d1", "周末", "a", {"me", "a", "b", "c"}, 0);
  settings->didSelectedPersons({imlib::LMUserInfo("b", "B", ""), imlib::LMUserInfo("c", "C", "")}, *picker);
  advance(1);
  EXPECT_THAT(client->callsOf("invite"), ElementsAre("invite d1 b,c"));
  EXPECT_THAT(grid(), ElementsAre("me", "a", "b", "c", "+"));

  // Nobody picked: nothing is sent.
  settings->didSelectedPersons({}, *picker);
  EXPECT_EQ(client->callsOf("invite").size(), 1u);
}

// One creation case from a private chat: whether the provider knows the peer, who is picked, and
// the expected create line.
struct CreateCase {
  const char* name;
  bool peerKnown;
  std::vector<std::string> picked;
  const char* request;  // empty: nothing is sent
};
void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.name; }


class CreateNameTest : public SettingsTest, public ::testing::WithParamInterface<CreateCase> {};

// From a private chat the picker opens in mode 1 with the peer preselected. The name joins the
// peer's name, when known, and the picked names in order. The id list always starts with the peer.
// With no name at all, nothing is sent.
TEST_P(CreateNameTest, ANewDiscussionIsNamedAfterThePeerAndThePickedInOrder) {
  const CreateCase& c = GetParam();
  if (c.peerKnown) provider->known["peer"] = imlib::LMUserInfo("peer", "A", "");
  open("peer", 1);
  ASSERT_TRUE(tapNamed("add_members"));
  advance(1);
  auto picker = presentedPicker(*settings);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->useMode, 1);
  EXPECT_THAT(picker->preSelectedUserIds, ElementsAre("peer"));
  std::vector<imlib::LMUserInfo> persons;
  // Each picked person is named by his id's first letter upper-cased, so "b" becomes "B".
  for (const auto& id : c.picked) persons.emplace_back(id, std::string(1, static_cast<char>(std::toupper(id[0]))), "");
  settings->didSelectedPersons(persons, *picker);
  // An empty request string stands for no create call.
  if (*c.request)
    EXPECT_THAT(client->callsOf("create"), ElementsAre(c.request));
  else
    EXPECT_THAT(client->callsOf("create"), IsEmpty());
}

// UnknownPeer drops the peer from the name but not from the ids. NobodyNamed has an unknown peer
// and no pick, so there is no name and no request.
INSTANTIATE_TEST_SUITE_P(
    Names, CreateNameTest,
    ::testing::Values(CreateCase{"PeerAndTwo", true, {"b", "c"}, "create A,B,C peer,b,c"},
                      CreateCase{"UnknownPeer", false, {"b", "c"}, "create B,C peer,b,c"},
                      CreateCase{"PeerAlone", true, {}, "create A peer"},
                      CreateCase{"NobodyNamed", false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The app's chat tab is a subclass of the kit's conversation list.
class ChatTab : public LMChatListViewController {};

// The stack is tab, chat, settings. Once the created discussion comes back, the stack returns to
// the tab, found even though its class is only a subclass of the kit's list.
TEST_F(SettingsTest, ADiscussionMadeFromAPrivateChatReturnsToTheListEvenASubclassOfIt) {
  provider->known["peer"] = imlib::LMUserInfo("peer", "A", "");
  client->created = discussion("d9", "A,B", "me", {"me", "peer", "b"});
  auto tab = std::make_shared<ChatTab>();
  auto chat = std::make_shared<platform::ViewController>();
  open("peer", 1, {tab, chat});
  ASSERT_TRUE(tapNamed("add_members"));
  advance(1);
  auto picker = presentedPicker(*settings);
  ASSERT_TRUE(picker);
  settings->didSelectedPersons({imlib::LMUserInfo("b", "B", "")}, *picker);
  advance(1);
  EXPECT_THAT(client->callsOf("create"), ElementsAre("create A,B peer,b"));
  EXPECT_EQ(nav->topViewController(), tab);
}

// created is unset, so the create answer is error 30000. onAddButtonClicked opens the picker
// without a tap. The failure shows one alert, and the settings stay on top.
TEST_F(SettingsTest, AFailedCreationAlertsAndKeepsTheScreen) {
  provider->known["peer"] = imlib::LMUserInfo("peer", "A", "");
  open("peer", 1, {std::make_shared<ChatTab>()});
  settings->onAddButtonClicked(1);
  advance(1);
  auto picker = presentedPicker(*settings);
  ASSERT_TRUE(picker);
  settings->didSelectedPersons({imlib::LMUserInfo("b", "B", "")}, *picker);
  advance(1);
  auto alerts = platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(), "创建讨论组失败");
  EXPECT_EQ(nav->topViewController(), settings);
}

}  // namespace
}  // namespace imkit::testing

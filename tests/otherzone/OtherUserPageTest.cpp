// Another user's page against the community peer: the follow status and
// the first list going out together, the bottom bar, follow and unfollow
// with every outcome, one's own page, the private chat, the page without
// its bar, the works list and paging, replies for a list left behind, the
// fading bar and the header.
#include <gmock/gmock.h>

#include <optional>

#include "imkit/facade/LMChatPlaceholder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/ScreenReader.h"
#include "shell/friends/FollowedUsers.h"
#include "shell/pages/AccountPages.h"
#include "testpeers/community/SampleCommunity.h"
#include "tests/mine/UserPagesFixture.h"

namespace userpagestest {
namespace {

using platform::Analytics;
using testing::ElementsAre;
using Param = std::pair<std::string, std::string>;

// The follow state is read both from the page's button and straight from the peer's data, so a
// button change can be matched with what was stored.
class OtherUserPageTest : public UserPagesTest {
 protected:
  // The button lives on the bottom bar, which a page can lack, so tests ASSERT it before use.
  std::shared_ptr<platform::Button> followButton(const std::shared_ptr<otherzone::otherViewController>& page) {
    return page->btnAttention;
  }
  bool follows(int64_t a, int64_t b) {
    return peer->community()->read([&](const testpeers::SampleData& d) { return d.isFollowing(a, b); });
  }
};

// Both requests are held, so two held requests prove the follow status and the first dynamics page
// go out together. After release, the button's tag 1 and "移出背包" mean 10001 already follows 10002.
TEST_F(OtherUserPageTest, FollowStatusAndDynamicsGoOutTogetherThenBarHeaderAndRowsShow) {
  shell::appUserId = 10001;
  peer->holdNext("isAttention");
  peer->holdNext("center");
  auto page = openOther(10002, true, false);
  ASSERT_TRUE(peer->waitForHeld(2)) << "both requests are out before either is answered";
  // Running the loop while the replies are held lets the loading HUD appear.
  loop->runUntilIdle();
  ASSERT_EQ(platform::ProgressHud::visibleHuds().size(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds()[0]->labelText, "正在加载");
  EXPECT_THAT(params(sent("isAttention")[0]),
              ElementsAre(Param{"act", "isAttention"}, Param{"ownerId", "10001"}, Param{"otherId", "10002"}));
  EXPECT_EQ(sent("isAttention")[0].method, "GET");
  EXPECT_THAT(params(sent("center")[0]), ElementsAre(Param{"act", "center"}, Param{"id", "10002"},
                                                     Param{"page", "1"}, Param{"type", "dynamic"}));
  peer->release();
  drain();
  // One second of virtual time lets the HUD hide.
  advance(1);
  EXPECT_EQ(hudCount(), 0u);

  ASSERT_TRUE(followButton(page));
  EXPECT_EQ(followButton(page)->currentTitle(), "移出背包");
  EXPECT_EQ(followButton(page)->tag(), 1);
  EXPECT_TRUE(Driver::isShown("和TA聊天"));
  // The bar takes the bottom 50 points of the 480-point screen. The table starts 64 points up,
  // under the navigation bar, and its height is 480 − 50 + 64 = 494.
  EXPECT_EQ(page->popWindow->frame(), platform::Rect(0, 430, 320, 50));
  EXPECT_EQ(page->tableView->frame(), platform::Rect(0, -64, 320, 494));
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("begin:otherView"));

  EXPECT_THAT(ids(page->list->datasource()), ElementsAre("503", "505", "502"));
  // Dynamics rows are 100 high; the works rows later are 80.
  EXPECT_EQ(page->tableView->rectForRow({0, 0}).height(), 100);
  auto head = page->otherhead;
  EXPECT_EQ(head->nickname.lock()->text(), "红石工程师");
  EXPECT_EQ(head->locationCity.lock()->currentTitle(), "上海");
  EXPECT_EQ(head->btnDynamic.lock()->currentTitle(), "3");
  EXPECT_EQ(head->btnWork.lock()->currentTitle(), "2");
  EXPECT_EQ(head->roundProgressView.lock()->levelBadge()->currentTitle(), "lv.20");
  EXPECT_EQ(head->view()->frame().height(), 300);
}

// Tag 2 with "加入背包" means not following, and tag 1 with "移出背包" means following. The button flips
// only after an "ok" reply.
TEST_F(OtherUserPageTest, FollowAndUnfollowFlipOnlyOnOkToTheStateSent) {
  // Every list of followed users hears of each accepted change, of no other.
  int followsChanged = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kFollowedUsersChangedNotification, [&](const platform::Notification&) { ++followsChanged; });
  shell::appUserId = 10002;
  auto page = openOther(10003);
  auto button = followButton(page);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), "加入背包");
  EXPECT_EQ(button->tag(), 2);

  // The capture starts before the tap so it holds the log line the follow writes.
  platform::ConsoleCapture console;
  ASSERT_TRUE(Driver::tapText("加入背包"));
  drain();
  ASSERT_EQ(sent("attention").size(), 1u);
  EXPECT_EQ(sent("attention")[0].method, "POST");
  EXPECT_THAT(params(sent("attention")[0]),
              ElementsAre(Param{"act", "attention"}, Param{"ownerId", "10002"}, Param{"otherId", "10003"}));
  EXPECT_EQ(button->currentTitle(), "移出背包");
  EXPECT_EQ(button->tag(), 1);
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"操作成功", "操作成功", 3}));
  EXPECT_TRUE(console.contains("背包:"));
  EXPECT_TRUE(follows(10002, 10003));
  EXPECT_EQ(Analytics::shared().events("OtherCenter").back().at("Type"), "toBag");
  EXPECT_EQ(followsChanged, 1);

  ASSERT_TRUE(Driver::tapText("移出背包"));
  drain();
  ASSERT_EQ(sent("cancleAttention").size(), 1u);
  EXPECT_EQ(button->currentTitle(), "加入背包");
  EXPECT_EQ(button->tag(), 2);
  EXPECT_FALSE(follows(10002, 10003));
  EXPECT_EQ(followsChanged, 2);

  // Refused or failed: the button keeps its state.
  for (auto reply : {PeerReply::failure("busy"), PeerReply::httpStatus(500), PeerReply::dropConnection()}) {
    peer->scriptOnce("attention", reply);
    ASSERT_TRUE(Driver::tapText("加入背包"));
    drain();
    EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"出错啦~!", "操作失败,请重试", 2}));
    EXPECT_EQ(button->currentTitle(), "加入背包");
    EXPECT_EQ(button->tag(), 2);
    EXPECT_EQ(followsChanged, 2);
  }

  // Two quick taps before any reply: both ask to follow, and following is
  // where it ends.
  peer->holdNext("attention");
  peer->holdNext("attention");
  ASSERT_TRUE(Driver::tapText("加入背包"));
  ASSERT_TRUE(Driver::tapText("加入背包"));
  ASSERT_TRUE(peer->waitForHeld(2));
  peer->release();
  drain();
  EXPECT_EQ(button->currentTitle(), "移出背包");
  EXPECT_EQ(button->tag(), 1);
  EXPECT_TRUE(follows(10002, 10003));
  EXPECT_EQ(followsChanged, 4);
}

// Three pages are pushed on one stack, and the tap hits the shown page, the second page of 10003.
// The first page, hidden beneath it, must flip too, while 10004's page keeps its title.
TEST_F(OtherUserPageTest, AFollowOnOnePageOfAUserFlipsHisPagesLeftUnderItAndNoOthers) {
  shell::appUserId = 10002;
  auto someoneElse = openOther(10004);
  const std::string someoneElsesButton = followButton(someoneElse)->currentTitle();
  auto first = openOther(10003);
  auto second = openOther(10003);
  ASSERT_TRUE(Driver::tapText("加入背包"));
  drain();
  for (const auto& page : {first, second}) {
    EXPECT_EQ(followButton(page)->currentTitle(), "移出背包");
    EXPECT_EQ(followButton(page)->tag(), 1);
  }
  EXPECT_EQ(followButton(someoneElse)->currentTitle(), someoneElsesButton);

  // Back on the first page, its button unfollows.
  Driver::tapBack(nav);
  settlePush(false);
  ASSERT_EQ(nav->topViewController(), first);
  ASSERT_TRUE(Driver::tapText("移出背包"));
  drain();
  // Only one unfollow goes out, yet both pages of 10003 flip back.
  EXPECT_EQ(sent("cancleAttention").size(), 1u);
  EXPECT_EQ(followButton(first)->currentTitle(), "加入背包");
  EXPECT_EQ(followButton(second)->currentTitle(), "加入背包");
}

// Following oneself is refused on the page itself, with no request, though the tap is still
// reported.
TEST_F(OtherUserPageTest, OnesOwnPageRefusesTheFollowAndSendsNothing) {
  shell::appUserId = 10002;
  auto page = openOther(10002);
  ASSERT_TRUE(Driver::tapText("加入背包"));
  drain();
  EXPECT_TRUE(sent("attention").empty());
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"出错啦~!", "你不能添加自己为好友", 2}));
  EXPECT_EQ(Analytics::shared().events("OtherCenter").back().at("Type"), "toBag");
  EXPECT_EQ(followButton(page)->currentTitle(), "加入背包");
}

// pushNavigationController points elsewhere here, so the chat landing on nav shows it is pushed on
// the stack that holds the page. The target is "u" plus the id, named by the record's nickname.
TEST_F(OtherUserPageTest, ChatOpensThePrivateChatOnThePagesOwnStackOnceTheRecordNamesTheUser) {
  shell::appUserId = 10001;
  auto elsewhere = platform::NavigationController::make(std::make_shared<platform::ViewController>());
  showFrame();
  shell::pushNavigationController = elsewhere;
  auto page = openOther(10002);
  ASSERT_TRUE(Driver::tapText("和TA聊天"));
  advance(platform::kTransitionDuration);
  auto chat = liststest::topAs<imkit::LMChatPlaceholderViewController>(nav);
  ASSERT_TRUE(chat) << "pushed on the stack that shows the page";
  EXPECT_EQ(elsewhere->viewControllers().size(), 1u);
  EXPECT_EQ(chat->options().portraitStyle, 1);
  EXPECT_EQ(chat->options().currentTarget, "u10002");
  EXPECT_EQ(chat->options().currentTargetName, "红石工程师");
  EXPECT_EQ(chat->options().conversationType, 1u);
  EXPECT_TRUE(chat->hidesBottomBarWhenPushed);
  // shownTitle falls back to the page's title, so this checks the chat's title rather than a
  // visible label.
  EXPECT_EQ(nav->navigationBar()->shownTitle(), "红石工程师");
  EXPECT_EQ(Analytics::shared().events("OtherCenter").back().at("Type"), "toChat");
  Driver::tapBack(nav);
  advance(platform::kTransitionDuration);

  // No record yet, or a record without "name": no chat with an empty target.
  for (auto reply : {PeerReply::failure("busy"), PeerReply::ok(R"({"list":{},"user":{"id":10003,"nike":"无名"}})")}) {
    peer->scriptOnce("center", reply);
    auto other = openOther(10003);
    ASSERT_TRUE(Driver::tapText("和TA聊天"));
    advance(platform::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), other);
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
  }
}

// Logged out there is no account to chat from: the chat button opens the
// login page on the page's stack, and no chat.
TEST_F(OtherUserPageTest, LoggedOutTheChatButtonOpensTheLoginPageAndNoChat) {
  shell::appUserId = 0;
  showFrame();
  auto page = openOther(10002);
  ASSERT_TRUE(Driver::tapText("和TA聊天"));
  advance(platform::kTransitionDuration);
  EXPECT_TRUE(liststest::topAs<shell::NewLogin>(nav));
  // No chat page is anywhere on the stack, not just absent from the top.
  for (const auto& shown : nav->viewControllers())
    EXPECT_FALSE(std::dynamic_pointer_cast<imkit::LMChatPlaceholderViewController>(shown));
  EXPECT_EQ(Analytics::shared().events("OtherCenter").back().at("Type"), "toChat");
}

// Back from a login through its chat button, the page reads the user's
// follow: 10001 follows 红石工程师, so its button offers "移出背包".
TEST_F(OtherUserPageTest, BackFromALoginThroughItsChatButtonThePageShowsTheUsersFollow) {
  shell::appUserId = 0;
  showFrame();
  auto page = openOther(10002);
  ASSERT_TRUE(followButton(page));
  ASSERT_EQ(followButton(page)->currentTitle(), "加入背包");
  const auto bar = page->popWindow;
  ASSERT_TRUE(Driver::tapText("和TA聊天"));
  advance(platform::kTransitionDuration);
  ASSERT_TRUE(liststest::topAs<shell::NewLogin>(nav));
  // Setting the id stands for the account the login page would have set.
  shell::appUserId = 10001;  // the login page took the account
  nav->popViewController(false);
  drain();
  ASSERT_EQ(nav->topViewController(), page);
  // Coming back into view, the page asks for the follow status again with the new owner.
  ASSERT_EQ(sent("isAttention").size(), 2u);
  EXPECT_EQ(sent("isAttention")[1].param("ownerId"), "10001");
  EXPECT_EQ(followButton(page)->currentTitle(), "移出背包");
  EXPECT_EQ(followButton(page)->tag(), 1);
  EXPECT_EQ(page->popWindow, bar) << "the bar it had, its button set";
}

// Without showPop the follow status is still requested, but no bar is built. The table then spans
// 480 + 64 = 544.
TEST_F(OtherUserPageTest, WithoutShowPopOrAFollowStatusThereIsNoBar) {
  shell::appUserId = 10001;
  auto page = openOther(10002, false);
  EXPECT_EQ(sent("isAttention").size(), 1u);
  EXPECT_FALSE(page->popWindow);
  EXPECT_FALSE(Driver::isShown("和TA聊天"));
  EXPECT_EQ(page->tableView->frame(), platform::Rect(0, -64, 320, 544));

  platform::ConsoleCapture console;
  // A failed status request also leaves the page with no bar, and only logs the error.
  peer->scriptOnce("isAttention", PeerReply::dropConnection());
  auto failed = openOther(10003);
  EXPECT_FALSE(failed->popWindow);
  EXPECT_TRUE(console.contains("Error: "));
}

// The works list asks for page 1 of type "work" with no messageType. Its two rows fit in one page,
// so the log reports no more data.
TEST_F(OtherUserPageTest, WorksPagingAndRepliesForAListLeftBehind) {
  shell::appUserId = 10001;
  auto page = openOther(10002);
  platform::ConsoleCapture console;
  ASSERT_TRUE(Driver::tapText("作品"));
  drain();
  auto center = sent("center").back();
  EXPECT_EQ(center.param("type"), "work");
  EXPECT_EQ(center.param("page"), "1");
  EXPECT_FALSE(center.hasParam("messageType"));
  EXPECT_THAT(ids(page->list->datasource()), ElementsAre("502", "505"));
  EXPECT_EQ(page->tableView->rectForRow({0, 0}).height(), 80);
  EXPECT_TRUE(console.contains("最大值了,noMoreData"));
  EXPECT_EQ(Analytics::shared().events("OtherCenter").back().at("Type"), "Work");

  // Tapping the chosen button again reloads that list.
  ASSERT_TRUE(Driver::tapText("作品"));
  drain();
  EXPECT_EQ(sent("center").back().param("type"), "work");

  console.clear();
  // 10 of 25 rows on page 1 leave more pages, so the log reports that the end was not reached and
  // the load-more footer shows.
  peer->scriptOnce("center", PeerReply::ok(R"({"list":{"page":1,"pageSize":10,"allCount":25,"data":[)" +
                                           std::string(R"({"id":1},{"id":2},{"id":3},{"id":4},{"id":5},)") +
                                           R"({"id":6},{"id":7},{"id":8},{"id":9},{"id":10}]},"user":{"id":10002}})"));
  Driver::pullToRefresh(page->tableView);
  drain();
  EXPECT_TRUE(console.contains("没有达到最大值 false"));
  EXPECT_FALSE(page->tableView->loadMoreFooter()->isHidden());

  // A pull held while the list switches back to the dynamics.
  peer->scriptOnce("center", PeerReply::ok(R"({"list":{"page":1,"data":[{"id":77}]},"user":{"nike":"旧的"}})").held());
  Driver::pullToRefresh(page->tableView);
  ASSERT_TRUE(peer->waitForHeld(1));
  ASSERT_TRUE(Driver::tapText("动态"));
  // The dynamics' three rows load while only the held pull is pending, and the switch has already
  // ended the refresh.
  waitUntil([&] { return http->pendingCount() == 1 && page->list->datasource().size() == 3; });
  EXPECT_TRUE(page->tableView->refreshHeader()->isRefreshing() == false);
  peer->release();
  drain();
  EXPECT_THAT(ids(page->list->datasource()), ElementsAre("503", "505", "502"));
  EXPECT_EQ(page->otherhead->nickname.lock()->text(), "红石工程师");
  EXPECT_EQ(hudCount(), 0u);
}

// Six more dynamics make the table tall enough to scroll past 146.
TEST_F(OtherUserPageTest, TheBarFadesInWithTheUsersNameAndIsRestoredOnLeaving) {
  shell::appUserId = 10001;
  auto many = testpeers::SampleData::standard();
  for (int i = 0; i < 6; ++i) {
    testpeers::SampleMessage m;
    m.ownerId = 10002;
    m.list = "dynamic";
    m.type = "talk_add";
    m.talkId = 502;
    m.insertTime = "2025-11-0" + std::to_string(i + 1) + " 10:00:00.000";
    many.messages.push_back(m);
  }
  useCommunity(many);
  auto page = openOther(10002);
  auto bar = nav->navigationBar();
  Driver::scrollTo(page->tableView, {0, 82});
  // The expected alphas, 0.5 at 82 and 1.5 at 146, grow by 1 per 64 points of scroll. At 40 the
  // alpha is 0 and the name is hidden.
  EXPECT_NEAR(bar->overlayColor()->alpha, 0.5, 1e-9);
  EXPECT_EQ(barShows(bar), "红石工程师");
  Driver::scrollTo(page->tableView, {0, 40});
  EXPECT_EQ(barShows(bar), "");
  EXPECT_EQ(bar->overlayColor()->alpha, 0);

  // Back from a thread with the list beyond 64: the bar stays as scrolled.
  Driver::scrollTo(page->tableView, {0, 146});
  Driver::tapRow(page->tableView, {0, 0});
  advance(platform::kTransitionDuration);
  EXPECT_TRUE(liststest::topAs<shell::TalkDetail>(nav));
  // Leaving the page for a thread puts back the opaque bar colour and shows the tab bar.
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D152");
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  Driver::tapBack(nav);
  advance(1);
  // Returning restores the page's scrolled alpha of 1.5. Leaving the page again restores the bar
  // and logs the page's end.
  EXPECT_NEAR(bar->overlayColor()->alpha, 1.5, 1e-9);
  Driver::tapBack(nav);
  advance(1);
  EXPECT_EQ(bar->overlayColor()->toHex(), "#43D152");
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  EXPECT_THAT(Analytics::shared().pageViews(), testing::Contains("end:otherView"));
}

// The bar shows no name near the top; the page is named for the screen
// reader by the nickname it loaded, else (its load failed) by the one its
// opener showed.
TEST_F(OtherUserPageTest, APageIsNamedByTheNicknameItLoadedElseByTheOneItsOpenerKnew) {
  // The opener's name "红石老王" is replaced by the loaded nickname, but kept when the load is refused
  // or fails. At the top the bar shows no name either way.
  shell::appUserId = 10001;
  showFrame();
  struct Case {
    const char* name;
    std::optional<PeerReply> center;
    const char* heading;
  };
  const Case cases[] = {{"loaded", std::nullopt, "红石工程师"},
                        {"refused", PeerReply::failure("busy"), "红石老王"},
                        {"failed", PeerReply::httpStatus(500), "红石老王"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.center) peer->scriptOnce("center", *c.center);
    shell::ZVUtils::pushOtherUserPage(nav, 10002, true, "红石老王");
    settlePush(true);
    ASSERT_TRUE(liststest::topAs<otherzone::otherViewController>(nav));
    EXPECT_EQ(platform::ScreenReader::read().title(), c.heading);
    EXPECT_EQ(barShows(nav->navigationBar()), "");
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
  }
}

// A first page that failed leaves the list with the failure's picture and
// words, however often the table asks for its rows again (its first layout
// comes after the failure here, as when the page is pushed over a list that
// still settles; a resize is another); another list takes them away.
TEST_F(OtherUserPageTest, AFailedFirstPageShowsTheFailureUntilAnotherListComes) {
  // Both an HTTP 500 and a dropped connection must leave the failure picture and words.
  shell::appUserId = 10001;
  for (auto reply : {PeerReply::httpStatus(500), PeerReply::dropConnection()}) {
    peer->scriptOnce("center", reply);
    auto page = openOther(10002);
    auto failureShown = [&] {
      auto background = page->tableView->backgroundView();
      if (!background) return std::string("no background");
      auto pictures = Driver::findAllOf<platform::ImageView>(background);
      if (pictures.empty() || !pictures.front()->image()) return std::string("no picture");
      return pictures.front()->image()->label() + (Driver::isShown("数据加载失败", background) ? " 数据加载失败" : "");
    };
    EXPECT_EQ(failureShown(), "load_error 数据加载失败");
    platform::Rect f = page->view()->frame();
    // Widening the view by 40 points makes the table lay out and ask for its rows again.
    page->view()->setFrame(platform::Rect(f.x(), f.y(), f.width() + 40, f.height()));
    Driver::settle();
    EXPECT_EQ(failureShown(), "load_error 数据加载失败");
    page->view()->setFrame(f);

    ASSERT_TRUE(Driver::tapText("作品"));
    drain();
    EXPECT_THAT(ids(page->list->datasource()), ElementsAre("502", "505"));
    // A list that loads removes the failure background entirely.
    EXPECT_FALSE(page->tableView->backgroundView());
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
  }
}

TEST_F(OtherUserPageTest, HeaderShowsTheCityAsGivenAndSharesTheUsersPage) {
  shell::appUserId = 10001;
  // An empty "addr" is shown as given, while null shows "未定位".
  const std::pair<const char*, const char*> cities[] = {{R"("addr":"")", ""}, {R"("addr":null)", "未定位"}};
  for (const auto& [addr, shown] : cities) {
    SCOPED_TRACE(addr);
    peer->scriptOnce("center", PeerReply::ok(std::string(R"({"list":{},"user":{"id":10003,)") + addr + "}}"));
    auto page = openOther(10003);
    EXPECT_EQ(page->otherhead->locationCity.lock()->currentTitle(), shown);
    Driver::tapBack(nav);
    advance(platform::kTransitionDuration);
  }
  auto& kit = platform::ShareKit::shared();
  kit.reset();
  auto page = openOther(10002);
  // The header's report, then the share's start, both before the panel opens.
  auto reports = eventsAtTap([] { ASSERT_TRUE(Driver::tapText("分享")); });
  EXPECT_EQ(reports, (std::vector<std::string>{"OtherCenter Share, panels 0", "Share start, panels 0"}));
  ASSERT_EQ(kit.panelRequests().size(), 1u);
  EXPECT_EQ(kit.panelRequests()[0].presenter.lock(), page);
  // The share link is the user's page on the peer's host: /u/10002.
  EXPECT_EQ(kit.defaultData("wxsession").url, "http://127.0.0.1:" + std::to_string(peer->port()) + "/u/10002");
  EXPECT_EQ(Analytics::shared().events("Share").back(),
            (platform::Analytics::Attributes{{"Address", "他人空间"}, {"Type", "start"}}));
  // This header shows the banner first, then reports the success.
  size_t banners = 0;
  auto seen = bannersAtShareEvents([] { ASSERT_TRUE(Driver::tapText("wxsession")); }, banners);
  // The banner count at the "Share" success event is already one higher, so the banner comes
  // first.
  EXPECT_EQ(seen, std::vector<size_t>{banners + 1});
  EXPECT_EQ(platform::Banner::history().size(), banners + 1);
  EXPECT_EQ(platform::Banner::history().back(), (platform::BannerRecord{"操作成功", "分享成功", 3}));
  EXPECT_EQ(Analytics::shared().events("Share").back().at("Type"), "Success");
  // ShareKit is shared, so it is reset to keep this test's panels and data out of later tests.
  kit.reset();
}

}  // namespace
}  // namespace userpagestest

// The thread lists after the user's own posts, as a person meets them: a
// reply accepted on a thread (the quick reply, the follow-up) reloads the
// lists that show it (the community tab's forum lists, the live tab, the
// backpack's collected threads, the user centre's works), so its row
// counts the reply where the service now orders it, and a forum list
// reloaded for an own reply or thread shows its first rows, however far it
// was scrolled.
#include <gmock/gmock.h>

#include "backpacker/BackpackScenes.h"
#include "backpacker/backpackerViewController.h"
#include "main/TalkList.h"
#include "main/communityViewController.h"
#include "main/liveViewController.h"
#include "mine/MineScenes.h"
#include "mine/SearchViewController.h"
#include "mine/mineTableViewController.h"
#include "platform/core/DateText.h"
#include "shell/ZVUtils.h"
#include "shell/pages/UserPages.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

class ThreadListsTest : public ThreadPagesTest {
 protected:
  void SetUp() override {
    ThreadPagesTest::SetUp();
    // 红石科技 gets eight newer threads, so its two sample threads (505, and
    // 506 with its 12 replies) end the first page, out of view.
    peer->community()->write([](testpeers::SampleData& d) {
      for (int i = 1; i <= 8; ++i) {
        testpeers::SampleTalk t;
        t.id = 700 + i;
        t.forumId = 3;
        t.userId = 10002;
        t.talkTitle = "红石教程第" + std::to_string(i) + "课";
        t.replyTime = "2026-01-0" + std::to_string(i) + " 10:00:00.000";
        d.talks.push_back(t);
      }
    });
    clock->setWall(*platform::parseDate("2026-12-14 09:30:00.000"));
  }

  // The community tab logged in as 10001, showing 红石科技's list scrolled to
  // its end.
  std::shared_ptr<lists::TalkList> openScrolledForum() {
    shell::appUserId = 10001;
    tab = showTab(shell::kCommunityTab);
    community = liststest::topAs<lists::communityViewController>(tab);
    EXPECT_TRUE(community);
    if (!community) return nullptr;
    drain();
    community->topScrollView->userTapTab(2);
    drain();
    auto list = std::dynamic_pointer_cast<lists::TalkList>(community->scrollPages.at(2));
    EXPECT_TRUE(list && list->data && list->data->size() == 10u);
    if (!list) return nullptr;
    scrollToEnd(*list);
    EXPECT_GT(list->tableView->contentOffset().y, 0);
    EXPECT_FALSE(Driver::isShown("红石教程第8课"));
    return list;
  }
  // Scrolls `list` to its end as a finger does; the footer's request for a
  // next page (there is none) is answered before anything is read.
  void scrollToEnd(const lists::TalkList& list) {
    Driver::scrollToEnd(list.tableView);
    drain();
  }
  // Opens thread `title` from the list on the screen, its posts loaded.
  std::shared_ptr<talk::TalkDetail> openFromList(const std::string& title) {
    tapLink(title);
    advance(platform::kTransitionDuration);
    Driver::settle();
    auto page = liststest::topAs<talk::TalkDetail>(tab);
    EXPECT_TRUE(page);
    if (page) waitUntil([&] { return Driver::isShown(title + "。欢迎大家一起讨论。"); });
    return page;
  }
  void back() {
    tab->popViewController(false);
    Driver::settle();
  }
  // First-page requests of forum `forumId`'s list.
  size_t asked(const std::string& forumId) {
    size_t n = 0;
    for (const auto& r : sent("talkList")) n += r.param("forumId") == forumId && r.param("page") == "1";
    return n;
  }
  static bool showsFirstRows(const lists::TalkList& list) {
    return list.tableView->contentOffset().y == -list.tableView->contentInset().top;
  }
  static std::string firstRow(const lists::TalkList& list, const char* key) {
    return list.data && !list.data->empty() ? list.data->front().text(key) : "";
  }

  std::shared_ptr<platform::NavigationController> tab;
  std::shared_ptr<lists::communityViewController> community;
};

// The quick reply and the follow-up each bring 506 to the top of 红石科技's
// list with its new count; a refused reply reloads nothing, and a list that
// does not show the thread is left alone.
TEST_F(ThreadListsTest, AnAcceptedReplyShowsInTheListsThatShowItsThread) {
  auto list = openScrolledForum();
  ASSERT_TRUE(list);
  const size_t otherForums = asked("1") + asked("2");
  auto thread = openFromList("红石中继器延迟详解");
  ASSERT_TRUE(thread);

  peer->scriptOnce("replyTalk", PeerReply::failure("服务器忙"));
  openReplyBar();
  Driver::typeText("被拒的回复");
  tapLink("发送");
  drain();
  EXPECT_EQ(lastBanner(), "回复失败,请稍候再试");
  EXPECT_EQ(asked("3"), 1u) << "a refused reply reloads no list";

  tapLink("发送");
  drain();
  EXPECT_EQ(lastBanner(), "回复成功");
  EXPECT_EQ(asked("3"), 2u) << "the list showing the thread reloads at once";
  EXPECT_EQ(asked("1") + asked("2"), otherForums) << "lists without the thread stay";
  back();
  EXPECT_EQ(firstRow(*list, "id"), "506");
  EXPECT_EQ(firstRow(*list, "replyNum"), "13");
  EXPECT_TRUE(showsFirstRows(*list));
  EXPECT_TRUE(Driver::isShown("红石中继器延迟详解"));
  EXPECT_TRUE(Driver::isShown("13"));

  // Scrolled down again, a follow-up from the thread counts as well.
  scrollToEnd(*list);
  thread = openFromList("全自动甘蔗收割机教程（附存档）");
  ASSERT_TRUE(thread);
  tapLink("reply_icon");
  advance(platform::kTransitionDuration);
  Driver::settle();
  ASSERT_TRUE(liststest::topAs<talk::FollowTalk>(tab));
  Driver::typeText("存档已下载");
  ASSERT_TRUE(Driver::tapBarButton(liststest::topAs<talk::FollowTalk>(tab)->sendButton));
  drain();
  EXPECT_EQ(asked("3"), 3u);
  advance(1 + platform::kTransitionDuration);
  Driver::settle();
  back();
  EXPECT_EQ(firstRow(*list, "id"), "505");
  EXPECT_EQ(firstRow(*list, "replyNum"), "90");
  EXPECT_TRUE(showsFirstRows(*list));
}

// The live tab, as the home page, counts a reply to a live thread opened
// from it once the page goes back.
TEST_F(ThreadListsTest, TheLiveTabCountsAReplyToALiveThread) {
  shell::appUserId = 10001;
  tab = showTab(shell::kLiveTab);
  auto live = liststest::topAs<lists::liveViewController>(tab);
  ASSERT_TRUE(live);
  drain();
  auto countOf = [&](const std::string& id) {
    for (const auto& row : live->datasource)
      if (row.text("id") == id) return row.text("replyNum");
    return std::string();
  };
  ASSERT_EQ(countOf("601"), "320");
  const size_t loads = sent("live").size();
  auto thread = openFromList("【直播】极限模式第一百天，今天去打末影龙");
  ASSERT_TRUE(thread);
  openReplyBar();
  Driver::typeText("加油打龙");
  tapLink("发送");
  drain();
  EXPECT_EQ(lastBanner(), "回复成功");
  EXPECT_EQ(sent("live").size(), loads + 1) << "the tab showing the thread reloads at once";
  back();
  EXPECT_EQ(countOf("601"), "321");
  EXPECT_TRUE(Driver::isShown("321"));
}

// The other lists that show reply counts (the backpack's collected
// threads, the user centre's works, the threads a search found) count a
// reply to a thread opened from them once the page goes back.
TEST_F(ThreadListsTest, TheBackpackTheWorksAndTheSearchCountAReplyToAThreadOpenedFromThem) {
  backpacker::registerBackpackScenes();
  mine::registerMineScenes();
  shell::appUserId = 10001;
  showFrame();
  tab = nav();
  auto reply = [&](const std::string& title, const std::string& text) {
    auto thread = openFromList(title);
    ASSERT_TRUE(thread);
    openReplyBar();
    Driver::typeText(text);
    tapLink("发送");
    drain();
    EXPECT_EQ(lastBanner(), "回复成功");
    back();
  };
  auto countOf = [](const std::vector<platform::JsonValue>& rows, const std::string& id) {
    for (const auto& row : rows)
      if (row.text("id") == id) return row.text("replyNum");
    return std::string();
  };

  shell::ZVUtils::pushBackpackPage(tab, 10001);
  drain();
  advance(platform::kTransitionDuration);
  Driver::settle();
  auto backpack = liststest::topAs<backpacker::backpackerViewController>(tab);
  ASSERT_TRUE(backpack);
  ASSERT_EQ(countOf(backpack->favorite->datasource(), "506"), "12");
  reply("红石中继器延迟详解", "收藏的帖子也回一下");
  EXPECT_EQ(countOf(backpack->favorite->datasource(), "506"), "13");
  EXPECT_TRUE(Driver::isShown("13"));
  tab->popToRootViewController(false);

  auto centre = shell::mineTableViewController::make();
  tab->pushViewController(centre, false);
  drain();
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("作品"));
  drain();
  auto works = std::dynamic_pointer_cast<mine::mineTableViewController>(centre);
  ASSERT_TRUE(works);
  ASSERT_EQ(countOf(works->list->datasource(), "504"), "37");
  reply("像素风的天安门广场，求大神指点", "自己的作品也回一下");
  EXPECT_EQ(countOf(works->list->datasource(), "504"), "38");
  EXPECT_TRUE(Driver::isShown("38"));
  tab->popToRootViewController(false);

  shell::leftMenuController = tabs;
  shell::ZVUtils::presentSearchPage(tab);
  advance(platform::kTransitionDuration);
  Driver::settle();
  tab = std::dynamic_pointer_cast<platform::NavigationController>(tabs->presentedViewController());
  ASSERT_TRUE(tab);
  auto search = liststest::topAs<mine::SearchViewController>(tab);
  ASSERT_TRUE(search);
  ASSERT_TRUE(Driver::tap(search->searchBar->searchField()));
  ASSERT_TRUE(Driver::typeText("红石"));
  ASSERT_TRUE(Driver::pressReturn());
  drain();
  advance(1);
  ASSERT_EQ(countOf(search->datasource, "506"), "13");
  reply("红石中继器延迟详解", "搜到的帖子也回一下");
  EXPECT_EQ(countOf(search->datasource, "506"), "14");
  EXPECT_EQ(sent("search").back().param("key"), "红石");
  size_t searchesByHand = 0;
  for (const auto& e : events("SearchView")) searchesByHand += e.at("Type") == "onSearch";
  EXPECT_EQ(searchesByHand, 1u) << "searched again quietly, not as the user's search";
}

// A quick reply from the user centre is a post of its thread: the forum's
// list under the centre counts it and leads with the thread, as after a
// reply on the thread's page; the centre's own list is not loaded again.
TEST_F(ThreadListsTest, AQuickReplyFromTheUserCentreCountsInTheListsThatShowItsThread) {
  mine::registerMineScenes();
  shell::appUserId = 10001;
  tab = showTab(shell::kCommunityTab);
  community = liststest::topAs<lists::communityViewController>(tab);
  ASSERT_TRUE(community);
  drain();
  auto list = std::dynamic_pointer_cast<lists::TalkList>(community->scrollPages.at(0));
  ASSERT_TRUE(list && list->data);
  auto countOf501 = [&] {
    for (const auto& row : *list->data)
      if (row.text("id") == "501") return row.text("replyNum");
    return std::string();
  };
  ASSERT_EQ(countOf501(), "58");
  ASSERT_NE(firstRow(*list, "id"), "501");

  auto centre = std::dynamic_pointer_cast<mine::mineTableViewController>(shell::mineTableViewController::make());
  ASSERT_TRUE(centre);
  tab->pushViewController(centre, false);
  drain();
  const size_t centreLoads = sent("center").size();
  Driver::tapRow(centre->tableView, {0, 0});  // 红石工程师's reply in 501
  advance(platform::Keyboard::kAnimationDuration);
  ASSERT_TRUE(Driver::typeText("谢谢支持"));
  ASSERT_TRUE(Driver::tapText("发送"));
  drain();
  ASSERT_EQ(lastBanner(), "快速回复成功");
  EXPECT_EQ(countOf501(), "59");
  EXPECT_EQ(firstRow(*list, "id"), "501");
  EXPECT_EQ(sent("center").size(), centreLoads) << "the centre's list stays as it was";
}

// A new thread leads its forum's list, and the list shows it: the list
// reloaded for it shows its first rows.
TEST_F(ThreadListsTest, AListReloadedForANewThreadShowsItsFirstRows) {
  auto list = openScrolledForum();
  ASSERT_TRUE(list);
  community->rightButton->sendActions(platform::kTouchUpInside);
  advance(platform::kTransitionDuration);
  Driver::settle();
  auto page = liststest::topAs<talk::SendTalk>(tab);
  ASSERT_TRUE(page);
  tapLink("红石科技");
  advance(0.5);
  tapLink("讨论");
  page->textField->setText("比较器的两种模式");
  page->textView->setText("比较模式和减法模式到底有什么区别？");
  tapLink("发表");
  drain();
  advance(1 + platform::kTransitionDuration);
  Driver::settle();
  ASSERT_EQ(tab->topViewController(), community);
  EXPECT_EQ(firstRow(*list, "talkTitle"), "比较器的两种模式");
  EXPECT_TRUE(showsFirstRows(*list));
  EXPECT_TRUE(Driver::isShown("比较器的两种模式"));
}

}  // namespace
}  // namespace talktest

// The new-thread page: the forum grid from the community tab's last forum
// list, the thread-type row (and that another forum clears the chosen
// type), the checks in their order with their grapheme counts, the
// "addTalk" post with and without photos, and the return after success.
#include <gmock/gmock.h>

#include "platform/core/Console.h"
#include "main/TalkList.h"
#include "main/communityViewController.h"
#include "platform/core/DateText.h"
#include "shell/HttpUrl.h"
#include "shell/ZVUtils.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::ElementsAre;
using Form = std::map<std::string, std::string>;

// Fixture for the new-thread page, built on the thread-page fixture. Its helpers seed the forum
// list that the page reads, open the page through the shell with a logged-in user, and fill and
// send the form, so each test starts from the same phone and forum data.
class SendTalkTest : public ThreadPagesTest {
 protected:
  // The base setup runs first; only after it is the screen height changed.
  void SetUp() override {
    ThreadPagesTest::SetUp();
    // A 320 x 568 phone: the form's photo row clears the tab bar.
    auto device = platform::Device::current();
    device.screenHeight = 568;
    platform::Device::setCurrent(device);
  }
  // The button showing `title`.
  static platform::Rect buttonFrame(const std::string& title) {
    auto v = Driver::findText(title);
    // A found text that is not itself a button, such as a label inside one, is replaced by its
    // parent view.
    if (v && !std::dynamic_pointer_cast<platform::Button>(v)) v = v->superview();
    // Nothing found gives an empty rect, so a frame comparison fails instead of dereferencing
    // null.
    return v ? v->frame() : platform::Rect();
  }
  // The forum list as the community tab keeps it.
  void useForumList(const std::string& json) {
    auto value = platform::JsonValue::parse(json);
    // An ASSERT inside a void helper only leaves the helper; the test goes on with the old forum
    // list.
    ASSERT_TRUE(value);
    // The page builds its forum grid from this shared list, so it must be filled before open().
    lists::forumListData() = value->array();
  }
  void useSampleForums() {
    // Forum 4 has no includeType key and forum 5 has an empty one; forums 1 and 3 share smallId 1
    // named 讨论.
    useForumList(R"([{"id":1,"name":"综合讨论","includeType":[{"smallId":1,"smallName":"讨论"},{"smallId":2,"smallName":"求助"}]},
                     {"id":2,"name":"建筑展示","includeType":[{"smallId":3,"smallName":"分享"}]},
                     {"id":3,"name":"红石科技","includeType":[{"smallId":1,"smallName":"讨论"}]},
                     {"id":4,"name":"服务器推荐"},
                     {"id":5,"name":"新手求助","includeType":[]}])");
  }
  std::shared_ptr<talk::SendTalk> open() {
    shell::appUserId = 10001;
    // The tab frame is shown only once, so a second open() in the same test reuses it.
    if (!tabs) showFrame(3);
    shell::SendTalk::showSendTalkPage(nav());
    advance(platform::kTransitionDuration);
    Driver::settle();
    auto page = liststest::topAs<talk::SendTalk>(nav());
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value; callers get null when the page is missing.
    EXPECT_TRUE(page);
    return page;
  }
  void send() { tapLink("发表"); }
  // Types into the title and the content.
  void write(const std::string& title, const std::string& content) {
    // The text is set directly on the fields, with no typing events.
    auto page = liststest::topAs<talk::SendTalk>(nav());
    page->textField->setText(title);
    page->textView->setText(content);
  }
};

TEST_F(SendTalkTest, WithoutAForumListNothingCanBeChosenOrSent) {
  auto page = open();
  EXPECT_TRUE(Driver::isShown("请选择版块类型"));
  EXPECT_FALSE(page->rightButton->isEnabled());
  EXPECT_FALSE(page->content_view);
}

TEST_F(SendTalkTest, ForumsLieInAGridAndAForumShowsItsTypesAboveTheForm) {
  useSampleForums();
  auto page = open();
  std::vector<platform::Rect> frames;
  for (const char* name : {"综合讨论", "建筑展示", "红石科技", "服务器推荐", "新手求助"})
    frames.push_back(buttonFrame(name));
  // The grid fits four buttons in 320 points: 10 + 4 × 67.5 + 3 × 10 + 10 = 320, so the fourth
  // starts at 10 + 3 × 77.5 = 242.5.
  EXPECT_EQ(frames[0], platform::Rect(10, 90, 67.5, 20));
  EXPECT_EQ(frames[3], platform::Rect(242.5, 90, 67.5, 20));
  // The fifth forum wraps to a second row at 90 + 20 + 5 = 115.
  EXPECT_EQ(frames[4], platform::Rect(10, 115, 67.5, 20));
  // small_height is the last row's y, and the form sits one button height below it: 115 + 20 =
  // 135.
  EXPECT_EQ(page->small_height, 115);
  EXPECT_EQ(page->content_view->frame().y(), 135);

  tapLink("综合讨论");
  advance(0.5);
  EXPECT_TRUE(Driver::isShown("请选择发帖类型"));
  EXPECT_TRUE(Driver::isShown("求助"));
  EXPECT_EQ(page->small_view->frame().y(), 135);
  // The type row takes the form's old place at 135 and pushes the form 70 points down.
  EXPECT_EQ(page->content_view->frame().y(), 205) << "the form moves below the type row once";
  tapLink("求助");
  EXPECT_EQ(page->type_id, 2);
  EXPECT_EQ(page->type_name, "求助");

  // Another forum: its types, and no type chosen any more.
  tapLink("建筑展示");
  advance(0.5);
  // A second forum with types leaves the form where the first one put it.
  EXPECT_EQ(page->content_view->frame().y(), 205);
  EXPECT_FALSE(Driver::isShown("求助"));
  EXPECT_FALSE(page->type_id);
  EXPECT_FALSE(page->type_name);
  EXPECT_EQ(page->forumType_id, 2);
  // The forum and type already chosen stay chosen when tapped again.
  tapLink("分享");
  tapLink("分享");
  EXPECT_EQ(page->type_name, "分享");
  EXPECT_TRUE(page->small_last->isSelected());
  tapLink("建筑展示");
  EXPECT_TRUE(page->big_last->isSelected());
  EXPECT_EQ(page->type_name, "分享") << "the same forum keeps its type";

  // A forum without types shows only the row's label.
  tapLink("服务器推荐");
  advance(0.5);
  EXPECT_TRUE(Driver::isShown("请选择发帖类型"));
  EXPECT_FALSE(Driver::isShown("分享"));
}

TEST_F(SendTalkTest, TheChecksGoInOrderAndCountWhatAReaderSees) {
  useSampleForums();
  auto page = open();
  const std::string e = "e\xCC\x81";           // e with a combining acute: one character
  const std::string block = "\xF0\x9F\x9F\xA9";  // a green square outside the basic plane
  struct Case {
    const char* name;
    bool forum, type;
    std::string title, content;
    const char* banner;  // nullptr: sent
  };
  const std::vector<Case> cases = {
      {"nothing chosen", false, false, "", "", "请选择版块类型"},
      {"no type", true, false, "标题五个字", "内容", "请选择帖子类型"},
      {"title of 4", true, true, "标题四字", "十五个字十五个字十五个字十五", "帖子标题不能少于5个字符"},
      {"title of 4 clusters", true, true, e + e + block + block, "十五个字十五个字十五个字十五", "帖子标题不能少于5个字符"},
      {"content of 14", true, true, "     ", "十四个字十四个字十四个字十四", "发帖内容不能少于15个字符"},
      {"content of 14 clusters", true, true, "标题五个字", e + e + e + e + e + e + e + block + block + block + block + block + block + block,
       "发帖内容不能少于15个字符"},
      {"empty content", true, true, "标题五个字", "", "发帖内容不能少于15个字符"},
      {"5 clusters and 15", true, true, e + e + e + block + block, "一二三四五六七八九十 \n\n\n ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Banner::clearHistory();
    // The chosen forum and type carry over from case to case, so each is tapped only when still
    // unset, and the order of the cases matters.
    if (c.forum && !page->forumType_id) {
      tapLink("综合讨论");
      advance(0.5);
    }
    if (c.type && !page->type_id) tapLink("讨论");
    write(c.title, c.content);
    send();
    drain();
    if (c.banner) {
      EXPECT_THAT(banners(), ElementsAre(platform::BannerRecord{"出错啦~!", c.banner, 2}));
      EXPECT_TRUE(page->rightButton->isEnabled());
      EXPECT_TRUE(sent("addTalk").empty());
    } else {
      EXPECT_TRUE(banners().empty());
      ASSERT_EQ(sent("addTalk").size(), 1u);
    }
  }
  // Each of the eight taps logs once, and the one success adds a ninth event.
  EXPECT_EQ(events("sendTalkPage").size(), cases.size() + 1) << "every tap logs, and the success";
}

TEST_F(SendTalkTest, ANewThreadIsPostedKeptFirstInItsForumAndThePageGoesBack) {
  useSampleForums();
  auto page = open();
  tapLink("红石科技");
  advance(0.5);
  tapLink("讨论");
  write("比较器的两种模式", "比较模式和减法模式到底有什么区别？");
  // Long after the sample's dates: a thread posted now reads as new.
  clock->setWall(*platform::parseDate("2026-12-14 09:30:00.000"));
  send();
  drain();
  ASSERT_EQ(sent("addTalk").size(), 1u);
  EXPECT_EQ(form(sent("addTalk")[0]), (Form{{"act", "addTalk"},
                                            {"userId", "10001"},
                                            {"forumId", "3"},
                                            {"forumName", "红石科技"},
                                            {"talkTypeid", "1"},
                                            {"talkTypeName", "讨论"},
                                            {"talkTitle", "比较器的两种模式"},
                                            {"content", "比较模式和减法模式到底有什么区别？"},
                                            {"device", "ios"}}));
  EXPECT_TRUE(sent("uploadImg").empty());
  EXPECT_TRUE(banners().empty());
  ASSERT_EQ(hudCount(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds()[0]->labelText, "发送成功");
  EXPECT_FALSE(page->rightButton->isEnabled());
  EXPECT_THAT(events("community"), ElementsAre(platform::Analytics::Attributes{{"type", "sendTalk"}, {"result", "success"}}));
  advance(1 + platform::kTransitionDuration);
  Driver::settle();
  EXPECT_NE(nav()->topViewController(), page);

  // The forum's list starts with it.
  std::string first, time;
  // The forum's first page is read straight from the server, apart from any list on screen.
  http->get(shell::talkListUrl(), {{"page", 1}, {"forumId", 3}, {"type", ""}},
            [&](const platform::JsonValue& reply) {
              first = reply["dataObject"]["data"][0].text("talkTitle");
              time = reply["dataObject"]["data"][0].text("replyTime");
            },
            [](const auto&) {});
  drain();
  EXPECT_EQ(first, "比较器的两种模式");
  // Only the minutes are compared, since the seconds come from the server's clock.
  EXPECT_EQ(time.substr(0, 16), "2026-12-14 09:30");
  EXPECT_EQ(shell::ZVUtils::timeAgoText(time), "刚刚");
}

// From the community tab as a person goes: the forum's list, already
// loaded, shows an accepted thread first when the page goes back, with no
// pull; a refused post reloads nothing, and a forum whose list has not
// loaded yet shows the thread when it first loads.
TEST_F(SendTalkTest, AnAcceptedThreadLeadsItsForumsListWithoutAPull) {
  shell::appUserId = 10001;
  auto tab = showTab(shell::kCommunityTab);
  auto community = liststest::topAs<lists::communityViewController>(tab);
  ASSERT_TRUE(community);
  drain();
  // Page index 2 holds 红石科技 (forum 3) and index 3 holds 服务器推荐 (forum 4).
  auto listOf = [&](size_t index) { return std::dynamic_pointer_cast<lists::TalkList>(community->scrollPages.at(index)); };
  auto asked = [&](const std::string& forumId) {
    size_t n = 0;
    for (const auto& r : sent("talkList")) n += r.param("forumId") == forumId;
    return n;
  };
  // This tab's list is already loaded, so the reload after a post can be seen on it.
  community->topScrollView->userTapTab(2);  // 红石科技, loaded with the tab
  drain();
  ASSERT_EQ(asked("3"), 1u);
  ASSERT_EQ(asked("4"), 0u) << "服务器推荐 waits for its first showing";
  clock->setWall(*platform::parseDate("2026-12-14 09:30:00.000"));

  // Writes a thread in `forum` of type 讨论 and sends it.
  auto post = [&](const std::string& forum, const std::string& title) {
    community->rightButton->sendActions(platform::kTouchUpInside);
    advance(platform::kTransitionDuration);
    Driver::settle();
    auto page = liststest::topAs<talk::SendTalk>(tab);
    EXPECT_TRUE(page);
    // Without a page the lambda stops here and hands null back to the caller.
    if (!page) return page;
    tapLink(forum);
    advance(0.5);
    tapLink("讨论");
    page->textField->setText(title);
    page->textView->setText("比较模式和减法模式到底有什么区别？");
    send();
    drain();
    return page;
  };

  peer->scriptOnce("addTalk", PeerReply::failure("服务器忙"));
  post("红石科技", "被拒的帖子标题");
  EXPECT_EQ(lastBanner(), "帖子发送失败,请稍候再试");
  // Three requests are the ones made before this post: forums 1, 2 and 3, once each.
  EXPECT_EQ(sent("talkList").size(), 3u) << "a refused thread reloads no list";
  // A refused post leaves the form on top, so it is closed by hand before the next try.
  tab->popViewController(false);
  Driver::settle();

  post("红石科技", "比较器的两种模式");
  EXPECT_EQ(asked("3"), 2u) << "its forum's list reloads at once";
  // These requests are still only the first loads of forums 1 and 2.
  EXPECT_EQ(asked("1") + asked("2"), 2u) << "the other lists stay";
  advance(1 + platform::kTransitionDuration);
  Driver::settle();
  ASSERT_EQ(tab->topViewController(), community);
  ASSERT_TRUE(listOf(2)->data);
  EXPECT_EQ(listOf(2)->data->front().text("talkTitle"), "比较器的两种模式");
  EXPECT_TRUE(Driver::isShown("比较器的两种模式"));
  EXPECT_TRUE(Driver::isShown("刚刚"));

  post("服务器推荐", "新开的红石服务器");
  EXPECT_EQ(asked("4"), 0u) << "a list not loaded yet is not loaded behind the page";
  advance(1 + platform::kTransitionDuration);
  // Showing forum 4 for the first time makes its first load, which already holds the new thread.
  community->topScrollView->userTapTab(3);
  drain();
  ASSERT_TRUE(listOf(3)->data);
  EXPECT_EQ(listOf(3)->data->front().text("talkTitle"), "新开的红石服务器");
}

TEST_F(SendTalkTest, PhotosAreUploadedAgainOnEveryTryAndOnlyTheNewAnswerIsAppended) {
  useSampleForums();
  // Two photos in the library; the picker toggles them in reverse order.
  platform::PhotoLibrary::shared().setAssets({photo("IMG_1", 40), photo("IMG_2", 90)});
  auto page = open();
  tapLink("建筑展示");
  advance(0.5);
  tapLink("分享");
  write("空中城堡完工", "历时一个月，终于把空中城堡建好了！");
  {
    platform::ConsoleCapture console;
    ASSERT_TRUE(Driver::tap(page->images->addPic));
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().front(), "addpics");
  }
  auto picker = this->picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->maximumNumberOfSelection, 4);
  // The second asset is picked before the first, so the selection order differs from the library
  // order.
  picker->userToggle(1);
  picker->userToggle(0);
  picker->userDone();
  advance(platform::kTransitionDuration);
  Driver::settle();
  EXPECT_EQ(page->images->image_button[0]->frame().x(), 0) << "the first photo takes the add button's place";

  // The upload goes through and only the post is refused, so the page logs addPic:success followed
  // by send:error.
  peer->scriptOnce("addTalk", PeerReply::httpStatus(500));
  send();
  drain();
  EXPECT_EQ(lastBanner(), "帖子发送失败,请稍候再试");
  EXPECT_TRUE(page->rightButton->isEnabled());
  EXPECT_EQ(hudCount(), 0u);
  EXPECT_TRUE(events("community").empty()) << "a failed request logs only the page's event";

  send();
  drain();
  auto uploads = sent("uploadImg");
  // Two upload requests, one per try, each carrying both photos.
  ASSERT_EQ(uploads.size(), 2u) << "uploaded again";
  EXPECT_EQ(uploads[1].parts.size(), 2u);
  // The content is the text followed by the second upload's URLs, joined by a semicolon.
  EXPECT_EQ(sent("addTalk").back().param("content"),
            "历时一个月，终于把空中城堡建好了！" + peer->origin() + "/upload/3.jpg;" + peer->origin() + "/upload/4.jpg");
  std::vector<std::string> order;
  for (const auto& e : events("sendTalkPage")) order.push_back(e.at("type") + ":" + e.at("result"));
  // Each try logs addPic and send with result all first, then their outcomes; the first
  // addPic:success comes after send:all.
  EXPECT_THAT(order, ElementsAre("addPic:all", "send:all", "addPic:success", "send:error", "send:all", "addPic:success",
                                 "send:success"));

  // A refused upload posts nothing.
  advance(1 + platform::kTransitionDuration);
  Driver::settle();
  // The earlier page is gone after its success; a fresh page reuses the shown tabs.
  auto again = open();
  tapLink("建筑展示");
  advance(0.5);
  tapLink("分享");
  write("第二座城堡的草图", "先发几张草图给大家看看效果如何");
  ASSERT_TRUE(Driver::tap(again->images->addPic));
  auto second = this->picker();
  second->userToggle(0);
  second->userDone();
  advance(platform::kTransitionDuration);
  // The refused upload stops the send before any addTalk request is made.
  peer->scriptOnce("uploadImg", PeerReply::failure("too big"));
  const size_t posts = sent("addTalk").size();
  send();
  drain();
  EXPECT_EQ(lastBanner(), "图片上传失败,请稍候再试");
  EXPECT_EQ(sent("addTalk").size(), posts);
  EXPECT_TRUE(again->rightButton->isEnabled());
}

}  // namespace
}  // namespace talktest

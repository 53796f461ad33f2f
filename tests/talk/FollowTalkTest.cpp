// The follow-up page opened from the thread toolbar: the post with the
// thread's parameters, photos uploaded first (parts, names, JPEG content)
// with the host's "msg" appended, the return to the thread that appends the
// new post, and every refusal keeping the text and the photos; the photo
// row itself (slots, removal, the limit of four).
#include <gmock/gmock.h>

#include "platform/image/ImageCodec.h"
#include "tests/talk/ThreadPagesFixture.h"

namespace talktest {
namespace {

using ::testing::ElementsAre;
using Form = std::map<std::string, std::string>;

class FollowTalkTest : public ThreadPagesTest {
 protected:
  void SetUp() override {
    ThreadPagesTest::SetUp();
    // Told apart by their sizes: 16, 18, 20, 22 and 24 pixels square.
    platform::PhotoLibrary::shared().setAssets({photo("IMG_1", 40, 16), photo("IMG_2", 120, 18),
                                                photo("IMG_3", 200, 20), photo("IMG_4", 10, 22),
                                                photo("IMG_5", 90, 24)});
  }
  // The thread page of 504 and, over it, the follow-up page it opened.
  std::shared_ptr<talk::FollowTalk> openFollowUp() {
    shell::appUserId = 10001;
    thread = openThread("504");
    tapLink("reply_icon");
    advance(platform::kTransitionDuration);
    Driver::settle();
    auto page = liststest::topAs<talk::FollowTalk>(nav());
    EXPECT_TRUE(page);
    return page;
  }
  // Picks library photos `indexes` through the add button.
  void pick(const std::shared_ptr<talk::FollowTalk>& page, std::vector<size_t> indexes) {
    ASSERT_TRUE(Driver::tap(page->images->addPic));
    auto picker = this->picker();
    ASSERT_TRUE(picker);
    for (size_t i : indexes) picker->userToggle(i);
    picker->userDone();
    advance(platform::kTransitionDuration);
    Driver::settle();
  }
  void tapSend() { ASSERT_TRUE(Driver::tapBarButton(liststest::topAs<talk::FollowTalk>(nav())->sendButton)); }
  std::vector<double> slots(const std::shared_ptr<talk::FollowTalk>& page) {
    std::vector<double> xs;
    for (const auto& b : page->images->image_button) xs.push_back(b->frame().x());
    return xs;
  }

  std::shared_ptr<talk::TalkDetail> thread;
};

TEST_F(FollowTalkTest, AFollowUpPostsTheThreadParametersAndReturnsToAppendIt) {
  auto page = openFollowUp();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->params, (Form{{"talkId", "504"}, {"openUserId", "10001"}, {"forumId", "2"}, {"isOver", "yes"}}));
  EXPECT_TRUE(platform::Keyboard::isVisible()) << "the text is ready for typing";
  Driver::typeText("   ");
  const auto loads = sent("talkOne").size();
  tapSend();
  drain();
  auto posts = sent("followTalk");
  ASSERT_EQ(posts.size(), 1u) << "blanks are a text";
  EXPECT_EQ(form(posts[0]), (Form{{"act", "followTalk"},
                                  {"talkId", "504"},
                                  {"openUserId", "10001"},
                                  {"forumId", "2"},
                                  {"isOver", "yes"},
                                  {"content", "   "},
                                  {"device", "ios"},
                                  {"userId", "10001"}}));
  EXPECT_TRUE(sent("uploadImg").empty());
  ASSERT_EQ(hudCount(), 1u);
  EXPECT_EQ(platform::ProgressHud::visibleHuds()[0]->labelText, "发送成功");
  EXPECT_FALSE(page->sendButton->enabled);
  advance(0.9);
  EXPECT_EQ(nav()->topViewController(), page);
  EXPECT_THAT(thread->webView->evaluatedScripts(), ElementsAre("getParameters()"));
  advance(0.1);
  advance(platform::kTransitionDuration);
  drain();
  EXPECT_EQ(nav()->topViewController(), thread);
  EXPECT_THAT(thread->webView->evaluatedScripts(), ElementsAre("getParameters()", "addReplyHtml()"));
  EXPECT_EQ(sent("talkOne").size(), loads + 1) << "the appended fragment; the thread is not loaded again";
  EXPECT_EQ(postsOf(504).back(), (std::pair<int64_t, std::string>{10001, "   "}));
  std::vector<std::string> results;
  for (const auto& e : events("followTalkPage")) results.push_back(e.at("result"));
  EXPECT_THAT(results, ElementsAre("all", "success"));
}

// A user who goes back before the page returns by itself finds the reply on
// the thread all the same: when the post was already accepted, and when it
// was still on its way (it is finished, not dropped). The page's own return
// then never comes to pop the thread.
TEST_F(FollowTalkTest, GoingBackEarlyStillShowsTheReplyOnTheThread) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "back after the post was accepted" : "back while the post was on its way");
    auto page = openFollowUp();
    const std::string text = answered ? "先到的跟贴" : "路上的跟贴";
    Driver::typeText(text);
    tapSend();
    if (answered) drain();
    ASSERT_TRUE(Driver::tapBack(nav()));
    advance(platform::kTransitionDuration);
    drain();
    EXPECT_EQ(nav()->topViewController(), thread);
    EXPECT_EQ(postsOf(504).back(), (std::pair<int64_t, std::string>{10001, text}));
    EXPECT_THAT(thread->webView->evaluatedScripts(), ElementsAre("getParameters()", "addReplyHtml()"));
    EXPECT_TRUE(Driver::isShown(text)) << "the thread shows the reply";
    advance(2);
    drain();
    EXPECT_EQ(nav()->topViewController(), thread) << "nothing pops the thread";
    EXPECT_EQ(thread->webView->evaluatedScripts().size(), 2u) << "the thread is told once";
    Driver::tapBack(nav());
    advance(platform::kTransitionDuration);
    Driver::settle();
  }
}

// The follow-up's field takes the keyboard once its page is on screen, after
// the thread page has stopped listening: the thread's quick-reply bar never
// rises behind it, and is down when the user comes back.
TEST_F(FollowTalkTest, TheThreadsReplyBarStaysDownWhileTheFollowUpHasTheKeyboard) {
  auto page = openFollowUp();
  ASSERT_TRUE(page);
  EXPECT_TRUE(platform::Keyboard::isVisible());
  EXPECT_EQ(thread->containerView->alpha(), 0.0);
  ASSERT_TRUE(Driver::tap(page->images->addPic));
  ASSERT_TRUE(picker());
  picker()->userCancel();
  advance(platform::kTransitionDuration);
  Driver::tapBack(nav());
  advance(platform::kTransitionDuration);
  Driver::settle();
  EXPECT_EQ(liststest::topAs<talk::TalkDetail>(nav()), thread);
  EXPECT_EQ(thread->containerView->alpha(), 0.0);
  EXPECT_FALSE(platform::Keyboard::isVisible());
}

TEST_F(FollowTalkTest, PhotosGoUpFirstAndTheHostsAnswerEndsTheText) {
  auto page = openFollowUp();
  pick(page, {2, 0});
  ASSERT_EQ(page->images->image_array.size(), 2u);
  ASSERT_TRUE(Driver::tap(page->textView));
  Driver::typeText("我的城堡");
  tapSend();
  drain();
  auto uploads = sent("uploadImg");
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].parts.size(), 2u);
  // In the order picked: the third library photo first.
  const int widths[] = {20, 16};
  for (size_t i = 0; i < 2; ++i) {
    const auto* part = uploads[0].part("file" + std::to_string(i));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->filename, "fileName" + std::to_string(i) + ".jpg");
    EXPECT_EQ(part->contentType, "image/jpeg");
    auto decoded = platform::decodeImage(std::vector<uint8_t>(part->content.begin(), part->content.end()));
    ASSERT_TRUE(decoded && decoded->hasPixels());
    EXPECT_EQ(decoded->pixelWidth(), widths[i]);
  }
  const std::string msg = peer->origin() + "/upload/1.jpg;" + peer->origin() + "/upload/2.jpg";
  ASSERT_EQ(sent("followTalk").size(), 1u);
  EXPECT_EQ(sent("followTalk")[0].param("content"), "我的城堡" + msg);
  std::vector<std::string> order;
  for (const auto& e : events("followTalkPage")) order.push_back(e.at("type") + ":" + e.at("result"));
  EXPECT_THAT(order, ElementsAre("addpic:all", "send:all", "addpic:success", "send:success"))
      << "the upload's success is logged once the post is on its way";

  // The peer serves the photos back, and the thread shows them.
  advance(1 + platform::kTransitionDuration);
  drain();
  EXPECT_TRUE(Driver::isShown("我的城堡"));
  auto served = http;
  std::string body;
  served->getData(peer->origin() + "/upload/1.jpg", [&](const std::string& b, int) { body = b; }, [](const auto&) {});
  drain();
  EXPECT_EQ(body, uploads[0].parts[0].content);
}

TEST_F(FollowTalkTest, RefusalsKeepTheTextAndPhotosAndEnableSend) {
  struct Case {
    const char* name;
    const char* act;
    PeerReply reply;
    const char* banner;
  };
  const std::vector<Case> cases = {
      {"upload refused", "uploadImg", PeerReply::failure("too big"), "图片上传失败,请稍候再试"},
      {"upload without a body", "uploadImg", PeerReply::empty(), "图片上传失败,请稍候再试"},
      {"upload failed", "uploadImg", PeerReply::dropConnection(), "图片上传失败,请稍候再试"},
      {"post refused", "followTalk", PeerReply::failure("no"), "跟贴失败,请稍候再试"},
      {"post without a body", "followTalk", PeerReply::empty(), "跟贴失败,请稍候再试"},
      {"post failed", "followTalk", PeerReply::httpStatus(500), "跟贴失败,请稍候再试"},
  };
  auto page = openFollowUp();
  pick(page, {0});
  ASSERT_TRUE(Driver::tap(page->textView));
  Driver::typeText("图文");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer->scriptOnce(c.act, c.reply);
    platform::Banner::clearHistory();
    const size_t followsBefore = sent("followTalk").size();
    tapSend();
    drain();
    EXPECT_THAT(banners(), ElementsAre(platform::BannerRecord{"出错啦~!", c.banner, 2}));
    EXPECT_TRUE(page->sendButton->enabled);
    EXPECT_EQ(hudCount(), 0u);
    EXPECT_EQ(page->textView->text(), "图文");
    EXPECT_EQ(page->images->image_array.size(), 1u);
    if (std::string(c.act) == "uploadImg") {
      EXPECT_EQ(sent("followTalk").size(), followsBefore);
    }
  }
  // Each retry read the text afresh: only its own upload's answer is on it.
  auto last = sent("followTalk").back();
  EXPECT_EQ(last.param("content").rfind("图文" + peer->origin() + "/upload/", 0), 0u);
  EXPECT_EQ(last.param("content").find("图文", 1), std::string::npos);
  EXPECT_EQ(postsOf(504).size(), 3u);
}

TEST_F(FollowTalkTest, NothingToSendOrNowhereToFileItShowsABannerAndKeepsSendUsable) {
  auto page = openFollowUp();
  tapSend();
  EXPECT_EQ(lastBanner(), "跟贴的内容不能为空");
  Driver::typeText("内容...");
  tapSend();
  EXPECT_EQ(lastBanner(), "跟贴的内容不能为空") << "the placeholder's text is no follow-up";
  EXPECT_TRUE(page->sendButton->enabled);

  page->params.clear();
  Driver::deleteBackward();
  Driver::typeText("!");
  tapSend();
  drain();
  EXPECT_EQ(lastBanner(), "跟贴失败,请稍候再试");
  EXPECT_TRUE(page->sendButton->enabled);
  EXPECT_TRUE(sent("followTalk").empty());
  EXPECT_EQ(hudCount(), 0u);
}

TEST_F(FollowTalkTest, ThePhotoRowHoldsFourInSlotsAndClosesGapsOnRemoval) {
  auto page = openFollowUp();
  const double pitch = page->pic_wight + 10;
  pick(page, {0});
  ASSERT_TRUE(Driver::tap(page->images->addPic));
  auto picker = this->picker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->maximumNumberOfSelection, 3);
  picker->userToggle(1);
  picker->userToggle(2);
  picker->userToggle(3);
  EXPECT_FALSE(picker->userToggle(4));
  EXPECT_EQ(lastBanner(), "你传的图片已达到上限");
  picker->userDone();
  advance(platform::kTransitionDuration);
  Driver::settle();
  EXPECT_EQ(slots(page), (std::vector<double>{10, 10 + pitch, 10 + 2 * pitch, 10 + 3 * pitch, 10 + 4 * pitch}));
  std::vector<int> tags;
  for (size_t i = 0; i + 1 < page->images->image_button.size(); ++i) tags.push_back(page->images->image_button[i]->tag());
  EXPECT_THAT(tags, ElementsAre(0, 1, 2, 3));

  // Full: a banner, no picker.
  ASSERT_TRUE(Driver::tap(page->images->addPic));
  EXPECT_EQ(banners().back(), (platform::BannerRecord{"砖趣提示", "最多同时支持四张图片上传", 1}));
  EXPECT_FALSE(this->picker());

  // Removing the first closes the gap; a new photo takes the next tag.
  auto first = page->images->image_button[0];
  auto second = page->images->image_array[1];
  ASSERT_TRUE(Driver::tap(first));
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(page->images->image_array.size(), 3u);
  EXPECT_EQ(page->images->image_array[0], second);
  EXPECT_EQ(slots(page), (std::vector<double>{10, 10 + pitch, 10 + 2 * pitch, 10 + 3 * pitch}));
  pick(page, {4});
  EXPECT_EQ(page->images->image_button[3]->tag(), 4);
  EXPECT_EQ(page->images->image_button[3]->frame().x(), 10 + 3 * pitch);
}

}  // namespace
}  // namespace talktest

// A fixture for the thread pages: the thread lists' fixture (virtual clock,
// 320x480 phone, community peer with the sample community, list scenes and
// the shell's placeholders) plus the thread-page scenes, another user's
// page, the pictures the pages show, and the app's frame: four tabs, each a
// navigation controller, the thread opened on one of them as the lists
// open it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imkit/facade/LMIM.h"
#include "otherzone/OtherScenes.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/ScreenReader.h"
#include "platform/ui/TabBarController.h"
#include "shell/pages/AccountPages.h"
#include "talk/FollowTalk.h"
#include "talk/SendTalk.h"
#include "talk/TalkDetail.h"
#include "talk/TalkScenes.h"
#include "tests/main/ListsFixture.h"

namespace talktest {

using platform::Driver;
using testpeers::PeerReply;

class ThreadPagesTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    lmtest::writeResourcePictures(dir.path() / "resources",
                                  {"Avatar", "SmallAvatar", "load_empty", "load_error", "share_default", "reply_icon",
                                   "share_icon", "collect_normal", "collect_selected", "shang_normal",
                                   "shang_selected", "addImage", "post_big_select", "backpacker_add",
                                   "backpacker_chat", "level_bg", "mine_bg", "share", "setting"});
    platform::Keyboard::reset();
    platform::PhotoLibrary::shared().reset();
    imkit::LMIM::setFactory({});
    otherzone::registerOtherScenes();
    talk::registerTalkScenes();
  }
  void TearDown() override {
    platform::Keyboard::reset();
    platform::PhotoLibrary::shared().reset();
    ListsTest::TearDown();
  }

  // The app's frame: four tabs of navigation controllers, tab `selected`
  // shown.
  void showFrame(size_t selected = 0) {
    tabs = platform::TabBarController::make();
    std::vector<std::shared_ptr<platform::ViewController>> navs;
    for (int i = 0; i < 4; ++i) navs.push_back(platform::NavigationController::make(std::make_shared<platform::ViewController>()));
    tabs->setViewControllers(navs);
    tabs->setSelectedIndex(selected);
    window = platform::Window::make();
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    shell::mainTabBarController = tabs;
    shell::pushNavigationController = nav();
    Driver::settle();
  }
  std::shared_ptr<platform::NavigationController> nav() {
    return std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController());
  }

  // Thread `id` as a list opens it, its page loaded unless `wait` is false.
  std::shared_ptr<talk::TalkDetail> openThread(const std::string& id, bool wait = true) {
    if (!tabs) showFrame();
    shell::TalkDetail::showTalkDetailPage(nav(), id);
    auto page = liststest::topAs<talk::TalkDetail>(nav());
    EXPECT_TRUE(page) << "the thread page is pushed";
    if (wait) drain();
    advance(platform::kTransitionDuration);
    Driver::settle();
    return page;
  }

  // Taps what the screen shows as `text` ("text#k": the k-th of them), as
  // a person naming it would.
  void tapLink(const std::string& text) {
    Driver::settle();
    auto reading = platform::ScreenReader::read();
    auto choice = reading.find(text);
    ASSERT_EQ(choice.outcome, platform::ScreenChoice::Outcome::Found) << text;
    ASSERT_TRUE(Driver::tapElement(*choice.element)) << text;
    Driver::settle();
  }

  // Opens the quick-reply bar through the first post's reply link.
  void openReplyBar() {
    tapLink("回复#1");
    advance(platform::Keyboard::kAnimationDuration);
  }

  // The picker a page presented (over the whole window, from the root).
  std::shared_ptr<platform::PhotoPickerController> picker() {
    return std::dynamic_pointer_cast<platform::PhotoPickerController>(tabs->presentedViewController());
  }

  size_t hudCount() { return platform::ProgressHud::visibleHuds().size(); }
  std::vector<platform::BannerRecord> banners() { return platform::Banner::history(); }
  std::string lastBanner() {
    auto& h = platform::Banner::history();
    return h.empty() ? "" : h.back().subtitle;
  }
  // What a request carried, its address's query ("act") and its form, as
  // a map.
  static std::map<std::string, std::string> form(const testpeers::PeerRequest& r) {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : r.query) out[k] = v;
    for (const auto& [k, v] : r.form) out[k] = v;
    return out;
  }
  std::vector<platform::Analytics::Attributes> events(const std::string& name) {
    return platform::Analytics::shared().events(name);
  }
  // The posts of thread `id` at the peer, as (user, text).
  std::vector<std::pair<int64_t, std::string>> postsOf(int64_t id) {
    return peer->community()->read([&](const testpeers::SampleData& d) {
      std::vector<std::pair<int64_t, std::string>> out;
      for (const auto* p : d.postsOf(id)) out.emplace_back(p->userId, p->content);
      return out;
    });
  }

  // A photo of `side` pixels of one colour.
  static platform::PhotoAsset photo(const std::string& name, uint8_t shade, int side = 16) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {shade, static_cast<uint8_t>(255 - shade), 80, 255});
    return {name, platform::Image::fromPixels(side, side, 1, rgba, name)};
  }

  std::shared_ptr<platform::TabBarController> tabs;
};

}  // namespace talktest

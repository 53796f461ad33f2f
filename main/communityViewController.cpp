/*
 * Loads the forum list into a shared function-local static and turns it into one TalkList tab per
 * forum inside a paged container. The load starts from viewDidLoad. A successful reply builds the
 * tabs through setForumTool. Anything else puts up a tappable reload view whose tap repeats the
 * load. viewWillAppear shows the forum another page left in jumpToForum, once the forum list has
 * arrived.
 */
#include "main/communityViewController.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "main/TalkList.h"
#include "platform/core/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"
#include "shell/pages/AccountPages.h"
#include "shell/pages/TabRoots.h"
#include "shell/pages/ThreadPages.h"

namespace lists {

namespace {

constexpr const char* kPageName = "friendsView";
constexpr const char* kEventName = "community";
constexpr const char* kLoadFailed = "数据加载失败";
constexpr const char* kReloadText = "囧～没数据,点击刷新试试";
constexpr const char* kSendImage = "sendTalk";

using platform::Rect;

}  // namespace

// One list for the whole program; it is replaced only by a successful forum-list reply and never
// cleared here.
std::optional<std::vector<platform::JsonValue>>& forumListData() {
  static std::optional<std::vector<platform::JsonValue>> forums;
  return forums;
}

std::string& jumpToForum() {
  static std::string wanted;
  return wanted;
}

// Records are tried in order, each by name before id, and the first hit wins. Example: forums
// {name "A", id 5} and {name "B", id 7} with wanted "7" give 1; wanted "C" gives 0, so an unknown
// forum shows the first tab.
size_t forumIndexFor(const std::vector<platform::JsonValue>& forums, const std::string& wanted) {
  for (size_t i = 0; i < forums.size(); ++i)
    if (forums[i].text("name") == wanted || forums[i].text("id") == wanted) return i;
  return 0;
}

// ICU character boundaries keep combined characters whole on either side of the break.
std::string forumTabTitle(const std::string& name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return name + "\n";
  it->setText(text);
  std::vector<int32_t> ends;
  it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) ends.push_back(end);
  // Ceiling half of the character count. Example: "足球圈" has ends {1,2,3}, head 2, cut 2, giving
  // "足球\n圈"; an empty name has no ends, head 0, cut 0, giving "\n".
  const size_t head = (ends.size() + 1) / 2;
  const int32_t cut = head == 0 ? 0 : ends[head - 1];
  std::string first, rest;
  text.tempSubString(0, cut).toUTF8String(first);
  text.tempSubString(cut).toUTF8String(rest);
  return first + "\n" + rest;
}

std::shared_ptr<platform::NavigationController> communityViewController::mainRoot() {
  return shell::makeTabRoot(shell::kCommunityTab);
}

void communityViewController::viewDidLoad() {
  setTitle("社区");
  setRightBarButtonItem();
  setNavigation();
  setForumListData();
}

void communityViewController::setRightBarButtonItem() {
  rightButton = platform::Button::make(platform::ButtonType::Custom, Rect(0, 0, item_wight, item_height));
  rightButton->setImage(platform::Image::named(kSendImage));
  std::weak_ptr<communityViewController> weak = self();
  rightButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->rightBarButtonItemClicked();
  });
  navigationItem().rightBarButtonItems = {platform::BarButtonItem::fixedSpace(0),
                                          platform::BarButtonItem::withCustomView(rightButton)};
}

void communityViewController::setNavigation() {
  auto nav = navigationController();
  if (!nav) return;
  nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
  nav->navigationBar()->titleTextAttributes.foregroundColor = platform::Color::white();
}

void communityViewController::setForumListData() {
  auto hud = platform::ProgressHud::show(view(), true);
  hud->labelText = shell::loadingText;
  // The strong copy keeps the page alive until the reply or error arrives.
  auto keep = self();
  platform::HttpClient::shared()->get(
      shell::forumListUrl(), {},
      [keep](const platform::JsonValue& reply) {
        shell::ResponseEnvelope envelope(reply);
        // A reply that is no object, or whose envelope did not succeed, keeps the old forum list
        // and shows the reload view.
        if (reply.isObject() && envelope.succeeded()) {
          forumListData() = envelope.dataObject().array();
          keep->setForumTool();
        } else {
          keep->reloadDataView();
        }
        platform::ProgressHud::hideAll(keep->view(), true);
      },
      [keep](const platform::HttpError& error) {
        platform::ProgressHud::hideAll(keep->view(), true);
        // A body that is no JSON is a refused reply, not a lost connection.
        if (error.kind != platform::HttpError::Kind::NotJson) shell::ZVUtils::showNotification(kLoadFailed, 2);
        keep->reloadDataView();
      });
}

void communityViewController::setForumTool() {
  // Works on a copy; an absent list builds a container with no pages, and a forum whose page
  // cannot be instantiated gets no tab.
  const auto forums = forumListData().value_or(std::vector<platform::JsonValue>{});
  for (size_t i = 0; i < forums.size(); ++i) {
    auto list = platform::Storyboard::instantiateAs<TalkList>(TalkList::kStoryboard, TalkList::kScene);
    if (!list) continue;
    list->forumId = forums[i].integer("id");
    list->forumName = forums[i].text("name");
    // The first three forums load at once, the others when first shown.
    if (i < 3) list->isReloadView = true;
    list->setTitle(forumTabTitle(forums[i].text("name")));
    scrollPages.push_back(list);
  }
  topScrollView = platform::PagedTabContainer::make(scrollPages, self(), false);
  topScrollView->onTabSelected = [](size_t index) {
    platform::Analytics::shared().event(kEventName, {{"type", "forum"}, {"index", std::to_string(index)}});
    platform::consoleLog(std::to_string(index));
  };
  topScrollView->onSwipeSettled = [](size_t index) {
    platform::consoleLog("scrollViewDidEndDecelerating " + std::to_string(index));
  };
  auto v = topScrollView->view();
  Rect f = v->frame();
  v->setFrame(Rect(f.x(), 64, f.width(), f.height()));
}

void communityViewController::viewWillAppear(bool) {
  if (topScrollView) {
    auto v = topScrollView->view();
    Rect f = v->frame();
    v->setFrame(Rect(f.x(), 0, f.width(), f.height()));
  }
  platform::Analytics::shared().beginLogPageView(kPageName);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  std::string& wanted = jumpToForum();
  // With no forum list yet the wanted forum is kept for a later appearance.
  if (wanted.empty() || !forumListData()) return;
  const size_t index = forumIndexFor(*forumListData(), wanted);
  if (topScrollView) topScrollView->showPage(index);
  // Cleared once the list exists, even when there is no container, so each request is acted on at
  // most once.
  wanted.clear();
}

void communityViewController::viewWillDisappear(bool) { platform::Analytics::shared().endLogPageView(kPageName); }

void communityViewController::rightBarButtonItemClicked() {
  platform::consoleLog("send talk");
  platform::Analytics::shared().event(kEventName, {{"type", "sendTalk"}});
  // An id of 0 is taken as nobody logged in; the login page reports to the home header.
  if (shell::appUserId == 0)
    shell::NewLogin::showUserLoginView(navigationController(),
                                       std::dynamic_pointer_cast<shell::LoginProtocol>(shell::homeHeaderController));
  else
    shell::SendTalk::showSendTalkPage(navigationController());
}

// Each call builds a new full-size white view with the empty-list picture centred and the retry
// text 10 points below it, added on top of the page.
void communityViewController::reloadDataView() {
  Rect bounds = view()->bounds();
  reloadView = std::make_shared<platform::View>(Rect(0, 0, bounds.width(), bounds.height()));
  reloadView->setBackgroundColor(platform::Color::white());
  auto image = shell::emptyListImage();
  auto picture = std::make_shared<platform::ImageView>(image);
  // A missing image gives a zero size, so the picture sits at the centre point and the text starts
  // 10 points below the centre.
  platform::Size size = image ? image->size() : platform::Size{0, 0};
  picture->setFrame(Rect((bounds.width() - size.width) / 2, (bounds.height() - size.height) / 2, size.width,
                         size.height));
  reloadView->addSubview(picture);
  auto label = std::make_shared<platform::Label>(Rect(0, picture->frame().maxY() + 10, bounds.width(), 20));
  label->setText(kReloadText);
  label->setNumberOfLines(2);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setTextColor(platform::Color::lightGray());
  reloadView->addSubview(label);
  std::weak_ptr<communityViewController> weak = self();
  reloadView->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->reloadViewClick();
  }));
  view()->addSubview(reloadView);
}

void communityViewController::reloadViewClick() {
  // Hidden rather than removed; a further failure adds a fresh reload view through reloadDataView.
  if (reloadView) reloadView->setHidden(true);
  setForumListData();
}

}  // namespace lists

// The thread page: its web view, progress bar, pull-to-refresh, owner-only
// toggle, load events and appearance.
#include "talk/TalkDetail.h"

#include <utility>

#include "main/communityViewController.h"
#include "platform/core/Console.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace talk {

namespace {

constexpr const char* kPageName = "talkDetail";
constexpr const char* kOwnerOnly = "只看楼主";
constexpr const char* kShowAll = "查看全部";
constexpr const char* kLoadFailed = "出错啦,加载失败";
constexpr const char* kTeaHouse = "矿工茶馆";
// What names a thread opened without its title, for those who hear the
// screen.
constexpr const char* kUntitledThread = "帖子";
constexpr const char* kProgressColor = "#2FA044";
constexpr size_t kCommunityTab = 3;
// The status bar and the navigation bar.
constexpr double kBarsHeight = 64;

}  // namespace

void TalkDetail::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  // The bar shows no title (an empty title view stands in its place); the
  // screen reader reads the page's title: the thread's, as its opener gave
  // it, else the loaded page's own, so a thread that fails to load is still
  // named.
  navigationItem().titleView = std::make_shared<platform::Label>();
  initWebView();
  setRightBarButtonItem();
  initReplyBar();
  initLoadProgressBar();
  observeCollects();
  observeReplies();
}

void TalkDetail::initWebView() {
  const platform::Rect bounds = view()->bounds();
  const platform::Rect frame = shell::isIOS8OrLater()
                                   ? bounds
                                   : platform::Rect(0, 64, bounds.width(), bounds.height() - 64);
  webView = std::make_shared<platform::WebView>(frame);
  webView->setDelegate(selfAs<platform::WebViewDelegate>());
  webView->setBackgroundColor(platform::Color::white());
  if (shell::isIOS8OrLater()) {
    // The page starts below the bars that lie over the web view's top.
    auto scroll = webView->scrollView();
    scroll->setContentInset({kBarsHeight, 0, 0, 0});
    scroll->setContentOffset({0, -kBarsHeight});
  }
  webView->loadRequest(url);
  std::weak_ptr<TalkDetail> weak = self();
  webView->scrollView()->setRefreshHeader(platform::RefreshHeader::make([weak] {
    if (auto page = weak.lock()) page->reloadView();
  }));
  view()->addSubview(webView);
}

void TalkDetail::initLoadProgressBar() {
  _progressProxy = std::make_shared<platform::WebViewProgress>();
  webView->setDelegate(_progressProxy);
  _progressProxy->webViewProxyDelegate = selfAs<platform::WebViewDelegate>();
  _progressProxy->progressDelegate = selfAs<platform::WebViewProgressDelegate>();
  platform::Rect bar(0, platform::NavigationBar::kHeight - 2, 320, 2);
  if (auto nav = navigationController()) {
    const platform::Rect b = nav->navigationBar()->bounds();
    bar = platform::Rect(0, b.height() - 2, b.width(), 2);
  }
  _progressView = std::make_shared<platform::WebProgressBar>(bar);
  _progressView->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin);
  _progressView->setBackgroundColor(platform::Color::hex(kProgressColor));
}

void TalkDetail::setRightBarButtonItem() {
  rightButton = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 0, item_wight, item_height));
  rightButton->titleLabel()->setFont(platform::Font::system(16));
  rightButton->setTitle(kOwnerOnly);
  rightButton->setTitle(kShowAll, platform::kStateSelected);
  rightButton->setTitleColor(platform::Color::white());
  rightButton->setTitleColor(platform::Color::gray(), platform::kStateHighlighted);
  rightButton->setUserInteractionEnabled(true);
  std::weak_ptr<TalkDetail> weak = self();
  rightButton->addAction(platform::kTouchUpInside, [weak] {
    if (auto page = weak.lock()) page->rightBarButtonItemClicked();
  });
  auto space = platform::BarButtonItem::fixedSpace(-15);
  navigationItem().rightBarButtonItems = {space, platform::BarButtonItem::withCustomView(rightButton)};
}

void TalkDetail::rightBarButtonItemClicked() {
  platform::consoleLog("only louzhu");
  rightButton->setEnabled(false);
  if (rightButton->isSelected()) {
    rightButton->setSelected(false);
    admin = "all";
  } else {
    rightButton->setSelected(true);
    admin = "admin";
  }
  url = pageUrl(talkId, admin);
  platform::Analytics::shared().event(kPageName, {{"type", "watchLouzhu"}});
  webView->loadRequest(url);
}

void TalkDetail::reloadView() { webView->reload(); }

void TalkDetail::jumpTo() {
  lists::jumpToForum() = kTeaHouse;
  auto nav = navigationController();
  if (auto tabs = nav ? nav->tabBarController() : nullptr) tabs->setSelectedIndex(kCommunityTab);
}

void TalkDetail::webViewDidFinishLoad(platform::WebView&) {
  webView->scrollView()->refreshHeader()->endRefreshing();
  // A reload after a failure: the page's own title names it again.
  if (title() == kUntitledThread) setTitle({});
  initToolBar();
  rightButton->setEnabled(true);
}

void TalkDetail::webViewDidFailLoad(platform::WebView&, const platform::WebLoadError& error) {
  // The load that replaced it reports for both.
  if (error.cancelled()) return;
  shell::ZVUtils::showNotification(kLoadFailed, 2);
  // No page title to read, and none from the opener: name it plainly.
  if (title().empty()) setTitle(kUntitledThread);
  // Leave the page usable: the header can be pulled and the toggle tapped
  // again to retry.
  webView->scrollView()->refreshHeader()->endRefreshing();
  rightButton->setEnabled(true);
}

void TalkDetail::webViewProgressDidUpdate(platform::WebViewProgress&, double progress) {
  if (_progressView) _progressView->setProgress(progress, true);
}

void TalkDetail::viewWillAppear(bool) {
  platform::Analytics::shared().beginLogPageView(kPageName);
  shown_ = true;
  // A reply made on another page of the thread meanwhile: the page as the
  // service now renders it (its finished load rebuilds the toolbar).
  if (std::exchange(replyUnseen_, false))
    reloadView();
  else if (collect_btn && toolbarUser_ != shell::appUserId)
    initToolBar();  // logged in meanwhile: his collect and tip state
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<TalkDetail> weak = self();
  keyboardObservers_.clear();
  keyboardObservers_.push_back(center.addObserver(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidShow(n);
  }));
  keyboardObservers_.push_back(center.addObserver(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidHidden(n);
  }));
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
  if (auto nav = navigationController()) {
    nav->navigationBar()->resetOverlay();
    nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
    nav->navigationBar()->addSubview(_progressView);
  }
}

void TalkDetail::viewDidAppear(bool) {
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
  if (auto nav = navigationController()) {
    nav->navigationBar()->resetOverlay();
    nav->navigationBar()->setOverlayColor(platform::Color::hex(shell::themeColorHex));
  }
}

void TalkDetail::viewWillDisappear(bool) {
  platform::Analytics::shared().endLogPageView(kPageName);
  shown_ = false;
  // Editing ends while the page still listens, so the keyboard's hide takes
  // the quick-reply bar down with it: a keyboard that goes while another page
  // is in front reaches nobody here and would leave the bar up on return.
  view()->endEditing(true);
  keyboardObservers_.clear();
  _progressView->removeFromSuperview();
  // The share panel is this page's: it does not stay over the page below,
  // nor open later for a page that has gone.
  shareImageLoad_.reset();
  platform::ShareKit::shared().closePanelOf(*this);
}

void TalkDetail::viewDidDisappear(bool) {
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
}

}  // namespace talk

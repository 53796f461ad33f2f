// TalkDetail: the thread page (storyboard "TalkDetail", scene "talkDetail";
// opened by shell::TalkDetail::showTalkDetailPage from every thread list).
//
// Shows thread `talkId` as the community's server page ("talkOne" with
// "&id=" and "&admin=") in a web view, with a load-progress bar under the
// navigation bar, pull-to-refresh on the web view and the owner-only toggle
// ("只看楼主" / "查看全部") on the right of the bar, which reloads the page
// with "admin" and back. The bar shows no title; the page's title (the
// thread's, as its opener gave it) names it for the screen reader, else the
// loaded page's own title, else, once a load failed, "帖子". The page's behaviour is split by concern:
//   TalkDetail.cpp         building, loading, the toggle, appearing
//   TalkDetailBridge.cpp   the page's "ios" links and script calls
//   TalkDetailToolbar.cpp  collect, tip, share, follow up (the four buttons,
//                          made once, set back after every finished load)
//   TalkDetailReply.cpp    the quick-reply bar ("replyTalk")
//
// Loads: every finished load ends the pull-to-refresh, rebuilds the toolbar
// (the same buttons set back, asking "isCollect" for a logged-in user) and
// enables the toggle. A long thread comes in pages that link to each other
// (the service's "下一页", "尾页"...): the web view follows them in place,
// each a finished load like the first; a pull reloads the page shown, the
// toggle loads the first page of the other view, and a reply appended
// ("addReplyHtml()") goes to the page shown as far as the service has room
// on it. A page
// that shows again for another user than its toolbar was built for (a login
// through one of its gates: collect, tip, follow up, reply) rebuilds it, so
// its collect and tip buttons read as his. A failed
// load shows "出错啦,加载失败" and also ends the pull-to-refresh and enables
// the toggle, so the user can try again; a load cancelled because a newer
// one started shows nothing (the newer one reports).
//
// A collect or uncollect the service accepted, here or anywhere else (the
// backpack's swipe), is announced (shell::kTalkCollectedNotification) and
// sets the collect button of every open page of that thread, so a page left
// under another reads right and its tap asks for the right act; so does a
// tip the service accepted on another page of the thread
// (shell::kTalkTippedNotification), which turns its tip button off. A reply to
// the thread accepted while the page is out of sight (on another page of
// the thread, lists::kTalkRepliedNotification) loads the page again as it
// shows again, so its posts and count follow; a page that appends the reply
// itself (afterReply) is not loaded again for it.
//
// The quick-reply bar follows the keyboard's notifications while the page
// is between its appearance and its disappearance; leaving, the page ends
// its editing first, so the bar is down when the user comes back.
//
// "ios" links are honoured only while the web view shows a page of the
// community's own site (the origin of the API or the web site); from any
// other page they are neither loaded nor acted on.
//
// Thread safety: main thread only, like every page; requests complete on
// the main loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/image/ImageDownloader.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewProgress.h"
#include "shell/pages/ThreadPages.h"

namespace talk {

class TalkDetail : public shell::TalkDetail,
                   public platform::WebViewDelegate,
                   public platform::WebViewProgressDelegate,
                   public platform::TextViewDelegate,
                   public platform::ShareDelegate {
 public:
  static constexpr const char* kStoryboard = "TalkDetail";
  static constexpr const char* kScene = "talkDetail";
  using Parameters = std::map<std::string, std::string>;

  std::string className() const override { return "TalkDetail"; }

  // The page's requests go through the app's shared client (looked up at
  // each request, so a page never keeps it alive).
  static std::shared_ptr<platform::HttpClient> manager() { return platform::HttpClient::shared(); }
  std::shared_ptr<platform::WebProgressBar> _progressView;
  std::shared_ptr<platform::WebViewProgress> _progressProxy;
  std::shared_ptr<platform::WebView> webView;
  std::shared_ptr<platform::Button> collect_btn, share_btn, reply_btn, shang_btn;
  double btn_height = 48.0;
  std::shared_ptr<platform::Button> rightButton;
  const double item_wight = 80.0;
  const double item_height = 44.0;
  // "all" (every post) or "admin" (the starter's posts only).
  std::string admin = "all";
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::Button> cancleButton, sendButton;
  std::shared_ptr<platform::TextView> textView;
  std::shared_ptr<platform::Label> lableView;
  // The pairs of the last "ios" link the page followed (none before one).
  std::optional<Parameters> params;

  // --- TalkDetail.cpp ---
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void initWebView();
  void initLoadProgressBar();
  void setRightBarButtonItem();
  void rightBarButtonItemClicked();
  void reloadView();
  // Asks the community tab to show "矿工茶馆" and switches to it.
  void jumpTo();
  void webViewDidStartLoad(platform::WebView&) override {}
  void webViewDidFinishLoad(platform::WebView&) override;
  void webViewDidFailLoad(platform::WebView&, const platform::WebLoadError& error) override;
  void webViewProgressDidUpdate(platform::WebViewProgress&, double progress) override;

  // --- TalkDetailBridge.cpp ---
  bool webViewShouldStartLoad(platform::WebView&, const std::string& url, platform::WebNavigationType) override;
  void handleIosLink(const std::string& host, const Parameters& query);
  // Whether the web view shows a page of the community's own site.
  bool showsCommunityPage() const;

  // --- TalkDetailToolbar.cpp ---
  void initToolBar();
  void toolBarFunc(platform::Button& sender);
  void toCollectTalk();
  void cancleCollectTalk();
  void didFinishShare(const platform::ShareResponse& response) override;

  // --- TalkDetailReply.cpp ---
  void initReplyBar();
  void cancleReply();
  void sendReply();
  void dismissKeyboard();
  void textViewDidChange(platform::TextView& view) override;
  void keyboardDidShow(const platform::Notification& note);
  void keyboardDidHidden(const platform::Notification& note);
  // Asks the page to append the reply just sent ("addReplyHtml()"); a page
  // showing the starter's posts only is loaded again instead, so its reply
  // count follows.
  void afterReply();
  // Tells every list showing the thread that the service accepted a reply
  // sent with `sent` (its "talkId" names the thread; without one, nobody is
  // told). The quick reply and the follow-up page call it on the main
  // thread.
  static void announceReply(const Parameters& sent);

 private:
  std::shared_ptr<TalkDetail> self() { return std::static_pointer_cast<TalkDetail>(shared_from_this()); }
  void confirmTip();
  void sendTip();
  void share();
  void openFollowUp();
  void takeCollectState(const platform::JsonValue& reply);
  // From the view's load on, a collect or uncollect of this thread accepted
  // anywhere (shell::kTalkCollectedNotification) sets the collect button,
  // and a tip of it accepted anywhere (shell::kTalkTippedNotification) turns
  // the tip button off.
  void observeCollects();
  // From the view's load on, a reply to this thread accepted while the page
  // is out of sight marks it to load again when it next appears.
  void observeReplies();

  // The user the toolbar was last built for (0: nobody logged in).
  int64_t toolbarUser_ = 0;
  // Between viewWillAppear and viewWillDisappear.
  bool shown_ = false;
  // A reply to the thread was accepted while the page was out of sight.
  bool replyUnseen_ = false;

  std::vector<platform::ObserverToken> keyboardObservers_;
  platform::ObserverToken collectsObserver_;
  platform::ObserverToken tipsObserver_;
  platform::ObserverToken repliesObserver_;
  std::shared_ptr<platform::ImageDownloader::Load> shareImageLoad_;
};

}  // namespace talk

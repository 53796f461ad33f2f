// WebView: a headless web view. It fetches pages over the platform's HTTP
// client (http and https only), shows what a person would read of them and
// runs the small script table that pages declare (WebPage.h); it runs no
// other scripts.
//
// Navigation: loadRequest(), reload() and a user's tap on a link
// (userTapLink, or a tap on a link the page shows) first ask the delegate
// whether to start (links the app handles itself, such as its own "ios"
// scheme, are refused there); an allowed http/https load reports did-start,
// then did-finish or did-fail on the main loop, and its progress (0.1 at the
// start, 1 at the end) to onProgress. A load that is still running when
// another one starts ends with did-fail and an error of kind Cancelled
// before the new one's did-start; stopLoading() ends it silently.
//
// Showing: after each finished load the page's lines become views in the
// scroll view, top to bottom, shown from the page's top (a reload keeps the
// place read, as far as the page still reaches): each text a label, each link a WebLink button
// (a tap follows it as userTapLink does, its address resolved against the
// page), each picture an image view loaded from its address. So the screen
// description and the screen reader show the page, and a finger (or the
// terminal's `tap <link text>`) reaches its links. The scroll view takes a
// pull-to-refresh header like any other (ScrollView.h).
//
// Scripts: stringByEvaluatingJavaScript() answers through the installed
// script handler when there is one (tests); otherwise from the shown page's
// script table: a declared function's text, "" for one that returns
// nothing, none for an unknown one. A function that appends fetches its
// fragment from the shown page's own origin (never another) and, when it
// arrives, appends it to the page and shows it; no load events are reported
// for it. A page with what was appended to it holds at most kMaxPageBytes,
// what the HTTP client reads of one page: a fragment that would take it
// past that is dropped. Every script asked for is recorded.
//
// Memory: the view keeps one page, the one shown (its HTML, what was read
// of it and the views showing it); a load replaces it.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebPage.h"

namespace platform {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebLoadError {
  enum class Kind {
    Failed,       // the page could not be had (no connection, HTTP error status, bad address)
    Cancelled,    // another load started before this one ended
  };
  Kind kind = Kind::Failed;
  std::string description;
  bool cancelled() const { return kind == Kind::Cancelled; }
};

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoad(WebView&, const std::string& /*url*/, WebNavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const WebLoadError& error) { (void)error; }
};

// A link the page shows: a button titled with the link's text.
class WebLink : public Button {
 public:
  explicit WebLink(std::string href) : href_(std::move(href)) {}
  std::string className() const override { return "WebLink"; }
  // The address as the page wrote it.
  const std::string& href() const { return href_; }
  void describeSelf(std::string& out) const override;

 private:
  std::string href_;
};

class WebView : public View {
 public:
  using ScriptHandler = std::function<std::optional<std::string>(const std::string& script)>;
  static constexpr double kMargin = 8;
  static constexpr double kTextSize = 15;
  static constexpr double kPictureSide = 60;
  // The most a page and its appended fragments hold, in bytes.
  static constexpr size_t kMaxPageBytes = kDefaultMaxBodyBytes;

  explicit WebView(Rect frame = {});
  std::string className() const override { return "WebView"; }

  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
  std::shared_ptr<ScrollView> scrollView() const { return scroll_; }

  void loadRequest(const std::string& url);
  void loadHTMLString(const std::string& html, const std::string& baseUrl);
  void reload();
  void stopLoading();
  bool isLoading() const { return request_ != 0; }
  // The address being loaded, else the one shown.
  const std::string& currentUrl() const { return url_; }
  // The address of the page shown (its last finished load), "" before one.
  const std::string& shownUrl() const { return shownUrl_; }
  // The shown page's HTML, appended fragments included.
  const std::string& html() const { return html_; }
  const WebPage& page() const { return page_; }
  // The run of the shown page that `shown`, one of the views showing the
  // page, shows; none for any other view.
  const WebRun* runShownBy(const View& shown) const;
  int finishedLoads() const { return finished_; }

  void setScriptHandler(ScriptHandler h) { scripts_ = std::move(h); }
  std::optional<std::string> stringByEvaluatingJavaScript(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return evaluated_; }

  // A user's tap on a link of the page (`url` resolved against the shown
  // page). False when the delegate refused it.
  bool userTapLink(const std::string& url);

  std::function<void(double)> onProgress;
  bool scalesPageToFit = false;

  void layoutSubviews() override;
  void describeSelf(std::string& out) const override;

 private:
  void start(const std::string& url, WebNavigationType type, bool ask);
  void cancelRunning();
  void show(std::string html);
  // Shows a page just loaded from its top, or one reloaded where it was
  // read as far as it still reaches.
  void scrollAfterLoad(bool reloaded);
  void appendFragment(const std::string& address);
  void layOutPage();

  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<ScrollView> scroll_;
  std::shared_ptr<View> content_;
  ScriptHandler scripts_;
  std::vector<std::string> evaluated_;
  std::string url_;
  std::string shownUrl_;
  std::string html_;
  WebPage page_;
  // The run each view of the content shows.
  std::unordered_map<const View*, WebRun> shownRuns_;
  uint64_t request_ = 0;
  std::vector<uint64_t> fragments_;  // appends in flight
  int finished_ = 0;
  double laidOutWidth_ = -1;
};

// The thin load-progress bar shown under a navigation bar.
class WebProgressBar : public View {
 public:
  using View::View;
  std::string className() const override { return "WebProgressBar"; }
  double progress() const { return progress_; }
  void setProgress(double p, bool animated = false);
  void describeSelf(std::string& out) const override;

 private:
  double progress_ = 0;
};

}  // namespace platform

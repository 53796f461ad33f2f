// WebView: a headless web view. It fetches pages over the platform's HTTP
// client (http and https only) and keeps their text; it runs no scripts of
// its own: script calls go to a script handler that whoever plays the page
// installs (a test, or the app's page bridge stand-in), and every script
// asked for is recorded.
//
// Navigation: loadRequest() and a user's tap on a link (userTapLink) first
// ask the delegate whether to start (links the app handles itself, such as
// its own "ios" scheme, are refused there); an allowed http/https load
// reports did-start, then did-finish or did-fail on the main loop, and its
// progress (0.1 at the start, 1 at the end) to onProgress.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace platform {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoad(WebView&, const std::string& /*url*/, WebNavigationType) { return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const std::string& error) { (void)error; }
};

class WebView : public View {
 public:
  using ScriptHandler = std::function<std::string(const std::string& script)>;

  explicit WebView(Rect frame = {});
  std::string className() const override { return "WebView"; }

  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollView> scrollView() const { return scroll_; }

  void loadRequest(const std::string& url);
  void loadHTMLString(const std::string& html, const std::string& baseUrl);
  void reload();
  void stopLoading();
  bool isLoading() const { return request_ != 0; }
  const std::string& currentUrl() const { return url_; }
  const std::string& html() const { return html_; }
  int finishedLoads() const { return finished_; }

  void setScriptHandler(ScriptHandler h) { scripts_ = std::move(h); }
  std::string stringByEvaluatingJavaScript(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return evaluated_; }

  // A user's tap on a link of the page. False when the delegate refused it.
  bool userTapLink(const std::string& url);

  std::function<void(double)> onProgress;
  bool scalesPageToFit = false;

  void describeSelf(std::string& out) const override;

 private:
  void start(const std::string& url, WebNavigationType type, bool ask);
  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<ScrollView> scroll_;
  ScriptHandler scripts_;
  std::vector<std::string> evaluated_;
  std::string url_;
  std::string html_;
  uint64_t request_ = 0;
  int finished_ = 0;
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

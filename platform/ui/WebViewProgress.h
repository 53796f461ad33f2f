// WebViewProgress: the load-progress tracker that stands between a web view
// and its page. Made the web view's delegate, it forwards every delegate
// call, unchanged and in order, to `webViewProxyDelegate`, and reports the
// progress of the current load (0 to 1) to `progressDelegate`: 0.1 when a
// load starts, 1 when it finishes or fails. A load cancelled because a newer
// one started reports nothing of its own (the newer one's start follows).
//
// Both delegates are held weakly. Thread safety: main thread only.
#pragma once

#include <memory>

#include "platform/ui/WebView.h"

namespace platform {

class WebViewProgress;

class WebViewProgressDelegate {
 public:
  virtual ~WebViewProgressDelegate() = default;
  virtual void webViewProgressDidUpdate(WebViewProgress&, double progress) = 0;
};

class WebViewProgress : public WebViewDelegate {
 public:
  static constexpr double kInitialProgress = 0.1;

  std::weak_ptr<WebViewDelegate> webViewProxyDelegate;
  std::weak_ptr<WebViewProgressDelegate> progressDelegate;
  double progress() const { return progress_; }

  bool webViewShouldStartLoad(WebView& web, const std::string& url, WebNavigationType type) override;
  void webViewDidStartLoad(WebView& web) override;
  void webViewDidFinishLoad(WebView& web) override;
  void webViewDidFailLoad(WebView& web, const WebLoadError& error) override;

 private:
  void report(double progress);
  double progress_ = 0;
};

}  // namespace platform

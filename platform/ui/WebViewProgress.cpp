/*
 * Forwards each delegate call to the proxy delegate while it lives, then stores and reports
 * progress: kInitialProgress on start, 1.0 on finish or on a failure that is not a cancellation.
 */
#include "platform/ui/WebViewProgress.h"

namespace platform {

bool WebViewProgress::webViewShouldStartLoad(WebView& web, const std::string& url, WebNavigationType type) {
  auto d = webViewProxyDelegate.lock();
  return d ? d->webViewShouldStartLoad(web, url, type) : true;
}

void WebViewProgress::webViewDidStartLoad(WebView& web) {
  if (auto d = webViewProxyDelegate.lock()) d->webViewDidStartLoad(web);
  report(kInitialProgress);
}

void WebViewProgress::webViewDidFinishLoad(WebView& web) {
  if (auto d = webViewProxyDelegate.lock()) d->webViewDidFinishLoad(web);
  report(1.0);
}

void WebViewProgress::webViewDidFailLoad(WebView& web, const WebLoadError& error) {
  if (auto d = webViewProxyDelegate.lock()) d->webViewDidFailLoad(web, error);
  // A cancelled load's did-fail comes just before the newer load's did-start, so reporting 1.0
  // here would flash a full bar.
  if (!error.cancelled()) report(1.0);
}

void WebViewProgress::report(double progress) {
  progress_ = progress;
  if (auto d = progressDelegate.lock()) d->webViewProgressDidUpdate(*this, progress);
}

}  // namespace platform

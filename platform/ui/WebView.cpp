#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/core/Url.h"
#include "platform/net/HttpClient.h"

namespace platform {

WebView::WebView(Rect frame) : View(frame) {
  scroll_ = std::make_shared<ScrollView>(Rect(0, 0, frame.width(), frame.height()));
  scroll_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
}

void WebView::start(const std::string& url, WebNavigationType type, bool ask) {
  if (scroll_->superview().get() != this) addSubview(scroll_);
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); ask && d && !d->webViewShouldStartLoad(*this, url, type)) return;
  if (!isHttpUrl(url)) {
    if (auto d = delegate_.lock()) d->webViewDidFailLoad(*this, "unsupported URL");
    return;
  }
  stopLoading();
  url_ = url;
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
  if (onProgress) onProgress(0.1);
  std::weak_ptr<View> weak = weak_from_this();
  auto http = HttpClient::shared();
  request_ = http->getData(
      url,
      [weak](const std::string& body, int) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->request_ = 0;
        self->html_ = body;
        ++self->finished_;
        if (self->onProgress) self->onProgress(1.0);
        if (auto d = self->delegate_.lock()) d->webViewDidFinishLoad(*self);
      },
      [weak](const HttpError& error) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->request_ = 0;
        if (self->onProgress) self->onProgress(1.0);
        if (auto d = self->delegate_.lock()) d->webViewDidFailLoad(*self, error.description);
      });
}

void WebView::loadRequest(const std::string& url) { start(url, WebNavigationType::Other, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
  if (scroll_->superview().get() != this) addSubview(scroll_);
  auto keep = shared_from_this();
  stopLoading();
  url_ = baseUrl;
  html_ = html;
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
  ++finished_;
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

void WebView::reload() {
  if (!url_.empty()) start(url_, WebNavigationType::Reload, true);
}

void WebView::stopLoading() {
  if (request_ != 0) HttpClient::shared()->cancel(request_);
  request_ = 0;
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
  evaluated_.push_back(script);
  return scripts_ ? scripts_(script) : std::string();
}

bool WebView::userTapLink(const std::string& url) {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoad(*this, url, WebNavigationType::LinkClicked))
    return false;
  start(url, WebNavigationType::LinkClicked, false);
  return true;
}

void WebView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " url=" + quoted(url_);
  if (isLoading()) out += " loading";
}

void WebProgressBar::setProgress(double p, bool) { progress_ = std::clamp(p, 0.0, 1.0); }

void WebProgressBar::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " progress=" + formatNumber(progress_);
}

}  // namespace platform

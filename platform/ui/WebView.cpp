/*
 * Shows a page in a scrollable view: loads feed HTML to show, which reads it into page_, and
 * layOutPage builds labels, link buttons and image views inside content_. One main request
 * (request_) and any number of fragment fetches (fragments_) can be outstanding; cancelRunning
 * drops them all before each new load. Script evaluation looks up the page's declared functions,
 * and one with an append address fetches a same-site fragment that is joined to the HTML and read
 * again. The delegate hears should-start, then did-start, then did-finish or did-fail.
 */
#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/core/Url.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebImage.h"

namespace platform {

namespace {

// Sent to the delegate when a new load cancels a main request still in flight.
constexpr const char* kCancelledDescription = "cancelled: another load started";

// Declared names match exactly, so blanks at both ends and trailing semicolons go: "
// getParameters();\n" becomes "getParameters()".
std::string trimmedScript(const std::string& script) {
  size_t b = 0, e = script.size();
  while (b < e && (script[b] == ' ' || script[b] == '\n' || script[b] == '\t')) ++b;
  while (e > b && (script[e - 1] == ' ' || script[e - 1] == '\n' || script[e - 1] == '\t' || script[e - 1] == ';')) --e;
  return script.substr(b, e - b);
}

}  // namespace

void WebLink::describeSelf(std::string& out) const {
  Button::describeSelf(out);
  out += " href=" + quoted(href_);
}

WebView::WebView(Rect frame) : View(frame) {
  // scroll_ fills the view and resizes with it; content_ starts at zero height, and layOutPage
  // gives it its height.
  scroll_ = std::make_shared<ScrollView>(Rect(0, 0, frame.width(), frame.height()));
  scroll_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  content_ = std::make_shared<View>(Rect(0, 0, frame.width(), 0));
  content_->setBackgroundColor(std::nullopt);
  scroll_->addSubview(content_);
}

// Fragment fetches are dropped silently; only a main request still in flight produces a Cancelled
// failure.
void WebView::cancelRunning() {
  for (auto id : fragments_) HttpClient::shared()->cancel(id);
  fragments_.clear();
  if (request_ == 0) return;
  HttpClient::shared()->cancel(request_);
  request_ = 0;
  if (auto d = delegate_.lock()) d->webViewDidFailLoad(*this, {WebLoadError::Kind::Cancelled, kCancelledDescription});
}

void WebView::start(const std::string& url, WebNavigationType type, bool ask) {
  if (scroll_->superview().get() != this) addSubview(scroll_);
  // A strong reference for the duration of the call, since a delegate callback may drop the last
  // outside one; the view must be owned by a shared_ptr.
  auto keep = shared_from_this();
  // Link taps pass ask as false because userTapLink has already asked the delegate.
  if (auto d = delegate_.lock(); ask && d && !d->webViewShouldStartLoad(*this, url, type)) return;
  // This fails before cancelRunning, so a load already running carries on.
  if (!isHttpUrl(url)) {
    if (auto d = delegate_.lock()) d->webViewDidFailLoad(*this, {WebLoadError::Kind::Failed, "unsupported URL"});
    return;
  }
  cancelRunning();
  url_ = url;
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
  if (onProgress) onProgress(0.1);
  std::weak_ptr<View> weak = weak_from_this();
  request_ = HttpClient::shared()->getData(
      url,
      [weak, url, type](const std::string& body, int) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        // Zero means no main request, so a later cancelRunning reports no cancel for this one.
        self->request_ = 0;
        // url_ changes when a load starts, shownUrl_ only when its body arrives; links, pictures
        // and fragments resolve against the page actually shown.
        self->shownUrl_ = url;
        self->show(body);
        self->scrollAfterLoad(type == WebNavigationType::Reload);
        ++self->finished_;
        if (self->onProgress) self->onProgress(1.0);
        if (auto d = self->delegate_.lock()) d->webViewDidFinishLoad(*self);
      },
      [weak](const HttpError& error) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        self->request_ = 0;
        if (self->onProgress) self->onProgress(1.0);
        if (auto d = self->delegate_.lock()) d->webViewDidFailLoad(*self, {WebLoadError::Kind::Failed, error.description});
      });
}

void WebView::loadRequest(const std::string& url) { start(url, WebNavigationType::Other, true); }

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
  if (scroll_->superview().get() != this) addSubview(scroll_);
  auto keep = shared_from_this();
  cancelRunning();
  url_ = baseUrl;
  shownUrl_ = baseUrl;
  if (auto d = delegate_.lock()) d->webViewDidStartLoad(*this);
  show(html);
  scrollAfterLoad(false);
  ++finished_;
  if (auto d = delegate_.lock()) d->webViewDidFinishLoad(*this);
}

void WebView::reload() {
  if (!url_.empty()) start(url_, WebNavigationType::Reload, true);
}

// Unlike cancelRunning, this tells the delegate nothing and leaves fragment fetches running.
void WebView::stopLoading() {
  if (request_ != 0) HttpClient::shared()->cancel(request_);
  request_ = 0;
}

void WebView::show(std::string html) {
  html_ = std::move(html);
  page_ = WebPage::read(html_);
  laidOutWidth_ = -1;
  layOutPage();
}

std::optional<std::string> WebView::stringByEvaluatingJavaScript(const std::string& script) {
  evaluated_.push_back(script);
  // An installed handler replaces the page's table entirely; every script is still recorded first.
  if (scripts_) return scripts_(script);
  auto it = page_.functions.find(trimmedScript(script));
  if (it == page_.functions.end()) return std::nullopt;
  WebFunction f = it->second;
  // The fragment arrives later; the answer comes from the page as it stands now.
  if (f.append) appendFragment(*f.append);
  return f.returns;
}

void WebView::scrollAfterLoad(bool reloaded) {
  const EdgeInsets inset = scroll_->contentInset();
  const Point top{-inset.left, -inset.top};
  // With insets, the top-left offset is negative: an inset of 20 on top gives y = -20.
  if (!reloaded) return scroll_->setContentOffset(top);
  const Point end = scroll_->maxContentOffset();
  const Point at = scroll_->contentOffset();
  // A reload keeps the position but pulls it into the new bounds: at y 900 with a new end of 600,
  // it lands at 600.
  scroll_->setContentOffset({std::clamp(at.x, top.x, end.x), std::clamp(at.y, top.y, end.y)});
}

void WebView::appendFragment(const std::string& address) {
  const std::string url = resolveUrl(shownUrl_, address);
  // A page may only pull in what its own site serves.
  if (url.empty() || !isHttpUrl(url) || urlOrigin(url) != urlOrigin(shownUrl_)) return;
  if (html_.size() >= kMaxPageBytes) return;
  std::weak_ptr<View> weak = weak_from_this();
  // Shared because the callbacks are built before getData returns the id they must remove.
  auto id = std::make_shared<uint64_t>(0);
  HttpRequestOptions options;
  // The fragment may bring no more than the room left under kMaxPageBytes.
  options.maxBodyBytes = kMaxPageBytes - html_.size();
  *id = HttpClient::shared()->getData(
      url,
      [weak, id](const std::string& body, int) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        std::erase(self->fragments_, *id);
        // Another append may have come first.
        if (self->html_.size() + body.size() > kMaxPageBytes) return;
        // The whole joined HTML is read again, so declarations and settings in the fragment take
        // effect and the layout is rebuilt.
        self->show(self->html_ + body);
      },
      [weak, id](const HttpError&) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (self) std::erase(self->fragments_, *id);
      },
      options);
  fragments_.push_back(*id);
}

bool WebView::userTapLink(const std::string& url) {
  auto keep = shared_from_this();
  const std::string target = shownUrl_.empty() ? url : resolveUrl(shownUrl_, url);
  if (auto d = delegate_.lock(); d && !d->webViewShouldStartLoad(*this, target, WebNavigationType::LinkClicked))
    return false;
  start(target, WebNavigationType::LinkClicked, false);
  return true;
}

void WebView::layoutSubviews() {
  View::layoutSubviews();
  // Relays out only when the width changes, since lines wrap by width.
  if (bounds().width() != laidOutWidth_) layOutPage();
}

void WebView::layOutPage() {
  const double width = bounds().width();
  laidOutWidth_ = width;
  // Iterates over a copy because removeFromSuperview changes the subview list.
  for (auto v : std::vector<std::shared_ptr<View>>(content_->subviews())) v->removeFromSuperview();
  shownRuns_.clear();
  const Font font = Font::system(kTextSize);
  // At least 1, so a view narrower than its margins still measures.
  const double usable = std::max(1.0, width - 2 * kMargin);
  double y = kMargin;
  std::weak_ptr<View> weak = weak_from_this();
  for (const auto& line : page_.lines) {
    double x = kMargin;
    double rowHeight = 0;
    for (const auto& run : line) {
      Size size;
      if (run.kind == WebRun::Kind::Picture) {
        size = {kPictureSide, kPictureSide};
      } else {
        size = TextMetrics::measure(run.text, font, usable);
        size.width = std::min(size.width, usable);
      }
      // Wraps when a run would pass the right edge, unless it is first on its row: with usable
      // 300, a 120-wide run at x = kMargin + 250 starts a new row.
      if (x > kMargin && x + size.width > kMargin + usable) {
        y += rowHeight + 4;
        x = kMargin;
        rowHeight = 0;
      }
      Rect frame(x, y, size.width, size.height);
      if (run.kind == WebRun::Kind::Text) {
        auto label = std::make_shared<Label>(frame);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setText(run.text);
        content_->addSubview(label);
      } else if (run.kind == WebRun::Kind::Link) {
        auto link = std::make_shared<WebLink>(run.href);
        link->setFrame(frame);
        link->setTitle(run.text);
        link->setTitleColor(Color::rgba(0.1, 0.4, 0.8, 1));
        link->titleLabel()->setFont(font);
        link->titleLabel()->setNumberOfLines(0);
        const std::string href = run.href;
        link->addAction(kTouchUpInside, [weak, href] {
          if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->userTapLink(href);
        });
        content_->addSubview(link);
      } else {
        auto picture = std::make_shared<ImageView>();
        picture->setFrame(frame);
        content_->addSubview(picture);
        const std::string source = resolveUrl(shownUrl_, run.href);
        if (isHttpUrl(source)) setImageWithUrl(picture, source);
      }
      // Keyed by the view just added; the map is rebuilt on each layout, so runShownBy answers
      // only for the current views.
      shownRuns_.emplace(content_->subviews().back().get(), run);
      x += size.width + 4;
      rowHeight = std::max(rowHeight, size.height);
    }
    // Rows wrapped within one line are 4 apart, and lines are 8 apart.
    y += rowHeight + 8;
  }
  content_->setFrame(Rect(0, 0, width, y));
  scroll_->setContentSize({width, y});
}

const WebRun* WebView::runShownBy(const View& shown) const {
  auto it = shownRuns_.find(&shown);
  return it == shownRuns_.end() ? nullptr : &it->second;
}

void WebView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " url=" + quoted(url_);
  if (isLoading()) out += " loading";
}

// The second argument is ignored; values outside 0 to 1 are clamped.
void WebProgressBar::setProgress(double p, bool) { progress_ = std::clamp(p, 0.0, 1.0); }

void WebProgressBar::describeSelf(std::string& out) const {
  View::describeSelf(out);
  out += " progress=" + formatNumber(progress_);
}

}  // namespace platform

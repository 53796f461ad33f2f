// LMWebViewController: a kit screen that shows one web page, with a busy
// overlay while it loads and the page's title in the navigation bar.
//
// Made with the page's URL (or none: then nothing loads and the overlay
// keeps spinning). The page loads once, the first time the screen appears;
// later appearances do not reload. While a load runs the 80 x 80 overlay
// (black at 60%, corner radius 5, a large white spinner) shows; when it
// finishes the title is what the page's script handler answers for
// "document.title;" (shown in white, empty text included); when it fails the
// title is "加载网页失败". The left bar button ("返回" beside the kit's back
// arrow) pops the screen.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "imkit/core/LMBasicViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/WebView.h"

namespace imkit {

class LMWebViewController : public LMBasicViewController, public platform::WebViewDelegate {
 public:
  explicit LMWebViewController(std::optional<std::string> url = std::nullopt) : URL(std::move(url)) {}
  std::string className() const override { return "LMWebViewController"; }

  // The page to show.
  std::optional<std::string> URL;

  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  bool webLoaded() const { return webLoaded_; }
  const std::shared_ptr<platform::View>& busyCoverView() const { return busyCoverView_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& busyIndicator() const { return busyIndicator_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void configureNavigationBar() override;
  void leftBarButtonItemPressed();

  void webViewDidStartLoad(platform::WebView&) override;
  void webViewDidFinishLoad(platform::WebView&) override;
  void webViewDidFailLoad(platform::WebView&, const platform::WebLoadError& error) override;

 private:
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::View> busyCoverView_;
  std::shared_ptr<platform::ActivityIndicatorView> busyIndicator_;
  bool webLoaded_ = false;
};

}  // namespace imkit

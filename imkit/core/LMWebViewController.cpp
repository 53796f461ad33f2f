/*
 * Builds a screen for one web page. viewDidLoad lays the web view under a centred busy cover, and
 * viewDidAppear starts the single load with this controller as delegate. The delegate callbacks
 * show or hide the cover and set the navigation title, and the back button from
 * configureNavigationBar pops the screen.
 */
#include "imkit/core/LMWebViewController.h"

#include "imkit/core/LMKitUtility.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

namespace {
constexpr const char* kTitleScript = "document.title;";
constexpr const char* kLoadFailedTitle = "加载网页失败";
constexpr const char* kBackTitle = "返回";
constexpr const char* kBackImage = "navigator_btn_back";
constexpr double kCoverSize = 80;
}  // namespace

void LMWebViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  auto root = view();
  platform::Rect bounds = root->bounds();
  webView_ = std::make_shared<platform::WebView>(bounds);
  // Keeps the page filling the root view when it resizes.
  webView_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  root->addSubview(webView_);

  // Centres the cover in the root bounds: for a 320 x 480 view the 80 x 80 cover starts at (120,
  // 200). Flexible margins keep it centred on resize.
  busyCoverView_ = std::make_shared<platform::View>(platform::Rect(
      (bounds.width() - kCoverSize) / 2, (bounds.height() - kCoverSize) / 2, kCoverSize, kCoverSize));
  busyCoverView_->setBackgroundColor(platform::Color::black().withAlpha(0.6));
  busyCoverView_->layer().cornerRadius = 5;
  busyCoverView_->setAutoresizingMask(platform::kFlexibleLeftMargin | platform::kFlexibleRightMargin |
                                      platform::kFlexibleTopMargin | platform::kFlexibleBottomMargin);
  // Centres the spinner in the cover: (80 - 37) / 2 = 21.5 on each side.
  busyIndicator_ = std::make_shared<platform::ActivityIndicatorView>(
      platform::Rect((kCoverSize - 37) / 2, (kCoverSize - 37) / 2, 37, 37));
  busyIndicator_->color = platform::Color::white();
  busyIndicator_->startAnimating();
  busyCoverView_->addSubview(busyIndicator_);
  // Added after the web view, so it is drawn above the page; it is visible from the start.
  root->addSubview(busyCoverView_);
}

void LMWebViewController::viewDidAppear(bool animated) {
  LMBasicViewController::viewDidAppear(animated);
  if (webLoaded_) return;
  if (URL) {
    // The delegate is set just before the load so that this load's start, finish and fail
    // callbacks reach the screen.
    webView_->setDelegate(selfAs<platform::WebViewDelegate>());
    webView_->loadRequest(*URL);
  }
  // Set even when URL is none, so a URL assigned later is not loaded by a later appearance.
  webLoaded_ = true;
}

void LMWebViewController::configureNavigationBar() {
  auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 42, 23));
  // The arrow starts 10 points left of the button, and the label sits to its right.
  auto arrow = std::make_shared<platform::ImageView>(platform::Rect(-10, 0, 22, 22));
  arrow->setImage(LMKitUtility::imageNamed(kBackImage, kLMKitBundleName));
  button->addSubview(arrow);
  auto label = std::make_shared<platform::Label>(platform::Rect(12, 0, 40, 22));
  label->setText(kBackTitle);
  label->setFont(platform::Font::system(15));
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  button->addSubview(label);
  // The action keeps only a weak reference, so the button does not keep the screen alive. Once the
  // screen is gone, a tap does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addAction(platform::kTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<LMWebViewController>(weak.lock())) self->leftBarButtonItemPressed();
  });
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
}

void LMWebViewController::leftBarButtonItemPressed() {
  // Without a navigation controller, the press does nothing.
  if (auto nav = navigationController()) nav->popViewController(true);
}

void LMWebViewController::webViewDidStartLoad(platform::WebView&) { busyCoverView_->setHidden(false); }

void LMWebViewController::webViewDidFinishLoad(platform::WebView& web) {
  busyCoverView_->setHidden(true);
  // A page whose script answers nothing keeps the title shown before.
  if (auto title = web.stringByEvaluatingJavaScript(kTitleScript))
    setNavigationTitle(*title, platform::Color::white());
}

void LMWebViewController::webViewDidFailLoad(platform::WebView&, const platform::WebLoadError&) {
  busyCoverView_->setHidden(true);
  setNavigationTitle(std::string(kLoadFailedTitle), platform::Color::white());
}

}  // namespace imkit

/*
 * Builds the guide once in viewDidLoad: a paging scroll view holds one screen-sized view per image
 * name, laid side by side, and the page dots below are updated by the scroll delegate when a swipe
 * settles.
 */
#include "shell/launch/GuidePageController.h"

#include "platform/ui/ImageView.h"

namespace shell {

std::shared_ptr<GuidePageController> GuidePageController::initWithDatas(std::vector<std::string> datas,
                                                                        std::shared_ptr<platform::Button> button) {
  return std::make_shared<GuidePageController>(std::move(datas), std::move(button));
}

void GuidePageController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto root = view();
  const platform::Rect b = root->bounds();
  const double W = b.width();
  const double H = b.height();
  // With no names, N is 0: the content width is 0, no pages are built and the button is never
  // placed.
  const int N = static_cast<int>(mDatas.size());
  root->setBackgroundColor(platform::Color::lightGray());

  scrollView = std::make_shared<platform::ScrollView>(root->frame());
  scrollView->setBackgroundColor(platform::Color::clear());
  scrollView->pagingEnabled = true;
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->setDelegate(std::static_pointer_cast<GuidePageController>(shared_from_this()));
  scrollView->bounces = false;
  root->addSubview(scrollView);
  // The content is N screens wide; for example, W 320 and N 3 give a width of 960.
  scrollView->setContentSize({W * N, H / 2});

  // The dots sit 35 points above the bottom edge, in a frame of height 0.
  pageControl = std::make_shared<platform::PageControl>(platform::Rect(0, H - 35, W, 0));
  pageControl->setBackgroundColor(platform::Color::clear());
  pageControl->setNumberOfPages(N);
  pageControl->setCurrentPage(0);
  pageControl->currentPageIndicatorTintColor = platform::Color::white();
  pageControl->pageIndicatorTintColor = platform::Color::hex("#000000", 0.1);
  root->addSubview(pageControl);

  for (int i = 0; i < N; ++i) {
    auto page = std::make_shared<platform::View>(platform::Rect(W * i, 0, W, H));
    page->setBackgroundColor(platform::Color::white());
    auto image = std::make_shared<platform::ImageView>(platform::Rect(0, 0, W, H));
    image->setImage(platform::Image::named(mDatas[static_cast<size_t>(i)]));
    image->setContentMode(platform::ContentMode::ScaleToFill);
    page->addSubview(image);
    // The button goes only on the last page, drawn above that page's picture.
    if (i == N - 1 && btnSubmit) page->addSubview(btnSubmit);
    scrollView->addSubview(page);
    scrollView->bringSubviewToFront(page);
  }
}

void GuidePageController::scrollViewDidEndDecelerating(platform::ScrollView& scroll) {
  float x = static_cast<float>(scroll.contentOffset().x);
  float width = static_cast<float>(view()->frame().width());
  // Guards the division below when the view has no width yet.
  if (width <= 0) return;
  // The index is the offset divided by the page width, truncated; for example, offset 640 with
  // width 320 gives page 2.
  pageControl->setCurrentPage(static_cast<int>(x / width));
}

}  // namespace shell

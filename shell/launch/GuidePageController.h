// GuidePageController: the first-run guide: one full-screen picture per
// page, swiped sideways page by page, with page dots and an optional button
// on the last page.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SimpleControls.h"
#include "platform/ui/ViewController.h"

namespace shell {

class GuidePageController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  // `datas`: the bundle image names, one page each; `button`: placed on the
  // last page when given.
  static std::shared_ptr<GuidePageController> initWithDatas(std::vector<std::string> datas,
                                                            std::shared_ptr<platform::Button> button);
  GuidePageController(std::vector<std::string> datas, std::shared_ptr<platform::Button> button)
      : btnSubmit(std::move(button)), mDatas(std::move(datas)) {}
  std::string className() const override { return "GuidePageController"; }

  std::shared_ptr<platform::ScrollView> scrollView;
  std::shared_ptr<platform::PageControl> pageControl;
  std::shared_ptr<platform::Button> btnSubmit;
  std::vector<std::string> mDatas;

  void viewDidLoad() override;
  // The page dots follow the page the scrolling stopped on.
  void scrollViewDidEndDecelerating(platform::ScrollView& scroll) override;
};

}  // namespace shell

// PlaceholderPage: a stand-in for a page whose area has not been built yet:
// the page's class with a title and one centred line saying the page is not
// available in this build.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace shell {

inline constexpr const char* kPlaceholderText = "敬请期待";

// Adds the placeholder's centred line to `page`'s view.
inline void addPlaceholderLine(platform::ViewController& page) {
  auto view = page.view();
  auto label = std::make_shared<platform::Label>(platform::Rect(0, view->frame().height() / 2 - 10,
                                                                view->frame().width(), 20));
  label->setText(kPlaceholderText);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin |
                             platform::kFlexibleBottomMargin);
  view->addSubview(label);
}

template <class Page>
class PlaceholderPage : public Page {
 public:
  explicit PlaceholderPage(std::string title) : title_(std::move(title)) {}
  void viewDidLoad() override {
    Page::viewDidLoad();
    this->setTitle(title_);
    addPlaceholderLine(*this);
  }

 private:
  std::string title_;
};

}  // namespace shell

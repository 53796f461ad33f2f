/*
 * Lays out the placeholder chat page: its title comes from the options' target name. A 20-point
 * line is centred vertically at height / 2 - 10 across the full width.
 */
#include "imkit/facade/LMChatPlaceholder.h"

#include "platform/ui/Label.h"

namespace imkit {

namespace {
constexpr const char* kNotYet = "敬请期待";
}

void LMChatPlaceholderViewController::viewDidLoad() {
  setTitle(options_.currentTargetName);
  auto root = view();
  auto label = std::make_shared<platform::Label>(
      platform::Rect(0, root->frame().height() / 2 - 10, root->frame().width(), 20));
  label->setText(kNotYet);
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleTopMargin |
                             platform::kFlexibleBottomMargin);
  root->addSubview(label);
}

}  // namespace imkit

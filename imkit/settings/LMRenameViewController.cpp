/*
 * Lets the user type a new discussion name and sends it to the service. `checkAndSend` rejects an
 * empty or over-long name and sends at most one request at a time. The answer is posted to the
 * main loop with the screen held weakly: success dismisses the screen and tells the delegate, and
 * failure shows an alert so the user can retry. `done_` marks a screen that was cancelled or
 * renamed, and any later answer for it changes nothing.
 */
#include "imkit/settings/LMRenameViewController.h"

#include "imkit/settings/LMSettingClient.h"
#include "platform/core/MainLoop.h"
#include "platform/core/TextMetrics.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace imkit {

namespace {

constexpr const char* kEmptyName = "名称不能为空";
constexpr const char* kNameTooLong = "名称不能大于40个字符";
constexpr const char* kRenameFailed = "修改讨论组名字失败";
// What the page is, for those who hear the screen: the settings row that
// opens it. The bar shows no title (an empty title view stands in its place).
constexpr const char* kPageName = "讨论组名称";

// An alert with an empty title, no delegate and a single button labelled `button`.
void alert(const char* message, const char* button) { platform::LegacyAlertView::make("", message, {}, button)->show(); }

}  // namespace

void LMRenameViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  view()->setBackgroundColor(platform::Color::rgba(230 / 255.0, 230 / 255.0, 230 / 255.0));
  initNavigationItem();
  setNavigationTitle(std::nullopt, platform::Color::white());
  setTitle(kPageName);
  const double width = platform::Screen::bounds().width();
  // The field sits 10 points in from each screen edge.
  textField_ = std::make_shared<platform::TextField>(platform::Rect(10, 8, width - 20, 40));
  textField_->setBackgroundColor(platform::Color::white());
  textField_->clearButtonMode = platform::ViewMode::WhileEditing;
  textField_->setDelegate(selfAs<platform::TextFieldDelegate>());
  // The empty 6-point left view, always shown, acts as the text's inner margin.
  textField_->leftView = std::make_shared<platform::View>(platform::Rect(0, 0, 6, 40));
  textField_->leftViewMode = platform::ViewMode::Always;
  textField_->returnKeyType = platform::ReturnKeyType::Done;
  textField_->layer().cornerRadius = 4;
  textField_->setClipsToBounds(true);
  view()->addSubview(textField_);
  // Prefilled with the current name and focused, so the keyboard opens at once.
  textField_->setText(oldName);
  textField_->becomeFirstResponder();
}

void LMRenameViewController::initNavigationItem() {
  // The bar buttons hold the screen weakly, so a press after release does nothing.
  std::weak_ptr<LMRenameViewController> weak = std::static_pointer_cast<LMRenameViewController>(shared_from_this());
  auto cancel = titledBarButton("取消", 50);
  cancel->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->leftBarButtonItemPressed();
  });
  auto confirm = titledBarButton("确定", 65);
  confirm->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->rightBarButtonItemPressed();
  });
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(cancel));
  navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(confirm));
}

void LMRenameViewController::leftBarButtonItemPressed() {
  // Set before dismissing, so an answer still on its way neither dismisses again nor alerts.
  done_ = true;
  dismissViewController(true);
}

void LMRenameViewController::rightBarButtonItemPressed() { checkAndSend(); }

bool LMRenameViewController::textFieldShouldReturn(platform::TextField& field) {
  // The return key drops the keyboard first, then runs the same check and send as the confirm
  // button.
  field.resignFirstResponder();
  checkAndSend();
  return true;
}

void LMRenameViewController::checkAndSend() {
  // A second press while a request is out, or after the screen is finished, sends nothing.
  if (sending_ || done_) return;
  const std::string name = textField_->text();
  if (name.empty()) {
    alert(kEmptyName, "确定");
    return;
  }
  // The length is counted in UTF-16 units, not bytes. For example, 20 Chinese characters are 60
  // UTF-8 bytes but only 20 units.
  if (platform::utf16Length(name) > kMaxNameUnits) {
    alert(kNameTooLong, "确定");
    return;
  }
  // The client answers nothing for an empty target: nothing would end the wait.
  if (targetId.empty()) return;
  // Set only once a request really goes out, so every path that returns earlier leaves the button
  // usable.
  sending_ = true;
  std::weak_ptr<LMRenameViewController> weak = std::static_pointer_cast<LMRenameViewController>(shared_from_this());
  auto onMain = [weak](std::function<void(LMRenameViewController&)> work) {
    platform::MainLoop::shared()->post([weak, work = std::move(work)] {
      if (auto s = weak.lock()) work(*s);
    });
  };
  LMSettingClient::shared()->setDiscussionName(
      targetId, name, [onMain, name] { onMain([name](LMRenameViewController& s) { s.renamed(name); }); },
      [onMain](int) { onMain([](LMRenameViewController& s) { s.failed(); }); });
}

void LMRenameViewController::renamed(const std::string& name) {
  sending_ = false;
  if (done_) return;
  done_ = true;
  // Keeps the screen alive through the dismissal and the delegate call, because dismissing may
  // drop its other owners.
  auto keep = std::static_pointer_cast<LMRenameViewController>(shared_from_this());
  dismissViewController(true);
  if (auto d = delegate.lock()) d->didRenameDiscussonName(name);
}

void LMRenameViewController::failed() {
  // Cleared so the user can edit the name and send again after the alert.
  sending_ = false;
  if (done_) return;
  alert(kRenameFailed, "取消");
}

}  // namespace imkit

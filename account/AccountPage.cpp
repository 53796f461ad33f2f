/*
 * Helpers shared by the account pages: toggling the tab bar, a labelled progress overlay, popping
 * a page back to the page beneath it, and fetching the signed-in user's record. The record fetch
 * routes a refused reply and a transport error through one failure path, so both show the same
 * notice.
 */
#include "account/AccountPage.h"

#include <algorithm>

#include "platform/core/Console.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {
constexpr const char* kRecordFailed = "个人信息获取失败";
}  // namespace

void setTabBarHidden(platform::ViewController& page, bool hidden) {
  if (auto tabs = page.tabBarController()) tabs->tabBar()->setHidden(hidden);
}

std::shared_ptr<platform::ProgressHud> showOverlay(platform::ViewController& page, const std::string& label) {
  auto hud = platform::ProgressHud::show(page.view(), true);
  hud->labelText = label;
  return hud;
}

void popPage(platform::ViewController& page) {
  auto nav = page.navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& vc) { return vc.get() == &page; });
  if (it == stack.end()) return;
  if (it == stack.begin()) return;  // a root is never popped
  // Popping to the entry just below `page` removes `page` and every page pushed above it in one
  // animated step.
  nav->popToViewController(*(it - 1), true);
}

void loadUserRecord(std::function<void(const platform::JsonValue& record)> onRecord,
                    std::function<bool()> sayFailure) {
  // With no `sayFailure` the notice always shows; otherwise its answer at the moment of failure
  // decides, so a page can silence it while its own save is pending.
  auto failed = [sayFailure] {
    if (!sayFailure || sayFailure()) shell::ZVUtils::showNotification(kRecordFailed, 2);
  };
  platform::HttpClient::shared()->post(
      shell::getUserUrl(), {{"userId", shell::appUserId}},
      [onRecord, failed](const platform::JsonValue& reply) {
        // Only an envelope that reports success reaches `onRecord`; every other reply counts as a
        // failure.
        shell::ResponseEnvelope envelope(reply);
        if (envelope.succeeded())
          onRecord(envelope.dataObject());
        else
          failed();
      },
      [failed](const platform::HttpError& error) {
        platform::consoleLog("Error: " + error.description);
        failed();
      });
}

}  // namespace account

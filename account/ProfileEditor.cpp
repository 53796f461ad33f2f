/*
 * Holds what the profile editors share: page-view reporting and tab-bar hiding around each
 * appearance, the navigation bar built by initNavigation(), and the save round trip. A subclass's
 * save() calls postSave(). Its callback sorts the reply into Saved, Refused or Failed and hands
 * that to the subclass's handler, which then calls finishSave() to hide the overlay, show the
 * banner and pop on success.
 */
#include "account/ProfileEditor.h"

#include "account/AccountPage.h"
#include "platform/services/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "shell/HttpUrl.h"
#include "shell/ResponseEnvelope.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {
constexpr const char* kSaveTitle = "保存";
constexpr const char* kSaved = "保存信息成功";
constexpr const char* kSaveFailed = "保存信息失败";
}  // namespace

void ProfileEditor::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The page view starts here and ends in viewWillDisappear() under the same pageName(), so each
  // appearance is one logged view.
  platform::Analytics::shared().beginLogPageView(pageName());
  setTabBarHidden(*this, true);
}

void ProfileEditor::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  setTabBarHidden(*this, false);
  platform::Analytics::shared().endLogPageView(pageName());
}

void ProfileEditor::initNavigation() {
  auto nav = navigationController();
  if (!nav) return;
  auto bar = nav->navigationBar();
  bar->setTintColor(platform::Color::white());
  bar->titleTextAttributes.foregroundColor = platform::Color::white();
  bar->setOverlayColor(platform::Color::rgba(0.247, 0.812, 0.333, 1.0));
  // Both bar items hold the page weakly, so a tap after the page is gone does nothing.
  std::weak_ptr<ProfileEditor> weak = std::static_pointer_cast<ProfileEditor>(shared_from_this());
  auto back = platform::BarButtonItem::withImage(platform::Image::named("nav_back"),
                                                 platform::BarButtonItem::Style::Bordered, [weak] {
                                                   if (auto page = weak.lock()) page->backToPage();
                                                 });
  back->tintColor = platform::Color::white();
  navigationItem().setLeftBarButtonItem(back);
  // The page becomes the delegate of the navigation controller's swipe-back gesture.
  nav->interactivePopGestureRecognizer()->setDelegate(selfAs<platform::GestureRecognizerDelegate>());
  navigationItem().setRightBarButtonItem(
      platform::BarButtonItem::withTitle(kSaveTitle, platform::BarButtonItem::Style::Plain, [weak] {
        if (auto page = weak.lock()) page->save();
      }));
}

void ProfileEditor::backToPage() { popPage(*this); }

void ProfileEditor::postSave(const platform::HttpParams& params, const platform::HttpRequestOptions& options,
                             SaveHandler then) {
  // Both handlers keep the page until `then` has run, even if the user has already left it.
  auto keep = std::static_pointer_cast<ProfileEditor>(shared_from_this());
  platform::HttpClient::shared()->post(
      shell::saveUserUrl(), params,
      [keep, then](const platform::JsonValue& reply) {
        const shell::ResponseEnvelope envelope(reply);
        // Only Refused carries the envelope's msg(). Saved and Failed pass an empty refusal.
        if (envelope.succeeded())
          then(SaveOutcome::Saved, nullptr, {});
        else
          then(SaveOutcome::Refused, nullptr, envelope.msg());
      },
      [keep, then](const platform::HttpError& error) { then(SaveOutcome::Failed, &error, {}); }, options);
}

void ProfileEditor::finishSave(SaveOutcome outcome, const std::shared_ptr<platform::ProgressHud>& hud,
                               const char* failedText) {
  // A null overlay is accepted; the banner and the pop still happen.
  if (hud) hud->hide(true);
  if (outcome == SaveOutcome::Saved) {
    shell::ZVUtils::showNotification(kSaved, 3);
    // Only a Saved outcome closes the editor. A refused or failed save leaves the typed values on
    // screen so they can be tried again.
    popPage(*this);
  } else {
    // Without failedText the generic kSaveFailed banner is shown.
    shell::ZVUtils::showNotification(failedText ? failedText : kSaveFailed, 2);
  }
}

}  // namespace account

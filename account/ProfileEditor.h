// ProfileEditor: what the three profile editors (avatar, nickname,
// password; storyboard "profile_layout") share: the navigation bar set-up
// and the save to the community service.
//
// initNavigation(): white tint and title, the bar's background red 0.247,
// green 0.812, blue 0.333 (through the background-colour helper), left item
// "nav_back" that pops the page, right item "保存" that runs save(), and the
// page as the edge swipe's delegate (it lets the swipe begin).
//
// postSave(): a form POST to saveUserUrl() ("flag", "userId", ...); the
// outcome goes to `then` on the main loop (with the service's word on a
// refusal, its "msg"), then finishSave() hides the overlay and shows
// "保存信息成功" (kind 3) and pops the page, or shows "保存信息失败" (kind 2),
// or the editor's own text for a refusal it knows, and leaves it open. The
// handlers keep the page until they have run; a page already left is not
// popped again.
//
// While shown, an editor hides the tab bar and reports its page view under
// pageName().
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ViewController.h"

namespace account {

class ProfileEditor : public platform::ViewController, public platform::GestureRecognizerDelegate {
 public:
  static constexpr const char* kStoryboard = "profile_layout";
  enum class SaveOutcome { Saved, Refused, Failed };

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNavigation();
  void backToPage();
  // The "保存" action.
  virtual void save() = 0;

 protected:
  virtual std::string pageName() const = 0;
  // `error`: the failed request's (Failed only); `refusal`: the reply's
  // "msg" (Refused only, "" when it has none).
  using SaveHandler =
      std::function<void(SaveOutcome outcome, const platform::HttpError* error, const std::string& refusal)>;
  void postSave(const platform::HttpParams& params, const platform::HttpRequestOptions& options, SaveHandler then);
  // `failedText`: the banner of a save that did not succeed, when not
  // "保存信息失败".
  void finishSave(SaveOutcome outcome, const std::shared_ptr<platform::ProgressHud>& hud,
                  const char* failedText = nullptr);
};

}  // namespace account

// What the account pages share: hiding the tab bar while shown, the
// progress overlay with a label, leaving by a pop, and loading the logged-in
// user's record ("getUser").
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/JsonValue.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/ViewController.h"

namespace account {

// Hides (or shows again) the tab bar of the page's tab bar controller, when
// it is in one.
void setTabBarHidden(platform::ViewController& page, bool hidden);

// A progress overlay over the page's view, animated, with `label`.
std::shared_ptr<platform::ProgressHud> showOverlay(platform::ViewController& page, const std::string& label);

// Takes `page` off its navigation controller, animated, with whatever lies
// above it; nothing when it is on none (it was already left).
void popPage(platform::ViewController& page);

// POSTs "userId" = appUserId to getUserUrl(); an "ok" reply hands its
// "dataObject" to `onRecord`. Any other reply, or a failed request (console
// "Error: " + description), shows "个人信息获取失败" (kind 2) unless
// `sayFailure` answers false when the failure comes (a page whose own save
// of a change is what the person waits to hear of). The handlers keep what
// `onRecord` and `sayFailure` capture until they have run.
void loadUserRecord(std::function<void(const platform::JsonValue& record)> onRecord,
                    std::function<bool()> sayFailure = {});

}  // namespace account

/*
 * Records share set-up and panel requests, and drives one SharePanel overlay at a time.
 * presentSharePanel() appends a PanelRequest and replaces any open panel; the panel's buttons call
 * back into ShareKit::shared().finishShare(), which checks the target against the visible panel,
 * closes it, adds a toast and tells the delegate of the newest request. Only the newest request is
 * consulted, so an earlier request's delegate hears nothing once a newer panel opens.
 */
#include "platform/services/ShareKit.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace platform {

ShareKit& ShareKit::shared() {
  static ShareKit k;
  return k;
}

void ShareKit::setQQ(const std::string& appId, const std::string& appKey, const std::string& url) {
  noteServiceCall("share.qq");
  qq_ = {appId, appKey, url};
}

void ShareKit::setWeChat(const std::string& appId, const std::string& appSecret, const std::string& url) {
  noteServiceCall("share.weChat");
  weChat_ = {appId, appSecret, url};
}

void ShareKit::presentSharePanel(const std::shared_ptr<ViewController>& presenter, const std::string& appKey,
                                 const std::string& text, const std::shared_ptr<Image>& image,
                                 const std::vector<std::string>& targets, std::weak_ptr<ShareDelegate> delegate) {
  // Requests stay recorded after their panel closes; panels_.back() is the request of the current
  // panel.
  panels_.push_back({presenter, appKey, text, image, targets, std::move(delegate)});
  // An older panel still open is closed first, so only the newest one shows.
  if (auto old = panel_.lock()) old->close();
  auto panel = std::make_shared<SharePanel>(targets);
  panel_ = panel;
  panel->open();
}

std::shared_ptr<SharePanel> ShareKit::visiblePanel() const {
  auto p = panel_.lock();
  // A panel that still exists but is no longer showing counts as none.
  return p && p->isShowing() ? p : nullptr;
}

void ShareKit::closePanelOf(const ViewController& presenter) {
  auto panel = visiblePanel();
  if (!panel || panels_.empty()) return;
  auto shownBy = panels_.back().presenter.lock();
  if (shownBy.get() == &presenter) panel->close();
}

bool ShareKit::finishShare(const std::string& target) {
  auto panel = visiblePanel();
  if (!panel || panels_.empty()) return false;
  // A target the panel did not list is rejected: "wxtimeline" on a panel opened with only "qq"
  // returns false and leaves the panel open.
  if (std::find(panel->targets().begin(), panel->targets().end(), target) == panel->targets().end()) return false;
  panel->close();
  ShareResponse response{scriptedResponseCode, target};
  // The toast text depends only on whether the code is 200.
  if (showsToast_) toasts_.push_back(response.responseCode == 200 ? "分享成功" : "分享失败");
  if (auto d = panels_.back().delegate.lock()) d->didFinishShare(response);
  return true;
}

bool ShareKit::handleOpenURL(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  // An empty app id matches no scheme, so a target that was never set takes no link.
  bool mine = (!qq_.appId.empty() && scheme == "tencent" + qq_.appId) ||
              (!weChat_.appId.empty() && scheme == weChat_.appId);
  if (mine) taken_.push_back(url);
  return mine;
}

void ShareKit::reset() {
  // The open panel is closed before every field is replaced, or it would stay on screen with
  // nothing tracking it.
  if (auto p = panel_.lock()) p->close();
  *this = ShareKit();
}

std::string SharePanel::describe() const {
  std::string out = "SharePanel targets=[";
  for (size_t i = 0; i < targets_.size(); ++i) out += (i ? ", " : "") + targets_[i];
  return out + "] cancel=" + quoted(kCancelTitle);
}

std::vector<std::string> SharePanel::buttonTitles() const {
  auto titles = targets_;
  titles.push_back(kCancelTitle);
  return titles;
}

bool SharePanel::tapButton(const std::string& title) {
  if (!isShowing()) return false;
  if (title == kCancelTitle) {
    close();
    return true;
  }
  // Any other title goes through the kit, which rejects titles not among the visible panel's
  // targets.
  return ShareKit::shared().finishShare(title);
}

}  // namespace platform

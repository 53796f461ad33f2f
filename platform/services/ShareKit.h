// ShareKit: the social-share kit as a recorder with a scriptable outcome.
//
// It keeps its app key, the QQ and WeChat targets, the switch for its own
// toast after a share, and one shared set of default share data (a title
// and a link per target). presentSharePanel() shows the panel (an overlay
// listing the targets in the order given) and records what it was asked to
// share. A user tap on a target ends the share with the scripted response
// code (200, success, by default): the panel closes, the kit shows its own
// toast if that is on, then tells the delegate. A tap on the panel's cancel
// button only closes it.
//
// Incoming links: the kit takes a link whose scheme is "tencent" followed by
// the QQ app id, or the WeChat app id.
//
// App key and targets are also reported to the service observer
// (ServiceObserver.h).
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/services/ServiceObserver.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/ViewController.h"

namespace platform {

// The kit's identifiers of its targets.
inline constexpr const char* kShareToQQ = "qq";
inline constexpr const char* kShareToQzone = "qzone";
inline constexpr const char* kShareToWechatSession = "wxsession";
inline constexpr const char* kShareToWechatTimeline = "wxtimeline";

struct ShareResponse {
  int responseCode = 0;  // 200: shared
  std::string target;
};

class ShareDelegate {
 public:
  virtual ~ShareDelegate() = default;
  virtual void didFinishShare(const ShareResponse& response) = 0;
};

struct ShareData {
  std::string title;
  std::string url;
};

class SharePanel;

class ShareKit {
 public:
  static ShareKit& shared();

  void setAppKey(const std::string& key) {
    noteServiceCall("share.appKey");
    appKey_ = key;
  }
  void setQQ(const std::string& appId, const std::string& appKey, const std::string& url);
  void setWeChat(const std::string& appId, const std::string& appSecret, const std::string& url);
  // Whether the kit shows its own toast when a share ends.
  void setShowsToastAfterShare(bool on) { showsToast_ = on; }
  bool showsToastAfterShare() const { return showsToast_; }
  // The default share data of one target (made on first use).
  ShareData& defaultData(const std::string& target) { return defaults_[target]; }

  struct PanelRequest {
    std::weak_ptr<ViewController> presenter;
    std::string appKey;
    std::string text;
    std::shared_ptr<Image> image;
    std::vector<std::string> targets;
    std::weak_ptr<ShareDelegate> delegate;
  };
  void presentSharePanel(const std::shared_ptr<ViewController>& presenter, const std::string& appKey,
                         const std::string& text, const std::shared_ptr<Image>& image,
                         const std::vector<std::string>& targets, std::weak_ptr<ShareDelegate> delegate);
  const std::vector<PanelRequest>& panelRequests() const { return panels_; }
  std::shared_ptr<SharePanel> visiblePanel() const;
  // Closes the visible panel when `presenter` presented it (the delegate
  // hears nothing): a panel leaves the screen with the page it was opened
  // over.
  void closePanelOf(const ViewController& presenter);

  // The response code of the next shares.
  int scriptedResponseCode = 200;
  // Ends the share on the visible panel as if `target` was chosen.
  bool finishShare(const std::string& target);
  // Texts of the kit's own toasts.
  const std::vector<std::string>& toasts() const { return toasts_; }

  bool handleOpenURL(const std::string& url);
  const std::vector<std::string>& takenUrls() const { return taken_; }

  const std::string& appKey() const { return appKey_; }
  struct Target {
    std::string appId;
    std::string key;
    std::string url;
  };
  const Target& qq() const { return qq_; }
  const Target& weChat() const { return weChat_; }
  void reset();

 private:
  std::string appKey_;
  Target qq_;
  Target weChat_;
  bool showsToast_ = true;
  std::map<std::string, ShareData> defaults_;
  std::vector<PanelRequest> panels_;
  std::weak_ptr<SharePanel> panel_;
  std::vector<std::string> toasts_;
  std::vector<std::string> taken_;
};

// The panel on screen: one button per target, then kCancelTitle, which
// closes the panel with no share (the delegate hears nothing). It covers the
// screen as a sheet does: nothing under it takes a touch until one of its
// buttons closes it.
class SharePanel : public Overlay {
 public:
  static constexpr const char* kCancelTitle = "取消";
  explicit SharePanel(std::vector<std::string> targets) : targets_(std::move(targets)) {}
  std::string kind() const override { return "SharePanel"; }
  bool isModal() const override { return true; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override;
  bool tapButton(const std::string& title) override;
  const std::vector<std::string>& targets() const { return targets_; }
  void close() { removeOverlay(); }
  void open() { showOverlay(); }

 private:
  std::vector<std::string> targets_;
};

}  // namespace platform

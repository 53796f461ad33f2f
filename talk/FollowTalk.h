// FollowTalk: the follow-up page (storyboard "FollowTalk", scene
// "followTalk"), opened by the thread page's follow-up button with the
// thread parameters of "getParameters()".
//
// The user writes a text ("内容...") and may attach up to four photos
// (ImageAttachments); "发送" uploads the photos first when there are any
// (the upload's "msg" is appended to the text) and then posts "followTalk"
// with the thread parameters plus "content", "device" and "userId". After
// an accepted post the overlay reads "发送成功" for one second, then the
// thread page is asked to append the reply (when the parameters hold
// "isOver" = "yes") and the page goes back. A user who goes back sooner
// finds the thread told all the same: leaving after the post was accepted
// tells it at once, and a post still on its way when the user left is
// finished and tells it when accepted. Every failure enables "发送"
// again with a banner; with no thread parameters the post cannot be filed
// and fails the same way ("跟贴失败,请稍候再试"). An accepted post is
// announced to the thread lists at once (TalkDetail::announceReply).
//
// Thread safety: main thread only; requests complete on the main loop.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/core/MainLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TextInput.h"
#include "talk/ImageAttachments.h"

namespace talk {

class TalkDetail;

class FollowTalk : public platform::ViewController, public platform::TextViewDelegate {
 public:
  static constexpr const char* kStoryboard = "FollowTalk";
  static constexpr const char* kScene = "followTalk";
  using Parameters = std::map<std::string, std::string>;

  std::string className() const override { return "FollowTalk"; }

  // The page's requests go through the app's shared client (looked up at
  // each request, so a page never keeps it alive).
  static std::shared_ptr<platform::HttpClient> manager() { return platform::HttpClient::shared(); }
  std::shared_ptr<platform::ProgressHud> progress;
  Parameters params;
  std::weak_ptr<TalkDetail> fromViewController;
  std::shared_ptr<platform::TextView> textView;
  double pic_wight = 0;
  std::shared_ptr<ImageAttachments> images;
  std::shared_ptr<platform::BarButtonItem> sendButton;
  std::string content;

  // Makes the page with `dict` and `from`, and pushes it on `navigation`;
  // nothing without one.
  static void showFollowTalkView(const std::shared_ptr<platform::NavigationController>& navigation,
                                 const Parameters& dict, const std::shared_ptr<TalkDetail>& from);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initTextView();
  void textViewDidChange(platform::TextView& view) override;
  void dismissKeyboard();
  void send();
  void postTalkToServer();
  void returnPage();
  // Leaving the navigation stack (the user's back, or returnPage's pop).
  void willMoveToParentViewController(platform::ViewController* parent) override;

 private:
  std::shared_ptr<FollowTalk> self() { return std::static_pointer_cast<FollowTalk>(shared_from_this()); }
  void refused(const char* banner);
  // Asks the thread page to append the accepted post, once.
  void tellThread();
  platform::ScopedTimer returnTimer_;
  bool accepted_ = false;  // the post's "ok" came
  bool left_ = false;      // the page left its navigation stack
  bool threadTold_ = false;
};

}  // namespace talk

// SendTalk: the new-thread page (storyboard "SendTalk", scene "sendTalk"),
// opened by the community tab's send button for a logged-in user.
//
// It offers the forums of the community tab's last forum list
// (lists::forumListData(); without one it offers nothing and "发表" stays
// disabled) as a grid of buttons; a forum tap shows that forum's thread
// types in a row above the form (title "帖子标题", content "内容", up to
// four photos by ImageAttachments). Choosing another forum clears the
// chosen thread type, so a thread never goes out with a type of another
// forum; tapping the forum or type already chosen keeps it chosen.
//
// "发表" (SendTalkSending.cpp) checks, in order, a forum, a thread type, a
// title of at least 5 and a content of at least 15 user-perceived
// characters (nothing trimmed), uploads the photos when there are any (the
// upload's "msg" ends the content) and posts "addTalk"; an accepted post
// tells its forum's list (lists::kTalkPostedNotification), which reloads,
// and one second later the page goes back. Every failure enables "发表"
// again with a banner.
//
// Thread safety: main thread only; requests complete on the main loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TextInput.h"
#include "shell/pages/ThreadPages.h"
#include "talk/ImageAttachments.h"

namespace talk {

class SendTalk : public shell::SendTalk, public platform::TextViewDelegate, public platform::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboard = "SendTalk";
  static constexpr const char* kScene = "sendTalk";

  std::string className() const override { return "SendTalk"; }

  // The page's requests go through the app's shared client (looked up at
  // each request, so a page never keeps it alive).
  static std::shared_ptr<platform::HttpClient> manager() { return platform::HttpClient::shared(); }
  std::shared_ptr<platform::ProgressHud> progress;
  std::optional<int64_t> forumType_id;
  std::optional<std::string> forumType_name;
  std::optional<int64_t> type_id;
  std::optional<std::string> type_name;
  std::optional<std::vector<platform::JsonValue>> typeJson;
  std::optional<int64_t> forumId_post, talkTypeId_post;
  std::optional<std::string> forumName_post, talkTypeName_post, talkTitle_post, content_post;
  std::shared_ptr<platform::Button> rightButton;
  const double item_wight = 44.0;
  const double item_height = 44.0;
  std::optional<double> small_height;
  std::shared_ptr<platform::View> content_view;
  std::shared_ptr<platform::View> small_view;
  bool isFirst = true;
  std::shared_ptr<platform::Button> big_last;
  std::shared_ptr<platform::Button> small_last;
  std::shared_ptr<platform::TextView> textView;
  std::shared_ptr<platform::TextField> textField;
  std::optional<double> pic_wight;
  std::shared_ptr<ImageAttachments> images;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initBigKinds();
  void initTextView();
  void clickBigKinds(platform::Button& sender);
  void showSmallKinds();
  void clicksmallKinds(platform::Button& sender);
  void dismissKeyboard();
  void textViewDidChange(platform::TextView& view) override;
  void keyboardDidShow(const platform::Notification& note);
  void keyboardDidHidden(const platform::Notification& note);

  // --- SendTalkSending.cpp ---
  void setRightBarButtonItem();
  void rightBarButtonItemClicked();
  void postTalkToServer();
  void returnPage();

 private:
  std::shared_ptr<SendTalk> self() { return std::static_pointer_cast<SendTalk>(shared_from_this()); }
  std::shared_ptr<platform::Button> kindButton(platform::Rect frame, const std::string& title, int64_t tag);
  void refused(const char* banner);

  std::vector<platform::ObserverToken> keyboardObservers_;
  platform::ScopedTimer returnTimer_;
};

}  // namespace talk

// communityViewController: the community tab ("社区"): the forum list
// ("act=forumList", GET) shown as one TalkList per forum in a paged top-tab
// container, a send button that opens the new-thread page (or the login page
// when nobody is logged in) and, when the forum list cannot be loaded, a
// reload view that asks again when tapped. When the page appears after
// another page asked for a forum through jumpToForum(), it shows that forum.
//
// Also home of the community's shared values: forumListData() (the last
// forum list, read by the new-thread page) and jumpToForum() (written by the
// thread page).
//
// Thread safety: main thread only, the shared values included.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PagedTabContainer.h"
#include "platform/ui/ViewController.h"

namespace lists {

// The forums of the last forum-list reply whose "state" was "ok" (absent
// before the first, or when its "dataObject" was no array). Each record is
// read as it came: "id", "name", "includeType" ("smallId", "smallName").
std::optional<std::vector<platform::JsonValue>>& forumListData();
// The forum the community tab shows when it next appears: matched against
// each forum's "name", then "id" as text; empty when there is none.
std::string& jumpToForum();

// The index of the first forum whose "name" or "id" (as text) equals
// `wanted`; 0 when none does.
size_t forumIndexFor(const std::vector<platform::JsonValue>& forums, const std::string& wanted);
// A tab title: the name with a line break after its first (n + 1) / 2
// user-perceived characters.
std::string forumTabTitle(const std::string& name);

class communityViewController : public platform::ViewController {
 public:
  static constexpr const char* kStoryboard = "community";
  static constexpr const char* kScene = "communityViewController";

  std::string className() const override { return "communityViewController"; }

  std::vector<std::shared_ptr<platform::ViewController>> scrollPages;
  std::shared_ptr<platform::PagedTabContainer> topScrollView;
  std::shared_ptr<platform::Button> rightButton;
  const double item_wight = 21.0;
  const double item_height = 21.0;
  std::shared_ptr<platform::View> reloadView;

  // The tab's navigation controller with this page as root.
  static std::shared_ptr<platform::NavigationController> mainRoot();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void setRightBarButtonItem();
  void setNavigation();
  void setForumListData();
  void setForumTool();
  void reloadDataView();
  void reloadViewClick();
  void rightBarButtonItemClicked();

 private:
  std::shared_ptr<communityViewController> self() {
    return std::static_pointer_cast<communityViewController>(shared_from_this());
  }
};

}  // namespace lists

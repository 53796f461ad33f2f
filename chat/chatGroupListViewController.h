// chatGroupListViewController: the kit's group list ("我的群组") as the chat
// tab opens it when its groups' row stands for more than one group: one row
// per stored group conversation with its unread count, titled by the
// conversation's stored title, each opening its group's chat in the app's
// chat screen (as the tab opens its own rows: portrait style 1, bottom bar
// hidden, the stored title as the heading). Everything else (menus, the
// network bar, the client's connection-status delegate from make<>() on) is
// the kit's list.
//
// Thread safety: main thread only, except responseConnectionStatus.
#pragma once

#include <memory>
#include <string>

#include "imkit/list/LMGroupListViewController.h"

namespace chat {

class chatGroupListViewController : public imkit::LMGroupListViewController {
 public:
  // A new list, already the client's connection-status delegate.
  static std::shared_ptr<chatGroupListViewController> make() {
    return LMGroupListViewController::make<chatGroupListViewController>();
  }
  std::string className() const override { return "chatGroupListViewController"; }

  void onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) override;
};

}  // namespace chat

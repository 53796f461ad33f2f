/*
 * Opens a tapped group row in the app's chat screen on this list's navigation stack, through
 * chatViewController::openAppChat, with the row's target id, type and stored title.
 */
#include "chat/chatGroupListViewController.h"

#include "chat/chatViewController.h"

namespace chat {

void chatGroupListViewController::onSelectedTableRow(const std::shared_ptr<imlib::LMConversation>& conversation) {
  chatViewController::openAppChat(navigationController(), conversation->targetId,
                                  static_cast<unsigned>(conversation->conversationType),
                                  conversation->conversationTitle);
}

}  // namespace chat

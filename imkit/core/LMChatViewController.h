// LMChatViewController: the kit's chat screen for one conversation, as far
// as the screens around it rely on it: what it shows (conversation type,
// target id, title, portrait style), the four feature switches its callers
// turn off, and whether a send of it is still waiting for its status
// (SendingCount, which keeps it in the open-screen cache).
//
// Until the full chat screen (message list, input bar, sending) is built on
// this class, it is a plain kit screen titled with currentTargetName.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "imkit/core/LMBasicViewController.h"

namespace imkit {

class LMChatViewController : public LMBasicViewController {
 public:
  // Every feature on: settings button, call button, unread badge, location.
  LMChatViewController() = default;
  std::string className() const override { return "LMChatViewController"; }

  // 1 private, 2 discussion, 3 group, 4 chat room, 5 customer service (6 is
  // accepted and shown like a private chat).
  unsigned conversationType = 0;
  std::string currentTarget;
  std::string currentTargetName;
  // 0: portraits with rounded corners; 1: round portraits.
  int portraitStyle = 0;
  bool enableSettings = true;
  bool enableVoIP = true;
  bool enableUnreadBadge = true;
  bool enablePOI = true;

  // A send of this screen is waiting for its status.
  bool SendingCount() const { return sendingCount_; }
  void setSendingCount(bool sending) { sendingCount_ = sending; }

  void viewDidLoad() override;

 private:
  bool sendingCount_ = false;
};

}  // namespace imkit

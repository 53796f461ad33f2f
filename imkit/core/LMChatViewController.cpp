#include "imkit/core/LMChatViewController.h"

namespace imkit {

void LMChatViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  setTitle(currentTargetName);
}

}  // namespace imkit

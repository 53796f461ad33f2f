// LMRenameViewController: the modal screen that renames a discussion: one
// text field holding the current name (focused when the screen loads), "取消"
// on the left of the bar and "确定" on the right. Opened by the chat settings
// screen in a navigation controller of its own.
//
// A name has 1 to 40 UTF-16 code units (an emoji outside the basic plane
// counts 2); nothing is trimmed. "确定" or the keyboard's return key checks
// the field: empty -> alert "名称不能为空", over 40 -> "名称不能大于40个字符",
// else the name goes to the service (LMSettingClient::setDiscussionName).
// Success dismisses the screen and tells the delegate the new name; a
// failure shows "修改讨论组名字失败" and keeps the screen and the text.
//
// At most one request is in flight: a press while one waits sends nothing.
// After a success nothing more is sent and the delegate hears once. "取消"
// and closing the screen send nothing (the end of editing alone never sends).
//
// Threads: main thread only; the client's answers are posted to the main
// loop and hold the screen weakly, so an answer for a closed screen neither
// dismisses anything nor tells the delegate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imkit/core/LMBasicViewController.h"
#include "platform/ui/TextInput.h"

namespace imkit {

class RenameViewControllerDelegate {
 public:
  virtual ~RenameViewControllerDelegate() = default;
  virtual void didRenameDiscussonName(const std::string& name) = 0;
};

class LMRenameViewController : public LMBasicViewController, public platform::TextFieldDelegate {
 public:
  static constexpr size_t kMaxNameUnits = 40;

  std::string className() const override { return "LMRenameViewController"; }

  std::weak_ptr<RenameViewControllerDelegate> delegate;
  std::string targetId;
  std::string oldName;
  uint64_t conversationType = 0;

  const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
  // True while a rename waits for its answer.
  bool isSending() const { return sending_; }

  void viewDidLoad() override;
  // "取消": dismisses, animated.
  void leftBarButtonItemPressed();
  // "确定": checks and sends.
  void rightBarButtonItemPressed();

  // The return key: ends editing, then checks and sends.
  bool textFieldShouldReturn(platform::TextField& field) override;

 private:
  void initNavigationItem();
  void checkAndSend();
  void renamed(const std::string& name);
  void failed();

  std::shared_ptr<platform::TextField> textField_;
  bool sending_ = false;
  bool done_ = false;
};

}  // namespace imkit

// AlertController: an alert or action sheet presented as a controller, with
// actions in styles (default, cancel, destructive). A user tap on an action
// dismisses the controller (or the popover holding it), then runs the
// action's handler.
//
// Popover: shows a controller in a bubble anchored to a bar button item or
// a view; it is an overlay (the page under it keeps appearing).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Overlay.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Popover;

struct AlertAction {
  enum class Style { Default, Cancel, Destructive };
  std::string title;
  Style style = Style::Default;
  std::function<void(const AlertAction&)> handler;
  bool enabled = true;
};

class AlertController : public ViewController {
 public:
  enum class Style { ActionSheet, Alert };
  AlertController(std::string title, std::string message, Style style)
      : title_(std::move(title)), message_(std::move(message)), style_(style) {}
  static std::shared_ptr<AlertController> make(std::string title, std::string message, Style style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
  }
  std::string className() const override { return "AlertController"; }

  void addAction(AlertAction action) { actions_.push_back(std::move(action)); }
  const std::vector<AlertAction>& actions() const { return actions_; }
  std::vector<std::string> actionTitles() const;
  void addTextField(std::function<void(TextField&)> configure);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }
  const std::string& alertTitle() const { return title_; }
  const std::string& message() const { return message_; }
  Style preferredStyle() const { return style_; }

  // A user tap on the action with that title; false when there is none.
  bool tapAction(const std::string& title);

  void loadView() override;

  // Used by Popover.
  void setHostingPopover(std::weak_ptr<Popover> p) { popover_ = std::move(p); }

 private:
  std::string title_;
  std::string message_;
  Style style_;
  std::vector<AlertAction> actions_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::weak_ptr<Popover> popover_;
};

class BarButtonItem;

class Popover : public Overlay {
 public:
  explicit Popover(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}
  static std::shared_ptr<Popover> make(std::shared_ptr<ViewController> content);

  const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
  void presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrowDirections, bool animated);
  void presentFromRect(Rect rect, const std::shared_ptr<View>& inView, unsigned arrowDirections, bool animated);
  void dismiss(bool animated);
  bool isPopoverVisible() const { return isShowing(); }
  std::shared_ptr<BarButtonItem> anchorItem() const { return anchorItem_.lock(); }

  std::string kind() const override { return "Popover"; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override;
  bool tapButton(const std::string& title) override;

 private:
  std::shared_ptr<ViewController> content_;
  std::weak_ptr<BarButtonItem> anchorItem_;
};

}  // namespace platform

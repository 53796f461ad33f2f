// Alerts shown over the screen as overlays:
//
// AlertView: the modal alert view of the app: buttons with actions added
// first, then shown in a kind (success, error, notice, warning, info, edit,
// wait) with a title, a subtitle and a close button, which comes last. A
// tap on any button closes the alert, then runs the button's action. With
// a duration above 0 it closes by itself after that many seconds.
//
// LegacyAlertView: the older alert with a delegate told the index of the
// tapped button: the cancel button (when given at creation) is index 0, the
// other buttons follow in the order added.
//
// ActionSheet: the older list of choices from the bottom of the screen,
// same indexing (cancel last when added last).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Overlay.h"
#include "platform/ui/TextInput.h"

namespace platform {

class AlertView : public Overlay {
 public:
  enum class Kind { Success, Error, Notice, Warning, Info, Edit, Wait };
  static std::shared_ptr<AlertView> make() { return std::make_shared<AlertView>(); }

  void addButton(const std::string& title, std::function<void()> action);
  void show(Kind kind, const std::string& title, const std::string& subtitle, const std::string& closeButtonTitle,
            double duration = 0);
  void dismiss();

  std::string kind() const override { return "AlertView"; }
  bool isModal() const override { return true; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override;
  bool tapButton(const std::string& title) override;

  Kind alertKind() const { return kind_; }
  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  double duration() const { return duration_; }

 private:
  struct ButtonEntry {
    std::string title;
    std::function<void()> action;
  };
  std::vector<ButtonEntry> buttons_;
  std::string closeTitle_;
  Kind kind_ = Kind::Info;
  std::string title_;
  std::string subtitle_;
  double duration_ = 0;
};

class LegacyAlertView;

class LegacyAlertViewDelegate {
 public:
  virtual ~LegacyAlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(LegacyAlertView&, int index) { (void)index; }
  virtual void alertViewDidDismissWithButtonIndex(LegacyAlertView&, int index) { (void)index; }
};

class LegacyAlertView : public Overlay {
 public:
  enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

  LegacyAlertView(std::string title, std::string message, std::weak_ptr<LegacyAlertViewDelegate> delegate,
                  std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
  static std::shared_ptr<LegacyAlertView> make(std::string title, std::string message,
                                               std::weak_ptr<LegacyAlertViewDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {}) {
    return std::make_shared<LegacyAlertView>(std::move(title), std::move(message), std::move(delegate),
                                             std::move(cancelButtonTitle), std::move(otherButtonTitles));
  }

  // Returns the new button's index.
  int addButtonWithTitle(const std::string& title);
  int cancelButtonIndex() const { return cancelIndex_; }
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  Style alertViewStyle = Style::Default;
  // The text fields of the input styles (made by setStyle / show).
  std::shared_ptr<TextField> textFieldAtIndex(int index);
  int tag = 0;

  void show();
  // Closes as if button `index` was tapped, telling the delegate only of
  // the dismissal when `animated` is used by code.
  void dismissWithClickedButtonIndex(int index, bool animated);

  std::string kind() const override { return "LegacyAlertView"; }
  bool isModal() const override { return true; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override { return titles_; }
  bool tapButton(const std::string& title) override;
  // A user tap on the button at `index`.
  bool tapButtonAtIndex(int index);
  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }

 private:
  std::string title_;
  std::string message_;
  std::weak_ptr<LegacyAlertViewDelegate> delegate_;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<TextField>> fields_;
  int cancelIndex_ = -1;
};

class ActionSheet;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int index) { (void)index; }
};

class ActionSheet : public Overlay {
 public:
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate) : title_(std::move(title)),
                                                                               delegate_(std::move(delegate)) {}
  static std::shared_ptr<ActionSheet> make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate) {
    return std::make_shared<ActionSheet>(std::move(title), std::move(delegate));
  }
  int addButtonWithTitle(const std::string& title);
  int cancelButtonIndex = -1;
  int destructiveButtonIndex = -1;
  int tag = 0;
  void showInView(const std::shared_ptr<class View>& view);

  std::string kind() const override { return "ActionSheet"; }
  bool isModal() const override { return true; }
  std::string describe() const override;
  std::vector<std::string> buttonTitles() const override { return titles_; }
  bool tapButton(const std::string& title) override;

 private:
  std::string title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::vector<std::string> titles_;
};

}  // namespace platform

/*
 * Implements three overlay alerts. AlertView is a typed banner with titled buttons and an optional
 * close button, and it can dismiss itself after a delay through the main loop. LegacyAlertView
 * numbers its buttons, puts the cancel button first and makes text fields on demand by style. It
 * tells its delegate about the click before removing the overlay, and about the dismissal after.
 * ActionSheet removes its overlay, then reports the tapped index. Each tap path holds a strong
 * reference to itself while it removes the overlay and calls out, since removal may drop the last
 * owner.
 */
#include "platform/ui/Alerts.h"
#include "platform/ui/Seconds.h"

#include <chrono>

#include "platform/core/MainLoop.h"

namespace platform {

namespace {
// An empty list gives "[]"; titles are separated by ", ".
std::string joinTitles(const std::vector<std::string>& titles) {
  std::string out = "[";
  for (size_t i = 0; i < titles.size(); ++i) out += (i ? ", " : "") + quoted(titles[i]);
  return out + "]";
}
const char* kindName(AlertView::Kind k) {
  switch (k) {
    case AlertView::Kind::Success: return "success";
    case AlertView::Kind::Error: return "error";
    case AlertView::Kind::Notice: return "notice";
    case AlertView::Kind::Warning: return "warning";
    case AlertView::Kind::Info: return "info";
    case AlertView::Kind::Edit: return "edit";
    case AlertView::Kind::Wait: return "wait";
  }
  // Reached only for a value outside the enumerators, so the function always returns a name.
  return "info";
}
}  // namespace

// --- AlertView ---

void AlertView::addButton(const std::string& title, std::function<void()> action) {
  buttons_.push_back({title, std::move(action)});
}

// Each call replaces the content shown before, then shows the overlay.
void AlertView::show(Kind kind, const std::string& title, const std::string& subtitle,
                     const std::string& closeButtonTitle, double duration) {
  kind_ = kind;
  title_ = title;
  subtitle_ = subtitle;
  closeTitle_ = closeButtonTitle;
  duration_ = duration;
  showOverlay();
  // A duration of zero or less schedules nothing, and the alert stays until a button or dismiss()
  // closes it.
  if (duration > 0) {
    std::weak_ptr<Overlay> weak = weak_from_this();
    MainLoop::shared()->schedule(
        platform::seconds(duration), [weak] {
          // The timer holds only a weak pointer, so it does not keep the alert alive; if the alert
          // is gone, nothing happens.
          if (auto a = std::dynamic_pointer_cast<AlertView>(weak.lock())) a->dismiss();
        });
  }
}

void AlertView::dismiss() { removeOverlay(); }

std::vector<std::string> AlertView::buttonTitles() const {
  std::vector<std::string> out;
  for (auto& b : buttons_) out.push_back(b.title);
  // The close button is listed last, and only when it has a title.
  if (!closeTitle_.empty()) out.push_back(closeTitle_);
  return out;
}

bool AlertView::tapButton(const std::string& title) {
  if (!isShowing()) return false;
  auto keep = shared_from_this();
  // A button whose title equals the close title is matched first, so its action runs.
  for (auto& b : buttons_)
    if (b.title == title) {
      // The action is copied before dismiss and run after it, so the handler sees the alert
      // already gone.
      auto action = b.action;
      dismiss();
      if (action) action();
      return true;
    }
  if (!closeTitle_.empty() && title == closeTitle_) {
    dismiss();
    return true;
  }
  return false;
}

std::string AlertView::describe() const {
  return std::string("AlertView ") + kindName(kind_) + " title=" + quoted(title_) + " subtitle=" + quoted(subtitle_) +
         " buttons=" + joinTitles(buttonTitles());
}

// --- LegacyAlertView ---

LegacyAlertView::LegacyAlertView(std::string title, std::string message,
                                 std::weak_ptr<LegacyAlertViewDelegate> delegate,
                                 std::optional<std::string> cancelButtonTitle,
                                 std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  // With a cancel title "Cancel" and others {"A","B"}, the indices are Cancel 0, A 1, B 2.
  if (cancelButtonTitle) {
    cancelIndex_ = 0;
    titles_.push_back(*cancelButtonTitle);
  }
  for (auto& t : otherButtonTitles) titles_.push_back(t);
}

int LegacyAlertView::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  // The returned index counts the cancel button, which is the same numbering tapButtonAtIndex
  // uses.
  return static_cast<int>(titles_.size()) - 1;
}

std::string LegacyAlertView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(titles_.size())) return {};
  return titles_[static_cast<size_t>(index)];
}

std::shared_ptr<TextField> LegacyAlertView::textFieldAtIndex(int index) {
  // Default style needs no field, login-and-password needs two, and each other style needs one.
  // Fields are made on first request and kept.
  size_t needed = alertViewStyle == Style::Default ? 0 : alertViewStyle == Style::LoginAndPasswordInput ? 2 : 1;
  while (fields_.size() < needed) {
    auto f = std::make_shared<TextField>(Rect(0, 0, 240, 30));
    // Under login-and-password only the second field, the password, is secure.
    if (alertViewStyle == Style::SecureTextInput || (alertViewStyle == Style::LoginAndPasswordInput && fields_.size() == 1))
      f->secureTextEntry = true;
    fields_.push_back(f);
  }
  // In Default style, or outside the range, the result is null.
  if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[static_cast<size_t>(index)];
}

void LegacyAlertView::show() {
  // Called so the style's fields exist before the alert appears.
  textFieldAtIndex(0);
  showOverlay();
}

void LegacyAlertView::dismissWithClickedButtonIndex(int index, bool) {
  if (!isShowing()) return;
  auto keep = shared_from_this();
  removeOverlay();
  // A programmatic dismissal sends only the dismissed callback, not a click.
  if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

bool LegacyAlertView::tapButtonAtIndex(int index) {
  if (!isShowing() || index < 0 || index >= static_cast<int>(titles_.size())) return false;
  auto keep = shared_from_this();
  // The delegate is locked for each call, so a delegate released by the click handler misses only
  // the dismissed callback.
  if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
  removeOverlay();
  if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
  return true;
}

bool LegacyAlertView::tapButton(const std::string& title) {
  // With duplicate titles, the lowest index is the one tapped.
  for (size_t i = 0; i < titles_.size(); ++i)
    if (titles_[i] == title) return tapButtonAtIndex(static_cast<int>(i));
  return false;
}

std::string LegacyAlertView::describe() const {
  return "LegacyAlertView title=" + quoted(title_) + " message=" + quoted(message_) + " buttons=" +
         joinTitles(titles_);
}

// --- ActionSheet ---

int ActionSheet::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  return static_cast<int>(titles_.size()) - 1;
}

void ActionSheet::showInView(const std::shared_ptr<View>&) { showOverlay(); }

bool ActionSheet::tapButton(const std::string& title) {
  if (!isShowing()) return false;
  for (size_t i = 0; i < titles_.size(); ++i)
    if (titles_[i] == title) {
      auto keep = shared_from_this();
      // The overlay goes before the delegate hears the index, which matches the order AlertView
      // uses for its buttons.
      removeOverlay();
      if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, static_cast<int>(i));
      return true;
    }
  return false;
}

std::string ActionSheet::describe() const {
  return "ActionSheet title=" + quoted(title_) + " buttons=" + joinTitles(titles_);
}

}  // namespace platform

/*
 * Runs the password editor. loadView() lays out three secure fields 50 points apart, and save()
 * checks them before posting. save() stops with a banner when any field is empty or the two new
 * entries differ, then posts the old and new passwords through postSave() with
 * credentialRequestOptions(). A refusal carrying kWrongOldPasswordRefusal gets its own banner
 * through finishSave(). canonicallyEqual() compares the NFD forms made by ICU and falls back to
 * plain byte comparison when ICU reports an error.
 */
#include "account/Profile_Password.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "account/AccountPage.h"
#include "platform/core/Console.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/HttpUrl.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {
constexpr const char* kTitle = "修改密码";
constexpr const char* kOldPlaceholder = "当前密码";
constexpr const char* kNewPlaceholder = "新密码";
constexpr const char* kEnsurePlaceholder = "确认新密码";
constexpr const char* kEmpty = "密码不能为空";
constexpr const char* kMismatch = "两次密码输入不一致";
constexpr const char* kSaving = "保存中";
// A refusal the service gives for a current password that is not the
// account's (its "msg"), and what the page says of it: the save failed,
// and why.
constexpr const char* kWrongOldPasswordRefusal = "原密码错误";
constexpr const char* kWrongOldPassword = "保存信息失败,原密码错误";

// Makes a 40-point-high field inset 15 points on each side, with its typed text hidden.
std::shared_ptr<platform::TextField> secureField(double y, double width, const char* placeholder) {
  auto field = std::make_shared<platform::TextField>(platform::Rect(15, y, width - 30, 40));
  field->setPlaceholder(placeholder);
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->secureTextEntry = true;
  return field;
}
}  // namespace

// Example: "é" as the single code point U+00E9 and "e" followed by the combining acute U+0301
// differ byte for byte but have the same NFD form, so they count as equal.
bool canonicallyEqual(const std::string& a, const std::string& b) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // Without the NFD normalizer the comparison falls back to exact bytes, which is stricter.
  if (U_FAILURE(status)) return a == b;
  icu::UnicodeString na = nfd->normalize(icu::UnicodeString::fromUTF8(a), status);
  // Both calls share one status, so a failure in either one is caught by the single check below.
  icu::UnicodeString nb = nfd->normalize(icu::UnicodeString::fromUTF8(b), status);
  if (U_FAILURE(status)) return a == b;
  return na == nb;
}

void Profile_Password::changePass(const std::shared_ptr<platform::NavigationController>& navigation) {
  auto page = platform::Storyboard::instantiateAs<Profile_Password>(kStoryboard, kScene);
  if (page && navigation) navigation->pushViewController(page, true);
}

void Profile_Password::loadView() {
  ProfileEditor::loadView();
  setTitle(kTitle);
  const double width = view()->bounds().width();
  // The fields go at y 84, 134 and 184: current password, new password, new password again.
  auto o = secureField(84, width, kOldPlaceholder);
  auto n = secureField(134, width, kNewPlaceholder);
  auto e = secureField(184, width, kEnsurePlaceholder);
  for (const auto& f : {o, n, e}) view()->addSubview(f);
  old_pass = o;
  new_pass = n;
  ensure_pass = e;
}

void Profile_Password::viewDidLoad() {
  // The white tint set here is set again by initNavigation(), which follows.
  if (auto nav = navigationController()) nav->navigationBar()->setTintColor(platform::Color::rgba(1, 1, 1, 1));
  initNavigation();
}

void Profile_Password::save() {
  auto o = old_pass.lock();
  auto n = new_pass.lock();
  auto e = ensure_pass.lock();
  if (!o || !n || !e) return;
  const std::string oldText = o->text();
  const std::string newText = n->text();
  const std::string ensureText = e->text();
  // Emptiness is checked before the match, so three empty fields show kEmpty, not kMismatch.
  if (oldText.empty() || newText.empty() || ensureText.empty()) {
    shell::ZVUtils::showNotification(kEmpty, 1);
    return;
  }
  // Only the two new entries are compared. The current password is sent as typed, and newText, not
  // its confirmation, becomes the new password.
  if (!canonicallyEqual(newText, ensureText)) {
    shell::ZVUtils::showNotification(kMismatch, 1);
    return;
  }
  auto hud = showOverlay(*this, kSaving);
  auto keep = std::static_pointer_cast<Profile_Password>(shared_from_this());
  postSave({{"flag", "password"}, {"userId", shell::appUserId}, {"old_password", oldText}, {"new_password", newText}},
           shell::credentialRequestOptions(),
           [keep, hud](SaveOutcome outcome, const platform::HttpError* error, const std::string& refusal) {
             if (error) platform::consoleLog("Error: " + error->description);
             // The refusal must match exactly. Any other message, or a Failed request, gets the
             // default banner.
             const bool wrongOld = outcome == SaveOutcome::Refused && refusal == kWrongOldPasswordRefusal;
             keep->finishSave(outcome, hud, wrongOld ? kWrongOldPassword : nullptr);
           });
}

}  // namespace account

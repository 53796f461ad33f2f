/*
 * Runs the nickname editor. changeNickname() instantiates the page, stores the given nickname in
 * username and pushes it. loadView() adds the single text field, viewDidLoad() styles it and fills
 * in that nickname, and save() posts the typed text through ProfileEditor::postSave() and lets
 * finishSave() close or keep the page. The field is held weakly, so each method locks it first and
 * does nothing if it is gone.
 */
#include "account/Nickname.h"

#include "account/AccountPage.h"
#include "platform/core/Console.h"
#include "platform/ui/Storyboard.h"
#include "shell/AppConstants.h"
#include "shell/ZVUtils.h"

namespace account {

namespace {
constexpr const char* kTitle = "修改昵称";
constexpr const char* kPlaceholder = "请输入新昵称";
constexpr const char* kSaving = "保存中";
}  // namespace

void Nickname::changeNickname(const std::shared_ptr<platform::NavigationController>& navigation,
                              const std::optional<std::string>& nickname) {
  // Without a page or a navigation controller nothing is pushed, and the nickname is dropped.
  auto page = platform::Storyboard::instantiateAs<Nickname>(kStoryboard, kScene);
  if (!page || !navigation) return;
  // Before the push: the push loads the view, which shows the nickname.
  page->username = nickname;
  navigation->pushViewController(page, true);
}

void Nickname::loadView() {
  ProfileEditor::loadView();
  setTitle(kTitle);
  // The field sits 15 points in from each side. On a 375-point-wide view it is 345 wide, at y 84
  // and 40 high.
  auto field = std::make_shared<platform::TextField>(platform::Rect(15, 84, view()->bounds().width() - 30, 40));
  field->setPlaceholder(kPlaceholder);
  field->borderStyle = platform::TextBorderStyle::RoundedRect;
  field->layer().borderWidth = 1;
  view()->addSubview(field);
  // The view owns the field; the page only keeps a weak handle to it.
  nick_editor = field;
}

void Nickname::viewDidLoad() {
  initNavigation();
  if (auto nav = navigationController()) nav->navigationBar()->setTintColor(platform::Color::rgba(1, 1, 1, 1));
  auto field = nick_editor.lock();
  if (!field) return;
  field->layer().borderColor = platform::Color::white();
  if (username) field->setText(*username);
}

void Nickname::save() {
  auto field = nick_editor.lock();
  // An empty field sends nothing and shows no banner. Spaces alone count as text and are sent as
  // typed.
  if (!field || field->text().empty()) return;
  auto hud = showOverlay(*this, kSaving);
  auto keep = std::static_pointer_cast<Nickname>(shared_from_this());
  // The user id and the text are copied when the request is sent. The local update then stores
  // exactly what the service saved, even if the field is edited while the request is out.
  const int64_t userId = shell::appUserId;
  const std::string nickname = field->text();
  postSave({{"flag", "name"}, {"userId", userId}, {"nickName", nickname}}, {},
           [keep, hud, userId, nickname](SaveOutcome outcome, const platform::HttpError* error, const std::string&) {
             if (error) platform::consoleLog("Error: " + error->description);
             // The app shows the new nickname wherever it shows the user.
             if (outcome == SaveOutcome::Saved) shell::ZVUtils::saveUserNickname(userId, nickname);
             keep->finishSave(outcome, hud);
           });
}

}  // namespace account

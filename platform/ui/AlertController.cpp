/*
 * Builds and drives alert controllers and the popover that can host one. loadView lays out a
 * dimmed full-screen view from the top down: title, message, text fields, then one button per
 * action. Each button reaches back to tapAction through a weak pointer. tapAction dismisses
 * through the hosting popover or the presenting controller, or through neither, and then runs the
 * handler. Popover::make registers itself with AlertController content. Popover's overlay queries
 * and taps are forwarded to that content.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace platform {

std::vector<std::string> AlertController::actionTitles() const {
  std::vector<std::string> out;
  for (auto& a : actions_) out.push_back(a.title);
  return out;
}

void AlertController::addTextField(std::function<void(TextField&)> configure) {
  // The frame is provisional; loadView moves the field under the title and message.
  auto f = std::make_shared<TextField>(Rect(0, 0, 240, 30));
  if (configure) configure(*f);
  fields_.push_back(f);
}

void AlertController::loadView() {
  Rect b = Screen::bounds();
  auto v = std::make_shared<View>(b);
  v->setBackgroundColor(Color::black().withAlpha(0.4));
  setView(v);
  // An alert starts a third of the way down and an action sheet halfway. On a screen 480 high,
  // these are y 160 and y 240.
  double y = style_ == Style::Alert ? b.height() / 3 : b.height() / 2;
  auto add = [&](const std::string& text) {
    // An empty title or message takes no row, so y does not advance for it.
    if (text.empty()) return;
    auto l = std::make_shared<Label>(Rect(20, y, b.width() - 40, 20));
    l->setText(text);
    v->addSubview(l);
    y += 24;
  };
  add(title_);
  add(message_);
  for (auto& f : fields_) {
    f->setFrame(Rect(20, y, b.width() - 40, 30));
    v->addSubview(f);
    y += 34;
  }
  for (auto& a : actions_) {
    auto btn = Button::make(ButtonType::System, Rect(20, y, b.width() - 40, 44));
    btn->setTitle(a.title);
    std::string title = a.title;
    // The closure holds only a weak pointer, so the button does not keep its own controller alive.
    // weak_from_this needs the controller to be owned by a shared_ptr, as make provides.
    std::weak_ptr<ViewController> weak = weak_from_this();
    btn->addAction(kTouchUpInside, [weak, title] {
      if (auto self = std::dynamic_pointer_cast<AlertController>(weak.lock())) self->tapAction(title);
    });
    v->addSubview(btn);
    y += 44;
  }
}

bool AlertController::tapAction(const std::string& title) {
  for (auto& a : actions_) {
    // The first enabled action with this title wins; a disabled one is passed over, and a later
    // duplicate can still match.
    if (a.title != title || !a.enabled) continue;
    // Dismissal or the handler may release the last owner, so keep holds the controller until
    // return.
    auto keep = shared_from_this();
    // The action is copied because the handler may change actions_, which would leave `a`
    // dangling.
    AlertAction chosen = a;
    if (auto p = popover_.lock()) {
      p->dismiss(true);
      // In a popover, the handler runs right after dismiss. With a presenter, it runs in the
      // dismissal completion instead.
      if (chosen.handler) chosen.handler(chosen);
    } else if (presentingViewController()) {
      dismissViewController(true, [chosen] {
        if (chosen.handler) chosen.handler(chosen);
      });
    } else if (chosen.handler) {
      chosen.handler(chosen);
    }
    return true;
  }
  return false;
}

std::shared_ptr<Popover> Popover::make(std::shared_ptr<ViewController> content) {
  auto p = std::make_shared<Popover>(std::move(content));
  // The popover is stored weakly in the controller, so it and its content do not own each other.
  if (auto a = std::dynamic_pointer_cast<AlertController>(p->content_)) a->setHostingPopover(p);
  return p;
}

void Popover::presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned, bool) {
  anchorItem_ = item;
  if (content_) content_->view();
  showOverlay();
}

void Popover::presentFromRect(Rect, const std::shared_ptr<View>&, unsigned, bool) {
  if (content_) content_->view();
  showOverlay();
}

void Popover::dismiss(bool) { removeOverlay(); }

std::vector<std::string> Popover::buttonTitles() const {
  if (auto a = std::dynamic_pointer_cast<AlertController>(content_)) return a->actionTitles();
  return {};
}

bool Popover::tapButton(const std::string& title) {
  if (auto a = std::dynamic_pointer_cast<AlertController>(content_)) return a->tapAction(title);
  return false;
}

std::string Popover::describe() const {
  std::string out = "Popover content=" + (content_ ? content_->className() : std::string("none"));
  if (auto a = std::dynamic_pointer_cast<AlertController>(content_)) {
    out += " title=" + quoted(a->alertTitle()) + " actions=[";
    auto t = a->actionTitles();
    for (size_t i = 0; i < t.size(); ++i) out += (i ? ", " : "") + quoted(t[i]);
    out += "]";
  }
  return out;
}

}  // namespace platform

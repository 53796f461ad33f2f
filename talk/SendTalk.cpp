// The new-thread page's form: forum and thread-type choosers, title and
// content, photos, and the keyboard.
#include "talk/SendTalk.h"

#include "main/communityViewController.h"
#include "platform/core/Console.h"
#include "platform/services/Analytics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

namespace talk {

namespace {

constexpr const char* kPageName = "sendTalk";
constexpr const char* kTitle = "发帖";
constexpr const char* kChooseForum = "请选择版块类型";
constexpr const char* kChooseType = "请选择发帖类型";
constexpr const char* kTitlePlaceholder = "帖子标题";
constexpr const char* kContentPlaceholder = "内容";
constexpr const char* kSelectedImage = "post_big_select";
constexpr double kKindRowHeight = 70;
constexpr double kKeyboardLift = 80;
constexpr double kHideDuration = 0.25;

using platform::Color;
using platform::Rect;

std::shared_ptr<platform::Label> chooserLabel(Rect frame, const char* text) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setText(text);
  label->setFont(platform::Font::system(14));
  label->setTextColor(Color::gray());
  return label;
}

}  // namespace

// Order matters: setRightBarButtonItem creates rightButton before initBigKinds may disable it, and
// initBigKinds sets small_height, without which initTextView builds no form.
void SendTalk::viewDidLoad() {
  setTitle(kTitle);
  setRightBarButtonItem();
  initBigKinds();
  initTextView();
  view()->setBackgroundColor(Color::rgba(0.933, 0.941, 0.949, 1.0));
}

// The forum or type id becomes the button's tag, narrowed to int, and the click handlers read it
// back as the chosen id.
std::shared_ptr<platform::Button> SendTalk::kindButton(Rect frame, const std::string& title, int64_t tag) {
  auto b = platform::Button::make(platform::ButtonType::Custom, frame);
  b->titleLabel()->setFont(platform::Font::system(10));
  b->setTitle(title);
  b->setTitleColor(Color::white());
  b->setTitleColor(Color::gray(), platform::kStateHighlighted);
  b->setBackgroundColor(Color::lightGray());
  b->setTag(static_cast<int>(tag));
  return b;
}

void SendTalk::initBigKinds() {
  view()->addSubview(chooserLabel(Rect(5, 65, 150, 20), kChooseForum));
  const auto& forums = lists::forumListData();
  // No forum list: "发表" is disabled and small_height stays unset, so initTextView adds no form
  // either.
  if (!forums) {
    rightButton->setEnabled(false);
    return;
  }
  // Four columns with 10-point margins and gaps: on a 320-point view w is 67.5, and the fourth
  // column starts at 10 + 3 × 77.5 = 242.5 and ends at 310.
  const double w = (view()->bounds().width() - 50) / 4;
  std::weak_ptr<SendTalk> weak = self();
  for (size_t i = 0; i < forums->size(); ++i) {
    const auto& forum = (*forums)[i];
    const double x = 10 + static_cast<double>(i % 4) * (w + 10);
    const double y = 90 + 25 * static_cast<double>(i / 4);
    auto b = kindButton(Rect(x, y, w, 20), forum.string("name").value_or(""), forum.integer("id"));
    std::weak_ptr<platform::Button> button = b;
    b->addAction(platform::kTouchUpInside, [weak, button] {
      auto page = weak.lock();
      auto sender = button.lock();
      if (page && sender) page->clickBigKinds(*sender);
    });
    view()->addSubview(b);
    // Ends as the y of the last row's buttons, e.g. 115 with five to eight forums; the form and
    // the type row start 20 below it.
    small_height = y;
  }
}

void SendTalk::initTextView() {
  if (!small_height) return;
  const double w = view()->bounds().width();
  const double h = view()->bounds().height();
  // The form starts 20 below the last forum row, and its height puts its bottom 20 points above
  // the view's bottom.
  content_view = std::make_shared<platform::View>(Rect(0, *small_height + 20, w, h - *small_height - 40));
  content_view->setBackgroundColor(std::nullopt);
  const double formWidth = content_view->frame().width();
  textField = std::make_shared<platform::TextField>(Rect(0, 5, formWidth, 30));
  textField->borderStyle = platform::TextBorderStyle::None;
  textField->setBackgroundColor(Color::white());
  textField->leftView = std::make_shared<platform::View>(Rect(0, 0, 5, 30));
  textField->leftViewMode = platform::ViewMode::Always;
  textField->textAlignment = platform::TextAlignment::Left;
  textField->font = platform::Font::system(14);
  textField->setPlaceholder(kTitlePlaceholder);
  textField->clearButtonMode = platform::ViewMode::WhileEditing;
  textField->setDelegate(selfAs<platform::TextFieldDelegate>());
  textView = std::make_shared<platform::TextView>(Rect(0, 40, formWidth, 200));
  textView->setTextViewDelegate(selfAs<platform::TextViewDelegate>());
  textView->setUserInteractionEnabled(true);
  textView->font = platform::Font::system(14);
  textView->scrollEnabled = true;
  textView->setAutoresizingMask(platform::kFlexibleHeight);
  textView->placeholder = kContentPlaceholder;
  textView->textColor = Color::lightGray();
  std::weak_ptr<SendTalk> weak = self();
  view()->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
    if (auto page = weak.lock()) page->dismissKeyboard();
  }));
  // Five slots with their gaps fit the row: on a 320-point view a photo side is 52.
  pic_wight = (w - 60) / 5;
  ImageAttachments::Settings settings;
  settings.leftMargin = 0;
  settings.eventId = "sendTalkPage";
  settings.addType = "addPic";
  settings.fullBannerKind = 2;
  settings.removalEventId = "sendTalkPage";
  // This page's photo settings: no left margin inside the form, banner kind 2, a removal event,
  // and the success event logged before the post starts.
  settings.successEventBeforePost = true;
  settings.addLine = "addpics";
  images = std::make_shared<ImageAttachments>(settings, weak_from_this());
  content_view->addSubview(textField);
  content_view->addSubview(textView);
  // The photo row sits at 245 in the form, just under the content view, which ends at 240.
  images->initimage(content_view, 245, *pic_wight);
  view()->addSubview(content_view);
}

void SendTalk::clickBigKinds(platform::Button& sender) {
  platform::consoleLog(sender.currentTitle());
  // The Button reference is turned back into its shared pointer so it can be compared with and
  // stored as big_last.
  auto tapped = std::static_pointer_cast<platform::Button>(sender.shared_from_this());
  if (tapped != big_last) {
    // A thread type belongs to its forum: a new forum needs a new type.
    type_id.reset();
    type_name.reset();
    if (small_last) small_last->setSelected(false);
    small_last.reset();
  }
  forumType_id = sender.tag();
  forumType_name = sender.title();
  sender.setBackgroundImage(platform::Image::named(kSelectedImage), platform::kStateSelected);
  sender.setTitleColor(Color::white(), platform::kStateSelected);
  sender.setSelected(true);
  // big_last != tapped keeps a repeated tap from deselecting the button it has just selected.
  if (big_last && big_last != tapped) big_last->setSelected(false);
  big_last = tapped;
  // The type row is rebuilt on every forum tap, a tap on the same forum included.
  showSmallKinds();
}

void SendTalk::showSmallKinds() {
  if (small_view) small_view->removeFromSuperview();
  const double w = view()->bounds().width();
  // The row takes the spot where the form started, 20 below the forum grid, and fades in from
  // alpha 0.
  small_view = std::make_shared<platform::View>(Rect(0, small_height.value_or(0) + 20, w - 20, kKindRowHeight));
  small_view->setBackgroundColor(std::nullopt);
  small_view->setAlpha(0);
  small_view->addSubview(chooserLabel(Rect(5, 0, 150, 20), kChooseType));
  if (const auto& forums = lists::forumListData()) {
    for (const auto& forum : *forums) {
      // The tapped forum's "includeType" array supplies the type buttons; the first forum whose id
      // matches is used.
      if (forum.integer("id") != forumType_id.value_or(0)) continue;
      typeJson = forum.array("includeType");
      break;
    }
  }
  if (typeJson) {
    const double bw = (w - 50) / 4;
    std::weak_ptr<SendTalk> weak = self();
    for (size_t j = 0; j < typeJson->size(); ++j) {
      const auto& type = (*typeJson)[j];
      const double x = 10 + static_cast<double>(j % 4) * (bw + 10);
      // Type buttons use the forum grid's columns; rows 25 apart, starting at 25, put two rows
      // ending at 70 inside the 70-point row.
      const double y = 25 + 25 * static_cast<double>(j / 4);
      auto b = kindButton(Rect(x, y, bw, 20), type.string("smallName").value_or(""), type.integer("smallId"));
      b->setUserInteractionEnabled(true);
      std::weak_ptr<platform::Button> button = b;
      b->addAction(platform::kTouchUpInside, [weak, button] {
        auto page = weak.lock();
        auto sender = button.lock();
        if (page && sender) page->clicksmallKinds(*sender);
      });
      small_view->addSubview(b);
    }
  }
  view()->addSubview(small_view);
  auto row = small_view;
  // Only the first row pushes the form down by 70; later rows replace it in the same spot, so the
  // form must not move again.
  auto form = isFirst ? content_view : nullptr;
  platform::View::animate(0.5, 0, platform::View::Curve::EaseInOut, [row, form] {
    row->setAlpha(1);
    if (form) {
      Rect f = form->frame();
      form->setFrame(Rect(f.x(), f.y() + kKindRowHeight, f.width(), f.height()));
    }
  });
  isFirst = false;
}

void SendTalk::clicksmallKinds(platform::Button& sender) {
  platform::consoleLog("clicksmallKinds");
  auto tapped = std::static_pointer_cast<platform::Button>(sender.shared_from_this());
  // The type's "smallId" tag and its title become the chosen type that the send checks read.
  type_id = sender.tag();
  type_name = sender.title();
  sender.setSelected(true);
  sender.setBackgroundImage(platform::Image::named(kSelectedImage), platform::kStateSelected);
  sender.setTitleColor(Color::white(), platform::kStateSelected);
  if (small_last && small_last != tapped) small_last->setSelected(false);
  small_last = tapped;
}

void SendTalk::dismissKeyboard() {
  if (textView) textView->resignFirstResponder();
  if (textField) textField->resignFirstResponder();
}

// Keeps the caret visible while the content grows past the text view's height.
void SendTalk::textViewDidChange(platform::TextView& view) { view.scrollRangeToVisible(view.selectedRange()); }

void SendTalk::keyboardDidShow(const platform::Notification& note) {
  const auto animation = platform::KeyboardAnimation::of(note);
  auto root = view();
  platform::View::animate(animation.duration, 0, animation.curve, [root] {
    Rect f = root->frame();
    // Sets y to -80 rather than subtracting, so repeated show notifications leave the view at the
    // same lift, using the keyboard's own duration and curve.
    root->setFrame(Rect(0, -kKeyboardLift, f.width(), f.height()));
  });
}

void SendTalk::keyboardDidHidden(const platform::Notification&) {
  auto root = view();
  platform::View::animate(kHideDuration, [root] {
    Rect f = root->frame();
    root->setFrame(Rect(0, 0, f.width(), f.height()));
  });
}

void SendTalk::viewWillAppear(bool) {
  platform::Analytics::shared().beginLogPageView(kPageName);
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<SendTalk> weak = self();
  // Cleared first, so appearing again holds only one pair of observers.
  keyboardObservers_.clear();
  keyboardObservers_.push_back(center.addObserver(platform::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidShow(n);
  }));
  keyboardObservers_.push_back(center.addObserver(platform::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto page = weak.lock()) page->keyboardDidHidden(n);
  }));
}

void SendTalk::viewWillDisappear(bool) {
  platform::Analytics::shared().endLogPageView(kPageName);
  // The tokens go with the page view, so a hidden page keeps none.
  keyboardObservers_.clear();
}

}  // namespace talk

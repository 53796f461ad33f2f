/*
 * Builds a paged emoji keyboard. make() constructs the view, then build() computes the grid from
 * the frame width and lays one button per table entry across the pages of a paging scroll view.
 * build() also closes each page with a delete key and adds a dot page control and a send button.
 * Key taps reach the weakly held delegate through emojiBtnHandle and sendBtnHandle. The scroll
 * view and the dots keep each other in step: a finished swipe sets the dot, and a dot change
 * scrolls to its page.
 */
#include "imkit/screen/LMEmojiView.h"

#include <algorithm>
#include <cmath>

#include "imkit/core/LMKitUtility.h"
#include "platform/ui/ImageView.h"

namespace imkit {

// Built on first call and shared after; build() reads table[i] for every i below kEmojiCount, so
// the table must hold at least that many entries.
const std::vector<std::string>& LMEmojiView::emojiTable() {
  static const std::vector<std::string> table{
      "\U0001F60A", "\U0001F628", "\U0001F60D", "\U0001F633", "\U0001F60E", "\U0001F62D", "\U0001F60C", "\U0001F635",
      "\U0001F634", "\U0001F622", "\U0001F605", "\U0001F621", "\U0001F61C", "\U0001F600", "\U0001F632", "\U0001F61F",
      "\U0001F624", "\U0001F61E", "\U0001F62B", "\U0001F623", "\U0001F608", "\U0001F609", "\U0001F62F", "\U0001F615",
      "\U0001F630", "\U0001F60B", "\U0001F61D", "\U0001F613", "\U0001F603", "\U0001F602", "\U0001F618", "\U0001F612",
      "\U0001F60F", "\U0001F636", "\U0001F631", "\U0001F616", "\U0001F629", "\U0001F614", "\U0001F611", "\U0001F61A",
      "\U0001F62A", "\U0001F607", "\U0001F64A", "\U0001F44A", "\U0001F44E", "\U0000261D", "\U0000270C", "\U0001F62C",
      "\U0001F637", "\U0001F648", "\U0001F44C", "\U0001F44F", "\U0000270A", "\U0001F4AA", "\U0001F606", "\U0000263A",
      "\U0001F649", "\U0001F44D", "\U0001F64F", "\U0000270B", "\U00002600", "\U00002615", "\U000026C4", "\U0001F4DA",
      "\U0001F381", "\U0001F389", "\U0001F366", "\U00002601", "\U00002744", "\U000026A1", "\U0001F4B0", "\U0001F382",
      "\U0001F393", "\U0001F356", "\U00002614", "\U000026C5", "\U0000270F", "\U0001F4A9", "\U0001F384", "\U0001F377",
      "\U0001F3A4", "\U0001F3C0", "\U0001F004", "\U0001F4A3", "\U0001F4E2", "\U0001F30F", "\U0001F36B", "\U0001F3B2",
      "\U0001F3C2", "\U0001F4A1", "\U0001F4A4", "\U0001F6AB", "\U0001F33B", "\U0001F37B", "\U0001F3B5", "\U0001F3E1",
      "\U0001F4A2", "\U0001F4DE", "\U0001F6BF", "\U0001F35A", "\U0001F46A", "\U0001F47C", "\U0001F48A", "\U0001F52B",
      "\U0001F339", "\U0001F436", "\U0001F484", "\U0001F46B", "\U0001F47D", "\U0001F48B", "\U0001F319", "\U0001F349",
      "\U0001F437", "\U0001F494", "\U0001F47B", "\U0001F47F", "\U0001F48D", "\U0001F332", "\U0001F434", "\U0001F451",
      "\U0001F525", "\U00002B50", "\U000026BD", "\U0001F556", "\U000023F0", "\U0001F601", "\U0001F680", "\U000023F3",
  };
  return table;
}

LMEmojiPageControl::LMEmojiPageControl(const platform::Rect& frame) : platform::PageControl(frame) {
  activeImage_ = kitImage("emoji_pagecontrol_selected");
  inactiveImage_ = kitImage("emoji_pagecontrol_normol");
  setCurrentPage(1);
}

void LMEmojiPageControl::setCurrentPage(int page) {
  platform::PageControl::setCurrentPage(page);
  updateDots();
}

// Adds dots until there is one per page but never removes any, then gives dot i the active image
// when i is the current page. Dot i sits at x = 12i, so page 3's dot is at x 36.
void LMEmojiPageControl::updateDots() {
  // One image view per page, the current one with the active dot.
  while (static_cast<int>(subviews().size()) < numberOfPages()) {
    const auto i = static_cast<double>(subviews().size());
    addSubview(std::make_shared<platform::ImageView>(platform::Rect(i * 12, 0, 5, 5)));
  }
  int i = 0;
  for (auto& v : subviews()) {
    auto dot = i == currentPage() ? activeImage_ : inactiveImage_;
    if (auto image = std::dynamic_pointer_cast<platform::ImageView>(v)) image->setImage(dot);
    ++i;
  }
}

// build() runs only after make_shared because it calls shared_from_this, which needs an owning
// shared_ptr and cannot work inside the constructor.
std::shared_ptr<LMEmojiView> LMEmojiView::make(const platform::Rect& frame) {
  auto view = std::make_shared<LMEmojiView>(frame);
  view->build();
  return view;
}

void LMEmojiView::build() {
  using platform::Rect;
  emojiSpanHorizontal = 44;
  emojiSpanVertial = 44;
  emojiRow = 3;
  emojiMariginHorizontalMin = 6;
  emojiTotal = kEmojiCount;
  const int W = static_cast<int>(frame().width());
  // Columns are whole 44-point keys; a leftover under 12 is too thin a margin, so one column is
  // given up and its 44 points join the leftover.
  emojiColumn = W / static_cast<int>(emojiSpanVertial);
  int rem = W % 44;
  if (rem < 12) {
    emojiColumn -= 1;
    rem += 44;
  }
  // A keyboard narrower than one key still gets one column.
  emojiColumn = std::max(1, emojiColumn);
  // One cell per page is kept for the delete key; a single column leaves 2 emoji a page.
  emojiMaxCountPerPage = std::max(1, emojiRow * emojiColumn - 1);
  emojiMariginHorizontalMin = rem / 2;
  // Ceiling division: 128 emoji at 23 a page gives 5 full pages plus one for the last 13, so 6
  // pages.
  emojiTotalPage = emojiTotal / emojiMaxCountPerPage + (emojiTotal % emojiMaxCountPerPage ? 1 : 0);

  const double w = frame().width();
  const double h = frame().height();
  setBackgroundColor(rgb(235, 235, 235));
  emojiBgView = std::make_shared<platform::ScrollView>(Rect(0, 0, w, 178));
  emojiBgView->setBackgroundColor(rgb(250, 250, 250));
  emojiBgView->pagingEnabled = true;
  // Each page is exactly the view's width, so paging stops line up with the key offsets p * w.
  emojiBgView->setContentSize({emojiTotalPage * w, 178});
  emojiBgView->showsHorizontalScrollIndicator = false;
  emojiBgView->showsVerticalScrollIndicator = false;
  emojiBgView->setDelegate(selfAs<platform::ScrollViewDelegate>());
  addSubview(emojiBgView);
  auto topLine = std::make_shared<platform::View>(Rect(0, 0, w, 1));
  topLine->setBackgroundColor(rgb(220, 220, 220));
  addSubview(topLine);

  // Callbacks hold the view weakly because the buttons live in the view's own subtree; a strong
  // capture would keep the view alive through its buttons.
  std::weak_ptr<LMEmojiView> weak = std::static_pointer_cast<LMEmojiView>(shared_from_this());
  auto onKey = [weak](platform::Control& c) {
    if (auto self = weak.lock()) self->emojiBtnHandle(static_cast<platform::Button&>(c));
  };
  const double m = emojiMariginHorizontalMin;
  const auto& table = emojiTable();
  // With 20 a page on a 320 width, key 25 lands on page 1, cell 5, row 0, column 5, at x = 6 + 220
  // + 4 + 320 = 550 and y = 16.
  for (int i = 0; i < emojiTotal; ++i) {
    const int p = i / emojiMaxCountPerPage;
    const int k = i % emojiMaxCountPerPage;
    const int r = k / emojiColumn;
    const int q = k % emojiColumn;
    const float x = static_cast<float>(m) + static_cast<float>(44 * q) + 4.0f + static_cast<float>(p * w);
    const double y = 44.0 * r + 16;
    auto key = platform::Button::make(platform::ButtonType::Custom, Rect(x, y, 35, 35));
    key->setTitle(table[static_cast<size_t>(i)]);
    key->titleLabel()->setFont(platform::Font::system(32));
    key->setBackgroundColor(platform::Color::clear());
    key->addTarget(platform::kTouchUpInside, onKey);
    emojiBgView->addSubview(key);
    // A delete key follows each page's last cell and also the final emoji, so the partial last
    // page gets one on the row of its last emoji.
    if ((i + 1) % emojiMaxCountPerPage == 0 || i == emojiTotal - 1) {
      // It has no title, which is how emojiBtnHandle tells it from an emoji key.
      auto del = platform::Button::make(platform::ButtonType::Custom, Rect(w - m - 44 + p * w, y + 5, 35, 23));
      del->setBackgroundImage(kitImage("emoji_btn_delete"));
      del->setAccessibilityLabel("emoji_btn_delete");
      del->titleLabel()->setFont(platform::Font::system(32));
      del->setBackgroundColor(platform::Color::clear());
      del->addTarget(platform::kTouchUpInside, onKey);
      emojiBgView->addSubview(del);
    }
  }

  pageControl = std::make_shared<LMEmojiPageControl>(Rect(0, 158, w, 5));
  pageControl->setNumberOfPages(emojiTotalPage);
  pageControl->setCurrentPage(0);
  pageControl->addAction(platform::kValueChanged, [weak] {
    if (auto self = weak.lock()) self->pageTurn();
  });
  addSubview(pageControl);
  auto bottomLine = std::make_shared<platform::View>(Rect(0, 178, w, 1));
  bottomLine->setBackgroundColor(rgb(191, 191, 191));
  addSubview(bottomLine);

  sendButton = platform::Button::make(platform::ButtonType::Custom, Rect(w - 80, h - 42, 80, 42));
  sendButton->setBackgroundImage(kitImage("emoji_btn_send_bg"));
  sendButton->setTitle("发送");
  sendButton->addTarget(platform::kTouchUpInside, [weak](platform::Control& c) {
    if (auto self = weak.lock()) self->sendBtnHandle(static_cast<platform::Button&>(c));
  });
  addSubview(sendButton);
}

void LMEmojiView::emojiBtnHandle(platform::Button& button) {
  auto d = delegate.lock();
  if (!d) return;
  auto title = button.title(platform::kStateNormal);
  // A missing or empty title, as on the delete key, reaches the delegate as no emoji.
  d->didTouchEmojiView(*this, title && !title->empty() ? title : std::nullopt);
}

void LMEmojiView::sendBtnHandle(platform::Button& button) {
  if (auto d = delegate.lock()) d->didSendButtonEvent(*this, button);
}

void LMEmojiView::scrollViewDidEndDecelerating(platform::ScrollView& scroll) {
  const double width = scroll.frame().width();
  // Truncating the offset by the width gives the page; a zero width is skipped so there is no
  // division by zero.
  if (width > 0) pageControl->setCurrentPage(static_cast<int>(scroll.contentOffset().x / width));
}

void LMEmojiView::pageTurn() {
  const auto size = emojiBgView->frame().size;
  // Scrolls, animated, one frame width per page, matching the page offsets used in build().
  emojiBgView->setContentOffset({size.width * pageControl->currentPage(), 0}, true);
}

}  // namespace imkit

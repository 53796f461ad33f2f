/*
 * Implements what both conversation lists share: building the table, filling rows, the swipe-menu
 * state with its touch-catching overlay, the pin and delete actions, the empty-list picture, the
 * network bar with the offline alert, and opening chats or new discussions. Rows are read from
 * store_ by index, and the menu callbacks of a cell run through menuOpened and menuClosed into
 * setIsEditing, which adds or removes the overlay. The overlay's hit test hands touches to the
 * open row or closes the menu. Connection statuses are posted to the main loop, where they show or
 * hide the bar and may bring the alert.
 */
#include "imkit/list/LMConversationListBase.h"

#include <algorithm>
#include <climits>

#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/list/LMEmptyListPicture.h"
#include "imkit/list/LMListClient.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace imkit {

namespace {

// One duration for both sliding the bar in and sliding it out.
constexpr double kSlideSeconds = 0.2;
// An alert with no title, no delegate and a single "确定" button; used when creating a discussion
// fails.
void showPlainAlert(const std::string& message) {
  platform::LegacyAlertView::make("", message, {}, "确定")->show();
}

// The offline alert on screen, whichever list showed it (main thread).
std::weak_ptr<platform::LegacyAlertView>& offlineAlertShown() {
  // A function-local static shared by every list in the process; it is held weakly, so once the
  // alert is gone the next status 6 can show a new one.
  static std::weak_ptr<platform::LegacyAlertView> shown;
  return shown;
}

}  // namespace

std::shared_ptr<platform::Button> LMConversationListBase::backButton(std::function<void()> action) {
  // The arrow sits at x -10, reaching past the button's left edge, and the label starts at x 12 to
  // its right.
  auto back = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 63, 23));
  auto arrow = std::make_shared<platform::ImageView>(kitImage("navigator_btn_back"));
  arrow->setFrame(platform::Rect(-10, 0, 22, 22));
  back->addSubview(arrow);
  auto label = std::make_shared<platform::Label>(platform::Rect(12, 0, 40, 22));
  label->setText("返回");
  label->setFont(platform::Font::system(15));
  label->setTextColor(platform::Color::white());
  label->setBackgroundColor(platform::Color::clear());
  back->addSubview(label);
  back->addAction(platform::kTouchUpInside, std::move(action));
  return back;
}

void LMConversationListBase::buildTable() {
  // The table fills the view's bounds and resizes in width and height with it.
  table_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Plain);
  table_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  table_->rowHeight = kRowHeight;
  table_->separatorStyle = platform::SeparatorStyle::None;
  // This list is both data source and delegate, taken through selfAs.
  table_->setDataSource(selfAs<platform::TableViewDataSource>());
  table_->setDelegate(selfAs<platform::TableViewDelegate>());
  view()->addSubview(table_);
}

void LMConversationListBase::configureRow(ConversationListItemCell& cell,
                                          const std::shared_ptr<imlib::LMConversation>& conversation,
                                          int64_t index) {
  // The titles follow the button indices menuChooseIndex expects: 0 toggles the pin ("取消" on a
  // pinned row, "置顶" otherwise), 1 deletes.
  const std::vector<std::string> titles{conversation->isTop ? "取消" : "置顶", "删除"};
  cell.lmConversation = conversation;
  cell.configWithData(index, titles, platform::Rect(0, 0, table_->frame().width(), kRowHeight));
  cell.cellView()->setBackgroundColor(conversation->isTop ? rgb(244, 251, 255) : platform::Color::white());
  cell.setUserNameLabelTextWithUserId(conversation->targetId, conversation->conversationType);

  const std::string digest = formatPhraseByRules(*conversation);
  cell.lastMsgLabel()->setText(digest);
  // Red only when the digest is exactly the draft marker; any other digest is grey.
  cell.lastMsgLabel()->setTextColor(digest == kLMDraftMarker ? platform::Color::red_() : rgb(140, 140, 140));
  // sentTime is divided by 1000 before formatting, so the utility receives seconds.
  cell.msgCreateTime()->setText(LMKitUtility::ConvertMessageTime(conversation->sentTime / 1000));

  // Cells are reused, so any earlier badge is taken off before deciding whether this conversation
  // needs one.
  if (cell.bubbleTip) cell.bubbleTip->removeFromSuperview();
  cell.bubbleTip.reset();
  if (conversation->unreadMessageCount >= 1) {
    cell.bubbleTip = LMMessageBubbleTipView::initWithParentView(cell.portraitBg(), 1);
    // The count is clamped to fit an int: 3000000000 unread shows as 2147483647.
    cell.bubbleTip->setBubbleTipNumber(static_cast<int>(std::min<int64_t>(conversation->unreadMessageCount, INT_MAX)));
  }
  cell.updateConversationSentStatus(conversation->sentStatus);
}

void LMConversationListBase::reloadTable() {
  // This reload already covers a pending reword, so the deferred one is dropped.
  rewordWhenMenuCloses_ = false;
  editingCellNum = -1;
  setIsEditing(false);
  activeCell.reset();
  if (table_) table_->reloadData();
}

void LMConversationListBase::rewordRows() {
  if (isEditing_)
    rewordWhenMenuCloses_ = true;
  else
    reloadTable();
}

// --- menu state ---

void LMConversationListBase::setIsEditing(bool editing) {
  // The flag is set first, so the posted check below and any callers see the new state.
  isEditing_ = editing;
  // Rows a name came for while the menu was open: worded once the close
  // (its animation, a chosen action) has run its course.
  if (!editing && rewordWhenMenuCloses_) {
    // Posted rather than run at once, so the reload comes after the rest of the close path
    // (menuClosed, a chosen action). It then re-checks that the reword is still pending and that
    // no new menu has opened.
    std::weak_ptr<LMConversationListBase> weak = std::static_pointer_cast<LMConversationListBase>(shared_from_this());
    platform::MainLoop::shared()->post([weak] {
      if (auto self = weak.lock(); self && self->rewordWhenMenuCloses_ && !self->isEditing_) self->reloadTable();
    });
  }
  // With isAllowScroll 0 only the flag changes: no overlay is built or removed here.
  if (isAllowScroll == 0) return;
  if (editing) {
    // menuOpened runs for both will-show and did-show, so a second open must not stack another
    // overlay.
    if (overLayView) return;
    overLayView = std::make_shared<OverLayView>(view()->bounds());
    overLayView->setBackgroundColor(platform::Color::clear());
    overLayView->delegate = selfAs<OverLayViewDelegate>();
    // A touch outside the open row lands on the overlay: it only closes the
    // menu, whether the finger taps or drags (nothing under it scrolls).
    std::weak_ptr<LMConversationListBase> weak = std::static_pointer_cast<LMConversationListBase>(shared_from_this());
    overLayView->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
      if (auto self = weak.lock()) self->hideMenuActive(true);
    }));
    overLayView->addGestureRecognizer(std::make_shared<platform::PanGestureRecognizer>([weak](platform::GestureRecognizer& pan) {
      auto self = weak.lock();
      if (self && pan.state() == platform::GestureRecognizer::State::Began) self->hideMenuActive(true);
    }));
    view()->addSubview(overLayView);
  } else {
    // Closing drops the active row and the overlay, returning to the closed state.
    activeCell.reset();
    if (overLayView) overLayView->removeFromSuperview();
    overLayView.reset();
  }
}

void LMConversationListBase::menuOpened(ConversationListItemCell& cell) {
  // A cell the table cannot place gives no path, and editingCellNum falls back to -1.
  auto path = table_ ? table_->indexPathForCell(cell) : std::nullopt;
  editingCellNum = path ? path->row : -1;
  setIsEditing(true);
  // The active row is recorded after setIsEditing(true), which does not reset it on opening.
  activeCell = cell.selfAs<ConversationListItemCell>();
}

void LMConversationListBase::menuClosed() {
  editingCellNum = -1;
  setIsEditing(false);
  activeCell.reset();
}

void LMConversationListBase::deleteCell(ConversationListItemCell& cell) {
  // The row is only sent behind its siblings and the editing flag cleared; the store and the
  // client are not touched here.
  if (auto parent = cell.superview()) parent->sendSubviewToBack(cell.selfAs<platform::View>());
  setIsEditing(false);
}

void LMConversationListBase::hideMenuActive(bool) {
  // With no open row there is nothing to animate closed.
  if (!activeCell) return;
  std::weak_ptr<LMConversationListBase> weak = std::static_pointer_cast<LMConversationListBase>(shared_from_this());
  // The menu state closes only in the completion, once the row's close animation has run.
  activeCell->setMenuHidden(true, true, [weak] {
    if (auto self = weak.lock()) self->setIsEditing(false);
  });
}

std::shared_ptr<platform::View> LMConversationListBase::overLayViewDidHitPoint(OverLayView& overlay,
                                                                               platform::Point point) {
  if (activeCell && table_) {
    // The point goes from the overlay to window coordinates and then into the table's, where the
    // active cell's frame lives. A touch inside the open row is passed to the cell's own hit test,
    // so its menu buttons still work.
    const platform::Point inWindow = overlay.convertPointTo(point, nullptr);
    const platform::Point inTable = table_->convertPointFrom(inWindow, nullptr);
    if (activeCell->frame().contains(inTable))
      return activeCell->hitTest(activeCell->convertPointFrom(inWindow, nullptr));
  }
  // Elsewhere the overlay takes the touch (its tap closes the menu).
  return overlay.selfAs<platform::View>();
}

bool LMConversationListBase::shouldHighlightRow(platform::TableView& table, platform::IndexPath path) {
  // Touching the open row closes its menu and does not highlight the row.
  if (activeCell && table.cellForRow(path) == activeCell) {
    hideMenuActive(true);
    return false;
  }
  return true;
}

std::string LMConversationListBase::identityForRow(platform::TableView&, platform::IndexPath path) {
  // An index outside the store gives an empty identity.
  if (path.row < 0 || static_cast<size_t>(path.row) >= store_.size()) return {};
  const auto& conversation = *store_[static_cast<size_t>(path.row)];
  // For example, type 1 and target "abc" give "conversation 1 abc".
  return "conversation " + std::to_string(conversation.conversationType) + " " + conversation.targetId;
}

void LMConversationListBase::didSelectRow(platform::TableView&, platform::IndexPath path) {
  // With the overlay mode on, no row opens while a menu is open.
  if (isAllowScroll != 0 && isEditing_) return;
  // Without the overlay, only a tap on the very row whose menu is open is ignored.
  if (isAllowScroll == 0 && isEditing_ && editingCellNum != -1 && path.row == editingCellNum) return;
  if (path.row < 0 || static_cast<size_t>(path.row) >= store_.size()) return;
  onSelectedTableRow(store_[path.row]);
}

void LMConversationListBase::menuChooseIndex(int64_t row, int64_t button) {
  // The menu closes first, even for a row that is no longer in the store.
  hideMenuActive(true);
  // A menu of a row the store no longer has (the list was refreshed under
  // it) does nothing.
  if (row < 0 || static_cast<size_t>(row) >= store_.size()) return;
  auto conversation = store_[row];
  // Read before the row is erased, since conversationsOfRow indexes store_.
  const auto standsFor = conversationsOfRow(static_cast<size_t>(row));
  auto client = LMListClient::shared();
  if (button == 1) {
    // Every conversation the row stands for is removed from the client; then the row leaves the
    // store and the table, so both stay the same length.
    for (const auto& c : standsFor) client->removeConversation(c.type, c.targetId);
    store_.erase(store_.begin() + row);
    table_->deleteRows({{0, static_cast<int>(row)}}, platform::RowAnimation::Left);
    // Deleting the last row brings up the empty picture.
    if (store_.empty()) showConversationStoreEmptyView();
    // Resets the menu state that the deleted row's menu left behind.
    reloadTable();
  } else if (button == 0) {
    // Every conversation of the row takes the row's new state, whatever its
    // own was: the row reads as its first.
    const bool top = !conversation->isTop;
    for (const auto& c : standsFor) client->setConversationToTop(c.type, c.targetId, top);
    // Only the row's own record is updated here; reordering is left to didTogglePin.
    conversation->isTop = top;
    didTogglePin(static_cast<size_t>(row), top);
  }
}

// --- empty view ---

void LMConversationListBase::showConversationStoreEmptyView() {
  // The old picture is removed first, so repeated calls never stack pictures.
  dismissConversationStoreEmptyView();
  if (table_) table_->setHidden(true);
  // A subclass with its own empty view keeps the table hidden and gets no picture.
  if (showCustomEmptyBackView()) return;
  auto root = view();
  auto blank = makeEmptyListPicture(root->bounds());
  // The tag is how dismissConversationStoreEmptyView finds the picture.
  blank->setTag(kLMEmptyViewTag);
  root->addSubview(blank);
}

void LMConversationListBase::dismissConversationStoreEmptyView() {
  if (auto blank = view()->viewWithTag(kLMEmptyViewTag)) blank->removeFromSuperview();
  if (table_) table_->setHidden(false);
}

// --- network bar and offline alert ---

void LMConversationListBase::showNetworkStatus() {
  auto root = view();
  const double width = root->frame().width();
  auto bar = root->viewWithTag(kLMNetworkBarTag);
  // The bar is built once, starting just above the view at y -33, out of sight.
  if (!bar) {
    bar = std::make_shared<platform::View>(platform::Rect(0, -kBarHeight, width, kBarHeight));
    bar->setTag(kLMNetworkBarTag);
    bar->setBackgroundColor(rgb(251, 232, 232));
    auto icon = std::make_shared<platform::ImageView>(kitImage("network_status_warning"));
    icon->setFrame(platform::Rect(9, 6, 21, 21));
    bar->addSubview(icon);
    auto label = std::make_shared<platform::Label>(platform::Rect(38, 10, 220, 15));
    label->setFont(platform::Font::system(15));
    label->setTextColor(rgb(140, 140, 140));
    label->setBackgroundColor(platform::Color::clear());
    bar->addSubview(label);
    root->addSubview(bar);
  }
  // Worded by what keeps the service away, also on a bar already shown.
  const bool refused = LMKitUtility::netWorkAvailable() && LMKitUtility::messagingLoginRefusal().has_value();
  // Being put off takes precedence over both other wordings.
  const char* words = LMKitUtility::messagingPutOff() ? kLMPutOffBarText
                      : refused                       ? kLMLoginRefusedBarText
                                                      : kLMNetworkBarText;
  for (const auto& part : bar->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::Label>(part)) label->setText(words);
  if (bar->frame().y() > 0) return;
  auto table = table_;
  // Slides the bar to y 0 and moves the table down by the bar's 33 points.
  platform::View::animate(kSlideSeconds, [bar, table, width] {
    bar->setFrame(platform::Rect(0, 0, width, kBarHeight));
    if (table) {
      auto f = table->frame();
      table->setFrame(platform::Rect(f.x(), kBarHeight, f.width(), f.height()));
    }
  });
}

void LMConversationListBase::hideNetworkStatus() {
  auto root = view();
  auto bar = root->viewWithTag(kLMNetworkBarTag);
  if (!bar) return;
  // A bar that never slid in is removed at once, with no animation.
  if (bar->frame().y() < 0) {
    removeNetAlert();
    return;
  }
  const double width = root->frame().width();
  // The bar is set fully in first, so the slide out always starts from y 0.
  bar->setFrame(platform::Rect(0, 0, width, kBarHeight));
  auto table = table_;
  std::weak_ptr<platform::View> leaving = bar;
  platform::View::animate(
      kSlideSeconds,
      [bar, table, width] {
        bar->setFrame(platform::Rect(0, -kBarHeight, width, kBarHeight));
        if (table) {
          auto f = table->frame();
          table->setFrame(platform::Rect(f.x(), 0, f.width(), f.height()));
        }
      },
      [leaving](bool) {
        // Removed only if it is still out of sight (not shown again meanwhile).
        if (auto b = leaving.lock(); b && b->frame().y() < 0) b->removeFromSuperview();
      });
}

void LMConversationListBase::showNetworkStatusAsKnown() {
  // The bar hides only when all four checks pass; any one failing shows it.
  if (LMKitUtility::netWorkAvailable() && LMKitUtility::messagingReached() &&
      !LMKitUtility::messagingLoginRefusal() && !LMKitUtility::messagingPutOff())
    hideNetworkStatus();
  else
    showNetworkStatus();
}

void LMConversationListBase::removeNetAlert() {
  if (auto bar = view()->viewWithTag(kLMNetworkBarTag)) bar->removeFromSuperview();
}

void LMConversationListBase::responseConnectionStatus(int64_t status) {
  // Statuses may arrive on any thread; the work is posted to the main loop, with the list held
  // weakly.
  std::weak_ptr<LMConversationListBase> weak = std::static_pointer_cast<LMConversationListBase>(shared_from_this());
  platform::MainLoop::shared()->post([weak, status] {
    auto self = weak.lock();
    if (!self) return;
    if (status == 6) {
      // The bar needs the view; a list whose view is not loaded still shows the alert.
      if (self->isViewLoaded()) self->showNetworkStatus();
      // Every list hears the status (the chat tab and a group list made
      // once): the one alert shown answers for all.
      auto& shown = offlineAlertShown();
      // An alert still showing, from this list or another, answers for this status.
      if (auto alert = shown.lock(); alert && alert->isShowing()) return;
      auto alert = platform::LegacyAlertView::make("", kLMPutOffAlertText,
                                                   self->selfAs<platform::LegacyAlertViewDelegate>(), "取消", {"确定"});
      alert->tag = kLMOfflineAlertTag;
      alert->show();
      shown = alert;
    } else if (status == imlib::ConnectionStatus_NETWORK_UNAVAILABLE ||
               status == imlib::ConnectionStatus_SERVER_INVALID ||
               status == imlib::ConnectionStatus_VALIDATE_INVALID) {
      self->showNetworkStatus();
    } else if (status == imlib::ConnectionStatus_Connected || status == imlib::ConnectionStatus_Cellular_2G ||
               status == imlib::ConnectionStatus_Cellular_3G_4G || status == imlib::ConnectionStatus_WIFI) {
      self->showNetworkStatusAsKnown();
    }
  });
}

void LMConversationListBase::alertViewClickedButtonAtIndex(platform::LegacyAlertView& alert, int index) {
  // Only "确定" on the offline alert reconnects; any other alert or button does nothing here.
  if (alert.tag == kLMOfflineAlertTag && index == 1) LMListClient::shared()->reconnect();
}

// --- opening chats ---

std::shared_ptr<LMChatViewController> LMConversationListBase::cachedOrNewChat(const std::string& targetId,
                                                                            unsigned type) {
  auto& center = LMKitDataCenter::shareData();
  // The cache is looked up by target and type; a new screen is added at once, so a later open for
  // the same conversation can find it.
  auto chat = center.getConversationController(targetId, type);
  if (!chat) {
    chat = std::make_shared<LMChatViewController>();
    center.addConversationController(chat);
  }
  return chat;
}

void LMConversationListBase::openKitChat(const std::string& targetId, unsigned type, const std::string& title) {
  auto chat = cachedOrNewChat(targetId, type);
  // Target, type and title are set on cached screens too, overwriting what they held.
  chat->currentTarget = targetId;
  chat->conversationType = type;
  chat->currentTargetName = title;
  // Without a navigation controller nothing is pushed.
  if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void LMConversationListBase::startDiscussionChat(const std::vector<imlib::LMUserInfo>& persons) {
  std::string name;
  std::vector<std::string> ids;
  // The name joins the people's names in order: "A", "B" and "C" give "A,B,C".
  for (size_t i = 0; i < persons.size(); ++i) {
    if (i) name += ",";
    name += persons[i].name();
    ids.push_back(persons[i].userId());
  }
  std::weak_ptr<LMConversationListBase> weak = std::static_pointer_cast<LMConversationListBase>(shared_from_this());
  LMListClient::shared()->createDiscussion(
      name, ids,
      [weak](const std::optional<imlib::LMDiscussion>& discussion) {
        // A success without a discussion does nothing.
        if (!discussion) return;
        // Copied so the posted block owns its own discussion.
        auto made = *discussion;
        platform::MainLoop::shared()->post([weak, made] {
          auto self = weak.lock();
          if (!self) return;
          auto chat = cachedOrNewChat(made.discussionId, 2);
          chat->currentTarget = made.discussionId;
          chat->currentTargetName = made.discussionName;
          chat->conversationType = 2;
          // The table is reloaded, closing any open menu, before the chat is pushed.
          self->reloadTable();
          // Like every chat, it covers the tab bar: its input bar sits at
          // the foot of the screen.
          chat->hidesBottomBarWhenPushed = true;
          if (auto nav = self->navigationController()) nav->pushViewController(chat, true);
        });
      },
      [](int code) {
        // Error code 0 brings no alert.
        if (code == 0) return;
        platform::MainLoop::shared()->post([] { showPlainAlert("创建讨论组失败"); });
      });
}

}  // namespace imkit

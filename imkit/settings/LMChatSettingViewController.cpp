/*
 * Drives the chat settings screen: a grouped table whose rows createCellArray builds once into
 * cellArray_ according to conversationType, a member-grid header for private chats and
 * discussions, and a quit footer for discussions. Client answers that change the screen go through
 * onMain, which runs their work on the main loop only while the screen still exists. A
 * discussion's state lives in discussionInfo_. applyLoadedDiscussion or needUpdateDiscussionInfo
 * replaces it whole, and both rebuild the grid through initViewData; removal notices trim the grid
 * at once and then refetch. Changes the service refuses flip their switch back and are posted as
 * LMSettingChangeRefusedNotification, as is a failed quit.
 */
#include "imkit/settings/LMChatSettingViewController.h"

#include <algorithm>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/settings/LMSettingClient.h"
#include "imlib/model/LMNotificationMessages.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace imkit {

namespace {

constexpr const char* kTitle = "设置";
constexpr const char* kGroupTitle = "群消息设置";
constexpr const char* kCustomerServiceTitle = "客服消息设置";
constexpr const char* kPinRow = "置顶聊天";
constexpr const char* kNotifyRow = "新消息通知";
constexpr const char* kClearRow = "清空聊天记录";
constexpr const char* kClearServiceRow = "清空客服记录";
constexpr const char* kNameRow = "讨论组名称";
constexpr const char* kInviteRow = "开放成员邀请";
constexpr const char* kDefaultName = "讨论组";
constexpr const char* kQuitButton = "删除并退出";
constexpr const char* kQuitSheet = "删除并且退出讨论组";
constexpr const char* kConfirm = "确定";
constexpr const char* kCancel = "取消";

// Conversation type codes compared with conversationType. createCellArray gives any other value
// the discussion rows.
constexpr uint64_t kPrivate = 1;
constexpr uint64_t kDiscussion = 2;
constexpr uint64_t kGroup = 3;
constexpr uint64_t kCustomerService = 5;

// The member ids of a removal notice, joined by ",".
std::vector<std::string> memberIdsIn(const std::string& joined) {
  std::vector<std::string> ids;
  size_t start = 0;
  // Splits on commas and skips empty pieces: "a,,b" gives a and b, and "" gives nothing. The npos
  // from find is clamped to the size, so the last piece moves start past the end and the loop
  // ends.
  while (start <= joined.size()) {
    const size_t comma = std::min(joined.find(',', start), joined.size());
    if (comma > start) ids.push_back(joined.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// Tells who watches the screen's changes that the service refused one made
// on the control titled `control` (main loop).
void tellRefused(const std::string& control, uint64_t conversationType, int code) {
  // The status travels as a long and the type as an int, so observers must read those types.
  platform::NotificationCenter::defaultCenter().post(LMSettingChangeRefusedNotification,
                                                     {{kLMKeyControl, control},
                                                      {kLMKeyConversationType, static_cast<int>(conversationType)},
                                                      {kLMKeyStatus, static_cast<long>(code)}});
}

}  // namespace

// Valid only while a shared_ptr owns the screen; every weak capture below starts from here.
std::shared_ptr<LMChatSettingViewController> LMChatSettingViewController::self() {
  return std::static_pointer_cast<LMChatSettingViewController>(shared_from_this());
}

void LMChatSettingViewController::onMain(const std::weak_ptr<LMChatSettingViewController>& screen,
                                         std::function<void(LMChatSettingViewController&)> work) {
  // The work runs later on the main loop, and only if the screen still exists then. The weak
  // capture keeps pending work from prolonging the screen's life.
  platform::MainLoop::shared()->post([screen, work = std::move(work)] {
    if (auto s = screen.lock()) work(*s);
  });
}

LMDiscussionCallback LMChatSettingViewController::applyOnMain() {
  std::weak_ptr<LMChatSettingViewController> weak = self();
  // Usable from any thread. An answer without a discussion is ignored; a present one is copied
  // into the main-loop work before needUpdateDiscussionInfo applies it.
  return [weak](const std::optional<imlib::LMDiscussion>& d) {
    if (d) onMain(weak, [d = *d](LMChatSettingViewController& s) { s.needUpdateDiscussionInfo(d); });
  };
}

std::string LMChatSettingViewController::getCurrentUserId() const {
  // Returns an empty string when no user is signed in.
  return LMKitDataCenter::shareData().currentUserId().value_or("");
}

// --- building ---

void LMChatSettingViewController::viewDidLoad() {
  LMBasicViewController::viewDidLoad();
  std::weak_ptr<LMChatSettingViewController> weakSelf = self();
  // Only the signed-in user's own tile is refreshed, from the data centre's main user; nothing
  // happens without one.
  signedInUserToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      LMSignedInUserChangedNotification, [weakSelf](const platform::Notification&) {
        auto s = weakSelf.lock();
        auto me = LMKitDataCenter::shareData().mainUser();
        if (!s || !me) return;
        for (const auto& icon : s->iconArray_)
          if (icon->type == LMHeadIconView::kMember && icon->userId() == me->userId()) icon->layoutUserInfoUI(*me);
      });
  // A member named anew (another nickname or avatar): his tile asks again.
  userNamedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      LMUserNameKnownNotification, [weakSelf](const platform::Notification& n) {
        auto s = weakSelf.lock();
        // Notices whose object is not a std::string are ignored.
        const auto* userId = std::any_cast<std::string>(&n.object);
        if (!s || !userId) return;
        for (const auto& icon : s->iconArray_)
          if (icon->type == LMHeadIconView::kMember && icon->userId() == *userId) icon->getUserInfoFormDevloper();
      });
  // Told on the client's thread: only the notice's own fields are read
  // there; whether it is this screen's discussion is asked on the main loop.
  discussionNoticeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      LMDidReceiveMessageNotification, [weakSelf](const platform::Notification& n) {
        const auto* message = std::any_cast<std::shared_ptr<imlib::LMMessage>>(&n.object);
        // Notices without a message, or for any other conversation type, stop here before any
        // screen state is touched.
        if (!message || !*message || (*message)->conversationType != kDiscussion) return;
        auto notice = imlib::exactContent<imlib::LMDiscussionNotification>((*message)->content);
        if (!notice) return;
        std::vector<std::string> removed;
        // Only a removal notice yields ids. Any other discussion notice passes an empty list,
        // which dropMembers ignores, so it only causes a refetch.
        if (notice->notificationType == imlib::LMDiscussionNotification::kRemoved)
          removed = memberIdsIn(notice->extension.value_or(""));
        // The target and ids are captured by value because the message may be gone by the time the
        // main loop runs this.
        onMain(weakSelf, [target = (*message)->targetId, removed](LMChatSettingViewController& s) {
          if (s.conversationType != kDiscussion || s.targetId != target) return;
          // The removed leave the grid at once: the service answers no fetch
          // of a member it removed, so his own screen would keep him.
          s.dropMembers(removed);
          s.refetchDiscussion();
        });
      });
  setNavigationTitle(std::string(kTitle), platform::Color::white());
  // Rows and switches are built before getSettingInfo because its notification request needs
  // messageControl_. The table is made afterwards, so getSettingInfo's table updates are skipped
  // on this first run.
  createCellArray();
  iconArray_.clear();
  getSettingInfo();
  tableView_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Grouped);
  tableView_->setDelegate(selfAs<platform::TableViewDelegate>());
  tableView_->setDataSource(selfAs<platform::TableViewDataSource>());
  tableView_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  view()->addSubview(tableView_);
  // A private chat has its grid by now. A discussion's grid arrives later through
  // applyLoadedDiscussion, which sets the header itself; other types leave the header empty.
  tableView_->setTableHeaderView(outerHeadPadView_);
  if (conversationType == kDiscussion) {
    const double width = platform::Screen::bounds().width();
    auto footer = std::make_shared<platform::View>(platform::Rect(0, 0, width, 45));
    // Inset 21 points on each side: a 320-point screen gives a 278-point button.
    auto quit = platform::Button::make(platform::ButtonType::Custom, platform::Rect(21, 0, width - 42, 45));
    quit->setBackgroundImage(LMKitUtility::imageNamed("red_background", kLMKitBundleName));
    quit->setTitle(std::string(kQuitButton));
    quit->setTag(kLMSettingQuitTag);
    std::weak_ptr<LMChatSettingViewController> weak = self();
    std::weak_ptr<platform::Button> weakButton = quit;
    // Weak captures of both the screen and the button keep the button's own action from owning
    // either of them.
    quit->addAction(platform::kTouchUpInside, [weak, weakButton] {
      auto s = weak.lock();
      auto b = weakButton.lock();
      if (s && b) s->buttonAction(*b);
    });
    footer->addSubview(quit);
    tableView_->setTableFooterView(footer);
  }
  tableView_->reloadData();
}

void LMChatSettingViewController::configureNavigationBar() {
  auto back = platform::Button::make(platform::ButtonType::Custom, platform::Rect(0, 6, 22, 22));
  back->setImage(LMKitUtility::imageNamed("navigator_btn_back", kLMKitBundleName));
  back->setAccessibilityLabel("返回");
  std::weak_ptr<LMChatSettingViewController> weak = self();
  back->addAction(platform::kTouchUpInside, [weak] {
    if (auto s = weak.lock()) s->leftBarButtonItemPressed();
  });
  navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(back));
}

void LMChatSettingViewController::leftBarButtonItemPressed() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

std::shared_ptr<platform::TableViewCell> LMChatSettingViewController::makeRow(const std::string& title, int tag) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default);
  auto label = std::make_shared<platform::Label>(platform::Rect(10, 2, 140, 40));
  label->setText(title);
  label->setFont(platform::Font::system(15));
  cell->contentView()->addSubview(label);
  cell->setTag(tag);
  // Rows enter cellArray_ in call order, which is the row order that cellForRow and didSelectRow
  // use.
  cellArray_.push_back(cell);
  return cell;
}

std::shared_ptr<platform::Switch> LMChatSettingViewController::addSwitch(platform::TableViewCell& cell, int tag) {
  auto control = std::make_shared<platform::Switch>(platform::Rect(240, 5, 90, 35));
  control->setTag(tag);
  std::weak_ptr<LMChatSettingViewController> weak = self();
  std::weak_ptr<platform::Switch> weakControl = control;
  control->addAction(platform::kValueChanged, [weak, weakControl] {
    auto s = weak.lock();
    auto c = weakControl.lock();
    if (s && c) s->switchAction(*c);
  });
  cell.accessoryView = control;
  return control;
}

void LMChatSettingViewController::createCellArray() {
  cellArray_.clear();
  auto pinRow = [this] {
    // Switch rows carry tag 0, so didSelectRow ignores them; the switch's own tag drives
    // switchAction.
    topControl_ = addSwitch(*makeRow(kPinRow, 0), kLMSettingTopTag);
    auto stored = LMSettingClient::shared()->getConversation(conversationType, targetId);
    // With no stored conversation, the pin switch stays off.
    topControl_->setOn(stored && stored->isTop);
  };
  auto notifyRow = [this] { messageControl_ = addSwitch(*makeRow(kNotifyRow, 0), kLMSettingNotifyTag); };
  // Row order: private and group chats get pin, notification and clear. Customer service gets
  // notification and clear. Everything else, discussions included, gets name, pin, notification,
  // invite and clear.
  switch (conversationType) {
    case kPrivate:
    case kGroup:
      pinRow();
      notifyRow();
      makeRow(kClearRow, kLMSettingClearTag);
      break;
    case kCustomerService:
      notifyRow();
      makeRow(kClearServiceRow, kLMSettingClearTag);
      break;
    default: {
      auto nameRow = makeRow(kNameRow, kLMSettingNameTag);
      nameRow->accessoryType = platform::TableViewCell::AccessoryType::DisclosureIndicator;
      // A 90-point label placed 30 points from the right edge: a 320-point view puts it at x 200.
      auto name = std::make_shared<platform::Label>(platform::Rect(view()->bounds().width() - 90 - 30, 2, 90, 40));
      name->setFont(platform::Font::system(15));
      name->setTextAlignment(platform::TextAlignment::Center);
      name->setText(kDefaultName);
      name->setAutoresizingMask(platform::kFlexibleRightMargin);
      nameRow->contentView()->addSubview(name);
      discussionNameLabel_ = name;
      pinRow();
      notifyRow();
      // The row and its switch share kLMSettingInviteTag; applyLoadedDiscussion finds the row by
      // this tag to remove it for non-creators.
      inviteControl_ = addSwitch(*makeRow(kInviteRow, kLMSettingInviteTag), kLMSettingInviteTag);
      makeRow(kClearRow, kLMSettingClearTag);
      break;
    }
  }
}

// --- loading ---

void LMChatSettingViewController::getSettingInfo() {
  // Group and customer-service chats show no member grid: the header is cleared, and only the
  // title and notification state are set.
  auto groupLike = [this](const char* title) {
    setNavigationTitle(std::string(title), platform::Color::white());
    if (tableView_) {
      tableView_->setTableHeaderView(nullptr);
      tableView_->reloadData();
    }
    requestNotificationStatus();
  };
  switch (conversationType) {
    case kPrivate:
      // A private chat's grid holds the peer alone and is built synchronously, so viewDidLoad can
      // install it as the header.
      initViewData({targetId});
      break;
    case kDiscussion: {
      std::weak_ptr<LMChatSettingViewController> weak = self();
      // The fetch is asynchronous and a failure is ignored, which leaves the default name and no
      // grid until a later fetch succeeds.
      LMSettingClient::shared()->getDiscussion(
          targetId,
          [weak](const std::optional<imlib::LMDiscussion>& d) {
            if (d) onMain(weak, [d = *d](LMChatSettingViewController& s) { s.applyLoadedDiscussion(d); });
          },
          [](int) {});
      break;
    }
    case kGroup:
      groupLike(kGroupTitle);
      break;
    case kCustomerService:
      groupLike(kCustomerServiceTitle);
      break;
    default:
      break;
  }
}

// Follows the same path as the first load; it runs after discussion notices so the members and
// rights follow the service.
void LMChatSettingViewController::refetchDiscussion() {
  std::weak_ptr<LMChatSettingViewController> weak = self();
  LMSettingClient::shared()->refetchDiscussion(
      targetId,
      [weak](const std::optional<imlib::LMDiscussion>& d) {
        if (d) onMain(weak, [d = *d](LMChatSettingViewController& s) { s.applyLoadedDiscussion(d); });
      },
      [](int) {});
}

void LMChatSettingViewController::applyLoadedDiscussion(const imlib::LMDiscussion& discussion) {
  // discussionInfo_ is set before initViewData because the grid's invite and delete buttons depend
  // on it.
  discussionInfo_ = discussion;
  if (auto label = discussionNameLabel()) label->setText(discussion.discussionName);
  initViewData(discussion.memberIdList);
  setInviteSwitchFrom(discussion);
  if (discussion.creatorId == getCurrentUserId()) return;
  // Not the creator: the invitation row goes, for the life of the screen.
  for (size_t i = cellArray_.size(); i-- > 0;)
    if (cellArray_[i]->tag() == kLMSettingInviteTag) cellArray_.erase(cellArray_.begin() + static_cast<long>(i));
  if (tableView_) tableView_->reloadData();
}

void LMChatSettingViewController::dropMembers(const std::vector<std::string>& userIds) {
  // Does nothing before the first load or when no ids are given.
  if (!discussionInfo_ || userIds.empty()) return;
  auto& members = discussionInfo_->memberIdList;
  const size_t before = members.size();
  // For example, members a, b, c with b and x removed give a, c, and the grid is rebuilt. If
  // nothing matched, the grid is left as it is.
  std::erase_if(members, [&](const std::string& id) {
    return std::find(userIds.begin(), userIds.end(), id) != userIds.end();
  });
  if (members.size() != before) initViewData(members);
}

void LMChatSettingViewController::setInviteSwitchFrom(const imlib::LMDiscussion& discussion) {
  if (!inviteControl_) return;
  // Status 0 turns the switch on and 1 turns it off; any other value leaves it unchanged.
  if (discussion.inviteStatus == 0) inviteControl_->setOn(true, false);
  if (discussion.inviteStatus == 1) inviteControl_->setOn(false, false);
}

void LMChatSettingViewController::needUpdateDiscussionInfo(const imlib::LMDiscussion& discussion) {
  discussionInfo_ = discussion;
  initViewData(discussion.memberIdList);
  if (auto label = discussionNameLabel()) label->setText(discussion.discussionName);
  setInviteSwitchFrom(discussion);
  // Unlike applyLoadedDiscussion, this also adopts the discussion's id as targetId and never
  // removes the invite row.
  targetId = discussion.discussionId;
}

void LMChatSettingViewController::requestNotificationStatus() {
  if (!messageControl_) return;
  // Asked from the main loop (the client returns at once); the answer comes
  // back through one asynchronous hop, so no thread waits for another.
  std::weak_ptr<LMChatSettingViewController> weak = self();
  LMSettingClient::shared()->getConversationNotificationStatus(
      conversationType, targetId,
      [weak](int status) {
        onMain(weak, [status](LMChatSettingViewController& s) {
          // Checked again on the main loop. Status 1 turns the switch on, 0 turns it off, and
          // anything else leaves it.
          if (!s.messageControl_) return;
          if (status == 1) s.messageControl_->setOn(true, false);
          if (status == 0) s.messageControl_->setOn(false, false);
        });
      },
      [](int) {});
}

// --- rows and controls ---

std::shared_ptr<platform::TableViewCell> LMChatSettingViewController::cellForRow(platform::TableView&,
                                                                                 platform::IndexPath path) {
  // at() throws when the row index is past the end of cellArray_, so the table's row count must
  // come from cellArray_'s size.
  return cellArray_.at(static_cast<size_t>(path.row));
}

void LMChatSettingViewController::didSelectRow(platform::TableView& table, platform::IndexPath path) {
  table.deselectRow(path, true);
  // Deselection comes first, so even an out-of-range row is unhighlighted. Switch rows (tag 0)
  // then do nothing.
  if (path.row < 0 || static_cast<size_t>(path.row) >= cellArray_.size()) return;
  const int tag = cellArray_[static_cast<size_t>(path.row)]->tag();
  if (tag == kLMSettingClearTag) {
    auto sheet = platform::ActionSheet::make(kClearRow, selfAs<platform::ActionSheetDelegate>());
    sheet->destructiveButtonIndex = sheet->addButtonWithTitle(kConfirm);
    sheet->cancelButtonIndex = sheet->addButtonWithTitle(kCancel);
    sheet->tag = kLMSettingClearTag;
    sheet->showInView(view());
  } else if (tag == kLMSettingNameTag) {
    auto label = discussionNameLabel();
    // Without the name label, the rename screen starts from an empty old name.
    renameDiscussionName(conversationType, targetId, label ? label->text() : "");
  }
}

void LMChatSettingViewController::switchAction(platform::Switch& control) {
  auto client = LMSettingClient::shared();
  std::weak_ptr<LMChatSettingViewController> weak = self();
  std::weak_ptr<platform::Switch> weakControl = std::static_pointer_cast<platform::Switch>(control.shared_from_this());
  // A refused change flips the switch back on the main loop, and says so.
  const std::string title = control.tag() == kLMSettingNotifyTag ? kNotifyRow : kInviteRow;
  auto flipBack = [weak, weakControl, title](int code) {
    onMain(weak, [weakControl, title, code](LMChatSettingViewController& s) {
      // Sets the opposite of the switch's current state, which by then is the user's choice, so a
      // refused turn-on shows off again.
      if (auto c = weakControl.lock()) c->setOn(!c->isOn(), false);
      tellRefused(title, s.conversationType, code);
    });
  };
  switch (control.tag()) {
    case kLMSettingTopTag:
      client->setConversationToTop(conversationType, targetId, control.isOn());
      break;
    case kLMSettingNotifyTag:
      // The value sent is the inverse of the switch: turning it on sends false.
      client->setConversationNotificationStatus(conversationType, targetId, !control.isOn(), [](int) {}, flipBack);
      break;
    case kLMSettingInviteTag:
      // Here the switch state is sent unchanged.
      client->setDiscussionInviteStatus(targetId, control.isOn(), [] {}, flipBack);
      break;
    default:
      break;
  }
}

void LMChatSettingViewController::buttonAction(platform::Button& button) {
  if (button.tag() != kLMSettingQuitTag) return;
  auto sheet = platform::ActionSheet::make(kQuitSheet, selfAs<platform::ActionSheetDelegate>());
  sheet->destructiveButtonIndex = sheet->addButtonWithTitle(kConfirm);
  sheet->cancelButtonIndex = sheet->addButtonWithTitle(kCancel);
  sheet->tag = kLMSettingQuitTag;
  sheet->showInView(view());
}

void LMChatSettingViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // Index 0 is the confirm button in both sheets, since it is added first; the sheet's tag then
  // picks the action.
  if (index != 0) return;
  if (sheet.tag == kLMSettingClearTag) clearHistory();
  if (sheet.tag == kLMSettingQuitTag) quitDiscussion();
}

void LMChatSettingViewController::clearHistory() {
  // Observers are told only when the client reports that the clear succeeded.
  if (!LMSettingClient::shared()->clearMessages(conversationType, targetId)) return;
  // Observers (the chat screen underneath) compare the target and type.
  platform::NotificationCenter::defaultCenter().post(
      KNotificationClearConversationMessage, {},
      std::make_any<std::pair<std::string, unsigned>>(targetId, static_cast<unsigned>(conversationType)));
}

void LMChatSettingViewController::quitDiscussion() {
  std::weak_ptr<LMChatSettingViewController> weak = self();
  LMSettingClient::shared()->quitDiscussion(
      targetId,
      [weak] { onMain(weak, [](LMChatSettingViewController& s) { s.popAfterLeaving(); }); },
      [weak](int code) {
        // A failure keeps the screen open and posts a refusal titled with the quit button's text.
        onMain(weak, [code](LMChatSettingViewController& s) { tellRefused(kQuitButton, s.conversationType, code); });
      });
}

void LMChatSettingViewController::popAfterLeaving() {
  auto nav = navigationController();
  if (!nav) return;
  const auto stack = nav->viewControllers();
  // Two below this screen (under the chat screen), counted from where this
  // screen stands: the user may have pushed another screen on top while the
  // answer was on its way. A shorter stack has no such screen and goes back
  // to its root; a screen already off the stack counts from the top.
  auto here = std::find(stack.begin(), stack.end(), self());
  // For example, in [root, list, chat, settings] this screen is at 3, so the pop goes to list. In
  // [chat, settings] it is at 1, so the pop goes to root.
  size_t index = here != stack.end() ? size_t(here - stack.begin()) : stack.size();
  if (index >= 2)
    nav->popToViewController(stack[index - 2], true);
  else
    nav->popToRootViewController(true);
}

// --- rename ---

void LMChatSettingViewController::presentWrapped(const std::shared_ptr<platform::ViewController>& screen) {
  auto wrapper = platform::NavigationController::make(screen);
  if (auto own = navigationController()) {
    // When there is a navigation controller, the presented stack copies this screen's bar
    // background and overlay colour.
    wrapper->navigationBar()->backgroundImage = own->navigationBar()->backgroundImage;
    wrapper->navigationBar()->setOverlayColor(own->navigationBar()->overlayColor());
  }
  presentViewController(wrapper, true);
}

void LMChatSettingViewController::renameDiscussionName(uint64_t type, const std::string& target,
                                                       const std::string& oldName) {
  auto rename = std::make_shared<LMRenameViewController>();
  rename->delegate = selfAs<RenameViewControllerDelegate>();
  rename->targetId = target;
  rename->oldName = oldName;
  rename->conversationType = type;
  presentWrapped(rename);
}

void LMChatSettingViewController::didRenameDiscussonName(const std::string& name) {
  // Only the label changes; discussionInfo_ keeps the old name until the next load.
  if (auto label = discussionNameLabel()) label->setText(name);
}

}  // namespace imkit

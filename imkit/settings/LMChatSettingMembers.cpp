// The member grid of the chat settings screen: the table header of private
// chats and discussions, with one icon per member, then the add button and
// (for a discussion's creator) the delete button; inviting, removing,
// turning a private chat into a discussion, and member portrait taps.
//
// Geometry (points), W the screen width: columns = floor((W - 20) / 75),
// rows = ceil(icons / columns), cell width = (W - 20) / columns; the grey
// panel is (10, 10, W - 20, rows x 90) inside a header of W x (rows x 90 +
// 20); icon i sits centred in its cell at row i / columns.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/list/LMChatListViewController.h"
#include "imkit/settings/LMChatSettingViewController.h"
#include "imkit/settings/LMSettingClient.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace imkit {

namespace {

constexpr double kIconWidth = LMHeadIconView::kWidth;
constexpr double kRowHeight = LMHeadIconView::kHeight;
constexpr double kPadInset = 10;
constexpr const char* kCreateFailed = "创建讨论组失败";

constexpr uint64_t kPrivate = 1;
constexpr uint64_t kDiscussion = 2;
constexpr int64_t kPickerNewDiscussion = 1;
constexpr int64_t kPickerInvite = 2;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

}  // namespace

std::shared_ptr<LMHeadIconView> LMChatSettingViewController::makeButtonIcon(const char* image, int tag) {
  auto icon = LMHeadIconView::make(platform::Rect(0, 0, kIconWidth, kRowHeight), "", kitImage(image), "");
  icon->type = LMHeadIconView::kButton;
  icon->setTag(tag);
  // Read and reached by its picture's name.
  icon->setAccessibilityLabel(image);
  icon->setItemIdentity(std::string("button ") + image);
  icon->delegate = selfAs<LMHeadIconViewDelegate>();
  icon->setPortraitStyle(portraitStyle);
  return icon;
}

void LMChatSettingViewController::initViewData(const std::vector<std::string>& userIds) {
  iconArray_.clear();
  if (headsPadView_) headsPadView_->removeFromSuperview();
  if (outerHeadPadView_) outerHeadPadView_->removeFromSuperview();
  headsPadView_.reset();
  outerHeadPadView_.reset();

  for (const auto& id : userIds) {
    auto icon = LMHeadIconView::make(platform::Rect(0, 0, kIconWidth, kRowHeight), id, kitImage("default_portrait"), id);
    icon->type = LMHeadIconView::kMember;
    // Known by its member, wherever the grid puts it when it is built anew.
    icon->setItemIdentity("member " + id);
    icon->delegate = selfAs<LMHeadIconViewDelegate>();
    icon->setPortraitStyle(portraitStyle);
    iconArray_.push_back(icon);
  }
  const std::string me = getCurrentUserId();
  // A user removed from the discussion (its grid no longer holds him) can
  // neither invite nor remove anyone: his tiles go with him.
  const bool member = std::find(userIds.begin(), userIds.end(), me) != userIds.end();
  const bool creator = discussionInfo_ && discussionInfo_->creatorId == me && member;
  const bool mayInvite = conversationType == kPrivate ||
                         (conversationType == kDiscussion && discussionInfo_ && member &&
                          (discussionInfo_->inviteStatus == 0 || creator));
  if (mayInvite) iconArray_.push_back(makeButtonIcon("add_members", kLMSettingAddButtonTag));
  if (conversationType == kDiscussion && creator)
    iconArray_.push_back(makeButtonIcon("delete_members", kLMSettingDeleteButtonTag));

  layoutGrid();
  if (tableView_) {
    tableView_->setTableHeaderView(outerHeadPadView_);
    tableView_->reloadData();
  }
  requestNotificationStatus();
}

void LMChatSettingViewController::layoutGrid() {
  const double width = platform::Screen::bounds().width();
  const double inner = width - 2 * kPadInset;
  const size_t columns = std::max<size_t>(1, static_cast<size_t>(std::floor(inner / kIconWidth)));
  const size_t rows = (iconArray_.size() + columns - 1) / columns;
  const double cell = inner / static_cast<double>(columns);
  const double height = static_cast<double>(rows) * kRowHeight;

  headsPadView_ = std::make_shared<platform::View>(platform::Rect(kPadInset, kPadInset, inner, height));
  headsPadView_->setBackgroundColor(platform::Color::rgba(213 / 255.0, 213 / 255.0, 213 / 255.0));
  headsPadView_->layer().cornerRadius = 4;
  headsPadView_->setClipsToBounds(true);
  outerHeadPadView_ = std::make_shared<platform::View>(platform::Rect(0, 0, width, height + 2 * kPadInset));
  outerHeadPadView_->addSubview(headsPadView_);
  for (size_t i = 0; i < iconArray_.size(); ++i) {
    const double r = static_cast<double>(i / columns);
    const double c = static_cast<double>(i % columns);
    iconArray_[i]->setFrame(
        platform::Rect(c * cell + (cell - kIconWidth) / 2, r * kRowHeight, kIconWidth, kRowHeight));
    headsPadView_->addSubview(iconArray_[i]);
  }
}

// --- taps ---

void LMChatSettingViewController::headIconClicked(LMHeadIconView& icon) {
  const std::string me = getCurrentUserId();
  if (icon.type == LMHeadIconView::kButton) {
    if (icon.tag() == kLMSettingAddButtonTag) onAddButtonClicked(conversationType);
    if (icon.tag() == kLMSettingDeleteButtonTag)
      for (auto& member : iconArray_)
        if (member->type == LMHeadIconView::kMember && member->userId() != me) member->changeDeleteTipVisiable();
    return;
  }
  if (!icon.isDeleteTipShown()) {
    if (auto callback = LMKitDataCenter::shareData().userPortraitclickBlock())
      callback(self(), icon.userInfo().value_or(imlib::LMUserInfo()));
    return;
  }
  LMSettingClient::shared()->removeMemberFromDiscussion(targetId, icon.userId(), applyOnMain(), [](int) {});
}

void LMChatSettingViewController::onAddButtonClicked(uint64_t type) {
  auto picker = std::make_shared<LMSelectPersonViewController>();
  picker->isMultiSelect = true;
  if (type == kPrivate) {
    picker->useMode = kPickerNewDiscussion;
    picker->preSelectedUserIds = {targetId};
  } else if (type == kDiscussion) {
    picker->useMode = kPickerInvite;
    const std::string me = getCurrentUserId();
    if (discussionInfo_)
      for (const auto& id : discussionInfo_->memberIdList)
        if (id != me) picker->preSelectedUserIds.push_back(id);
    picker->discussionInfo_invite = discussionInfo_;
  } else {
    return;
  }
  picker->delegate = selfAs<LMSelectPersonViewControllerDelegate>();
  presentWrapped(picker);
}

void LMChatSettingViewController::didSelectedPersons(const std::vector<imlib::LMUserInfo>& persons,
                                                     LMSelectPersonViewController& picker) {
  std::weak_ptr<LMChatSettingViewController> weak = self();
  if (picker.useMode == kPickerNewDiscussion) {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    if (!picker.preSelectedUserIds.empty()) {
      const std::string peer = picker.preSelectedUserIds.front();
      ids.push_back(peer);
      if (auto user = getUserInfoWithUserId(peer)) names.push_back(user->name());
    }
    for (const auto& p : persons) {
      ids.push_back(p.userId());
      names.push_back(p.name());
    }
    const std::string name = joined(names);
    // An empty name would be ignored by the client: nothing happens.
    if (name.empty() || ids.empty()) return;
    LMSettingClient::shared()->createDiscussion(
        name, ids,
        [weak](const std::optional<imlib::LMDiscussion>& d) {
          if (d) onMain(weak, [d = *d](LMChatSettingViewController& s) { s.didCreateDiscussion(d); });
        },
        [weak](int code) {
          if (code == 0) return;
          onMain(weak, [](LMChatSettingViewController&) {
            platform::LegacyAlertView::make("", kCreateFailed, {}, "确定")->show();
          });
        });
  } else if (picker.useMode == kPickerInvite) {
    std::vector<std::string> ids;
    for (const auto& p : persons) ids.push_back(p.userId());
    if (ids.empty() || !discussionInfo_) return;
    LMSettingClient::shared()->addMemberToDiscussion(discussionInfo_->discussionId, ids, applyOnMain(), [](int) {});
  }
}

std::optional<imlib::LMUserInfo> LMChatSettingViewController::getUserInfoWithUserId(const std::string& userId) {
  // Only an answer given inside the call counts; a later one (any thread)
  // finds the call over and is dropped.
  struct Answer {
    std::mutex mutex;
    bool over = false;
    std::optional<imlib::LMUserInfo> user;
  };
  auto answer = std::make_shared<Answer>();
  LMKitDataCenter::getUserInfoFromProviderWithUserId(userId, [answer](std::optional<imlib::LMUserInfo> user) {
    std::lock_guard lock(answer->mutex);
    if (!answer->over) answer->user = std::move(user);
  });
  std::lock_guard lock(answer->mutex);
  answer->over = true;
  return answer->user;
}

void LMChatSettingViewController::didCreateDiscussion(const imlib::LMDiscussion&) {
  auto nav = navigationController();
  if (!nav) return;
  for (const auto& screen : nav->viewControllers())
    if (std::dynamic_pointer_cast<LMChatListViewController>(screen)) {
      nav->popToViewController(screen, true);
      return;
    }
}

}  // namespace imkit

// ConversationListItemCell: one row of the conversation lists: on a white
// front view 65 points high (cellView) the portrait, title, one-line digest,
// time and unread badge; behind it a menu of two 80-point buttons that a
// swipe to the left uncovers. The row works out its title and portrait from
// the conversation kind (the app's providers, else the messaging client),
// shows an icon when the conversation's notifications are blocked (status 0
// only) and reports every menu change and button tap to its list.
//
// The swipe: the front view follows the finger between -180 and 0; a drag
// that reaches -180 settles open at -160, one that reaches 0 settles closed;
// on release a move of more than 20 points from where the pan began opens
// (or closes) the menu, a shorter one springs back. Settling takes 0.2 s and
// is reported when it ends (tableMenuDidShowInCell / tableMenuDidHideInCell).
// Only a pan more horizontal than vertical begins, so the list still scrolls.
// The row carries one pan recogniser for its whole life, however often it
// is configured.
//
// A discussion row whose lookup failed reads "讨论组" until it is asked again
// (askAgainIfTitleFailed: the list does so when the connection returns) or
// configured anew.
//
// Late answers: each configuration starts the row's lookups afresh (title,
// portrait, blocked icon). An answer is applied, on the main loop, only while
// the row still shows the conversation it was asked for (same configuration,
// same conversation object); otherwise it changes neither the row nor any
// conversation's title.
//
// OverLayView is the clear view a list lays over itself while a menu is open;
// its delegate decides which view takes each touch.
//
// Thread safety: main thread only (answers hop to the main loop).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imlib/model/LMConversation.h"
#include "imlib/model/LMUserInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace imkit {

class ConversationListItemCell;
class LMMessageBubbleTipView;
class LMURLImageView;
class OverLayView;

// Customer-service accounts whose rows show the service portrait.
inline constexpr const char* kLMCustomerServiceId = "kefu114";
inline constexpr const char* kLMServiceCustomerServiceId = "kefu@messaging.lumora.local";

class menuActionDelegate {
 public:
  virtual ~menuActionDelegate() = default;
  virtual void tableMenuWillShowInCell(ConversationListItemCell& cell) = 0;
  virtual void tableMenuDidShowInCell(ConversationListItemCell& cell) = 0;
  virtual void tableMenuWillHideInCell(ConversationListItemCell& cell) = 0;
  virtual void tableMenuDidHideInCell(ConversationListItemCell& cell) = 0;
  virtual void deleteCell(ConversationListItemCell& cell) = 0;
  // `row`: the row index given at configuration; `button`: 0 pin/unpin, 1 delete.
  virtual void menuChooseIndex(int64_t row, int64_t button) = 0;
};

class OverLayViewDelegate {
 public:
  virtual ~OverLayViewDelegate() = default;
  // The view that takes a touch at `point` (in the overlay), or none.
  virtual std::shared_ptr<platform::View> overLayViewDidHitPoint(OverLayView& overlay, platform::Point point) = 0;
};

class OverLayView : public platform::View {
 public:
  explicit OverLayView(platform::Rect frame) : platform::View(frame) {}
  std::string className() const override { return "OverLayView"; }
  std::weak_ptr<OverLayViewDelegate> delegate;
  std::shared_ptr<platform::View> hitTest(platform::Point p) override;
};

class ConversationListItemCell : public platform::TableViewCell, public platform::GestureRecognizerDelegate {
 public:
  // Front view positions.
  static constexpr double kOpenX = -160;
  static constexpr double kFurthestX = -180;
  static constexpr double kRowHeight = 65;

  ConversationListItemCell(Style style, std::string reuseIdentifier);
  std::string className() const override { return "ConversationListItemCell"; }

  // --- set by the list ---
  std::shared_ptr<imlib::LMConversation> lmConversation;
  std::weak_ptr<menuActionDelegate> menuDelegate;
  // NO: a group row reads "我的群组"; YES: the group's own name and portrait
  // (the conversation's stored title until the group provider answers).
  bool isShowGroupName = false;
  std::shared_ptr<LMMessageBubbleTipView> bubbleTip;

  // Builds every view of the row afresh for row `index` with two menu
  // titles (pin or unpin first, "删除" second) in `frame`, closed, and asks
  // whether the conversation's notifications are blocked.
  void configWithData(int64_t index, const std::vector<std::string>& menuTitles, platform::Rect frame);
  void configMenuButtonWithData(const std::vector<std::string>& titles);
  // Title and portrait for the conversation kind (see the header).
  void setUserNameLabelTextWithUserId(const std::string& targetId, uint64_t conversationType);
  // A discussion row titled "讨论组" because its lookup failed (the service
  // away) asks again; any other row does nothing.
  void askAgainIfTitleFailed();
  // The sent status of the latest message; the row shows nothing of it.
  void updateConversationSentStatus(uint64_t) {}

  int64_t portraitStyle() const { return portraitStyle_; }
  // 0: corner radius 4; 1: 21 (a circle); other values keep the radius.
  void setPortraitStyle(int64_t style);

  // Closes an open menu (0.2 s), then reports the close and runs
  // `completion`; a closed row does nothing and does not run it.
  void setMenuHidden(bool hidden, bool animated, std::function<void()> completion);
  bool menuViewHidden() const { return menuViewHidden_; }
  void setMenuViewHidden(bool hidden);
  // The menu is uncovered: the front view stands aside.
  bool showingDeleteConfirmation() const override { return cellView_ && cellView_->frame().x() < 0; }

  // --- views (none before the first configuration) ---
  int64_t indexpathNum() const { return indexpathNum_; }
  platform::Rect cellFrame() const { return cellFrame_; }
  const std::shared_ptr<platform::View>& cellView() const { return cellView_; }
  const std::shared_ptr<platform::View>& menuView() const { return menuView_; }
  const std::shared_ptr<platform::View>& portraitBg() const { return portraitBg_; }
  const std::shared_ptr<LMURLImageView>& userPortraitImg() const { return userPortraitImg_; }
  const std::shared_ptr<platform::Label>& userNameLabel() const { return userNameLabel_; }
  const std::shared_ptr<platform::Label>& lastMsgLabel() const { return lastMsgLabel_; }
  const std::shared_ptr<platform::Label>& msgCreateTime() const { return msgCreateTime_; }
  // The blocked icon, when shown.
  std::shared_ptr<platform::View> blockedIcon() const;
  const std::shared_ptr<platform::PanGestureRecognizer>& panRecognizer() const { return pan_; }

  // --- platform ---
  bool gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) override;
  void setHighlighted(bool highlighted, bool animated) override;

 private:
  void layoutCellViews();
  void handlePanGesture(platform::GestureRecognizer& recognizer);
  void cellViewMoveToX(double x);
  void cellReset(double displacement);
  void initCellFrame(double x);
  // Animates the front view to `x` in 0.2 s, then shows (open) or hides the
  // menu and reports it; then runs `then`.
  void settleAt(double x, std::function<void()> then = {});
  void menuBtnClick(int tag);
  void layoutUserInfoUI(const imlib::LMUserInfo& user, const std::string& userId);
  void setTitle(const std::string& title);
  // Runs `apply` on the main loop while this row still shows the
  // conversation of the configuration it was asked in.
  std::function<void(std::function<void(ConversationListItemCell&)>)> answerSlot();

  std::shared_ptr<platform::PanGestureRecognizer> pan_;
  int64_t indexpathNum_ = 0;
  platform::Rect cellFrame_;
  uint64_t configuration_ = 0;
  // The discussion lookup of this configuration failed.
  bool titleLookupFailed_ = false;
  double startX_ = 0;
  double cellX_ = 0;
  bool menuViewHidden_ = true;
  int64_t portraitStyle_ = 0;

  std::shared_ptr<platform::View> cellView_;
  std::shared_ptr<platform::View> menuView_;
  std::shared_ptr<platform::View> portraitBg_;
  std::shared_ptr<LMURLImageView> userPortraitImg_;
  std::shared_ptr<platform::Label> userNameLabel_;
  std::shared_ptr<platform::Label> lastMsgLabel_;
  std::shared_ptr<platform::Label> msgCreateTime_;
  std::shared_ptr<platform::View> splitLine_;
};

}  // namespace imkit

/*
 * Draws one row of the conversation list and lets the user swipe it left to reveal a two-button
 * menu. configWithData lays out a front view (portrait, name, last message, time, divider) over a
 * menu view sized to the button titles. The pan handler drags the front view, and settleAt
 * animates it open or closed and tells menuDelegate. Titles, portraits and the
 * blocked-notification icon come from asynchronous lookups whose answers pass through answerSlot.
 * answerSlot posts them to the main loop and drops any that arrive after the row was configured
 * again or shows another conversation.
 */
#include "imkit/list/ConversationListItemCell.h"

#include <cmath>

#include "imkit/cells/LMURLImageView.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/core/LMKitUtility.h"
#include "imkit/list/LMListClient.h"
#include "imkit/list/LMMessageBubbleTipView.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/ImageView.h"

namespace imkit {

namespace {

// Duration of each settle animation run by settleAt.
constexpr double kSettleSeconds = 0.2;
// Width of each menu button; times the title count, it is also the width of the menu view.
constexpr double kMenuButtonWidth = 80;
// A release this far from where the pan began opens or closes the menu.
constexpr double kSwipeThreshold = 20;
constexpr const char* kGroupRowTitle = "我的群组";
constexpr const char* kDiscussionFallbackTitle = "讨论组";

std::shared_ptr<platform::Label> generateUILabel(platform::Rect frame, const platform::Color& background,
                                                 const platform::Font& font, const platform::Color& textColor) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(background);
  label->setFont(font);
  label->setTextColor(textColor);
  return label;
}

// True for either of the two customer-service ids, whose rows get the customer-service placeholder
// portrait.
bool isCustomerService(const std::string& id) {
  return id == kLMCustomerServiceId || id == kLMServiceCustomerServiceId;
}

}  // namespace

std::shared_ptr<platform::View> OverLayView::hitTest(platform::Point p) {
  // While a delegate is alive it alone decides the hit view; normal view hit-testing applies only
  // without one.
  if (auto d = delegate.lock()) return d->overLayViewDidHitPoint(*this, p);
  return platform::View::hitTest(p);
}

ConversationListItemCell::ConversationListItemCell(Style style, std::string reuseIdentifier)
    : platform::TableViewCell(style, std::move(reuseIdentifier)) {
  selectionStyle = SelectionStyle::None;
}

void ConversationListItemCell::configWithData(int64_t index, const std::vector<std::string>& menuTitles,
                                              platform::Rect frame) {
  indexpathNum_ = index;
  cellFrame_ = frame;
  // Bumping the counter invalidates every answer still pending from earlier configurations,
  // because answerSlot compares it before applying.
  ++configuration_;
  layoutCellViews();

  if (menuView_) menuView_->removeFromSuperview();
  const double n = static_cast<double>(menuTitles.size());
  // The menu sits flush right. With two titles on a 375-wide frame it is at x 215 with width 160,
  // and it is uncovered as the front view slides left.
  menuView_ = std::make_shared<platform::View>(
      platform::Rect(frame.width() - n * kMenuButtonWidth, 0, n * kMenuButtonWidth, frame.height()));
  menuView_->setBackgroundColor(platform::Color::clear());
  // Inserted below the front view and hidden, so it stays covered until a swipe moves the front
  // view aside.
  contentView()->insertSubviewBelow(menuView_, cellView_);
  setMenuViewHidden(true);
  configMenuButtonWithData(menuTitles);
}

void ConversationListItemCell::layoutCellViews() {
  const double w = cellFrame_.width();
  auto content = contentView();
  cellView_ = std::make_shared<platform::View>(platform::Rect(0, 0, w, kRowHeight));
  cellView_->setBackgroundColor(platform::Color::white());
  content->addSubview(cellView_);

  portraitBg_ = std::make_shared<platform::View>(platform::Rect(9, 11, 42, 42));
  portraitBg_->setBackgroundColor(platform::Color::clear());
  cellView_->addSubview(portraitBg_);
  userPortraitImg_ = std::make_shared<LMURLImageView>(kitImage("default_portrait"));
  userPortraitImg_->setFrame(platform::Rect(0, 0, 42, 42));
  userPortraitImg_->setClipsToBounds(true);
  userPortraitImg_->setContentMode(platform::ContentMode::ScaleAspectFill);
  portraitBg_->addSubview(userPortraitImg_);

  userNameLabel_ = generateUILabel(platform::Rect(67, 11, w - 140, 17), platform::Color::clear(),
                                   platform::Font::system(15), rgb(37, 37, 37));
  lastMsgLabel_ = generateUILabel(platform::Rect(67, 36, 172, 16), platform::Color::clear(),
                                  platform::Font::system(13), rgb(140, 140, 140));
  msgCreateTime_ = generateUILabel(platform::Rect(w - 152, 16, 141, 15), platform::Color::clear(),
                                   platform::Font::system(12), platform::Color::lightGray());
  msgCreateTime_->setTextAlignment(platform::TextAlignment::Right);
  splitLine_ = std::make_shared<platform::View>(platform::Rect(67, 64, w - 77, 1));
  splitLine_->setBackgroundColor(rgb(228, 228, 228));
  cellView_->addSubview(userNameLabel_);
  cellView_->addSubview(lastMsgLabel_);
  cellView_->addSubview(msgCreateTime_);
  cellView_->addSubview(splitLine_);

  if (!pan_) {
    // One recogniser for the row's life (a reused row is configured again).
    std::weak_ptr<ConversationListItemCell> weak = selfAs<ConversationListItemCell>();
    // The handler captures the row weakly, so the recogniser the row owns does not keep the row
    // alive.
    pan_ = std::make_shared<platform::PanGestureRecognizer>([weak](platform::GestureRecognizer& g) {
      if (auto self = weak.lock()) self->handlePanGesture(g);
    });
    pan_->setDelegate(selfAs<platform::GestureRecognizerDelegate>());
    addGestureRecognizer(pan_);
  }
  setPortraitStyle(portraitStyle_);
  bubbleTip.reset();

  // Without a conversation at layout time, no blocked-notification lookup is made for this
  // configuration.
  if (!lmConversation) return;
  auto apply = answerSlot();
  LMListClient::shared()->getConversationNotificationStatus(
      lmConversation->conversationType, lmConversation->targetId,
      [apply](int status) {
        // Only status 0 shows the icon; any other status, and any error, leave the row without it.
        if (status != 0) return;
        apply([](ConversationListItemCell& row) {
          auto icon = std::make_shared<platform::ImageView>(kitImage("block_notification"));
          // Placed 24 points in from the front view's right edge, level with the last-message
          // line. It is tagged so blockedIcon can find it.
          icon->setFrame(platform::Rect(row.cellView_->frame().maxX() - 24, 36, 12, 12));
          icon->setAccessibilityIdentifier("blocked");
          row.cellView_->addSubview(icon);
        });
      },
      [](int) {});
}

std::shared_ptr<platform::View> ConversationListItemCell::blockedIcon() const {
  if (!cellView_) return nullptr;
  for (auto& v : cellView_->subviews())
    if (v->accessibilityIdentifier() == "blocked") return v;
  return nullptr;
}

void ConversationListItemCell::configMenuButtonWithData(const std::vector<std::string>& titles) {
  // Fewer than two titles leaves the menu empty; with more than two, only the first two become
  // buttons.
  if (!menuView_ || titles.size() < 2) return;
  // Iterates a copy of the subview list, since each removeFromSuperview changes the original.
  for (auto& old : std::vector<std::shared_ptr<platform::View>>(menuView_->subviews())) old->removeFromSuperview();
  const double h = cellView_ ? cellView_->frame().height() : kRowHeight;
  for (int i = 0; i < 2; ++i) {
    auto button = platform::Button::make(platform::ButtonType::Custom, platform::Rect(i * kMenuButtonWidth, 0,
                                                                                      kMenuButtonWidth, h));
    // Button 0 is light grey with black text and button 1 red with white text. The index is both
    // the tag and what menuChooseIndex receives.
    button->setBackgroundColor(i == 0 ? rgb(240, 240, 240) : rgb(228, 82, 82));
    button->setTitleColor(i == 0 ? platform::Color::black() : platform::Color::white());
    button->setTitle(titles[i]);
    button->setTag(i);
    std::weak_ptr<ConversationListItemCell> weak = selfAs<ConversationListItemCell>();
    button->addAction(platform::kTouchUpInside, [weak, i] {
      if (auto self = weak.lock()) self->menuBtnClick(i);
    });
    menuView_->addSubview(button);
  }
}

void ConversationListItemCell::menuBtnClick(int tag) {
  if (auto d = menuDelegate.lock()) d->menuChooseIndex(indexpathNum_, tag);
}

void ConversationListItemCell::setPortraitStyle(int64_t style) {
  portraitStyle_ = style;
  if (!userPortraitImg_) return;
  // Style 1 makes a circle (21 is half the 42-point side), style 0 rounds slightly, and other
  // values keep the current radius. The style is stored first so layoutCellViews can apply it to a
  // portrait made later.
  if (style == 0) userPortraitImg_->layer().cornerRadius = 4;
  if (style == 1) userPortraitImg_->layer().cornerRadius = 21;
}

void ConversationListItemCell::setMenuViewHidden(bool hidden) {
  // The stored flag, not the view's state, is what setHighlighted reads.
  menuViewHidden_ = hidden;
  if (menuView_) menuView_->setHidden(hidden);
}

// --- the swipe ---

bool ConversationListItemCell::gestureRecognizerShouldBegin(platform::GestureRecognizer& recognizer) {
  auto pan = dynamic_cast<platform::PanGestureRecognizer*>(&recognizer);
  // Other recognisers always begin. A pan begins only when horizontal movement dominates:
  // translation (10, 4) begins, (3, 8) does not, leaving vertical drags to the table's scrolling.
  if (!pan) return true;
  const platform::Point t = pan->translation();
  return std::fabs(t.x) > std::fabs(t.y);
}

void ConversationListItemCell::handlePanGesture(platform::GestureRecognizer& recognizer) {
  if (!cellView_) return;
  // Position in content-view coordinates. The front view moves by how far this has travelled since
  // Began.
  const double x = recognizer.locationInView(contentView().get()).x;
  using State = platform::GestureRecognizer::State;
  switch (recognizer.state()) {
    case State::Began:
      setMenuViewHidden(false);
      startX_ = x;
      cellX_ = cellView_->frame().x();
      // Target is the current touch plus the front x at start minus the touch at start. With the
      // front at 0 and the touch going from 300 to 250, the front moves to -50.
      cellViewMoveToX(x + cellX_ - startX_);
      break;
    case State::Changed:
      setMenuViewHidden(true);
      cellViewMoveToX(x + cellX_ - startX_);
      break;
    case State::Ended:
    case State::Cancelled:
      // The settle decision uses the signed drag distance, which is negative for a leftward pan.
      cellReset(x - startX_);
      break;
    default:
      cellViewMoveToX(x + cellX_ - startX_);
      break;
  }
}

void ConversationListItemCell::initCellFrame(double x) {
  auto f = cellView_->frame();
  cellView_->setFrame(platform::Rect(x, f.y(), f.width(), f.height()));
}

void ConversationListItemCell::settleAt(double x, std::function<void()> then) {
  std::weak_ptr<ConversationListItemCell> weak = selfAs<ConversationListItemCell>();
  auto front = cellView_;
  // The frame change animates over kSettleSeconds. The menu state, delegate call and then wait for
  // the completion.
  platform::View::animate(
      kSettleSeconds, [this, x] { initCellFrame(x); },
      [weak, front, x, then = std::move(then)](bool) {
        auto self = weak.lock();
        // A row configured again meanwhile has a new front view: the old
        // settling reports nothing.
        if (!self || self->cellView_ != front) return;
        // Any resting x other than 0 counts as open, which shows the menu and sends
        // tableMenuDidShowInCell.
        const bool open = x != 0;
        self->setMenuViewHidden(!open);
        if (auto d = self->menuDelegate.lock()) {
          if (open)
            d->tableMenuDidShowInCell(*self);
          else
            d->tableMenuDidHideInCell(*self);
        }
        if (then) then();
      });
}

void ConversationListItemCell::cellViewMoveToX(double x) {
  // A drag past kFurthestX stops there and springs to kOpenX. Any position of 1 or more becomes 0
  // and settles closed, so reaching either bound starts a settle even mid-drag.
  if (x <= kFurthestX) x = kFurthestX;
  if (x >= 1) x = 0;
  cellView_->setFrame(platform::Rect(x, 0, cellFrame_.width(), kRowHeight));
  if (x == kFurthestX) settleAt(kOpenX);
  if (x == 0) settleAt(0);
}

void ConversationListItemCell::cellReset(double d) {
  // The branch depends on where the front view was when the pan began. From open, only a rightward
  // drag counts: 30 closes, 10 springs back open. From closed, only leftward counts: -25 opens,
  // -15 springs back shut. A zero or opposite drag settles nothing.
  if (cellX_ <= kOpenX) {
    if (d <= 0) return;
    settleAt(d > kSwipeThreshold ? 0 : kOpenX);
  } else {
    if (d >= 0) return;
    settleAt(d < -kSwipeThreshold ? kOpenX : 0);
  }
}

void ConversationListItemCell::setMenuHidden(bool hidden, bool, std::function<void()> completion) {
  // Only closing is served. A request to show, a row without a front view, or one already at 0
  // returns at once without running completion. The animated flag is ignored.
  if (!hidden || !cellView_ || cellView_->frame().x() == 0) return;
  settleAt(0, std::move(completion));
}

void ConversationListItemCell::setHighlighted(bool highlighted, bool animated) {
  // While the menu is showing, highlight changes are ignored.
  if (!menuViewHidden_) return;
  if (menuView_) menuView_->setHidden(true);
  platform::TableViewCell::setHighlighted(highlighted, animated);
}

// --- title and portrait ---

std::function<void(std::function<void(ConversationListItemCell&)>)> ConversationListItemCell::answerSlot() {
  std::weak_ptr<ConversationListItemCell> weak = selfAs<ConversationListItemCell>();
  // The configuration counter and conversation are captured now, when the lookup starts, not when
  // its answer arrives.
  const uint64_t configuration = configuration_;
  std::weak_ptr<imlib::LMConversation> asked = lmConversation;
  return [weak, configuration, asked](std::function<void(ConversationListItemCell&)> apply) {
    // Answers may arrive on client threads, so posting moves the UI change onto the main loop,
    // where the checks below run.
    platform::MainLoop::shared()->post([weak, configuration, asked, apply = std::move(apply)] {
      auto self = weak.lock();
      auto conversation = asked.lock();
      // Dropped when the row or conversation is gone, the row was configured again, or it now
      // shows another conversation.
      if (!self || !conversation || self->configuration_ != configuration || self->lmConversation != conversation)
        return;
      apply(*self);
    });
  };
}

void ConversationListItemCell::setTitle(const std::string& title) {
  if (userNameLabel_) userNameLabel_->setText(title);
}

void ConversationListItemCell::askAgainIfTitleFailed() {
  // Retries only after a discussion lookup set titleLookupFailed_; the user and group paths never
  // set it.
  if (titleLookupFailed_ && lmConversation)
    setUserNameLabelTextWithUserId(lmConversation->targetId, lmConversation->conversationType);
}

void ConversationListItemCell::setUserNameLabelTextWithUserId(const std::string& targetId, uint64_t type) {
  // Needs layoutCellViews to have run; before that the call does nothing.
  if (!userPortraitImg_) return;
  titleLookupFailed_ = false;
  auto apply = answerSlot();
  // Types 1 and 6 resolve a user, 2 a discussion and 3 a group. Any other type leaves title and
  // portrait untouched.
  if (type == 1 || type == 6) {
    auto takeUser = [apply, targetId](const imlib::LMUserInfo& user) {
      apply([user, targetId](ConversationListItemCell& row) {
        row.layoutUserInfoUI(user, targetId);
        if (row.lmConversation) row.lmConversation->conversationTitle = user.name();
      });
    };
    LMKitDataCenter::getUserInfoFromProviderWithUserId(
        targetId, [takeUser, targetId](std::optional<imlib::LMUserInfo> user) {
          if (user) {
            takeUser(*user);
            return;
          }
          // The client is asked only when the app's user provider has no answer. Its error is
          // ignored, leaving the previous title.
          LMListClient::shared()->getUserInfo(targetId, takeUser, [](int) {});
        });
  } else if (type == 2) {
    userPortraitImg_->setPlaceholderImage(kitImage("default_discussion_portrait"));
    // A stored title ends the lookup here; only an empty one asks the client.
    if (lmConversation && !lmConversation->conversationTitle.empty()) {
      setTitle(lmConversation->conversationTitle);
      return;
    }
    LMListClient::shared()->getDiscussion(
        targetId,
        [apply](const std::optional<imlib::LMDiscussion>& discussion) {
          std::optional<std::string> name;
          if (discussion) name = discussion->discussionName;
          apply([name](ConversationListItemCell& row) {
            if (!name) {
              row.setTitle(kDiscussionFallbackTitle);
              row.titleLookupFailed_ = true;
              return;
            }
            row.setTitle(*name);
            if (row.lmConversation) row.lmConversation->conversationTitle = *name;
          });
        },
        [apply](int) {
          apply([](ConversationListItemCell& row) {
            row.setTitle(kDiscussionFallbackTitle);
            row.titleLookupFailed_ = true;
          });
        });
  } else if (type == 3) {
    userPortraitImg_->setPlaceholderImage(kitImage("default_group_portrait"));
    // With group names off, every group row gets the same fixed title and no lookup is made.
    if (!isShowGroupName) {
      setTitle(kGroupRowTitle);
      return;
    }
    // The stored title until the group provider answers: without a provider
    // (the app sets none) it is the only name the row has.
    if (lmConversation) setTitle(lmConversation->conversationTitle);
    LMKitDataCenter::getGroupInfoWithGroupId(targetId, [apply](std::optional<imlib::LMGroup> group) {
      apply([group](ConversationListItemCell& row) {
        if (!group) {
          // With no group from the provider, the row goes back to the stored title.
          if (row.lmConversation) row.setTitle(row.lmConversation->conversationTitle);
          return;
        }
        if (row.lmConversation) row.lmConversation->conversationTitle = group->groupName;
        // An empty portrait URI keeps the group placeholder.
        if (!group->portraitUri.empty()) row.userPortraitImg_->setImageURL(group->portraitUri);
        row.setTitle(group->groupName);
      });
    });
  }
}

void ConversationListItemCell::layoutUserInfoUI(const imlib::LMUserInfo& user, const std::string& userId) {
  const std::string name = user.name();
  // With no name, the title becomes a fixed prefix plus the id and no portrait URL is set.
  if (!name.empty()) {
    setTitle(name);
    userPortraitImg_->setImageURL(user.portraitUri());
  } else {
    setTitle("用户 " + userId);
  }
  // Customer-service ids get this placeholder whatever the name lookup returned.
  if (isCustomerService(userId)) userPortraitImg_->setPlaceholderImage(kitImage("portrait_kefu"));
}

}  // namespace imkit

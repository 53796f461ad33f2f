// What every message row shares: its sides, time band and portrait, the
// taps and long presses it turns into notifications, resending, and who
// the sender is.
#include <thread>

#include "imkit/cells/LMImageMessageCell.h"
#include "imkit/cells/LMTextMessageCell.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "tests/imkit_cells/CellFixture.h"

namespace imkit::testing {
namespace {

using platform::Driver;
using platform::Rect;

// A text message built from the given content.
std::shared_ptr<imlib::LMTextMessage> text(const std::string& t) { return imlib::LMTextMessage::messageWithContent(t); }

// An image message whose only content is a placeholder thumbnail of the given size, labelled
// "thumb".
std::shared_ptr<imlib::LMImageMessage> picture(platform::Size size) {
  auto m = std::make_shared<imlib::LMImageMessage>();
  m->thumbnailImage = platform::Image::placeholder(size, 1, "thumb");
  return m;
}

// The label of the shown image, or "" when there is no view or no image.
std::string imageName(const std::shared_ptr<platform::ImageView>& v) {
  return v && v->image() ? v->image()->label() : "";
}

TEST_F(CellTest, OwnRowsSitRightOthersLeftUnderATimeBandSizedToItsText) {
  auto recent = message(text("hi"), true);
  auto old = message(text("hi"), false);
  // Three days in milliseconds (3 × 24 × 3600 × 1000 = 259,200,000). The band then shows a date
  // and is wider: 120 instead of 80.
  old->sentTime -= 3LL * 24 * 3600 * 1000;  // shown with its date
  struct Case {
    const char* name;
    std::shared_ptr<imlib::LMMessage> message;
    Rect portrait;
    const char* bubble;
    double timeWidth;
  };
  // In a 320-wide row the own portrait sits at 320 − 10 − 45 = 265 and others' at 10. The time
  // band is centred, for example (320 − 80) / 2 = 120.
  for (auto& c : std::vector<Case>{{"own, today", recent, Rect(265, 10, 45, 45), "chat_to_bg_normal", 80},
                                   {"others', days ago", old, Rect(10, 10, 45, 45), "chat_from_bg_normal", 120}}) {
    SCOPED_TRACE(c.name);
    auto cell = row<LMTextMessageCell>(c.message);
    EXPECT_EQ(cell->portraitImageView()->frame(), c.portrait);
    // Content starts at the same height on both sides, below the time band.
    EXPECT_EQ(cell->messageContentView()->frame().y(), 35);
    ASSERT_TRUE(cell->bubbleBg()->image());
    EXPECT_EQ(cell->bubbleBg()->image()->label(), c.bubble);
    // Only the bubble picture's middle stretches.
    auto size = cell->bubbleBg()->image()->size();
    // Cap insets of half the picture's size on every side leave only the centre to stretch.
    EXPECT_EQ(cell->bubbleBg()->image()->capInsets(),
              (platform::EdgeInsets{size.height / 2, size.width / 2, size.height / 2, size.width / 2}));
    auto time = cell->msgtimeLabel();
    EXPECT_EQ(time->frame(), Rect((320 - c.timeWidth) / 2, 10, c.timeWidth, 20)) << time->text();
    EXPECT_EQ(time->superview(), cell->contentView());
  }
}

TEST_F(CellTest, PortraitsStartFromTheirPlaceholderAndTakeTheListsStyle) {
  auto service = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_CUSTOMERSERVICE));
  EXPECT_EQ(imageName(service->portraitImageView()), "portrait_kefu");
  auto plain = row<LMTextMessageCell>(message(text("hi"), false));
  EXPECT_EQ(imageName(plain->portraitImageView()), "default_portrait");

  struct Case {
    int style;
    double radius;
  };
  // The list style sets the corner radius: 0 gives 4, 1 gives 22.5 (half the 45-wide portrait),
  // and 2 gives 10.
  for (auto c : std::vector<Case>{{0, 4}, {1, 22.5}, {2, 10}}) {
    auto cell = row<LMTextMessageCell>(message(text("hi"), true), c.style);
    EXPECT_EQ(cell->portraitImageView()->layer().cornerRadius, c.radius) << "style " << c.style;
    EXPECT_TRUE(cell->portraitImageView()->clipsToBounds());
  }
}

// Rows that note when their content hook runs.
std::vector<std::string> hookLog;
// Logs each call of the content hook before passing it on, so its order against the preview
// notification can be checked.
template <class Kind>
class Hooked : public Kind {
 public:
  using Kind::Kind;
  void onTapGestureEvent(platform::GestureRecognizer& g) override {
    hookLog.push_back("hook");
    Kind::onTapGestureEvent(g);
  }
};
// A picture content of a kind of its own: not exactly a picture.
class StickerMessage : public imlib::LMImageMessage {};

TEST_F(CellTest, BubbleTapsAskForAPreviewOnlyForExactPicturesThenRunTheHook) {
  // The message ids 1, 2 and 3 tell the rows apart in the logged "preview N" entries.
  auto exact = row<Hooked<LMImageMessageCell>>(message(picture({80, 60}), false, 1, 1));
  auto sticker = std::make_shared<StickerMessage>();
  sticker->thumbnailImage = platform::Image::placeholder({80, 60}, 1, "sticker");
  auto derived = row<Hooked<LMImageMessageCell>>(message(sticker, false, 1, 2));
  auto texted = row<Hooked<LMTextMessageCell>>(message(text("hello"), false, 1, 3));
  show({exact, derived, texted});
  // The returned observer is held in `previews` for the whole test.
  auto previews = platform::NotificationCenter::defaultCenter().addObserver(
      KNotificaitonDidPreviewPiecture, [](const platform::Notification& n) {
        auto m = std::any_cast<std::shared_ptr<imlib::LMMessage>>(n.object);
        hookLog.push_back("preview " + std::to_string(m->messageId));
      });
  struct Case {
    const char* name;
    std::shared_ptr<LMMessageCell> cell;
    std::vector<std::string> seen;
  };
  // Only a message that is exactly an LMImageMessage posts a preview, and it does so before the
  // hook runs. The subclass and the text row get the hook alone.
  for (auto& c : std::vector<Case>{{"picture", exact, {"preview 1", "hook"}},
                                   {"picture subclass", derived, {"hook"}},
                                   {"text", texted, {"hook"}}}) {
    SCOPED_TRACE(c.name);
    hookLog.clear();
    EXPECT_TRUE(Driver::tap(c.cell->bubbleBg()));
    EXPECT_EQ(hookLog, c.seen);
  }
}

TEST_F(CellTest, ALongPressPostsOnceWhenItBegins) {
  auto cell = row<LMTextMessageCell>(message(text("hold me"), false));
  show({cell});
  PostedNotifications posted({KNotificationConversationMessageContentLongPressed});
  auto touch = Driver::touchDown(cell->bubbleBg());
  ASSERT_TRUE(touch);
  // After 0.4 s the press has not yet begun.
  advance(0.4);
  EXPECT_TRUE(posted.posted.empty());
  // One second in all: the long press has begun and posted once.
  advance(0.6);
  ASSERT_EQ(posted.posted.size(), 1u);
  Driver::touchUp(touch);
  // Lifting the finger posts nothing more.
  ASSERT_EQ(posted.posted.size(), 1u);
  EXPECT_EQ(std::any_cast<std::shared_ptr<LMMessageCell>>(posted.posted[0].object), cell);
}

TEST_F(CellTest, TheFailedMarkHandsTheRowsCurrentMessageToItsChatScreen) {
  auto first = message(text("again"), true, 1, 5, imlib::SentStatus_FAILED);
  auto cell = row<LMTextMessageCell>(first);
  show({cell});
  PostedNotifications posted({KNotificaitonReSendMessage});
  ASSERT_FALSE(cell->msgStatusView()->isHidden());
  EXPECT_TRUE(Driver::tap(cell->msgStatusView()));
  auto second = message(text("again"), true, 1, 6, imlib::SentStatus_FAILED);
  // The same row now shows a new message (id 6), and the next tap must hand this one on.
  cell->configWithMessage(second);
  Driver::settle();
  EXPECT_TRUE(Driver::tap(cell->msgStatusView()));

  // Each tap hands the message shown at that moment to the chat screen: first one, then the other.
  ASSERT_EQ(screen->resends.size(), 2u);
  EXPECT_EQ(screen->resends[0].name, KNotificaitonReSendMessage);
  EXPECT_EQ(*screen->resends[0].info<std::shared_ptr<imlib::LMMessage>>("message"), first);
  EXPECT_EQ(*screen->resends[1].info<std::shared_ptr<imlib::LMMessage>>("message"), second);
  // The resend requests went straight to the screen, so no notification was posted.
  EXPECT_TRUE(posted.posted.empty());  // handed over, never posted
}

TEST_F(CellTest, TheSenderComesFromTheProviderElseFromTheClient) {
  usePeer();
  provider->users["peer"] = imlib::LMUserInfo("peer", "Steve", pictureUrl("steve.png"));
  auto fromProvider = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_GROUP, 1));
  // Cleared so the next row has to fall back to the client.
  provider->users.clear();
  client->users["peer"] = imlib::LMUserInfo("peer", "Li", pictureUrl("li.png"));
  auto fromClient = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_GROUP, 2));
  client->users.clear();
  // Neither the provider nor the client knows this sender.
  auto unknown = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_GROUP, 3));
  show({fromProvider, fromClient, unknown});

  struct Case {
    const char* name;
    std::shared_ptr<LMMessageCell> cell;
    std::string nickname;
    std::string portrait;
  };
  for (auto& c : std::vector<Case>{{"provider", fromProvider, "Steve", pictureUrl("steve.png")},
                                   {"client", fromClient, "Li", pictureUrl("li.png")},
                                   {"nobody", unknown, "", "default_portrait"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cell->nicknameLabel()->text(), c.nickname);
    auto portrait = c.cell->portraitImageView();
    if (c.cell != unknown) {
      // Portraits of known senders load asynchronously, so the test runs the loop until the image
      // arrives.
      ASSERT_TRUE(loop->runUntil([&] { return portrait->hasLoadedImage(); }));
    }
    EXPECT_EQ(imageName(portrait), c.portrait);
    EXPECT_EQ(c.cell->userInfo().has_value(), c.cell != unknown);
  }
  // The client was asked for the client row and the unknown row, but not for the row the provider
  // answered.
  EXPECT_EQ(client->lookups, (std::vector<std::string>{"peer", "peer"}));  // only when the provider did not know

  // A portrait tap names the sender, or nobody while unknown.
  PostedNotifications taps({KNotificationChatOnClickUserPortrait});
  EXPECT_TRUE(Driver::tap(fromProvider->portraitImageView()));
  EXPECT_TRUE(Driver::tap(unknown->portraitImageView()));
  ASSERT_EQ(taps.posted.size(), 2u);
  EXPECT_EQ(std::any_cast<imlib::LMUserInfo>(taps.posted[0].object).name(), "Steve");
  // Tapping an unknown sender posts the notification with no object.
  EXPECT_FALSE(taps.posted[1].object.has_value());
}

// The user's own messages show him as the app describes him, also one sent
// before the messaging service named him (no sender id: nobody else is
// asked); anyone else's rows do not.
TEST_F(CellTest, OwnRowsShowTheSignedInUserAsTheAppDescribesHim) {
  usePeer();
  LMKitDataCenter::shareData().setMainUser(imlib::LMUserInfo("me", "方块小王子", pictureUrl("avatar_10001.png")));
  // The client withholds its answers, so the own rows can only take the main user set just above.
  client->hold = true;  // the messaging service does not answer
  auto unnamed = message(text("你好"), true, imlib::ConversationType_PRIVATE, 1);
  // An own message with no sender id.
  unnamed->senderUserId = "";
  auto offline = row<LMTextMessageCell>(unnamed);
  auto named = row<LMTextMessageCell>(message(text("你好"), true, imlib::ConversationType_PRIVATE, 2));
  auto other = row<LMTextMessageCell>(message(text("你好"), false, imlib::ConversationType_PRIVATE, 3));
  show({offline, named, other});
  for (const auto& own : {offline, named}) {
    auto portrait = own->portraitImageView();
    ASSERT_TRUE(loop->runUntil([&] { return portrait->hasLoadedImage(); }));
    EXPECT_EQ(imageName(portrait), pictureUrl("avatar_10001.png"));
    EXPECT_EQ(own->nicknameLabel()->text(), "方块小王子");
  }
  EXPECT_EQ(imageName(other->portraitImageView()), "default_portrait");
  // "me" comes from the named own row and "peer" from the other row. The row with an empty id
  // asked nobody.
  EXPECT_EQ(client->lookups, (std::vector<std::string>{"me", "peer"}));  // an empty id names nobody
}

TEST_F(CellTest, AnAnswerForARowThatIsGoneChangesNothing) {
  provider->hold = true;
  client->hold = true;
  auto gone = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_GROUP));
  auto kept = row<LMTextMessageCell>(message(text("hi"), false, imlib::ConversationType_GROUP));
  // Both rows asked the provider, and their answers are held.
  ASSERT_EQ(provider->held.size(), 2u);
  std::weak_ptr<LMMessageCell> watch = gone;
  // Drops the test's only reference. `watch` expiring shows that no pending lookup keeps the row
  // alive.
  gone.reset();
  EXPECT_TRUE(watch.expired());
  // The provider does not know them; the client answers from its own thread.
  std::thread([&] {
    // The provider answers "unknown" from another thread, which sends each row on to the client.
    for (auto& completion : provider->held) completion(std::nullopt);
  }).join();
  // The gone row's lookup still reached the client; only applying its answer must have no effect.
  ASSERT_EQ(client->held.size(), 2u);
  std::thread([&] {
    for (auto& [completion, error] : client->held) completion(imlib::LMUserInfo("peer", "Late", ""));
  }).join();
  // Answers are applied on the loop. The kept row takes the late name and the gone row's answer
  // changes nothing.
  loop->runUntilIdle();
  EXPECT_EQ(kept->nicknameLabel()->text(), "Late");
}

}  // namespace
}  // namespace imkit::testing

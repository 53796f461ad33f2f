// Taps and menus on messages: links, phone numbers, copy and delete, the
// picture preview, portraits and rich cards.
#include "tests/imkit_screen/ChatFixture.h"

#include "imkit/cells/LMAttributedLabel.h"
#include "imkit/screen/LMPreviewViewController.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/media/AudioRecorder.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenReader.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// Drives the screen's text-click handler directly with each clicked type and text. It checks which
// inputs open a URL at once and which first raise a call sheet, and that cancelling the sheet
// opens nothing and leaves no remembered number.
TEST_F(ChatTest, LinksOpenAndNumbersAskBeforeCalling) {
  text("看这里", false, 1000);
  open();
  auto& cell = *rows().chatCellRepository[0];
  auto& app = platform::Application::shared();
  // Every click goes to the first cell, the only row here, and passes the type and text as the
  // label's click info.
  auto click = [&](uint64_t type, const std::string& t) {
    screen->messageCellClicked(cell, kLMClickedTypeText, LMAttributedLabelClickedTextInfo{type, t});
  };
  struct Case {
    uint64_t type;
    std::string text;
    std::optional<std::string> opened;  // at once
    std::optional<std::string> sheet;   // the call sheet's title
  };
  const Case cases[] = {
      {32, "www.mc.cn/page", "http://www.mc.cn/page", std::nullopt},
      {256, "https://mc.cn/a b", "https://mc.cn/a%20b", std::nullopt},
      {32, "mailto:steve@mc.cn", "mailto:steve@mc.cn", std::nullopt},
      {32, "TEL:10086", std::nullopt, "电话号码: TEL:10086"},
      {2048, "13800138000", std::nullopt, "电话号码: 13800138000"},
      {2048, "tel://13800138000", std::nullopt, "电话号码: 13800138000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The opened-URL log is not cleared between cases, so each case compares against the count
    // taken just before its own click.
    const size_t before = app.openedUrls().size();
    click(c.type, c.text);
    if (c.opened) {
      ASSERT_EQ(app.openedUrls().size(), before + 1);
      EXPECT_EQ(app.openedUrls().back(), *c.opened);
      // A case that opens a URL raises no sheet, so the sheet checks are skipped for it.
      continue;
    }
    auto sheets = app.overlays().shownOf<platform::ActionSheet>();
    ASSERT_EQ(sheets.size(), 1u);
    // The title is matched as a substring of describe(), so other text on the sheet does not
    // matter; on failure the whole description is printed.
    EXPECT_NE(sheets[0]->describe().find(*c.sheet), std::string::npos) << sheets[0]->describe();
    ASSERT_TRUE(Driver::tapText("取消"));
    EXPECT_EQ(app.openedUrls().size(), before);
    EXPECT_EQ(screen->currentPhoneNumber(), std::nullopt);
  }
  click(2048, "13800138000");
  ASSERT_TRUE(Driver::tapText("呼叫"));
  EXPECT_EQ(app.openedUrls().back(), "tel://13800138000");
  EXPECT_EQ(screen->currentPhoneNumber(), std::nullopt);
}

// Reads the screen the way a screen reader would. A link and a number inside one text must each be
// an element of their own, apart from the whole text's element, and tapping those elements must
// behave like the label clicks in the test above.
TEST_F(ChatTest, ALinkAndANumberInATextAreControlsOfTheirOwnOnTheScreen) {
  text("红石电路图发你了：www.example.com/redstone 看不懂就打我电话 13800138000", false, 1000);
  open();
  auto& app = platform::Application::shared();
  auto reading = platform::ScreenReader::read();
  auto number = reading.find("13800138000");
  auto link = reading.find("www.example.com/redstone");
  ASSERT_EQ(number.outcome, platform::ScreenChoice::Outcome::Found);
  ASSERT_EQ(link.outcome, platform::ScreenChoice::Outcome::Found);
  // Each is a control of its own, beside the whole text's.
  EXPECT_NE(number.element->number, link.element->number);
  auto whole = reading.showing("红石电路图发你了：www.example.com/redstone 看不懂就打我电话 13800138000");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_NE(whole[0]->number, number.element->number);
  // compact() is the reading flattened to a string, and the number must appear in it too.
  EXPECT_NE(reading.compact().find("13800138000"), std::string::npos);

  // A finger on the number asks before calling.
  ASSERT_TRUE(Driver::tapElement(*number.element));
  auto sheets = app.overlays().shownOf<platform::ActionSheet>();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NE(sheets[0]->describe().find("电话号码: 13800138000"), std::string::npos) << sheets[0]->describe();
  ASSERT_TRUE(Driver::tapText("取消"));

  // A finger on the link opens it.
  const size_t before = app.openedUrls().size();
  // A fresh reading is taken for the link tap instead of reusing the one made before the sheet
  // appeared.
  reading = platform::ScreenReader::read();
  ASSERT_TRUE(Driver::tapElement(*reading.find("www.example.com/redstone").element));
  ASSERT_EQ(app.openedUrls().size(), before + 1);
  EXPECT_EQ(app.openedUrls().back(), "http://www.example.com/redstone");
}

// Stores one sent picture that carries a file name and one received picture whose label is blank.
// Each row must be found by a name, a tap must present the preview on that very message, and
// holding the received row must offer delete alone.
TEST_F(ChatTest, APictureRowIsNamedByItsPictureATapPreviewsItAndAHoldOffersDelete) {
  // 64×48 pixels at four bytes each, all set to 200, make a uniform RGBA image; only its size and
  // name matter here.
  std::vector<uint8_t> rgba(64 * 48 * 4, 200);
  auto picked = platform::Image::fromPixels(64, 48, 1, std::move(rgba), "castle.jpg");
  // A picture of one's own picked from the library, and a received one known
  // by its stored file's name.
  client->store(1, "peer", imlib::LMImageMessage::messageWithImage(picked), true, 1000);
  // The received copy has its label cleared, so any name the reader finds for it has to come from
  // its URL.
  auto received = imlib::LMImageMessage::messageWithImage(picked->withLabel(""));
  // "meadow.jpg" appears in this URL only after an encoded slash and before a query, and the row
  // is still expected to be found by it.
  received->imageUrl = "http://127.0.0.1:9/files%2Fmeadow.jpg?size=big";
  // The timestamps 1000 and 100000 put the sent picture in row 0, which the preview check below
  // compares against.
  client->store(1, "peer", received, false, 100000);
  open();
  auto reading = platform::ScreenReader::read();
  for (const char* name : {"castle.jpg", "meadow.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reading.find(name).outcome, platform::ScreenChoice::Outcome::Found);
  }
  ASSERT_TRUE(Driver::tapElement(*reading.find("castle.jpg").element));
  advance(1);
  // The preview is presented wrapped in a navigation controller, and its top controller must be
  // the preview itself.
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(presented);
  auto preview = std::dynamic_pointer_cast<LMPreviewViewController>(presented->topViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->lmMessage, rows().chatDataRepository[0]);
  // The preview is dismissed without animation so the hold on the other row starts with nothing
  // presented.
  presented->dismissViewController(false);
  advance(1);

  // Touch down, a second of waiting, then lift: a hold rather than a tap, after which the menu for
  // a picture holds no copy item.
  auto held = Driver::touchDown(platform::ScreenReader::read().find("meadow.jpg").element->view);
  ASSERT_TRUE(held);
  advance(1);
  ASSERT_TRUE(Driver::touchUp(held));
  EXPECT_EQ(platform::MenuController::shared()->buttonTitles(), std::vector<std::string>{"删除"});
}

// The name a picture was picked under is kept with the stored message, so a
// later run, whose message holds only the thumbnail's pixels and the upload's
// address, still knows the picture by it; a received picture's extra (the
// peer's own business) names nothing.
TEST_F(ChatTest, APictureSentFromTheLibraryKeepsItsNameForLaterRuns) {
  std::vector<uint8_t> rgba(64 * 48 * 4, 200);
  // The photo library holds a single asset named castle.jpg, so picking it from the album sends
  // exactly one message.
  platform::PhotoLibrary::shared().setAssets({{"castle.jpg", platform::Image::fromPixels(64, 48, 1, rgba)}});
  auto received = imlib::LMImageMessage::messageWithImage(platform::Image::fromPixels(64, 48, 1, rgba));
  received->imageUrl = "http://127.0.0.1:9/meadow.jpg";
  // store returns the stored row, and its extra is set afterwards to text that must not become the
  // picture's name.
  client->store(1, "peer", received, false, 1000)->extra = "peer's note";
  open();
  // The album picker is opened directly, and settle lets it show before its entry is tapped by
  // name.
  screen->openSystemAlbum();
  Driver::settle();
  ASSERT_TRUE(Driver::tapText("castle.jpg"));
  advance(1);
  ASSERT_EQ(client->sent.size(), 1u);
  auto stored = client->sent[0];
  EXPECT_EQ(stored->extra, "castle.jpg");
  // Closing ends this run; the stored row is then rewritten as a later run would find it.
  close();

  // What the next run reads back: the content decoded from its stored form,
  // pointing at the uploaded file.
  auto decoded = std::make_shared<imlib::LMImageMessage>();
  // Content is passed through encode and decodeWithData, so only what the encoded form carries
  // survives, and the URL is then pointed at an upload whose name says nothing of the picture.
  decoded->decodeWithData(stored->content->encode());
  decoded->imageUrl = "http://127.0.0.1:9/LM-2026-12-14_u10001_0123456789abcdef";
  client->row(stored->messageId)->content = decoded;
  client->openSends.clear();  // a later run holds no send open
  open();
  auto reading = platform::ScreenReader::read();
  // The sent picture can only be named from its stored extra now, and the received one from its
  // URL.
  EXPECT_EQ(reading.find("castle.jpg").outcome, platform::ScreenChoice::Outcome::Found) << reading.compact();
  EXPECT_EQ(reading.find("meadow.jpg").outcome, platform::ScreenChoice::Outcome::Found) << reading.compact();
  ASSERT_TRUE(Driver::tapElement(*reading.find("castle.jpg").element));
  advance(1);
  EXPECT_TRUE(nav->presentedViewController()) << "the picture opens full size";
}

// Stores a text and a voice message, then checks the long-press menus. Text offers copy and
// delete, and copy puts the text on the pasteboard. A playing voice offers only delete, which
// stops playback and removes the message from the store and the list.
TEST_F(ChatTest, LongPressMenusCopyTextsAndDeleteAnyMessage) {
  auto words = text("复制这句", false, 1000);
  // One second of constant samples at 8000 Hz, wrapped as 16-bit PCM, with a stated duration of 1.
  std::vector<int16_t> samples(8000, 1000);
  auto voice = client->store(1, "peer",
                             imlib::LMVoiceMessage::messageWithAudio(platform::makeCafPcm16(samples, 8000), 1),
                             false, 1000);
  open();
  auto menu = platform::MenuController::shared();
  auto& cells = rows().chatCellRepository;

  ASSERT_TRUE(Driver::longPress(cells[0]->bubbleBg()));
  // While the message menu is up the input view's blockActionMenu flag is set; using a menu item
  // clears it again.
  EXPECT_TRUE(input()->blockActionMenu);
  EXPECT_EQ(menu->buttonTitles(), (std::vector<std::string>{"复制", "删除"}));
  ASSERT_TRUE(Driver::tapText("复制"));
  EXPECT_EQ(platform::Pasteboard::general().string(), "复制这句");
  EXPECT_FALSE(input()->blockActionMenu);

  // A playing voice: the menu offers only delete, which stops it.
  auto voiceCell = std::dynamic_pointer_cast<LMVoiceMessageCell>(cells[1]);
  ASSERT_TRUE(voiceCell);
  // A tap on the voice bubble starts playback through the shared data centre's player.
  ASSERT_TRUE(Driver::tap(voiceCell->bubbleBg()));
  ASSERT_TRUE(LMKitDataCenter::shareData().audioPlayer());
  ASSERT_TRUE(LMKitDataCenter::shareData().audioPlayer()->isPlaying());
  ASSERT_TRUE(Driver::longPress(voiceCell->bubbleBg()));
  EXPECT_EQ(menu->buttonTitles(), std::vector<std::string>{"删除"});
  ASSERT_TRUE(Driver::tapText("删除"));
  // Passes either when no player is left or when the player is no longer playing.
  EXPECT_FALSE(LMKitDataCenter::shareData().audioPlayer() &&
               LMKitDataCenter::shareData().audioPlayer()->isPlaying());
  EXPECT_FALSE(client->has(voice->messageId));
  EXPECT_EQ(rows().chatDataRepository.size(), 1u);
  // Only the text row remains, in row 0.
  EXPECT_EQ(rows().chatDataRepository[0]->messageId, words->messageId);
}

// A screen coming over the chat (a call, as one rings in) or a modal alert
// (the list's "您已下线，重新连接？" as the connection drops) takes the
// message menu with it and leaves the messages alone: a menu up before hides,
// a press the finger began before never opens one, a long press the cells
// report while the chat is covered shows none, and "删除" acts on nothing.
TEST_F(ChatTest, AScreenOverTheChatLeavesNoMessageMenu) {
  auto words = text("今晚上线一起挖矿吗？", false, 1000);
  open();
  auto menu = platform::MenuController::shared();
  auto bubble = rows().chatCellRepository[0]->bubbleBg();
  // Each cover pairs a way to put something over the chat with the way to take it off again.
  struct Cover {
    const char* name;
    std::function<void()> cover;
    std::function<void()> uncover;
  };
  // The alert is kept here, outside the lambda that builds it, so the test holds a reference for
  // as long as it is shown.
  std::shared_ptr<platform::LegacyAlertView> alert;
  const Cover covers[] = {
      {"a screen presented",
       [&] {
         nav->presentViewController(
             platform::NavigationController::make(std::make_shared<platform::ViewController>()), true);
       },
       [&] { nav->dismissViewController(false); }},
      {"an alert shown",
       [&] {
         alert = platform::LegacyAlertView::make("", "您已下线，重新连接？", {}, "取消", {"确定"});
         alert->show();
       },
       [&] { ASSERT_TRUE(Driver::tapText("取消")); }},
  };
  for (const auto& c : covers) {
    SCOPED_TRACE(c.name);
    // Shared checks for each situation: while covered no menu shows and no delete item can be
    // tapped, and once uncovered the menu stays hidden and the message is still stored and listed.
    auto uncover = [&] {
      advance(1);
      EXPECT_FALSE(menu->isMenuVisible());
      EXPECT_FALSE(Driver::tapText("删除"));
      c.uncover();
      advance(1);
      EXPECT_FALSE(menu->isMenuVisible());
      EXPECT_TRUE(client->has(words->messageId));
      EXPECT_EQ(rows().chatDataRepository.size(), 1u);
    };
    {
      SCOPED_TRACE("a menu up before");
      ASSERT_TRUE(Driver::longPress(bubble));
      ASSERT_TRUE(menu->isMenuVisible());
      c.cover();
      uncover();
    }
    {
      SCOPED_TRACE("a finger held before");
      auto held = Driver::touchDown(bubble);
      ASSERT_TRUE(held);
      // The finger goes down a fifth of a second before the cover arrives and stays down through
      // it.
      advance(0.2);
      c.cover();
      uncover();
      // Lifting afterwards must report no touch to end, since the cover took the held touch away.
      EXPECT_FALSE(Driver::touchUp(held));
    }
    {
      SCOPED_TRACE("a long press reported while covered");
      c.cover();
      advance(1);
      // The cells' long-press notification is posted directly, with the first cell as its object,
      // while the chat is covered.
      platform::NotificationCenter::defaultCenter().post(KNotificationConversationMessageContentLongPressed, {},
                                                         rows().chatCellRepository[0]);
      uncover();
    }
  }
}

// Checks that the preview notification presents the picture. Portrait and cell taps must do
// nothing until a portrait callback and a tap handler are set, after which each must be called
// once, in order.
TEST_F(ChatTest, PicturePortraitAndCardTaps) {
  auto picture = client->store(1, "peer", imlib::LMImageMessage::messageWithImageURI("http://127.0.0.1:9/p.jpg"),
                               false, 1000);
  open();
  platform::NotificationCenter::defaultCenter().post(KNotificaitonDidPreviewPiecture, {}, picture);
  advance(1);
  auto presented = std::dynamic_pointer_cast<platform::NavigationController>(nav->presentedViewController());
  ASSERT_TRUE(presented);
  auto preview = std::dynamic_pointer_cast<LMPreviewViewController>(presented->topViewController());
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->lmMessage, picture);

  // No portrait callback, no tap handler: nothing happens.
  platform::NotificationCenter::defaultCenter().post(KNotificationChatOnClickUserPortrait, {},
                                                     imlib::LMUserInfo("peer", "史蒂夫", ""));
  screen->didTapMessageCell(picture);
  std::vector<std::string> seen;
  LMKitDataCenter::shareData().setUserPortraitclickBlock(
      [&](const std::shared_ptr<platform::ViewController>& from, const imlib::LMUserInfo& user) {
        // The portrait callback receives the chat screen as the controller to act from.
        EXPECT_EQ(from, screen);
        seen.push_back("portrait " + user.userId());
      });
  screen->messageTapHandler = [&](const std::shared_ptr<imlib::LMMessage>& m) {
    seen.push_back("card " + std::to_string(m->messageId));
  };
  platform::NotificationCenter::defaultCenter().post(KNotificationChatOnClickUserPortrait, {},
                                                     imlib::LMUserInfo("peer", "史蒂夫", ""));
  screen->didTapMessageCell(picture);
  // Exactly two entries, in posting order, show that each callback ran once.
  EXPECT_EQ(seen, (std::vector<std::string>{"portrait peer", "card " + std::to_string(picture->messageId)}));
}

}  // namespace
}  // namespace imkit::testing

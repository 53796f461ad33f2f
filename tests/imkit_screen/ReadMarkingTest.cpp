// The chat screen over a real message store: opening a conversation with
// more unread messages than one marking step shows it at once, and the
// marking goes on in steps that each stay done.
#include "tests/imkit_screen/ChatFixture.h"

#include "imkit/list/LMMessageBubbleTipView.h"
#include "imkit/screen/LMReadMarking.h"
#include "imlib/model/LMMessageMapper.h"
#include "platform/core/JsonValue.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"

namespace imkit::testing {
namespace {

using platform::Driver;

// Pages, read marks and unread counts from the store; the rest scripted.
class StoreChatClient : public ScriptedChatClient {
 public:
  explicit StoreChatClient(std::shared_ptr<lmsdk::CMessageStore> store) : store_(std::move(store)) {}
  Messages getLatestMessages(uint64_t type, const std::string& target, int count) override {
    return page(type, target, -1, count, true);
  }
  Messages peekLatestMessages(uint64_t type, const std::string& target, int count) override {
    return page(type, target, -1, count, false);
  }
  Messages getHistoryMessages(uint64_t type, const std::string& target, int64_t oldest, int count) override {
    return page(type, target, oldest, count, true);
  }
  int markMessagesReadStep(uint64_t type, const std::string& target, int64_t upTo, int limit) override {
    ++steps;
    return store_->MarkReadStep(target.c_str(), static_cast<int32_t>(type), upTo, limit);
  }
  bool clearMessagesUnreadStatus(uint64_t type, const std::string& target) override {
    return store_->ClearUnread(target.c_str(), static_cast<int32_t>(type));
  }
  int64_t getTotalUnreadCount() override { return store_->GetTotalUnreadCount(); }
  int steps = 0;

 private:
  Messages page(uint64_t type, const std::string& target, int64_t oldest, int count, bool marksRead) {
    lmsdk::CDataBuffer out;
    if (!store_->GetPagedMessage(target.c_str(), static_cast<int32_t>(type), oldest, count, out, marksRead) ||
        !out.Data())
      return {};
    Messages messages;
    auto json = platform::JsonValue::parse(out.Data());
    if (!json) return messages;
    auto rows = (*json)["result"];
    for (size_t i = 0; i < rows.size(); ++i) messages.push_back(imlib::LMMessage::messageWithJSON(rows[i]));
    return messages;
  }
  std::shared_ptr<lmsdk::CMessageStore> store_;
};

class ReadMarkingTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    imlib::LMMessageMapper::sharedMapper().registerMessageType(imlib::LMTextMessage::type(), "LM:TxtMsg");
    std::filesystem::create_directories(storeDir.path() / "me");
    reopenStore();
  }
  void TearDown() override {
    ChatTest::TearDown();
    store.reset();
  }
  // The store opened afresh from its file, as after a restart.
  void reopenStore() {
    if (store) store->Close();
    store = lmsdk::CMessageStore::Make();
    ASSERT_TRUE(store->Open(storeDir.str().c_str(), "me"));
    storeClient = std::make_shared<StoreChatClient>(store);
    client = storeClient;
    LMChatClient::setShared(storeClient);
  }
  // `count` received, unread texts "<target> <i>", oldest first.
  void receive(const std::string& target, int count) {
    std::vector<lmsdk::NewMessage> batch;
    for (int i = 0; i < count; ++i) {
      lmsdk::NewMessage m;
      m.target = target;
      m.objectName = "LM:TxtMsg";
      m.senderId = target;
      m.content = "{\"content\":\"" + target + " " + std::to_string(i) + "\"}";
      m.sendTime = 1767225600000 + (sent_++);
      batch.push_back(std::move(m));
    }
    for (int64_t id : store->InsertMessages(batch)) ASSERT_GT(id, 0);
  }
  // Pushes the chat screen of "peer" and lets it settle; time stands still.
  void push() {
    screen = std::make_shared<LMChatViewController>();
    screen->currentTarget = "peer";
    screen->currentTargetName = "peer";
    nav = platform::NavigationController::make(std::make_shared<platform::ViewController>());
    window = showWindow(nav);
    nav->pushViewController(screen, false);
    Driver::settle();
  }
  // Time for exactly one more step.
  void nextStep() { advance(1.5 * std::chrono::duration<double>(LMReadMarking::kStepInterval).count()); }
  int32_t unread(const char* target = "peer") { return store->GetUnreadCount(target, 1); }
  std::string badge() {
    auto tip = std::dynamic_pointer_cast<LMMessageBubbleTipView>(screen->leftBtnBubbleTip());
    return tip ? tip->bubbleTipText().value_or("") : "<none>";
  }

  lmtest::TempDir storeDir;
  std::shared_ptr<lmsdk::CMessageStore> store;
  std::shared_ptr<StoreChatClient> storeClient;
  int64_t sent_ = 0;
};

constexpr int kStep = LMReadMarking::kStepRows;

TEST_F(ReadMarkingTest, TheScreenShowsBeforeTheMarkingEndsWhichThenReadsTheWholeConversation) {
  receive("other", 3);
  receive("peer", 2 * kStep + 500);

  push();
  // Shown with the newest page while most of the conversation is unread:
  // only the first step ran, the newest messages first.
  EXPECT_TRUE(Driver::isShown("peer " + std::to_string(2 * kStep + 499)));
  EXPECT_EQ(rows().chatDataRepository.size(), 10u);
  EXPECT_EQ(unread(), kStep + 500);
  EXPECT_EQ(storeClient->steps, 1);

  nextStep();
  EXPECT_EQ(unread(), 500);
  advance(1);
  EXPECT_EQ(unread(), 0);
  EXPECT_EQ(unread("other"), 3);
  EXPECT_EQ(storeClient->steps, 3);
  // The badge, shown again when the marking ended, counts the other unread.
  EXPECT_EQ(badge(), "3");
}

TEST_F(ReadMarkingTest, LeavingDuringTheMarkingFinishesItButLeavesWhatCameAfterUnread) {
  receive("peer", kStep + 10);
  push();
  EXPECT_EQ(unread(), 10);
  nav->popViewController(false);
  Driver::settle();
  receive("peer", 1);
  advance(1);
  EXPECT_EQ(unread(), 1);
}

TEST_F(ReadMarkingTest, AQuitInTheMiddleKeepsWhatWasMarkedAndTheNextOpenMarksTheRest) {
  receive("peer", 3 * kStep + 20);
  push();
  nextStep();
  ASSERT_EQ(unread(), kStep + 20);

  // The app quits: the screen, the main loop's pending step and the store's
  // connection go; the file is read afresh.
  window.reset();
  nav.reset();
  screen.reset();
  platform::Application::shared().reset();
  loop = std::make_shared<platform::MainLoop>(clock);
  platform::MainLoop::setShared(loop);
  reopenStore();
  EXPECT_EQ(unread(), kStep + 20);
  EXPECT_EQ(store->GetTotalUnreadCount(), kStep + 20);

  push();
  EXPECT_EQ(unread(), 20);
  advance(1);
  EXPECT_EQ(unread(), 0);
}

}  // namespace
}  // namespace imkit::testing

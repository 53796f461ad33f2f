// The chat screen over the real message store.
//
// chat_open_100k_vs_1k: pushing a chat screen until its layout has settled
// (the newest page read, rows built, the list laid out at its end), for a
// conversation of 100,000 stored messages against one of 1,000.
//
// chat_first_open_1m_vs_1k: the first open of a conversation whose every
// message is unread, from the push to the first settled screen, at 1,000,000
// messages against 1,000. Both sides open the same screen over the same
// store; each open first makes every message of its conversation unread again
// and waits for the checkpoint thread to be idle, then writes one row so
// that the log's restart after that copy falls outside the open (all
// untimed; the wait is printed as chat_first_open_checkpoint_wait), and
// ends, untimed, once the
// conversation reads as all read. The rounds alternate which side goes first.
//
// chat_history_page_100_vs_1: the 100th pull of older history (a page of
// 10 read, rows built, the list reloaded and kept in place) against the
// first, on a conversation long enough for both: rows already loaded are
// neither configured nor measured again.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeadlessUi.h"
#include "bench/store/BenchSupport.h"
#include "imkit/cells/LMMessageCellClient.h"
#include "imkit/screen/LMChatViewController.h"
#include "imkit/core/LMKitDataCenter.h"
#include "imkit/screen/LMChatClient.h"
#include "imkit/screen/LMConversionDataSource.h"
#include "imlib/model/LMMessageMapper.h"
#include "imlib/model/LMTextMessage.h"
#include "platform/core/JsonValue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TableView.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"

namespace {

using imkit::LMChatClient;

class NobodyClient : public imkit::LMMessageCellClient {
 public:
  void getUserInfo(const std::string&, UserCompletion, ErrorCallback error) override {
    if (error) error(404);
  }
  bool setMessageReceivedStatus(int64_t, uint64_t) override { return true; }
};

// The screen's reads answered by the store; nothing is sent.
class StoreClient : public LMChatClient {
 public:
  explicit StoreClient(lmsdk::CMessageStore& store) : store_(store) {}
  std::shared_ptr<imlib::LMMessage> sendMessage(uint64_t, const std::string&,
                                                std::shared_ptr<imlib::LMMessageContent>,
                                                std::shared_ptr<imkit::LMChatSendListener>) override {
    return nullptr;
  }
  std::shared_ptr<imlib::LMMessage> insertMessage(uint64_t, const std::string&, const std::string&,
                                                  std::shared_ptr<imlib::LMMessageContent>) override {
    return nullptr;
  }
  Messages getLatestMessages(uint64_t type, const std::string& target, int count) override {
    return getHistoryMessages(type, target, -1, count);
  }
  Messages peekLatestMessages(uint64_t type, const std::string& target, int count) override {
    return page(type, target, -1, count, false);
  }
  int markMessagesReadStep(uint64_t type, const std::string& target, int64_t upTo, int limit) override {
    return store_.MarkReadStep(target.c_str(), static_cast<int32_t>(type), upTo, limit);
  }
  Messages getHistoryMessages(uint64_t type, const std::string& target, int64_t oldest, int count) override {
    return page(type, target, oldest, count, true);
  }
  Messages page(uint64_t type, const std::string& target, int64_t oldest, int count, bool marksRead) {
    lmsdk::CDataBuffer out;
    if (!store_.GetPagedMessage(target.c_str(), static_cast<int32_t>(type), oldest, count, out, marksRead) ||
        !out.Data())
      return {};
    // {"result": [rows, newest first]}
    auto json = platform::JsonValue::parse(out.Data());
    Messages messages;
    if (!json) return messages;
    auto rows = (*json)["result"];
    for (size_t i = 0; i < rows.size(); ++i) messages.push_back(imlib::LMMessage::messageWithJSON(rows[i]));
    return messages;
  }
  bool deleteMessages(const std::vector<int64_t>&) override { return true; }
  bool setMessageExtra(int64_t, const std::string&) override { return true; }
  bool clearMessagesUnreadStatus(uint64_t type, const std::string& target) override {
    return store_.ClearUnread(target.c_str(), static_cast<int32_t>(type));
  }
  std::optional<std::string> getTextMessageDraft(uint64_t, const std::string&) override { return std::nullopt; }
  bool saveTextMessageDraft(uint64_t, const std::string&, const std::optional<std::string>&) override {
    return true;
  }
  int64_t getTotalUnreadCount() override { return 0; }
  void setReconnectionStatusDelegate(std::weak_ptr<imkit::LMChatReconnectListener>) override {}
  std::string getCurrentUserId() override { return "me"; }
  void getDiscussion(const std::string&, imkit::LMDiscussionCallback, imkit::LMCodeCallback) override {}
  void joinChatRoom(const std::string&, int, imkit::LMDoneCallback, imkit::LMCodeCallback) override {}
  void quitChatRoom(const std::string&, imkit::LMDoneCallback, imkit::LMCodeCallback) override {}
  void downloadMedia(uint64_t, const std::string&, int, const std::string&,
                     std::shared_ptr<imkit::LMChatDownloadListener>) override {}

 private:
  lmsdk::CMessageStore& store_;
};

// `total` messages, two in three received (unread); with `allReceived`
// every one is.
bool fill(lmsdk::CMessageStore& store, const std::string& target, int total, bool allReceived = false) {
  std::vector<lmsdk::NewMessage> batch;
  for (int i = 0; i < total; ++i) {
    lmsdk::NewMessage m;
    m.target = target;
    m.category = 1;
    m.objectName = "LM:TxtMsg";
    const bool received = allReceived || i % 3 != 0;
    m.senderId = received ? target : "me";
    m.direction = received ? 1 : 0;  // the store: 0 sent, 1 received
    m.receiveTime = 1767225600000 + static_cast<int64_t>(i) * 30000;
    m.content = "{\"content\":\"" + target + " 第" + std::to_string(i) + "条 see www.brick.cn/t/" + std::to_string(i % 97) + "\"}";
    m.sendTime = 1767225600000 + static_cast<int64_t>(i) * 30000;
    batch.push_back(std::move(m));
    if (batch.size() == 1000 || i + 1 == total) {
      for (int64_t id : store.InsertMessages(batch))
        if (id < 1) return false;
      batch.clear();
    }
  }
  return true;
}

// Seconds from pushing a chat screen of `target` to its settled layout.
double openSeconds(benchui::Ui& ui, const std::string& target,
                   std::shared_ptr<imkit::LMChatViewController>* kept = nullptr) {
  platform::Application::shared().reset();
  auto nav = benchui::showNavigation();
  auto screen = std::make_shared<imkit::LMChatViewController>();
  screen->currentTarget = target;
  screen->currentTargetName = target;
  const double seconds = storebench::SecondsOf([&] {
    nav->pushViewController(screen, false);
    platform::Driver::settle();
  });
  ui.advance(1);
  if (screen->conversionDataSource()->chatDataRepository.size() != 10) {
    std::fprintf(stderr, "chat_screen_bench: %s opened with %zu rows\n", target.c_str(),
                 screen->conversionDataSource()->chatDataRepository.size());
    std::exit(2);
  }
  if (kept) *kept = screen;
  return seconds;
}

}  // namespace

int main() {
  benchui::Ui ui(LM_APP_RESOURCE_DIR);
  imlib::LMMessageMapper::sharedMapper().registerMessageType(imlib::LMTextMessage::type(), "LM:TxtMsg");
  imkit::LMMessageCellClient::setShared(std::make_shared<NobodyClient>());
  imkit::LMKitDataCenter::shareData().setCurrentUserId("me");

  storebench::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "me");
  lmsdk::CMessageStore store;
  if (!store.Open(dir.str().c_str(), "me")) {
    std::fprintf(stderr, "chat_screen_bench: the store does not open\n");
    return 1;
  }
  const int pulls = benchmode::Size(100, 2);
  if (!fill(store, "small", 1000) || !fill(store, "large", benchmode::Size(100000, 2000)) ||
      !fill(store, "long", benchmode::Size(2000, 40))) {
    std::fprintf(stderr, "chat_screen_bench: the store refused messages\n");
    return 1;
  }
  LMChatClient::setShared(std::make_shared<StoreClient>(store));

  std::vector<double> small, large;
  for (int r = 0; r < benchmode::Size(15, 1); ++r) {
    small.push_back(openSeconds(ui, "small"));
    large.push_back(openSeconds(ui, "large"));
  }
  storebench::Print("chat_open_1k", storebench::Median(small) * 1e3, "ms");
  storebench::Print("chat_open_100k", storebench::Median(large) * 1e3, "ms");
  storebench::Print("chat_open_100k_vs_1k", storebench::Median(large) / storebench::Median(small), "ratio");

  // Pull after pull on one screen: the 1st and the 100th page, best of 5 screens.
  std::vector<double> first, hundredth;
  for (int r = 0; r < benchmode::Size(5, 1); ++r) {
    std::shared_ptr<imkit::LMChatViewController> screen;
    openSeconds(ui, "long", &screen);
    auto table = screen->chatListTableView();
    for (int page = 1; page <= pulls; ++page) {
      table->setContentOffset({0, 0});
      const double seconds = storebench::SecondsOf([&] {
        table->userPullDown(30);
        ui.advance(0.5);
      });
      if (page == 1) first.push_back(seconds);
      if (page == pulls) hundredth.push_back(seconds);
    }
    if (screen->conversionDataSource()->chatDataRepository.size() != static_cast<size_t>(10 + 10 * pulls)) {
      std::fprintf(stderr, "chat_screen_bench: %zu rows after 100 pulls\n", screen->conversionDataSource()->chatDataRepository.size());
      return 2;
    }
  }
  const double a = *std::min_element(first.begin(), first.end());
  const double b = *std::min_element(hundredth.begin(), hundredth.end());
  storebench::Print("chat_history_page_1", a * 1e3, "ms");
  storebench::Print("chat_history_page_100", b * 1e3, "ms");
  storebench::Print("chat_history_page_100_vs_1", b / a, "ratio");

  if (!fill(store, "unread1k", 1000, true) ||
      !fill(store, "unread1m", benchmode::Size(1000000, 3000), true)) {
    std::fprintf(stderr, "chat_screen_bench: the store refused messages\n");
    return 1;
  }
  // Both sides open with the log settled: the writes that made every message
  // unread again (and the last marking) leave a large log, whose copy by the
  // checkpoint thread would otherwise hold the first marking step of
  // whichever open comes next. That wait is printed on its own.
  std::vector<double> settling;
  auto firstOpen = [&](const std::string& target) {
    if (!store.Execute("UPDATE LMT_MESSAGE SET read_status=0,extra_column1=0 WHERE target_id='" +
                       target + "'")) {
      std::fprintf(stderr, "chat_screen_bench: %s could not be made unread\n", target.c_str());
      std::exit(2);
    }
    settling.push_back(storebench::SecondsOf([&] {
      store.AwaitCheckpoints();
      // The first write after that copy starts the log afresh and cuts its
      // file back to the bound; after the single UPDATE above (hundreds of
      // MiB of log at 1M rows, a size no app flow writes at once) the cut
      // takes tens of milliseconds, which belong to that setup, not to the
      // open: a one-row write makes it here.
      if (!store.Execute("UPDATE LMT_MESSAGE SET read_status=0 WHERE id=(SELECT MAX(id) FROM "
                         "LMT_MESSAGE WHERE target_id='" + target + "')")) {
        std::fprintf(stderr, "chat_screen_bench: the log could not be restarted\n");
        std::exit(2);
      }
    }));
    const double seconds = openSeconds(ui, target);
    platform::Application::shared().reset();
    for (int s = 0; s < 3600 && store.GetUnreadCount(target.c_str(), 1) > 0; ++s) ui.advance(1);
    if (const int32_t left = store.GetUnreadCount(target.c_str(), 1); left != 0) {
      std::fprintf(stderr, "chat_screen_bench: %s still has %d unread\n", target.c_str(), left);
      std::exit(2);
    }
    return seconds;
  };
  std::vector<double> firstSmall, firstHuge;
  for (int r = 0; r < benchmode::Size(3, 1); ++r) {
    if (r % 2 == 0) {
      firstSmall.push_back(firstOpen("unread1k"));
      firstHuge.push_back(firstOpen("unread1m"));
    } else {
      firstHuge.push_back(firstOpen("unread1m"));
      firstSmall.push_back(firstOpen("unread1k"));
    }
  }
  storebench::Print("chat_first_open_checkpoint_wait", storebench::Median(settling) * 1e3, "ms");
  storebench::Print("chat_first_open_1k", storebench::Median(firstSmall) * 1e3, "ms");
  storebench::Print("chat_first_open_1m", storebench::Median(firstHuge) * 1e3, "ms");
  storebench::Print("chat_first_open_1m_vs_1k",
                    storebench::Median(firstHuge) / storebench::Median(firstSmall), "ratio");
  return 0;
}

// The time per conversation to build the conversation list, with 100,000 and
// with 10,000 conversations, and the memory the larger build needs. A build
// reads through the kit from a real message store (mixed types, a quarter of
// them groups, every kind of latest message, one message per conversation),
// filters, folds the groups, reloads the table and configures the rows on
// screen. Both sizes do the same: each runs in a process of its own (forked,
// so neither inherits the other's heap), fills its store, builds once untimed
// as a warm-up and then times the same number of builds; the per-row medians
// are compared (100k / 10k; a list that scales linearly gives about 1).
//
// Prints:
//   BENCH conversation_list_per_row_100k <t> us
//   BENCH conversation_list_per_row_10k <t> us
//   BENCH conversation_list_per_row_100k_vs_10k <r> ratio
//   BENCH conversation_list_100k_peak_rss <bytes> bytes   (peak resident size
//     of the process from the filled store to the end of its builds)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "bench/store/BenchSupport.h"
#include "imkit/facade/LMIM.h"
#include "imlib/client/LMStoreRows.h"
#include "imkit/kit/LMIMKit.h"
#include "imkit/list/LMChatListViewController.h"
#include "imkit/list/LMListClient.h"
#include "imlib/model/LMBuiltInContentTypes.h"
#include "imlib/model/LMConversation.h"
#include "imlib/model/LMMessageMapper.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/Device.h"
#include "platform/core/JsonValue.h"
#include "platform/core/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol-stack/lmsdk/store/CMessageStore.h"
#include "tests/imkit/ScriptedClient.h"

namespace {

// The kit's client over a real store: conversations read from it as the
// client facade reads them (the store's rows made into conversations, no
// JSON between them); everything else answered at once.
class StoreClient : public imkit::testing::ScriptedClient, public imkit::LMListClient {
 public:
  explicit StoreClient(lmsdk::CMessageStore& store) : store_(store) {}
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& types) override {
    std::vector<int32_t> categories(types.begin(), types.end());
    lmsdk::ConversationRows rows;
    if (!store_.GetConversations(categories.data(), static_cast<int32_t>(categories.size()), rows))
      return {};
    return imlib::conversationsFromStoreRows(std::move(rows));
  }
  bool removeConversation(uint64_t, const std::string&) override { return false; }
  bool setConversationToTop(uint64_t, const std::string&, bool) override { return false; }
  void getConversationNotificationStatus(uint64_t, const std::string&, imkit::LMStatusCallback completion,
                                         imkit::LMCodeCallback) override {
    completion(1);
  }
  void getDiscussion(const std::string&, imkit::LMDiscussionCallback, imkit::LMCodeCallback error) override {
    error(30000);
  }
  void getDiscussionAfterNotice(const std::string&, imkit::LMDiscussionCallback,
                                imkit::LMCodeCallback error) override {
    error(30000);
  }
  void refetchDiscussion(const std::string&, imkit::LMDiscussionCallback, imkit::LMCodeCallback error) override {
    error(30000);
  }
  void getUserInfo(const std::string&, imkit::LMUserInfoCallback, imkit::LMCodeCallback error) override {
    error(30000);
  }
  void createDiscussion(const std::string&, const std::vector<std::string>&, imkit::LMDiscussionCallback,
                        imkit::LMCodeCallback) override {}
  void reconnect() override {}
  void setConnectionStatusDelegate(std::shared_ptr<imkit::LMIMConnectionStatusDelegate>) override {}

 private:
  lmsdk::CMessageStore& store_;
};

struct Kind {
  const char* objectName;
  const char* content;
};

// Every kind of latest message, shown and hidden ones.
const std::vector<Kind> kKinds = {
    {"LM:TxtMsg", "{\"content\":\"周末一起盖城堡\"}"},
    {"LM:ImgMsg", "{\"imageUri\":\"http://127.0.0.1:1/a.jpg\",\"content\":\"\"}"},
    {"LM:VcMsg", "{\"content\":\"\",\"duration\":3}"},
    {"LM:LBSMsg", "{\"latitude\":30.27,\"longitude\":120.15,\"poi\":\"西湖\",\"content\":\"\"}"},
    {"LM:ImgTextMsg", "{\"title\":\"红石\",\"content\":\"教程\",\"imageUri\":\"\"}"},
    {"LM:DizNtf", "{\"type\":1,\"operator\":\"u1\",\"extension\":\"u2,u3\"}"},
    {"LM:InfoNtf", "{\"message\":\"欢迎\"}"},
    {"LM:GrpNtf", "{\"operation\":\"Add\",\"message\":\"\"}"},
    {"LM:ContactNtf", "{\"operation\":\"Request\",\"message\":\"\"}"},
    {"LM:Unknown", "{}"},
};

bool Fill(lmsdk::CMessageStore& store, int conversations) {
  std::vector<lmsdk::NewMessage> batch;
  for (int i = 0; i < conversations; ++i) {
    lmsdk::NewMessage m;
    // A quarter groups, the rest private, discussions and type 6.
    static const int32_t kTypes[] = {3, 1, 2, 1, 3, 6, 1, 2};
    m.category = kTypes[i % 8];
    m.target = "t" + std::to_string(i);
    const Kind& kind = kKinds[i % kKinds.size()];
    m.objectName = kind.objectName;
    m.senderId = "s" + std::to_string(i % 50);
    m.content = kind.content;
    m.direction = 2;
    m.unreadFlag = i % 3 == 0 ? 1 : 0;
    m.sendTime = 1767225600000 + i;
    batch.push_back(std::move(m));
  }
  for (int64_t id : store.InsertMessages(batch))
    if (id < 1) return false;
  return true;
}

// Peak resident size of this process in bytes (0 when unknown).
double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  return 0;
}

// Makes the peak resident size start again from the current size.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Build {
  double perRowSeconds = -1;  // median of the timed builds, per conversation
  double peakBytes = 0;       // peak resident size while building
};

const int kTimedBuilds = benchmode::Size(5, 1);

// A list of `n` conversations: one untimed build, then kTimedBuilds timed.
Build BuildList(const std::string& base, int n) {
  const std::string user = "bench" + std::to_string(n);
  std::filesystem::create_directories(std::filesystem::path(base) / user);
  lmsdk::CMessageStore store;
  if (!store.Open(base.c_str(), user.c_str()) || !Fill(store, n)) {
    std::fprintf(stderr, "conversation_list_bench: the store of %d could not be filled\n", n);
    return {};
  }
  auto client = std::make_shared<StoreClient>(store);
  imkit::LMIM::setFactory(imkit::LMIMKit::factory(client));
  imkit::LMListClient::setShared(client);

  auto list = std::make_shared<imkit::LMChatListViewController>();
  auto nav = platform::NavigationController::make(list);
  auto window = platform::Window::make();
  window->setRootViewController(nav);
  ResetPeakResident();
  window->makeKeyAndVisible();
  platform::Driver::settle();

  std::vector<double> times;
  for (int r = 0; r < kTimedBuilds + 1; ++r) {
    times.push_back(storebench::SecondsOf([&] {
      list->refreshMessageList();
      window->layoutIfNeeded();
    }));
    platform::Driver::settle();
  }
  times.erase(times.begin());  // the warm-up
  Build build;
  build.peakBytes = PeakResidentBytes();
  if (list->conversationStore().empty() || list->conversationListView()->visibleCells().empty()) {
    std::fprintf(stderr, "conversation_list_bench: %zu rows, %zu on screen of %d\n", list->conversationStore().size(),
                 list->conversationListView()->visibleCells().size(), n);
    return build;
  }
  imkit::LMListClient::setShared(nullptr);
  imkit::LMIM::setFactory({});
  platform::Application::shared().reset();
  build.perRowSeconds = storebench::Median(times) / n;
  return build;
}

// BuildList in a child process of its own; a failed child gives -1.
Build BuildListApart(const std::string& base, int n) {
  int fds[2];
  Build build;
  if (::pipe(fds) != 0) return build;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Build result = BuildList(base, n);
    const bool sent = ::write(fds[1], &result, sizeof result) == sizeof result;
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  if (child > 0 && ::read(fds[0], &build, sizeof build) != sizeof build) build = Build{};
  ::close(fds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return build;
}

}  // namespace

int main() {
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::Clock::setShared(clock);
  platform::MainLoop::setShared(std::make_shared<platform::MainLoop>(clock));
  platform::DeviceProfile device;
  device.screenWidth = 320;
  device.screenHeight = 480;
  device.systemVersion = "8.4";
  platform::Device::setCurrent(device);
  platform::Bundle bundle = platform::Bundle::main();
  bundle.resourcePath = LM_APP_RESOURCE_DIR;
  platform::Bundle::setMain(bundle);
  for (const auto* type : imlib::builtInContentTypes())
    imlib::LMMessageMapper::sharedMapper().registerMessageType(*type, type->objectName);

  storebench::ScratchDir dir;
  const Build large = BuildListApart(dir.str(), benchmode::Size(100000, 200));
  const Build small = BuildListApart(dir.str(), benchmode::Size(10000, 100));
  if (large.perRowSeconds <= 0 || small.perRowSeconds <= 0) return 1;
  storebench::Print("conversation_list_per_row_100k", large.perRowSeconds * 1e6, "us");
  storebench::Print("conversation_list_per_row_10k", small.perRowSeconds * 1e6, "us");
  storebench::Print("conversation_list_per_row_100k_vs_10k",
                    large.perRowSeconds / small.perRowSeconds, "ratio");
  std::printf("BENCH conversation_list_100k_peak_rss %.0f bytes\n", large.peakBytes);
  return 0;
}

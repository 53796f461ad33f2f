// The time per conversation to build the conversation list, with 10,000 and
// with 100 conversations in one run: read through the kit from a real message
// store (mixed types, a quarter of them groups, every kind of latest
// message), filter, fold the groups, reload the table and configure the rows
// on screen. Prints both per-row times and their ratio (10k / 100); a list
// that scales linearly gives about 1.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/store/BenchSupport.h"
#include "imkit/facade/LMIM.h"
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
// client facade reads them; everything else answered at once.
class StoreClient : public imkit::testing::ScriptedClient, public imkit::LMListClient {
 public:
  explicit StoreClient(lmsdk::CMessageStore& store) : store_(store) {}
  std::vector<std::shared_ptr<imlib::LMConversation>> getConversationList(
      const std::vector<uint64_t>& types) override {
    std::vector<int32_t> categories(types.begin(), types.end());
    lmsdk::CDataBuffer out;
    std::vector<std::shared_ptr<imlib::LMConversation>> list;
    if (!store_.GetConversationList(categories.data(), static_cast<int32_t>(categories.size()), out)) return list;
    // {"result": [row, ...]}
    auto reply = platform::JsonValue::parse(out.Str());
    if (!reply) return list;
    const platform::JsonValue rows = (*reply)["result"];
    for (size_t i = 0; i < rows.size(); ++i)
      if (auto c = imlib::LMConversation::conversationWithProperties(rows[i])) list.push_back(c);
    return list;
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

// Seconds per conversation (median of `reps` builds) of a list of `n`.
double PerRow(const std::string& base, int n, int reps) {
  const std::string user = "bench" + std::to_string(n);
  std::filesystem::create_directories(std::filesystem::path(base) / user);
  lmsdk::CMessageStore store;
  if (!store.Open(base.c_str(), user.c_str()) || !Fill(store, n)) {
    std::fprintf(stderr, "conversation_list_bench: the store of %d could not be filled\n", n);
    return -1;
  }
  auto client = std::make_shared<StoreClient>(store);
  imkit::LMIM::setFactory(imkit::LMIMKit::factory(client));
  imkit::LMListClient::setShared(client);

  auto list = std::make_shared<imkit::LMChatListViewController>();
  auto nav = platform::NavigationController::make(list);
  auto window = platform::Window::make();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  platform::Driver::settle();

  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    times.push_back(storebench::SecondsOf([&] {
      list->refreshMessageList();
      window->layoutIfNeeded();
    }));
    platform::Driver::settle();
  }
  if (list->conversationStore().empty() || list->conversationListView()->visibleCells().empty()) {
    std::fprintf(stderr, "conversation_list_bench: %zu rows, %zu on screen of %d\n", list->conversationStore().size(),
                 list->conversationListView()->visibleCells().size(), n);
    return -1;
  }
  imkit::LMListClient::setShared(nullptr);
  imkit::LMIM::setFactory({});
  platform::Application::shared().reset();
  return storebench::Median(times) / n;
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
  const double large = PerRow(dir.str(), 10000, 15);
  const double small = PerRow(dir.str(), 100, 200);
  if (large <= 0 || small <= 0) return 1;
  storebench::Print("conversation_list_per_row_10k", large * 1e6, "us");
  storebench::Print("conversation_list_per_row_100", small * 1e6, "us");
  storebench::Print("conversation_list_per_row_10k_vs_100", large / small, "ratio");
  return 0;
}

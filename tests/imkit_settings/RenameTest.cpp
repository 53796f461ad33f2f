// The rename screen: the name's limits in UTF-16 units, failures that keep
// the screen and may be retried, and that a name is sent only by "确定" or
// the return key, once at a time, never after a success, a cancel or a close.
#include <gmock/gmock.h>

#include "platform/core/PendingWork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenReader.h"
#include "tests/imkit_settings/SettingsFixture.h"

namespace imkit::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Driver;

class Renamed : public RenameViewControllerDelegate {
 public:
  std::vector<std::string> names;
  void didRenameDiscussonName(const std::string& name) override { names.push_back(name); }
};

class RenameTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    renamed = std::make_shared<Renamed>();
  }
  void openRename(const std::string& oldName = "周末") {
    root = std::make_shared<platform::ViewController>();
    window = showWindow(root);
    rename = std::make_shared<LMRenameViewController>();
    rename->delegate = renamed;
    rename->targetId = "d1";
    rename->oldName = oldName;
    rename->conversationType = 2;
    root->presentViewController(platform::NavigationController::make(rename), false);
    advance(1);
  }
  void setText(const std::string& text) { rename->textField()->setText(text); }
  void confirm() {
    ASSERT_TRUE(Driver::tapText("确定"));
    advance(1);
  }
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& a : platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>())
      out.push_back(a->message() + "/" + a->buttonTitleAtIndex(0));
    return out;
  }
  void closeAlerts() {
    for (const auto& a : platform::Application::shared().overlays().shownOf<platform::LegacyAlertView>())
      a->dismissWithClickedButtonIndex(0, false);
  }
  bool shown() { return root->presentedViewController() != nullptr; }

  std::shared_ptr<Renamed> renamed;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<LMRenameViewController> rename;
};

// The bar shows no title; a person hearing the screen hears the page named
// by the row that opened it.
TEST_F(RenameTest, TheFieldShowsTheOldNameWithTheFocusOnAPageNamedForTheRowThatOpensIt) {
  openRename();
  EXPECT_EQ(rename->textField()->text(), "周末");
  EXPECT_TRUE(rename->textField()->isFirstResponder());
  EXPECT_EQ(rename->textField()->frame(), platform::Rect(10, 8, 300, 40));
  auto titleView = std::dynamic_pointer_cast<platform::Label>(rename->navigationItem().titleView);
  ASSERT_TRUE(titleView);
  EXPECT_EQ(titleView->text(), "");
  EXPECT_EQ(platform::ScreenReader::read().title(), "讨论组名称");
}

struct NameCase {
  const char* name;
  std::string text;
  const char* alert;  // empty: sent as typed
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }


class NameLimitTest : public RenameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameLimitTest, ANameOfOneTo40Utf16UnitsIsSentAsTyped) {
  const NameCase& c = GetParam();
  openRename();
  setText(c.text);
  confirm();
  if (*c.alert) {
    EXPECT_THAT(alerts(), ElementsAre(std::string(c.alert) + "/确定"));
    EXPECT_THAT(client->callsOf("rename"), IsEmpty());
    EXPECT_TRUE(shown());
  } else {
    EXPECT_THAT(alerts(), IsEmpty());
    EXPECT_THAT(client->callsOf("rename"), ElementsAre("rename d1 " + c.text));
    EXPECT_THAT(renamed->names, ElementsAre(c.text));
    EXPECT_FALSE(shown());
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameLimitTest,
    ::testing::Values(NameCase{"Forty", repeat("组", 40), ""},
                      NameCase{"FortyOne", repeat("组", 41), "名称不能大于40个字符"},
                      // 39 characters and one emoji: 41 UTF-16 units.
                      NameCase{"EmojiMakes41", repeat("a", 39) + "\xF0\x9F\x98\x80", "名称不能大于40个字符"},
                      NameCase{"EmojiMakes40", repeat("a", 38) + "\xF0\x9F\x98\x80", ""},
                      NameCase{"Empty", "", "名称不能为空"},
                      NameCase{"Spaces", "   ", ""},
                      NameCase{"Unchanged", "周末", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenameTest, AFailureKeepsTheScreenAndTheTextAndASecondPressSendsAgain) {
  client->renameSucceeds = false;
  openRename();
  setText("新名");
  confirm();
  EXPECT_THAT(alerts(), ElementsAre("修改讨论组名字失败/取消"));
  EXPECT_TRUE(shown());
  EXPECT_EQ(rename->textField()->text(), "新名");
  EXPECT_THAT(renamed->names, IsEmpty());

  closeAlerts();
  client->renameSucceeds = true;
  confirm();
  EXPECT_THAT(client->callsOf("rename"), ElementsAre("rename d1 新名", "rename d1 新名"));
  EXPECT_THAT(renamed->names, ElementsAre("新名"));
  EXPECT_FALSE(shown());
}

TEST_F(RenameTest, ReturnThenConfirmSendsOnceAndTheDelegateHearsOnce) {
  client->hold = true;
  openRename();
  setText("新名");
  rename->textField()->tapReturnKey();
  EXPECT_FALSE(rename->textField()->isFirstResponder());
  confirm();  // while the first request waits
  EXPECT_THAT(client->callsOf("rename"), ElementsAre("rename d1 新名"));

  client->releaseOnThread();
  advance(1);
  EXPECT_THAT(renamed->names, ElementsAre("新名"));
  EXPECT_FALSE(shown());
  // Nothing more goes out after the success.
  rename->rightBarButtonItemPressed();
  EXPECT_EQ(client->callsOf("rename").size(), 1u);
}

// A reader of the settled screen (the app's terminal) waits for the answer:
// until it has run, the rename screen still shows, and a `back` read then
// would close it instead of the settings. The wait ends however the request
// ends: answered either way, let go unanswered, or its answer lost.
enum class RequestEnd { Renamed, Refused, Dropped, Lost };
const char* endName(RequestEnd end) {
  switch (end) {
    case RequestEnd::Renamed:
      return "Renamed";
    case RequestEnd::Refused:
      return "Refused";
    case RequestEnd::Dropped:
      return "Dropped";
    case RequestEnd::Lost:
      return "Lost";
  }
  return "";
}
class AwaitedRenameTest : public RenameTest, public ::testing::WithParamInterface<RequestEnd> {};

TEST_P(AwaitedRenameTest, TheRequestIsAwaitedWorkUntilItEnds) {
  client->renameSucceeds = GetParam() != RequestEnd::Refused;
  client->hold = true;
  openRename();
  const size_t before = platform::PendingWork::count();
  setText("新名");
  confirm();
  EXPECT_EQ(platform::PendingWork::count(), before + 1);
  advance(10);  // a slow answer is still awaited
  EXPECT_EQ(platform::PendingWork::count(), before + 1);
  switch (GetParam()) {
    case RequestEnd::Renamed:
    case RequestEnd::Refused:
      client->releaseOnThread();
      break;
    case RequestEnd::Dropped:
      client->drop();
      break;
    case RequestEnd::Lost:
      advance(1);
      break;
  }
  EXPECT_EQ(platform::PendingWork::count(), before);
  advance(1);
  EXPECT_EQ(shown(), GetParam() != RequestEnd::Renamed);
}

INSTANTIATE_TEST_SUITE_P(Ends, AwaitedRenameTest,
                         ::testing::Values(RequestEnd::Renamed, RequestEnd::Refused, RequestEnd::Dropped,
                                           RequestEnd::Lost),
                         [](const auto& info) { return std::string(endName(info.param)); });

TEST_F(RenameTest, CancellingOrClosingSendsNothing) {
  openRename();
  setText("新名");
  ASSERT_TRUE(Driver::tapText("取消"));
  advance(1);
  EXPECT_FALSE(shown());
  EXPECT_THAT(client->calls(), IsEmpty());

  // Closed by its presenter while the field is being edited.
  openRename();
  setText("另名");
  root->dismissViewController(false);
  rename->textField()->resignFirstResponder();  // editing ends as the screen goes
  advance(1);
  EXPECT_THAT(client->calls(), IsEmpty());
}

TEST_F(RenameTest, AnAnswerAfterTheScreenIsGoneTellsNobody) {
  client->hold = true;
  openRename();
  setText("新名");
  confirm();
  root->dismissViewController(false);
  rename.reset();
  advance(1);
  client->releaseOnThread();
  advance(1);
  EXPECT_THAT(renamed->names, IsEmpty());
}

}  // namespace
}  // namespace imkit::testing

// Discussions, groups, chat rooms, blacklist, notification settings and users
// through the facade, checked on the frames the local service decoded.
#include <atomic>

#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

namespace {

size_t QueriesOf(lmpeer::MessagingService& s, const std::string& topic) {
  size_t n = 0;
  for (const auto& f : s.server().FramesOfType(lmnet::KMTP_QUERY)) n += f.topic == topic ? 1 : 0;
  return n;
}

// Counts every callback; the flag says whether any was called.
struct Calls {
  std::atomic<int> n{0};
  LMDoneCallback done() {
    return [this] { ++n; };
  }
  LMCodeCallback error() {
    return [this](int) { ++n; };
  }
  LMStatusCallback status() {
    return [this](int) { ++n; };
  }
  LMDiscussionCallback discussion() {
    return [this](const std::optional<LMDiscussion>&) { ++n; };
  }
};

}  // namespace

class FacadeServicesTest : public FacadeFixture {};

TEST_F(FacadeServicesTest, EmptyIdsSendNothingAndCallNothing) {
  connectAs("u10001");
  const uint64_t queries = service->server().FrameCount(lmnet::KMTP_QUERY);
  const uint64_t publishes = service->server().FrameCount(lmnet::KMTP_PUBLISH);
  Calls c;
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"create without name", [&] { client().createDiscussion("", {"u10002"}, c.discussion(), c.error()); }},
      {"create without members", [&] { client().createDiscussion("n", {}, c.discussion(), c.error()); }},
      {"add without id", [&] { client().addMemberToDiscussion("", {"u10002"}, c.discussion(), c.error()); }},
      {"add without members", [&] { client().addMemberToDiscussion("d1001", {}, c.discussion(), c.error()); }},
      {"remove without id", [&] { client().removeMemberFromDiscussion("", "u10002", c.discussion(), c.error()); }},
      {"remove without user", [&] { client().removeMemberFromDiscussion("d1001", "", c.discussion(), c.error()); }},
      {"quit", [&] { client().quitDiscussion("", c.done(), c.error()); }},
      {"get", [&] { client().getDiscussion("", c.discussion(), c.error()); }},
      {"rename", [&] { client().setDiscussionName("", "n", c.done(), c.error()); }},
      {"invite status", [&] { client().setDiscussionInviteStatus("", true, c.done(), c.error()); }},
      {"set notification", [&] { client().setConversationNotificationStatus(3, "", true, c.status(), c.error()); }},
      {"get notification", [&] { client().getConversationNotificationStatus(3, "", c.status(), c.error()); }},
      {"sync no groups", [&] { client().syncGroups({}, c.done(), c.error()); }},
      {"join group", [&] { client().joinGroup("", "n", c.done(), c.error()); }},
      {"quit group", [&] { client().quitGroup("", c.done(), c.error()); }},
      {"join room", [&] { client().joinChatRoom("", 5, c.done(), c.error()); }},
      {"join room, negative count", [&] { client().joinChatRoom("chatroom1", -1, c.done(), c.error()); }},
      {"quit room", [&] { client().quitChatRoom("", c.done(), c.error()); }},
      {"blacklist add", [&] { client().addToBlacklist("", c.done(), c.error()); }},
      {"blacklist remove", [&] { client().removeFromBlacklist("", c.done(), c.error()); }},
      {"blacklist status", [&] { client().getBlacklistStatus("", c.status(), c.error()); }},
      {"user", [&] { client().getUserInfo("", [&](const LMUserInfo&) { ++c.n; }, c.error()); }},
  };
  for (const auto& [name, op] : ops) op();
  // A request that was sent would have been answered by now: one more
  // request that is answered shows the connection is idle.
  client().getBlacklist(nullptr, nullptr);
  ASSERT_TRUE(service->server().WaitForFrames(lmnet::KMTP_QUERY, queries + 1));
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_QUERY), queries + 1);
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), publishes);
  EXPECT_EQ(c.n.load(), 0);
}

TEST_F(FacadeServicesTest, ChatRoomNotificationStatusIsAnsweredAtOnce) {
  connectAs("u10001");
  const uint64_t queries = service->server().FrameCount(lmnet::KMTP_QUERY);
  std::optional<int> got;
  client().getConversationNotificationStatus(ConversationType_CHATROOM, "chatroom1",
                                             [&](int s) { got = s; }, nullptr);
  EXPECT_EQ(got, 1) << "before the call returned";
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_QUERY), queries);
}

TEST_F(FacadeServicesTest, CreatingADiscussionFetchesItAgainAndQuittingDoesNot) {
  connectAs("u10001");
  EventLog done;
  // 25 code points, emoji included: the first 20 go out, no pair is split.
  const std::string name = "周末联机😀😀😀abcdefghijklmnopqrs";
  client().createDiscussion(
      name, {"u10002", "u10003"},
      [&](const std::optional<LMDiscussion>& d) {
        done.add({"created", 0, d ? d->discussionId + "|" + d->discussionName : "none"});
      },
      [&](int code) { done.add({"error", code, ""}); });
  ASSERT_TRUE(done.await(Is("created")));
  const auto created = done.events()[0].text;
  const std::string id = created.substr(0, created.find('|'));
  EXPECT_EQ(created.substr(created.find('|') + 1), "周末联机😀😀😀abcdefghijklm");
  EXPECT_EQ(QueriesOf(*service, "dizInf"), 1u) << "fetched again after creation";

  std::string sentName;
  for (const auto& f : service->server().FramesOfType(lmnet::KMTP_QUERY)) {
    if (f.topic != "crDiz") continue;
    com::lucloud::sdk::CreateDiscussionInput in;
    ASSERT_TRUE(in.ParseFromString(f.body));
    sentName = in.channelname();
  }
  EXPECT_EQ(sentName, "周末联机😀😀😀abcdefghijklm");

  client().quitDiscussion(id, [&] { done.add({"quit", 0, ""}); },
                          [&](int code) { done.add({"error", code, ""}); });
  ASSERT_TRUE(done.await(Is("quit")));
  EXPECT_EQ(QueriesOf(*service, "dizInf"), 1u) << "leaving fetches nothing";
}

TEST_F(FacadeServicesTest, RenamingCutsAt40CodePoints) {
  connectAs("u10001");
  EventLog done;
  std::string name;
  for (int i = 0; i < 41; ++i) name += "名";
  client().setDiscussionName("d1001", name, [&] { done.add({"ok", 0, ""}); },
                             [&](int code) { done.add({"error", code, ""}); });
  ASSERT_TRUE(done.await(Is("ok")));
  for (const auto& f : service->server().FramesOfType(lmnet::KMTP_QUERY)) {
    if (f.topic != "rename") continue;
    com::lucloud::sdk::RenameChannelInput in;
    ASSERT_TRUE(in.ParseFromString(f.body));
    EXPECT_EQ(in.channelname(), name.substr(0, 40 * 3));
  }
}

TEST_F(FacadeServicesTest, SampleAnswersReachTheCallbacks) {
  connectAs("u10001");
  EventLog got;
  client().getBlacklist(
      [&](const std::vector<std::string>& ids) {
        got.add({"blacklist", static_cast<int>(ids.size()), ids.empty() ? "" : ids[0]});
      },
      [&](int code) { got.add({"error", code, ""}); });
  client().getConversationNotificationStatus(
      ConversationType_GROUP, "g1002", [&](int s) { got.add({"notify g1002", s, ""}); },
      [&](int code) { got.add({"error", code, ""}); });
  client().getConversationNotificationQuietHours(
      [&](const std::optional<std::string>& start, int span) {
        got.add({"quiet", span, start.value_or("none")});
      },
      [&](int code) { got.add({"error", code, ""}); });
  client().getUserInfo("u10002", [&](const LMUserInfo& u) { got.add({"user", 0, u.name()}); },
                       [&](int code) { got.add({"error", code, ""}); });
  client().getUserInfo("nobody", [&](const LMUserInfo& u) { got.add({"user", 0, u.name()}); },
                       [&](int code) { got.add({"user-error", code, ""}); });
  ASSERT_TRUE(got.await([](const Event&) { return true; }, 5));
  EXPECT_EQ(got.count(Is("error")), 0u);
  EXPECT_EQ(got.count(Is("blacklist", 1)), 1u);
  EXPECT_EQ(got.count(Is("notify g1002", 0)), 1u) << "blocked: do not disturb";
  EXPECT_EQ(got.count(Is("quiet", 480)), 1u);
  EXPECT_EQ(got.count(Is("user-error", 404)), 1u);
  for (const auto& e : got.events()) {
    if (e.kind == "blacklist") {
      EXPECT_EQ(e.text, "u10005");
    } else if (e.kind == "quiet") {
      EXPECT_EQ(e.text, "22:00:00");
    } else if (e.kind == "user") {
      EXPECT_EQ(e.text, service->UserById("u10002")->name);
    }
  }
}

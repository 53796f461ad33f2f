// Discussions, groups, chat rooms, blacklist, notification settings and users
// through the facade, checked on the frames the local service decoded.
#include <atomic>
#include <mutex>

#include "imlib/model/LMTextMessage.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "protocol-stack/lmsdk/store/SqliteConnection.h"
#include "tests/imlib/FacadeFixture.h"

using namespace facadetest;
using namespace imlib;

namespace {

// Counts the QUERY frames on one topic over the whole connection so far. Callers compare the count
// against a known figure: for example, 1 right after a discussion is created means exactly one
// refetch was asked.
size_t QueriesOf(lmpeer::MessagingService& s, const std::string& topic) {
  size_t n = 0;
  for (const auto& f : s.server().FramesOfType(lmnet::KMTP_QUERY)) n += f.topic == topic ? 1 : 0;
  return n;
}

// Queries other than pulls: the first pull may go out after the connect's
// answer, at any moment of a test.
template <class FrameList>
uint64_t QueriesBesidesPulls(const FrameList& frames) {
  // Checks both type and topic, so PUBLISH frames and pulls never raise the figure. Only requests
  // that an operation itself made are counted.
  uint64_t n = 0;
  for (const auto& f : frames) n += f.type == lmnet::KMTP_QUERY && f.topic != "pullMsg" ? 1 : 0;
  return n;
}

// Counts every callback; the flag says whether any was called.
struct Calls {
  // Atomic because the callbacks may run on the client's own threads while the test thread reads n
  // at the end.
  std::atomic<int> n{0};
  // Each factory returns a lambda that captures this. The Calls object must therefore outlive
  // every callback it handed out; the test keeps it on its stack until after its last check.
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

// Each operation below gets an empty id, an empty list or a negative count. Each must be refused
// locally: no query beyond pulls, no publish, and neither the success callback nor the error
// callback.
TEST_F(FacadeServicesTest, EmptyIdsSendNothingAndCallNothing) {
  connectAs("u10001");
  // Recomputed on every call, so it reads the frames received up to that moment.
  auto asked = [&] { return QueriesBesidesPulls(service->server().Frames()); };
  // Taken after connecting, so queries that the connect itself caused are left out of the
  // baseline.
  const uint64_t queries = asked();
  const uint64_t publishes = service->server().FrameCount(lmnet::KMTP_PUBLISH);
  Calls c;
  // The names only label the rows; the loop ignores them and runs the operations in order.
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
  // Run back to back without waiting. Anything one of them sent is caught by the count that
  // follows.
  for (const auto& [name, op] : ops) op();
  // A request that was sent would have been answered by now: one more
  // request that is answered shows the connection is idle.
  client().getBlacklist(nullptr, nullptr);
  // The wait asks for at least one more query, and the check below asks for exactly one more. An
  // extra query from the loop then fails the test rather than hanging it.
  ASSERT_TRUE(service->server().WaitFor([&](const auto& frames) { return QueriesBesidesPulls(frames) >= queries + 1; }));
  // With a baseline of 3, this expects 4: only the getBlacklist query. A 5 would mean one of the
  // refused operations reached the service.
  EXPECT_EQ(asked(), queries + 1);
  EXPECT_EQ(service->server().FrameCount(lmnet::KMTP_PUBLISH), publishes);
  // Refused calls stay silent: they do not answer through the error callback either.
  EXPECT_EQ(c.n.load(), 0);
}

// A chat room's notification status is answered locally and synchronously, without a query.
TEST_F(FacadeServicesTest, ChatRoomNotificationStatusIsAnsweredAtOnce) {
  connectAs("u10001");
  auto asked = [&] { return QueriesBesidesPulls(service->server().Frames()); };
  const uint64_t queries = asked();
  std::optional<int> got;
  client().getConversationNotificationStatus(ConversationType_CHATROOM, "chatroom1",
                                             [&](int s) { got = s; }, nullptr);
  // got is read as soon as the call returns. A value set later on another thread would leave it
  // empty and fail here.
  EXPECT_EQ(got, 1) << "before the call returned";
  EXPECT_EQ(asked(), queries);
}

TEST_F(FacadeServicesTest, CreatingADiscussionFetchesItAgainAndQuittingDoesNot) {
  connectAs("u10001");
  // Collects the callback events. await blocks until a matching event arrives, and the ASSERT
  // fails the test if none does.
  EventLog done;
  // 25 code points, emoji included: the first 20 go out, no pair is split.
  const std::string name = "周末联机😀😀😀abcdefghijklmnopqrs";
  client().createDiscussion(
      name, {"u10002", "u10003"},
      [&](const std::optional<LMDiscussion>& d) {
        // Packs the answer as "id|name", or "none" for an empty optional, so both parts can be
        // split apart after the callback.
        done.add({"created", 0, d ? d->discussionId + "|" + d->discussionName : "none"});
      },
      [&](int code) { done.add({"error", code, ""}); });
  ASSERT_TRUE(done.await(Is("created")));
  const auto created = done.events()[0].text;
  // Everything before the first '|' is the id; it is used later to quit the discussion.
  const std::string id = created.substr(0, created.find('|'));
  // The 20 code points kept are 4 Han characters, 3 emoji and the 13 letters a through m. The
  // letters from n onward are cut.
  EXPECT_EQ(created.substr(created.find('|') + 1), "周末联机😀😀😀abcdefghijklm");
  // Read right after the created event, so the refetch happened before the caller heard.
  EXPECT_EQ(QueriesOf(*service, "dizInf"), 1u) << "fetched again after creation";

  std::string sentName;
  // Parses the body of the crDiz request, to show the name was cut before it was sent and not only
  // in the answer.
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
  // Still 1, so quitting sent no dizInf query.
  EXPECT_EQ(QueriesOf(*service, "dizInf"), 1u) << "leaving fetches nothing";
}

TEST_F(FacadeServicesTest, RenamingCutsAt40CodePoints) {
  connectAs("u10001");
  EventLog done;
  std::string name;
  // 41 copies of a 3-byte UTF-8 character: 123 bytes, 41 code points.
  for (int i = 0; i < 41; ++i) name += "名";
  client().setDiscussionName("d1001", name, [&] { done.add({"ok", 0, ""}); },
                             [&](int code) { done.add({"error", code, ""}); });
  ASSERT_TRUE(done.await(Is("ok")));
  for (const auto& f : service->server().FramesOfType(lmnet::KMTP_QUERY)) {
    if (f.topic != "rename") continue;
    com::lucloud::sdk::RenameChannelInput in;
    ASSERT_TRUE(in.ParseFromString(f.body));
    // 40 code points of 3 bytes each give the first 120 bytes, so the cut falls on a character
    // boundary.
    EXPECT_EQ(in.channelname(), name.substr(0, 40 * 3));
  }
}

// Each read goes to the local service's sample data, and each answer is matched to its callback
// and its values.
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
  // Waits for five events of any kind, one for each request above.
  ASSERT_TRUE(got.await([](const Event&) { return true; }, 5));
  EXPECT_EQ(got.count(Is("error")), 0u);
  EXPECT_EQ(got.count(Is("blacklist", 1)), 1u);
  // The sample answer for g1002 is status 0.
  EXPECT_EQ(got.count(Is("notify g1002", 0)), 1u) << "blocked: do not disturb";
  // 480 is the span in the quiet-hours answer; the start time is checked as text below.
  EXPECT_EQ(got.count(Is("quiet", 480)), 1u);
  // The unknown user arrives through the error callback with 404. It is logged as "user-error", so
  // it does not count toward the error total above.
  EXPECT_EQ(got.count(Is("user-error", 404)), 1u);
  for (const auto& e : got.events()) {
    if (e.kind == "blacklist") {
      EXPECT_EQ(e.text, "u10005");
    } else if (e.kind == "quiet") {
      EXPECT_EQ(e.text, "22:00:00");
    } else if (e.kind == "user") {
      // Compared against the service's own record for u10002 rather than a literal.
      EXPECT_EQ(e.text, service->UserById("u10002")->name);
    }
  }
}

namespace {

// The topics of the QUERY and PUBLISH frames among `frames`, in order.
template <class Frames>
// What the operations asked: queries and publishes, without the pulls that a
// notification the service pushes meanwhile may start at any moment.
std::vector<std::string> TopicsIn(const Frames& frames) {
  // Keeps the order in which the frames arrived, so a row can compare a sequence such as invtDiz
  // followed by dizInf.
  std::vector<std::string> out;
  for (const auto& f : frames)
    if ((f.type == lmnet::KMTP_QUERY || f.type == lmnet::KMTP_PUBLISH) && f.topic != "pullMsg")
      out.push_back(f.topic);
  return out;
}
// A snapshot taken at the moment of the call; rows compare the slice added after their own
// snapshot.
std::vector<std::string> Topics(lmpeer::MessagingService& s) { return TopicsIn(s.server().Frames()); }

// Joins member ids with commas in list order. An empty optional gives "none"; an empty member list
// gives "".
std::string Members(const std::optional<LMDiscussion>& d) {
  if (!d) return "none";
  std::string out;
  for (const auto& m : d->memberIdList) out += (out.empty() ? "" : ",") + m;
  return out;
}

}  // namespace

// The operations of discussions, groups, chat rooms, the blacklist and the
// notification settings: what each asks the service, whether the discussion
// is fetched again before the caller hears, and what the service (or the
// store) holds afterwards, read back through the facade.
TEST_F(FacadeServicesTest, ServiceOperationsAskTheirTopicAndTakeEffect) {
  connectAs("u10001");
  // Builds a done/error pair that logs into the given EventLog. The lambdas hold the log by
  // reference, so it must outlive the operation.
  auto says = [](EventLog& got) { return std::make_pair(LMDoneCallback([&got] { got.add({"ok", 0, ""}); }),
                                                        LMCodeCallback([&got](int c) { got.add({"error", c, ""}); })); };
  auto discussion = [](EventLog& got) {
    return LMDiscussionCallback([&got](const std::optional<LMDiscussion>& d) { got.add({"ok", 0, Members(d)}); });
  };
  auto failed = [](EventLog& got) { return LMCodeCallback([&got](int c) { got.add({"error", c, ""}); }); };
  // Reads one status through the facade and waits for it.
  auto statusOf = [&](const std::function<void(LMStatusCallback, LMCodeCallback)>& ask) {
    EventLog got;
    ask([&got](int s) { got.add({"status", s, ""}); }, [&got](int c) { got.add({"error", c, ""}); });
    EXPECT_TRUE(got.await([](const Event&) { return true; }));
    // Returns the status on success and the negated code on error, so one integer comparison
    // covers both cases. For example, error 404 gives -404. If nothing arrived, it returns -100.
    return got.events().empty() ? -100 : got.events()[0].kind == "status" ? got.events()[0].code : -got.events()[0].code;
  };
  auto quiet = [&] {
    EventLog got;
    client().getConversationNotificationQuietHours(
        [&got](const std::optional<std::string>& start, int span) { got.add({"quiet", span, start.value_or("")}); },
        [&got](int c) { got.add({"error", c, ""}); });
    EXPECT_TRUE(got.await(Is("quiet")));
    // Formats the answer as "start/span", with an empty start when none is set: "23:30:00/30", or
    // "/0" after removal.
    return got.events().empty() ? std::string("none") : got.events()[0].text + "/" + std::to_string(got.events()[0].code);
  };
  // Reads the members as the service itself stores them, comma-joined; an unknown id gives "".
  const auto membersAtService = [&](const std::string& id) {
    auto d = service->DiscussionById(id);
    std::string out;
    for (const auto& m : d ? d->members : std::vector<std::string>{}) out += (out.empty() ? "" : ",") + m;
    return out;
  };

  // Sets / reads back a conversation's notification status.
  auto blocking = [&](uint64_t type, std::string target, bool blocked) {
    // type, target and blocked are copied into the lambda because it runs after blocking has
    // returned. client and failed are taken by reference from the test's scope.
    return std::function<void(EventLog&)>([&, type, target, blocked](EventLog& g) {
      client().setConversationNotificationStatus(type, target, blocked, [&g](int s) { g.add({"ok", s, ""}); },
                                                 failed(g));
    });
  };
  auto notifying = [&](uint64_t type, std::string target, int expected) {
    // Copies its arguments for the same reason as blocking; the check runs after each row's topics
    // have arrived.
    return std::function<void()>([&, type, target, expected] {
      EXPECT_EQ(statusOf([&](auto ok, auto err) { client().getConversationNotificationStatus(type, target, ok, err); }),
                expected);
    });
  };

  // One operation: the topics it must ask, the action, the expected ok text ("" skips that check)
  // and a check made afterwards.
  struct Row {
    const char* what;
    std::vector<std::string> topics;  // asked, in order, before the caller hears
    std::function<void(EventLog&)> run;
    std::string heard;  // the text of the "ok" event
    std::function<void()> check;
  };
  // Rows run in order and build on each other. d1001 gains u10003 before u10004 is removed.
  // chatroom2 is joined before it is quit. g3001 is synced before it is left. u10004 is
  // blacklisted before being removed.
  const std::vector<Row> rows = {
      {"add members, then the discussion again", {"invtDiz", "dizInf"},
       [&](EventLog& g) { client().addMemberToDiscussion("d1001", {"u10003"}, discussion(g), failed(g)); },
       "u10001,u10002,u10004,u10003",
       [&] { EXPECT_EQ(membersAtService("d1001"), "u10001,u10002,u10004,u10003"); }},
      {"remove a member, then the discussion again", {"evctDiz", "dizInf"},
       [&](EventLog& g) { client().removeMemberFromDiscussion("d1001", "u10004", discussion(g), failed(g)); },
       "u10001,u10002,u10003",
       [&] { EXPECT_EQ(membersAtService("d1001"), "u10001,u10002,u10003"); }},
      {"invite status closed (1), then the discussion again", {"pdOpen", "dizInf"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().setDiscussionInviteStatus("d1001", false, ok, err); },
       "", [&] { EXPECT_EQ(service->DiscussionById("d1001")->inviteStatus, 1) << "1: closed"; }},
      {"invite status open (0), then the discussion again", {"pdOpen", "dizInf"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().setDiscussionInviteStatus("d1001", true, ok, err); },
       "", [&] { EXPECT_EQ(service->DiscussionById("d1001")->inviteStatus, 0) << "0: open"; }},
      {"join a chat room, then its newest messages", {"joinChrm", "chrmPull"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().joinChatRoom("chatroom2", 0, ok, err); }, "", [] {}},
      {"quit the chat room: its stored messages go", {"exitChrm"},
       [&](EventLog& g) {
         // Stores a message in the room first, so the check can show that quitting removed it.
         client().insertMessage(ConversationType_CHATROOM, "chatroom2", "u10002",
                                LMTextMessage::messageWithContent("房间里的话"));
         auto [ok, err] = says(g);
         client().quitChatRoom("chatroom2", ok, err);
       },
       "",
       [&] { EXPECT_TRUE(client().getLatestMessages(ConversationType_CHATROOM, "chatroom2", 5)->empty()); }},
      {"sync groups: the hashes differ, the list goes", {"uGcmpr", "pGrps"},
       [&](EventLog& g) {
         auto [ok, err] = says(g);
         // Includes g3001, which a later row quits.
         client().syncGroups({{"g1001", "砖趣建筑群", ""}, {"g3001", "新的群", ""}}, ok, err);
       },
       "", [] {}},
      {"join a group", {"joinGrp"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().joinGroup("g1002", "红石研究所", ok, err); }, "", [] {}},
      {"quit a group", {"exitGrp"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().quitGroup("g3001", ok, err); }, "", [] {}},
      {"blacklist add", {"addBlack"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().addToBlacklist("u10004", ok, err); }, "",
       [&] { EXPECT_EQ(statusOf([&](auto ok, auto err) { client().getBlacklistStatus("u10004", ok, err); }), 101)
             << "101: on the list"; }},
      {"blacklist remove", {"rmBlack"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().removeFromBlacklist("u10004", ok, err); }, "",
       [&] { EXPECT_EQ(statusOf([&](auto ok, auto err) { client().getBlacklistStatus("u10004", ok, err); }), 0); }},
      {"quiet hours set", {"addUnpush"},
       [&](EventLog& g) {
         auto [ok, err] = says(g);
         client().setConversationNotificationQuietHours("23:30:00", 30, ok, err);
       },
       "", [&] { EXPECT_EQ(quiet(), "23:30:00/30"); }},
      {"quiet hours removed", {"delUnpush"},
       [&](EventLog& g) { auto [ok, err] = says(g); client().removeConversationNotificationQuietHours(ok, err); },
       "", [&] { EXPECT_EQ(quiet(), "/0"); }},
      {"a group's notifications blocked (0: do not disturb)", {"blkDPush"},
       blocking(ConversationType_GROUP, "g1001", true), "", notifying(ConversationType_GROUP, "g1001", 0)},
      {"a private conversation's notifications on again", {"unblkPPush"},
       blocking(ConversationType_PRIVATE, "u10002", false), "",
       notifying(ConversationType_PRIVATE, "u10002", 1)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Counted before the row runs, so only what this row asks is compared.
    const size_t before = Topics(*service).size();
    EventLog got;
    row.run(got);
    ASSERT_TRUE(got.await([](const Event&) { return true; }));
    // The first event must be ok; on failure, the error code is printed.
    ASSERT_EQ(got.events()[0].kind, "ok") << got.events()[0].code;
    if (!row.heard.empty()) {
      EXPECT_EQ(got.events()[0].text, row.heard);
    }
    // A refetch started with the answer may reach the service just after it.
    const auto until = before + row.topics.size();
    // Waits until the row's topics have all arrived. For example, with before 7 and two topics, it
    // waits for at least 9.
    EXPECT_TRUE(service->server().WaitFor([&](const auto& frames) { return TopicsIn(frames).size() >= until; }));
    const auto all = Topics(*service);
    // The slice from before to the end must equal the row's topics exactly, so a missing,
    // reordered or extra topic fails.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), row.topics);
    // Runs after the topics arrived, so reads made through the facade or the service see the
    // operation's effect.
    row.check();
  }
}

// Leaving a chat room deletes its stored messages whatever the server
// answers: here there is no connection, and the error still comes after.
TEST_F(FacadeServicesTest, QuittingAChatRoomOfflineStillDeletesItsMessages) {
  connectAs("u10001");
  // Disconnects and waits for the channel threads, so that the quit below finds no connection.
  client().disconnect(false);
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  client().insertMessage(ConversationType_CHATROOM, "chatroom1", "u10002",
                         LMTextMessage::messageWithContent("大家晚上好"));
  ASSERT_EQ(client().getLatestMessages(ConversationType_CHATROOM, "chatroom1", 5)->size(), 1u);
  EventLog got;
  client().quitChatRoom("chatroom1", [&] { got.add({"ok", 0, ""}); }, [&](int c) { got.add({"error", c, ""}); });
  // Checked before the answer is awaited: the messages are deleted during the call itself, not
  // when the server replies.
  EXPECT_TRUE(client().getLatestMessages(ConversationType_CHATROOM, "chatroom1", 5)->empty());
  ASSERT_TRUE(got.await([](const Event&) { return true; }));
  // With no connection, the answer is an error.
  EXPECT_EQ(got.events()[0].kind, "error");
}

// The service names users from the community's state file, as the local runs
// do: a test renames one there.
class FacadeUserRecordTest : public FacadeFixture {
 protected:
  // Writes a fresh SQLite state file holding u10002 and u10003 with names and portraits, and
  // points the service's options at it.
  void shapeService(lmpeer::MessagingService::Options& options) override {
    options.communityState = (dir.path() / "community-service.db").string();
    lmsdk::SqliteConnection db;
    ASSERT_EQ(db.open(options.communityState), SQLITE_OK);
    ASSERT_EQ(db.exec("CREATE TABLE users(id INTEGER PRIMARY KEY, im_name TEXT NOT NULL, im_token TEXT NOT NULL,"
                      " nike TEXT NOT NULL, head_img TEXT NOT NULL);"
                      "INSERT INTO users VALUES(10002, 'u10002', 'sample-token-10002', '红石工程师', 'r.png');"
                      "INSERT INTO users VALUES(10003, 'u10003', 'sample-token-10003', '苦力怕克星', 'c.png');"),
              SQLITE_OK);
  }
  // Runs SQL on the same state file, so the service's next answer for that user carries the
  // changed row.
  void rename(const std::string& sql) {
    lmsdk::SqliteConnection db;
    ASSERT_EQ(db.open((dir.path() / "community-service.db").string()), SQLITE_OK);
    ASSERT_EQ(db.exec(sql.c_str()), SQLITE_OK);
  }
  // The user as the facade answers him now ("" until answered).
  std::string nameOf(const std::string& userId) {
    // Shared, so the callbacks stay valid even if they run after nameOf has returned.
    auto name = std::make_shared<std::string>();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    client().getUserInfo(
        userId,
        [name, answered](const LMUserInfo& u) {
          *name = u.name() + " " + u.portraitUri();
          *answered = true;
        },
        [answered](int) { *answered = true; });
    // Polls until either callback has run. After an error, name stays "".
    EXPECT_TRUE(eventually([&] { return answered->load(); }));
    return *name;
  }
  // Counts the userInf queries made for one user id over the whole run.
  size_t asked(const std::string& userId) {
    size_t n = 0;
    for (const auto& f : service->server().FramesOfType(lmnet::KMTP_QUERY))
      n += f.topic == "userInf" && f.targetId == userId ? 1 : 0;
    return n;
  }
  void reconnect() {
    client().disconnect(false);
    // Counted before connecting, so an earlier connect-ok cannot satisfy the wait.
    const size_t before = log.count(Is("connect-ok"));
    imlib::LMIMClient::connect(tokenOf("u10001"), recorder);
    ASSERT_TRUE(log.await(Is("connect-ok"), before + 1));
  }
  // Every user told changed (kLMUserInfoChangedNotification) since the
  // fixture started: "<id> <name> <portrait>".
  std::vector<std::string> toldNames() {
    // Returns a copy made under the lock, because the observer may append from another thread.
    std::lock_guard lock(toldMutex_);
    return told_;
  }

 private:
  std::mutex toldMutex_;
  std::vector<std::string> told_;
  // Registered when the fixture object is built, so every change notification during the test is
  // recorded. The token is kept as a member for the fixture's lifetime.
  platform::ObserverToken toldObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kLMUserInfoChangedNotification, [this](const platform::Notification& n) {
        std::lock_guard lock(toldMutex_);
        // Only notifications whose object holds an LMUserInfo are recorded.
        if (const auto* u = std::any_cast<LMUserInfo>(&n.object))
          told_.push_back(u->userId() + " " + u->name() + " " + u->portraitUri());
      });
};

// A user's row is answered from the store at once and asked of the service
// again once per connection; a new name or portrait is kept and told once,
// an unchanged one is not told. Asked while offline, a row is asked again
// as the next connection is accepted.
TEST_F(FacadeUserRecordTest, AStoredUserIsAskedAgainOncePerConnectionAndANewRecordIsKeptAndTold) {
  connectAs("u10001");
  EXPECT_EQ(nameOf("u10002"), "红石工程师 r.png");
  EXPECT_EQ(nameOf("u10003"), "苦力怕克星 c.png");
  // u10002 was asked once by the first nameOf call.
  EXPECT_EQ(asked("u10002"), 1u) << "fetched: not asked again on this connection";

  rename("UPDATE users SET nike = '红石大师', head_img = 'r2.png' WHERE id = 10002;");
  // After the rename, the old values still come from the store, and no new query is sent.
  EXPECT_EQ(nameOf("u10002"), "红石工程师 r.png") << "the store's row at once";
  EXPECT_EQ(asked("u10002"), 1u);

  ASSERT_NO_FATAL_FAILURE(reconnect());
  ASSERT_TRUE(eventually([&] { return !toldNames().empty(); }));
  // Only u10002 is told: u10003's row came back unchanged.
  EXPECT_EQ(toldNames(), std::vector<std::string>{"u10002 红石大师 r2.png"});
  EXPECT_EQ(nameOf("u10002"), "红石大师 r2.png") << "kept";
  // Asked again on the new connection even though unchanged, but not told.
  EXPECT_TRUE(eventually([&] { return asked("u10003") == 2u; })) << "asked again, unchanged";
  EXPECT_EQ(asked("u10002"), 2u) << "once on this connection";

  // Answered while offline: asked once the next connection is accepted.
  client().disconnect(false);
  // Renamed while offline, so nameOf answers from the store without reaching the service.
  rename("UPDATE users SET nike = '新苦力怕' WHERE id = 10003;");
  EXPECT_EQ(nameOf("u10003"), "苦力怕克星 c.png");
  ASSERT_NO_FATAL_FAILURE(reconnect());
  ASSERT_TRUE(eventually([&] { return toldNames().size() == 2u; }));
  EXPECT_EQ(toldNames().back(), "u10003 新苦力怕 c.png");
  EXPECT_EQ(nameOf("u10003"), "新苦力怕 c.png");
  // Still two, so later answers added nothing more.
  EXPECT_EQ(toldNames().size(), 2u) << "an unchanged answer is not told";
}

// A stored user nobody asked for before the connection (the store kept him
// from an earlier session) is asked of the service again when he is first
// shown on it: the store's row at once, then the new one, kept and told.
TEST_F(FacadeUserRecordTest, AStoredUserFirstShownAfterTheConnectionIsAskedAgainOnIt) {
  connectAs("u10001");
  EXPECT_EQ(nameOf("u10002"), "红石工程师 r.png");
  // The name read before the logout came from one query; the next connection does not repeat it.
  client().logout();  // nobody is answered from this store any more
  ASSERT_TRUE(lmnet::WaitForChannelThreads());
  clock->advance(std::chrono::seconds(3));  // past the channel's reuse window
  rename("UPDATE users SET nike = '红石大师', head_img = 'r2.png' WHERE id = 10002;");

  const size_t connected = log.count(Is("connect-ok"));
  imlib::LMIMClient::connect(tokenOf("u10001"), recorder);
  ASSERT_TRUE(log.await(Is("connect-ok"), connected + 1));
  // Only the query from before the logout so far.
  EXPECT_EQ(asked("u10002"), 1u) << "not asked by the connection: nobody showed him yet";
  EXPECT_EQ(nameOf("u10002"), "红石工程师 r.png") << "the store's row at once";
  ASSERT_TRUE(eventually([&] { return !toldNames().empty(); })) << "asked again on this connection";
  EXPECT_EQ(toldNames(), std::vector<std::string>{"u10002 红石大师 r2.png"});
  EXPECT_EQ(nameOf("u10002"), "红石大师 r2.png") << "kept";
  // One more query on this connection, made when nameOf first showed him.
  EXPECT_EQ(asked("u10002"), 2u) << "once on this connection";
}

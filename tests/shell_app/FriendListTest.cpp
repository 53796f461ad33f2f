/*
 * Tests the friend directory that the chat kit reads. ZVUtils::loadFriendList asks the community
 * peer's attentionUser action, page by page, for the follows of appUserId, and an accepted load
 * replaces FriendList's entry list and its map from chat user id to account id together. The
 * fixture installs its virtual clock, main loop and HTTP client as the shared ones and points the
 * settings at the peer, so replies are handled only while the loop runs. The cases cover how rows
 * become entries, which changes are announced, paging and its cap, replies that leave the old
 * directory in place, replies for a user no longer logged in, and readers on other threads.
 */
#include "shell/friends/FriendList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Console.h"
#include "platform/core/MainLoop.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "shell/AppConstants.h"
#include "shell/AppSettings.h"
#include "shell/ZVUtils.h"
#include "shell/friends/FollowedUsers.h"
#include "testpeers/community/CommunityPeer.h"
#include "testpeers/community/SampleCommunity.h"

using imlib::LMUserInfo;
using shell::FriendList;
using testpeers::CommunityPeer;
using testpeers::PeerReply;

namespace {

using Map = std::map<std::string, std::string>;

struct FriendListTest : ::testing::Test {
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
  CommunityPeer peer{CommunityPeer::Options{true, 0, clock}};
  std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>(loop);

  void SetUp() override {
    platform::Clock::setShared(clock);
    platform::MainLoop::setShared(loop);
    platform::HttpClient::setShared(http);
    shell::AppSettings settings;
    settings.useCommunityOrigin(peer.origin());
    shell::setAppSettings(settings);
    FriendList::reset();
    // appUserId 0 means logged out, so nothing is sent until a test picks a user.
    shell::appUserId = 0;
  }
  void TearDown() override { FriendList::reset(); }

  // Loads for `userId` and runs the main loop until the reply was handled.
  void load(int64_t userId) {
    shell::appUserId = userId;
    shell::ZVUtils::loadFriendList();
    // The wait ends when no HTTP request is pending, and the paging cases rely on that covering
    // every page of one load.
    ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
  }
  void seed() {
    // A known one-entry directory, "old" mapped to account "99", lets a case tell a refused load
    // (still "old") from an accepted one.
    FriendList::replace({LMUserInfo("old", "旧朋友", "")}, {{"old", "99"}});
  }
};

std::vector<std::string> userIds(const std::vector<LMUserInfo>& list) {
  std::vector<std::string> ids;
  for (const auto& u : list) ids.push_back(u.userId());
  return ids;
}

TEST_F(FriendListTest, RowsBecomeEntriesInOrderAndTheMapKeepsTheLastAccountOfARepeatedId) {
  peer.scriptOnce("attentionUser", PeerReply::ok(R"({"data":[
      {"id":12,"name":"u12","nike":"方块侠","headImg":"http://img/12.png"},
      {"id":"34","name":"u34","nike":"红石匠"},
      {"id":56,"name":"u12","nike":"又是u12","headImg":"http://img/56.png"}]})"));
  load(7);

  auto request = peer.requestsFor("attentionUser");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].method, "GET");
  EXPECT_EQ(request[0].param("id"), "7");
  EXPECT_EQ(request[0].param("page"), "1");

  auto list = FriendList::imUserInfoList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], LMUserInfo("u12", "方块侠", "http://img/12.png"));
  EXPECT_EQ(list[1], LMUserInfo("u34", "红石匠", ""));  // no "headImg": empty portrait
  EXPECT_EQ(list[2].name(), "又是u12");
  // Entries keep row order, repeats included, but the map is keyed by chat name, so the later row
  // with id 56 overwrites u12's account 12.
  EXPECT_EQ(FriendList::imFriendMap(), (Map{{"u12", "56"}, {"u34", "34"}}));
  // The providers' lookups: the first entry with the id, none for a stranger.
  EXPECT_EQ(FriendList::userInfo("u12")->name(), "方块侠");
  EXPECT_FALSE(FriendList::userInfo("u5"));
  EXPECT_EQ(FriendList::accountId("u34"), "34");
}

// A load tells which users the directory answers otherwise (first entry
// new, gone, renamed or with another avatar); one that changes nobody tells
// nothing.
TEST_F(FriendListTest, ALoadTellsWhomItAnswersOtherwise) {
  // Starting from "old": step 1 keeps old and adds u12, and the repeat of u12 is not its first
  // entry, so only u12 is told; step 2 drops old, renames u12 and adds u34; step 3 changes only
  // u12's avatar; step 4 repeats step 3 and posts nothing.
  std::vector<std::vector<std::string>> told;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      shell::kFriendDirectoryChangedNotification, [&](const platform::Notification& n) {
        // any_cast on a pointer gives null when the object holds another type, so a notification
        // without an id vector is ignored.
        if (const auto* ids = std::any_cast<std::vector<std::string>>(&n.object)) told.push_back(*ids);
      });
  seed();
  struct Step {
    const char* rows;
    std::vector<std::vector<std::string>> told;
  };
  const Step steps[] = {
      {R"([{"id":1,"name":"old","nike":"旧朋友","headImg":""},{"id":12,"name":"u12","nike":"方块侠","headImg":"12.png"},
          {"id":56,"name":"u12","nike":"又是u12","headImg":"56.png"}])",
       {{"u12"}}},
      {R"([{"id":12,"name":"u12","nike":"钻石侠","headImg":"12.png"},{"id":34,"name":"u34","nike":"红石匠"}])",
       {{"old", "u12", "u34"}}},
      {R"([{"id":12,"name":"u12","nike":"钻石侠","headImg":"3.png"},{"id":34,"name":"u34","nike":"红石匠"}])",
       {{"u12"}}},
      {R"([{"id":12,"name":"u12","nike":"钻石侠","headImg":"3.png"},{"id":34,"name":"u34","nike":"红石匠"}])", {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.rows);
    told.clear();
    peer.scriptOnce("attentionUser", PeerReply::ok(std::string(R"({"data":)") + step.rows + "}"));
    load(7);
    EXPECT_EQ(told, step.told);
  }
}

TEST_F(FriendListTest, SampleCommunityFollowsReachTheDirectory) {
  load(10001);  // follows three users in the sample community
  auto list = FriendList::imUserInfoList();
  ASSERT_EQ(list.size(), 3u);
  for (const auto& u : list) {
    EXPECT_FALSE(u.userId().empty());
    ASSERT_TRUE(FriendList::accountId(u.userId()));
  }
}

TEST_F(FriendListTest, FollowsPastTheServicesFirstPageReachTheDirectory) {
  // 25 follows: the service's pages of 20 hold them as 20 and 5.
  peer.community()->write([](testpeers::SampleData& d) { d.addFollowedUsers(10001, 22); });
  load(10001);
  std::vector<std::string> pages;
  for (const auto& r : peer.requestsFor("attentionUser")) pages.push_back(r.param("page"));
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2"}));
  auto list = FriendList::imUserInfoList();
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0].userId(), "u10002");
  EXPECT_EQ(list[24], LMUserInfo("u20022", "砖友22", peer.origin() + "/images/avatar_20022.png"));
  // Its portrait in a chat opens its page.
  EXPECT_EQ(FriendList::accountId("u20022"), "20022");
}

TEST_F(FriendListTest, PagesAreAskedWhileThePagingSaysRowsAreLeftAndTakenAllOrNone) {
  // Builds a reply with the given paging fields and one row per letter named "u" plus that letter;
  // every row has id 1, so only the names tell rows apart.
  auto page = [](const char* paging, const char* ids) {
    std::string rows;
    for (const char* c = ids; *c; ++c)
      rows += std::string(rows.empty() ? "" : ",") + R"({"id":1,"name":"u)" + std::string(1, *c) + R"(","nike":"n"})";
    return PeerReply::ok(std::string("{") + paging + (*paging ? "," : "") + R"("data":[)" + rows + "]}");
  };
  struct Case {
    const char* what;
    std::vector<PeerReply> replies;
    std::vector<std::string> expectedIds;
    size_t pagesAsked;
  };
  // Each page of a list of five in pages of two says so.
  const char* threePages = R"("pageCount":3,"pageSize":2,"allCount":5)";
  // Four users in five rows (one of them twice), in pages of two.
  const char* fourUsersInFiveRows = R"("pageCount":3,"pageSize":2,"allCount":4)";
  // A load stops at the page count, once the distinct users reach allCount, or at a page with no
  // rows, and keeps what it gathered; a later page that fails or has no row array throws away the
  // earlier pages and leaves the seeded directory.
  const std::vector<Case> cases = {
      {"every page up to the page count", {page(threePages, "ab"), page(threePages, "cd"), page(threePages, "e")},
       {"ua", "ub", "uc", "ud", "ue"}, 3},
      {"no paging fields: the first page is the list", {page("", "ab")}, {"ua", "ub"}, 1},
      {"the rows reach the count before the pages do",
       {page(R"("pageCount":4,"allCount":2)", "ab")}, {"ua", "ub"}, 1},
      {"a row a service repeats counts once toward the users it names",
       {page(fourUsersInFiveRows, "ab"), page(fourUsersInFiveRows, "bc"), page(fourUsersInFiveRows, "d")},
       {"ua", "ub", "ub", "uc", "ud"}, 3},
      {"a page without rows ends the list (it shrank meanwhile)",
       {page(threePages, "ab"), page(threePages, ""), page(threePages, "e")}, {"ua", "ub"}, 2},
      {"a refused later page changes nothing", {page(threePages, "ab"), PeerReply::failure("忙")}, {"old"}, 2},
      {"a later page without rows array changes nothing",
       {page(threePages, "ab"), PeerReply::ok(R"({"data":null})")}, {"old"}, 2},
      {"a failed later page changes nothing", {page(threePages, "ab"), PeerReply::httpStatus(500)}, {"old"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed();
    // Clearing scripts and the log makes each case count only its own requests.
    peer.clearScripts();
    peer.clearLog();
    for (const auto& r : c.replies) peer.scriptOnce("attentionUser", r);
    load(7);
    EXPECT_EQ(userIds(FriendList::imUserInfoList()), c.expectedIds);
    auto asked = peer.requestsFor("attentionUser");
    ASSERT_EQ(asked.size(), c.pagesAsked);
    // Pages are asked in order from 1, one number per request.
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].param("page"), std::to_string(i + 1));
  }
}

TEST_F(FriendListTest, AServiceWhosePagingNeverEndsStillEndsTheLoad) {
  // Every reply says ten thousand pages of two are left.
  struct Case {
    const char* what;
    bool newUsersOnEveryPage;  // else page 1 whatever page is asked
    std::vector<std::string> pagesAsked;
    size_t users;
  };
  std::vector<std::string> upToTheCap;
  for (int64_t p = 1; p <= shell::FollowedUsers::kMaxPages; ++p) upToTheCap.push_back(std::to_string(p));
  // Same two users on every page: the second page adds nobody new, so it is not taken and the load
  // ends after page 2 with two entries. New users on every page: the load ends at
  // FollowedUsers::kMaxPages pages, two entries each.
  const std::vector<Case> cases = {
      {"the same users again: that page is not taken and ends the load", false, {"1", "2"}, 2},
      {"new users on every page: the load ends at the cap", true, upToTheCap,
       2 * static_cast<size_t>(shell::FollowedUsers::kMaxPages)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed();
    peer.clearLog();
    // The handler builds each reply from its request: ids and names are the page number followed
    // by a or b, or always page 1's when fresh is false.
    peer.setAct("attentionUser", [fresh = c.newUsersOnEveryPage](const testpeers::PeerRequest& r) {
      const std::string page = fresh ? r.param("page") : "1";
      std::string rows;
      for (const char* n : {"a", "b"})
        rows += std::string(rows.empty() ? "" : ",") + R"({"id":")" + page + n + R"(","name":"u)" + page + n +
                R"(","nike":"n"})";
      return PeerReply::ok(R"({"pageCount":10000,"pageSize":2,"allCount":20000,"data":[)" + rows + "]}");
    });
    load(7);
    std::vector<std::string> pages;
    for (const auto& r : peer.requestsFor("attentionUser")) pages.push_back(r.param("page"));
    EXPECT_EQ(pages, c.pagesAsked);
    auto list = FriendList::imUserInfoList();
    ASSERT_EQ(list.size(), c.users);
    EXPECT_EQ(list.front().userId(), "u1a");
    EXPECT_EQ(list.back().userId(), c.newUsersOnEveryPage ? "u" + pages.back() + "b" : "u1b");
  }
}

TEST_F(FriendListTest, AnAcceptedFollowReloadsTheDirectoryWhileTheTokenLives) {
  seed();
  shell::appUserId = 10001;
  // While the returned token is held, a follow-change notification starts a load for appUserId;
  // resetting it stops that, so the second post below sends no request and the seeded directory
  // stays.
  auto token = FriendList::reloadOnFollowChanges();
  platform::NotificationCenter::defaultCenter().post(shell::kFollowedUsersChangedNotification);
  ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
  // The sample community's follows of user 10001 come back as u10002, u10003 and u10004.
  EXPECT_EQ(userIds(FriendList::imUserInfoList()), (std::vector<std::string>{"u10002", "u10003", "u10004"}));

  token.reset();
  seed();
  platform::NotificationCenter::defaultCenter().post(shell::kFollowedUsersChangedNotification);
  ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
  EXPECT_EQ(peer.requestsFor("attentionUser").size(), 1u);
  EXPECT_EQ(userIds(FriendList::imUserInfoList()), std::vector<std::string>{"old"});
}

TEST_F(FriendListTest, OnlyAnOkReplyWithARowArrayReplacesTheDirectory) {
  struct Case {
    const char* what;
    PeerReply reply;
    std::vector<std::string> expectedIds;
    const char* consoleFragment;
  };
  // Only state "ok" in lower case with an array under "data" replaces the directory, and an empty
  // array empties list and map alike; HTTP and JSON failures are also written to the console with
  // "Error: ".
  const std::vector<Case> cases = {
      {"empty row array empties both", PeerReply::ok(R"({"data":[]})"), {}, nullptr},
      {"state other than ok", PeerReply::failure("服务器错误"), {"old"}, nullptr},
      {"state in other letter case", PeerReply::json(R"({"state":"OK","dataObject":{"data":[]}})"), {"old"}, nullptr},
      {"data is no array", PeerReply::ok(R"({"data":{"id":1}})"), {"old"}, nullptr},
      {"HTTP failure", PeerReply::httpStatus(500), {"old"}, "Error: "},
      {"body is no JSON", PeerReply::raw("<html>"), {"old"}, "Error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed();
    platform::ConsoleCapture console;
    peer.scriptOnce("attentionUser", c.reply);
    load(7);
    EXPECT_EQ(userIds(FriendList::imUserInfoList()), c.expectedIds);
    // List and map are replaced together, so one is empty just when the other is.
    EXPECT_EQ(FriendList::imFriendMap().empty(), c.expectedIds.empty());
    if (c.consoleFragment) {
      EXPECT_TRUE(console.contains(c.consoleFragment));
    }
  }
}

TEST_F(FriendListTest, LoggedOutSendsNothingAndKeepsTheDirectory) {
  seed();
  load(0);
  EXPECT_TRUE(peer.requestsFor("attentionUser").empty());
  EXPECT_EQ(userIds(FriendList::imUserInfoList()), std::vector<std::string>{"old"});
}

TEST_F(FriendListTest, AReplyForAUserWhoIsNoLongerLoggedInIsDropped) {
  // Logged out, or another user logged in, while the load was on its way.
  for (int64_t userNow : {int64_t{0}, int64_t{8}}) {
    SCOPED_TRACE(userNow);
    seed();
    // held() keeps the reply at the peer until release, so appUserId can change while the request
    // for user 7 is in flight; the reply is dropped whether the user logged out (0) or another
    // logged in (8).
    peer.scriptOnce("attentionUser", PeerReply::ok(R"({"data":[{"id":12,"name":"u12","nike":"a"}]})").held());
    shell::appUserId = 7;
    shell::ZVUtils::loadFriendList();
    // Waiting until the peer holds the request makes the user change happen after the request was
    // sent.
    ASSERT_TRUE(peer.waitForHeld(1));
    shell::appUserId = userNow;
    peer.release("attentionUser");
    ASSERT_TRUE(loop->runUntil([&] { return http->pendingCount() == 0; }));
    EXPECT_EQ(userIds(FriendList::imUserInfoList()), std::vector<std::string>{"old"});
    EXPECT_EQ(FriendList::imFriendMap(), (Map{{"old", "99"}}));
  }
}

TEST_F(FriendListTest, ReadersOnOtherThreadsSeeWholeDirectories) {
  // The chat kit reads from its own threads while loads replace the
  // directory. Every load has its own ids and its own size, so a reader that
  // got the list of one load with the map of another, or a list caught half
  // written, holds a set of ids that no load gave.
  std::vector<FriendList::Directory> loads;
  for (int n = 0; n < 4; ++n) {
    FriendList::Directory d;
    // Load 2, for instance, has five entries L2u0 to L2u4 mapped to accounts 200 to 204.
    for (int k = 0; k < 2 * n + 1; ++k) {  // 1, 3, 5, 7 entries
      std::string id = "L" + std::to_string(n) + "u" + std::to_string(k);
      d.list.emplace_back(id, "n", "");
      d.map[id] = std::to_string(100 * n + k);
    }
    loads.push_back(std::move(d));
  }
  auto isOneLoad = [&](const FriendList::Directory& seen) {
    if (seen.list.empty() && seen.map.empty()) return true;  // before the first load
    for (const auto& load : loads)
      if (userIds(seen.list) == userIds(load.list) && seen.map == load.map) return true;
    return false;
  };

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      while (!stop) {
        // directory() must hand back list and map from the same replace; any mix, or a
        // half-written list, fails isOneLoad and counts as torn.
        if (!isOneLoad(FriendList::directory())) ++torn;
        ++reads;
      }
    });
  // Keep replacing until the readers have read a good many times.
  for (size_t i = 0; i < 2000 || reads < 4000; ++i) {
    const auto& load = loads[i % loads.size()];
    FriendList::replace(load.list, load.map);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
}

// An unset name reads as 用户 followed by the user id; once setName is called, even with an empty
// string, that value is returned instead.
TEST(LMUserInfoTest, UnsetNameReadsAsUserFollowedByTheId) {
  LMUserInfo info;
  EXPECT_EQ(info.name(), "用户");
  info.setUserId("u42");
  EXPECT_EQ(info.name(), "用户u42");
  info.setName("");
  EXPECT_EQ(info.name(), "");  // a given name is kept, even an empty one
  EXPECT_EQ(info.portraitUri(), "");
}

}  // namespace

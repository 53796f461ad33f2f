// Message digests and which received contents are announced.
#include <gmock/gmock.h>

#include <map>
#include <thread>

#include "imkit/core/LMKitNotifications.h"
#include "imkit/core/LMMessageUtility.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "tests/imkit/KitFixture.h"

namespace imkit::testing {
namespace {

using Content = std::shared_ptr<imlib::LMMessageContent>;

// BigPicture adds nothing to LMImageMessage; it shows that digests and announcements match the
// exact class, since a subclass gets neither.
class BigPicture : public imlib::LMImageMessage {};

// A content only the voice calls would bring: announced, without a digest.
class CallAccepted : public imlib::LMMessageContent {
 public:
  // The function-local static makes one LMContentType per process, so type() and contentType()
  // always return the same object.
  static const imlib::LMContentType& type() {
    static auto t = imlib::LMContentType::of<CallAccepted>("CallAccepted", "Test:Accept", 0);
    return t;
  }
  const imlib::LMContentType& contentType() const override { return type(); }
};

// Answers synchronously from names, or, when answerLate is set, stores each completion in later
// for the test to call.
class Names : public LMIMUserInfoFetcherDelegagte {
 public:
  std::map<std::string, std::string> names;
  std::vector<Completion> later;  // when set to answer late
  bool answerLate = false;
  void getUserInfoWithUserId(const std::string& id, Completion completion) override {
    if (answerLate) {
      later.push_back(std::move(completion));
      return;
    }
    auto it = names.find(id);
    // An id missing from names is answered with nullopt.
    completion(it == names.end() ? std::nullopt : std::optional(imlib::LMUserInfo(id, it->second, "")));
  }
};

// The type number picks the sentence, as the cases below show: 1 invite, 2 leave, 3 rename, 4
// remove, 5 invitation setting. The extension carries the member ids or the new value.
Content notice(int64_t type, std::optional<std::string> operatorId, std::optional<std::string> extension) {
  return imlib::LMDiscussionNotification::notificationWithType(type, std::move(operatorId), std::move(extension));
}

TEST_F(KitTest, DigestsAndAnnouncementsByExactClass) {
  // Registered with no digest, CallAccepted is announced but has no digest. Kinds not in the
  // announced set, such as the hand-shake, the contact notice and subclasses, are not announced.
  LMMessageUtility::addAnnouncedType(CallAccepted::type(), std::nullopt);
  // A text with an empty content gives the digest "", while a text with no content gives nullopt.
  // The rich card and location digests keep their surrounding spaces.
  struct Case {
    const char* name;
    Content content;
    std::optional<std::string> digest;
    bool announced;
  } cases[] = {
      {"picture", std::make_shared<imlib::LMImageMessage>(), "［图片］", true},
      {"text", imlib::LMTextMessage::messageWithContent("搭个城堡"), "搭个城堡", true},
      {"empty text", imlib::LMTextMessage::messageWithContent(""), "", true},
      {"text without a text", std::make_shared<imlib::LMTextMessage>(), std::nullopt, true},
      {"voice", std::make_shared<imlib::LMVoiceMessage>(), "［语音］", true},
      {"rich card", std::make_shared<imlib::LMRichContentMessage>(), " [图文] ", true},
      {"location", std::make_shared<imlib::LMLocationMessage>(), " [位置] ", true},
      {"information", imlib::LMInformationNotificationMessage::notificationWithMessage(std::string("已拒收"), {}),
       "已拒收", true},
      {"information without a text", std::make_shared<imlib::LMInformationNotificationMessage>(), std::nullopt, true},
      {"call accepted", std::make_shared<CallAccepted>(), std::nullopt, true},
      {"picture subclass", std::make_shared<BigPicture>(), std::nullopt, false},
      {"hand-shake", std::make_shared<imlib::LMHandShakeMessage>(), std::nullopt, false},
      {"contact notice", std::make_shared<imlib::LMContactNotificationMessage>(), std::nullopt, false},
      {"unknown kind", std::make_shared<imlib::LMMessageContent>(), std::nullopt, false},
      {"none", nullptr, std::nullopt, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LMMessageUtility::localizedDescription(c.content), c.digest);
    EXPECT_EQ(LMMessageUtility::isImpTheMessage(c.content), c.announced);
  }
}

TEST_F(KitTest, DiscussionNoticesNameWhoDidWhat) {
  auto names = std::make_shared<Names>();
  // The app's provider names the user himself too; he is "您" all the same.
  names->names = {{"u7", "Li"}, {"bo", "Bo"}, {"me", "方块小王子"}};
  LMKitDataCenter::setUserInfoProvider(names);
  // The current user is "您" even though the provider also has a name for "me".
  LMKitDataCenter::shareData().setCurrentUserId("me");
  // The extension is a comma-separated id list with blanks trimmed: several ids give a count such
  // as "3位成员", one id gives that member's name, and unknown ids give an empty name. For type 5,
  // "1" closes invitations and any other value opens them. Type 3 quotes the extension unchanged,
  // and type 9 has no sentence.
  struct Case {
    const char* name;
    Content content;
    std::optional<std::string> sentence;
  } cases[] = {
      {"I invite three", notice(1, "me", "a,b,c"), "您邀请3位成员加入了讨论组"},
      {"Bo invites one, blanks trimmed", notice(1, "bo", " u7 \n"), "Bo邀请Li加入了讨论组"},
      {"Bo invites me", notice(1, "bo", "me"), "Bo邀请您加入了讨论组"},
      {"I invite Li", notice(1, "me", "u7"), "您邀请Li加入了讨论组"},
      {"I leave", notice(2, "me", std::nullopt), "您退出了讨论组"},
      {"a stranger invites a stranger", notice(1, "x", "y"), "邀请加入了讨论组"},
      {"no member ids", notice(1, "bo", std::nullopt), "Bo邀请加入了讨论组"},
      {"Bo leaves", notice(2, "bo", std::nullopt), "Bo退出了讨论组"},
      {"Bo renames", notice(3, "bo", " Team"), "Bo修改讨论组为\" Team\""},
      {"Bo removes me", notice(4, "bo", "me"), "您被Bo移出了讨论组"},
      {"Bo removes two", notice(4, "bo", "u7,me"), "2位成员被Bo移出了讨论组"},
      {"Bo closes invitations", notice(5, "bo", "1"), "Bo关闭了成员邀请"},
      {"Bo opens invitations", notice(5, "bo", "0"), "Bo开启了成员邀请"},
      {"anything else opens them", notice(5, "bo", "yes"), "Bo开启了成员邀请"},
      {"unknown type", notice(9, "bo", "x"), std::nullopt},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LMMessageUtility::localizedDescription(c.content), c.sentence);
  }
}

TEST_F(KitTest, DiscussionNoticesWithoutAnswersLeaveNamesEmpty) {
  LMKitDataCenter::shareData().setCurrentUserId("me");
  // No provider: the current user is still "您", anyone else unnamed.
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(1, "me", "bo")), "您邀请加入了讨论组");
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(2, "bo", std::nullopt)), "退出了讨论组");

  // A provider that answers after returning changes nothing already made.
  auto names = std::make_shared<Names>();
  // With answerLate set, each lookup is stored unanswered, so the sentence is built with the names
  // empty.
  names->answerLate = true;
  LMKitDataCenter::setUserInfoProvider(names);
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(4, "bo", "u7")), "被移出了讨论组");
  for (auto& answer : names->later) answer(imlib::LMUserInfo("bo", "Bo", ""));
  // Two completions were stored, one for the operator bo and one for the member u7; calling them
  // later leaves the returned sentence unchanged.
  EXPECT_EQ(names->later.size(), 2u);
}

// A name no provider gives is the one the messaging client holds: a sentence
// made before the client answers leaves it out; once the client names the
// user, LMUserNameKnownNotification (on the main loop) tells whoever worded
// it to word it again, and the sentence names him. "您" asks nobody.
TEST_F(KitTest, DiscussionNoticesTakeTheNamesTheClientHoldsOnceItAnswers) {
  LMKitDataCenter::shareData().setCurrentUserId("me");
  auto names = std::make_shared<Names>();
  names->names = {{"bo", "Bo"}};
  LMKitDataCenter::setUserInfoProvider(names);
  std::vector<std::pair<std::string, std::function<void(std::optional<imlib::LMUserInfo>)>>> asked;
  // The client lookup records each id and its answer callback without answering, so each lookup
  // stays open until the test calls it.
  LMKitDataCenter::setClientUserLookup([&](const std::string& id, auto answer) { asked.emplace_back(id, answer); });
  std::vector<std::string> told;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      LMUserNameKnownNotification,
      [&](const platform::Notification& n) { told.push_back(std::any_cast<std::string>(n.object)); });

  // The provider names bo, but u3 goes to the client. The second sentence asks for x and nobody
  // for "me", and the third does not ask for u3 again while that lookup is open.
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(4, "bo", "u3")), "被Bo移出了讨论组");
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(1, "x", "me")), "邀请您加入了讨论组");
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(4, "bo", "u3")), "被Bo移出了讨论组");
  ASSERT_EQ(asked.size(), 2u) << "one lookup per user while it is open";
  EXPECT_EQ(asked[0].first, "u3");
  EXPECT_EQ(asked[1].first, "x");

  // The answers come from another thread. The notification is posted only on the main loop, so
  // told stays empty until advance(0) runs it, and the nullopt answer for x posts nothing.
  std::thread([&] {
    asked[0].second(imlib::LMUserInfo("u3", "苦力怕克星", ""));
    asked[1].second(std::nullopt);
  }).join();
  EXPECT_TRUE(told.empty()) << "told on the main loop";
  advance(0);
  EXPECT_EQ(told, (std::vector<std::string>{"u3"}));
  // u3 now takes the name the client holds, and no further lookup is made for u3.
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(4, "bo", "u3")), "苦力怕克星被Bo移出了讨论组");
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(2, "u3", std::nullopt)), "苦力怕克星退出了讨论组");
  EXPECT_EQ(asked.size(), 2u) << "a known name asks nothing";
  // The earlier lookup for x named nobody, so this sentence asks again and the count rises to 3.
  EXPECT_EQ(LMMessageUtility::localizedDescription(notice(1, "x", "me")), "邀请您加入了讨论组");
  EXPECT_EQ(asked.size(), 3u) << "a lookup that named nobody is asked again";

  // A lookup the client never answers (dropped) is asked again once the
  // client's answer limit has passed.
  LMMessageUtility::localizedDescription(notice(2, "y", std::nullopt));
  // y was asked at 4 just above; 14 s later its lookup still counts as open, so no new ask is
  // made.
  advance(14);
  LMMessageUtility::localizedDescription(notice(2, "y", std::nullopt));
  EXPECT_EQ(asked.size(), 4u);
  // At 16 s the answer limit has passed, so y is asked again and the count reaches 5; the limit
  // lies between 14 and 16 s.
  advance(2);
  LMMessageUtility::localizedDescription(notice(2, "y", std::nullopt));
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked.back().first, "y");
}

}  // namespace
}  // namespace imkit::testing

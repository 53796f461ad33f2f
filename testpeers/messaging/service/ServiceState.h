// The state of the local messaging service (see MessagingService.h): users,
// mailboxes, groups, discussions, chat rooms, per-user settings and the
// connections. Touched on the server thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "testpeers/messaging/KmtpServerPackets.h"
#include "testpeers/messaging/service/MessagingService.h"

namespace lmpeer {

namespace sdk = com::lucloud::sdk;

class CommunityAccounts;
class ServiceStore;

// Statuses the service answers besides 0.
inline constexpr uint16_t kStatusBlacklisted = 21405;
inline constexpr uint16_t kStatusNotMember = 21406;
inline constexpr uint16_t kStatusNotFound = 404;
inline constexpr uint16_t kStatusBadRequest = 400;
inline constexpr uint16_t kStatusOn = 1;  // "blackStat", "qry?Push": yes

// Body of answers that have nothing to say: field 1 = 0.
inline const std::string kEmptyAnswer("\x08\x00", 2);

struct Mail {
  int64_t time = 0;  // milliseconds, also message.sendTime
  sdk::DownStreamMessage message;
  bool acked = false;
};

struct Mailbox {
  std::deque<Mail> mails;  // in time order
  size_t unacked = 0;
};

struct Group {
  std::string name;
  std::set<std::string> members;
};

struct Discussion {
  std::string name;
  std::string admin;
  std::vector<std::string> members;  // in joining order
  int inviteStatus = 0;              // 0 open, 1 closed
};

// What a discussion notice ("LM:DizNtf") says changed; its extension holds
// the invited ids joined by "," (kInvited), the new name (kRenamed), the
// removed id (kRemoved), "1" closed or "0" open (kInvitationSwitched), and
// nothing when the operator left.
enum class DiscussionChange { kInvited = 1, kLeft = 2, kRenamed = 3, kRemoved = 4, kInvitationSwitched = 5 };

// A notice a discussion query made: mailed, from the operator, to each of
// `to` once the query's own answer has gone.
struct DiscussionNotice {
  std::string discussion;
  std::string operatorId;
  DiscussionChange change = DiscussionChange::kInvited;
  std::optional<std::string> extension;
  std::vector<std::string> to;
};

struct ChatRoom {
  std::string name;
  std::set<std::string> members;
  std::deque<sdk::DownStreamMessage> recent;  // newest last
};

struct UserSettings {
  std::vector<std::string> blacklist;  // in adding order
  std::set<std::string> blockedPrivate, blockedShared;  // "P" and "D" targets
  std::optional<std::pair<std::string, int>> quietHours;  // start, minutes
};

// An accepted message as the resend rule needs it (see MessagingService.h).
// Times are milliseconds of the service clock's wall time.
struct AcceptedMessage {
  uint32_t seconds = 0;    // server time of the first answer, repeated to resends
  int connection = 0;      // whose answer was the last; 0: a connection of an earlier run
  int64_t answeredAt = 0;  // when that answer was written
  int64_t lostAt = 0;      // when its connection ended with the answer maybe unread; 0: not so
};

// A message the service took, known by its sender's send identity
// (UpStreamMessage field 5; see Repeats in MessagingService.h). Times are
// milliseconds of the service clock's wall time.
struct SentIdentity {
  uint32_t seconds = 0;  // server time of its answer, repeated to a repeat
  int type = 0;          // the conversation it went to: a repeat goes there too
  std::string target;
  int64_t takenAt = 0;
};

// A text routed to an answerer and not answered yet (see
// MessagingService.h), by the time of its mail.
struct UnansweredText {
  int64_t time = 0;
  std::string answerer;
  std::string sender;
  std::string content;  // the text's content, as sent
};

struct Connection {
  std::string user;      // empty until a CONNECT was accepted, and once put off
  std::string clientId;  // the accepted CONNECT's: the device it came from
  std::map<uint16_t, int64_t> pushes;                      // push id -> mail time
  std::map<uint16_t, std::pair<int64_t, int64_t>> pulls;  // query id -> time range
  // Messages answered here recently enough that their answers may still be
  // on the way when the connection ends: (answer time, key), oldest first.
  std::deque<std::pair<int64_t, std::string>> answered;
};

struct MessagingService::State {
  State();
  ~State();

  MessagingService::Options options;
  std::shared_ptr<platform::Clock> clock;

  // Known users: the sample's, the options', then each community account
  // the first time a login or a query names it (a deque: a user's record
  // stays where it is as others join).
  std::deque<User> users;
  // The community service's accounts (Options::communityState); null: none.
  std::unique_ptr<CommunityAccounts> community;
  std::map<std::string, Mailbox> mailboxes;
  std::map<std::string, Group> groups;
  std::map<std::string, Discussion> discussions;
  std::map<std::string, ChatRoom> rooms;
  std::map<std::string, UserSettings> settings;
  int nextDiscussion = 1;

  std::map<int, Connection> connections;
  std::map<std::string, int> online;  // user -> newest logged-in connection
  // user -> the device he chose: the client id of his last accepted
  // connection (kept in the state file, so it holds across a restart).
  std::map<std::string, std::string> chosenDevices;

  // Accepted messages that a resend may still repeat, by key (conversation
  // type, sender, target and body), and their keys by answer time, oldest
  // first (an entry whose message was answered again later is stale).
  std::unordered_map<std::string, AcceptedMessage> acceptedMessages;
  std::deque<std::pair<int64_t, std::string>> acceptedOrder;
  // Messages taken, by sender and send identity (their key: the sender's id,
  // a NUL, the identity), and their keys in the order they were taken.
  std::unordered_map<std::string, SentIdentity> sentIdentities;
  std::deque<std::pair<int64_t, std::string>> sentIdentityOrder;
  int accepted = 0;
  int resends = 0;
  bool sendsHeld = false;              // HoldSends
  std::vector<ClientFrame> heldSends;  // in arrival order

  // Texts to answerers waiting for their answers, oldest first.
  std::deque<UnansweredText> unanswered;
  bool answersHeld = false;  // HoldAnswers

  std::mt19937_64 random;
  int dropsLeft = 0;
  int meanFrames = 0;
  int drops = 0;
  int pullFailuresLeft = 0;  // FailNextPulls
  uint16_t pullFailureStatus = 0;
  bool pullsHeld = false;              // HoldPulls
  std::vector<ClientFrame> heldPulls;  // in arrival order

  int64_t lastTime = 0;
  // The state file (Options::stateFile); null: the state lives in memory
  // only.
  std::unique_ptr<ServiceStore> store;
  // Set when Options::ring is: hands a ring to the ringer.
  std::function<void()> onRing;
  int64_t sampleMails = 0;  // sample texts timed from Options::sampleMailTime

  // The known user with this id or token, else the community account with
  // it (known from then on); null when there is none. An account whose id
  // is a known user's under another token logs nobody in.
  const User* UserById(const std::string& id);
  const User* UserByToken(const std::string& token);
  // A fresh message time: the clock's milliseconds, past every earlier one.
  int64_t NextTime();
};

// Adds the sample users (they log in whatever the state file holds).
void AddSampleUsers(MessagingService::State& state);
// Seeds the sample groups, discussions, rooms, settings and mail.
void AddSampleState(MessagingService::State& state);

// Answers a service query (everything but the message pulls) for `user`;
// a change of a discussion adds the notice its members are to get to
// `notices`.
KmtpTestServer::Reply AnswerServiceQuery(MessagingService::State& state, const std::string& user,
                                         const ClientFrame& frame, std::vector<DiscussionNotice>& notices);

// Serialises a message of the schema.
template <class Message>
std::string Body(const Message& m) {
  std::string out;
  m.SerializeToString(&out);
  return out;
}

}  // namespace lmpeer

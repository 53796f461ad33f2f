// MessagingService: the local messaging service, the service mode of the KMTP
// test server. Users log in with their tokens, send messages that it routes
// to other users, groups, discussions and chat rooms, receive what waits for
// them (pushed while connected, pulled after a loss), and run every service
// query against its state (seeded with sample data, changed by the queries).
//
// Start one in a test and connect clients to host():port():
//
//   lmpeer::MessagingService service({.clock = clock});
//   auto steve = service.UserById("u10001");      // token "sample-token-10001"
//   ... connect a client with steve->token ...
//   service.DropUser("u10001");                   // the server closes it
//   service.Resends(); service.server().Frames(); // counts and frame log
//
// Logging in: CONNECT's password is the token. A known token gets CONNACK 0
// with the user id, an unknown one CONNACK 4 (the connection stays open).
// With Options::communityState the accounts the community service
// registered log in with their tokens too.
// Frames other than CONNECT, PINGREQ and DISCONNECT before an accepted
// CONNECT close the connection. A user's newest connection receives its
// pushes. An older one, whatever its client id (another device, a copy of
// the device's data, or the device's own connection before a network
// switch), is put off: DISCONNECT reason 1 (kicked), then closed once
// written, its later frames unread; its user's calls end (Voice calls
// below) unless the newer connection is the same client id's automatic
// reconnection (a network switch). An account is on one device at a time.
// The device the user chose is the client id of his last accepted
// connection (kept with Options::stateFile). Only his own act moves the
// account: a CONNECT whose flags carry kKmtpConnectResumes (a client's
// automatic reconnection) from another client id than the chosen one is put
// off at once (DISCONNECT reason 1, no CONNACK, closed once written), ends
// no call, and the chosen device's connection stays. An accepted CONNECT
// from another client id than the chosen one replaces the chosen device,
// connected or not: its user's calls end then too.
//
// Messages ("ppMsg"/"pcMsg" + S/N/P: a user; "pdMsg": a discussion; "pgMsg":
// a group; "chatMsg": a chat room) are answered by PUBACK with the server
// time (seconds) and status:
//   0      accepted and routed (to every member but the sender; a private
//          message to oneself goes nowhere: the sending client keeps its
//          own copy, and a mailbox is the user's, not one device's);
//   21405  the target user blacklisted the sender: not routed;
//   21406  the sender is not a member of the group, discussion or room;
//   400    an unknown topic or a body that is not an UpStreamMessage.
//
// Repeats. A client's message may name itself: UpStreamMessage field 5, its
// send identity, the same on every send of that message (sent again after a
// failure, after the app started again) and never on another's (the
// client's 128 random bits). A message whose sender sent one with that
// identity before, to the same conversation (type and target id), within
// the last 7 days (the newest 131,072 such messages are known) is a
// repeat: it is acknowledged with the first one's server time and status 0
// and routed nowhere (counted in Resends()), so a user who sends again a
// message whose answer he never got (lost with its connection, come too
// late, or an app that ended first) does not make the peer get it twice.
// Only messages taken (status 0) are known; a refused one (21405, 21406)
// sent again is judged anew. An identity over 128 bytes counts as none. The
// identities are kept with Options::stateFile.
//
// A message without one carries nothing that tells a resend from a new
// message with the same bytes ("好" twice, "在吗" again after the app
// started again, a call's acceptance or end in two calls). So every such
// message accepted is routed, a repeat (same conversation type, sender,
// target id and body) included. A duplicate after a user's own late resend
// is visible and harmless; a message shown sent and never delivered would be
// lost.
//
// Options::repeatsAsResends (off by default; for harnesses whose own clients
// resend what got no answer, with no send identity, and which say so) takes
// such a repeat as a resend when all of these hold:
//   - the first one's answer may have been lost: its connection ended
//     (closed, or the user logged in on a newer one) at most 11 s after
//     that answer was written (a client stops waiting for an answer after
//     11 s);
//   - the repeat comes on another connection, within 2 minutes of that end.
// Such a resend is acknowledged with the first server time, not routed,
// and counted (Resends()); its own answer may be lost in turn, and the
// rule applies to it as to the first.
//
// Answerers (Options::answerers): users whose private texts ("LM:TxtMsg"
// with a string "content") the service answers itself, as 红石工程师's
// client would: each text routed to one is answered once with "收到：" +
// the text, a stored text counted as unread from that user to the sender
// (not when the sender blacklisted the answerer). The answer is made after
// the text's own frame was committed and answered, in a step of its own
// that mails it and drops the text from those waiting for an answer
// together; texts stored and not yet answered when a run stopped are
// answered when a service starts over its state file. HoldAnswers keeps
// texts waiting (a stop between storing a text and answering it).
//
// Mailboxes: each message for a user gets a server time in milliseconds,
// strictly increasing across the service (its sendTime), and waits in the
// user's mailbox until a "pullMsg" sync time at or past it shows the client
// has it. While the user is connected it is pushed on "s_msg" (qos 1); the
// push carries flags bit 0 (advance the sync time) only when every earlier
// message of the mailbox was acknowledged (PUBACK of its push, or QUERYCON
// of the pull answer that carried it), so a client's sync time never jumps a
// message it has not received. Bits 4 and 5 of flags repeat bits 0 and 1 of
// the sender's persistent flag. On an accepted CONNECT a non-empty mailbox
// is announced by "s_ntf" type 1 with the newest waiting time. "pullMsg"
// answers (QUERYACK qos 1) the messages after the given sync time in order,
// as many as fit Options::pullBatchBytes (at least one), with syncTime = the
// last one's time; when more remain an "s_ntf" type 1 follows.
//
// Chat rooms keep their newest 200 messages. A message to a room is
// announced to the other members by "s_ntf" type 2 with its time;
// "chrmPull" (members only, else 21406) answers the messages at or after
// `time`, the newest `count` of them when count > 0.
//
// Queries (QUERY topic -> answer; the target id names the subject, the
// requester is always the connection's user, never a body field):
//   "uGcmpr"    GroupHashOutput: 0 when the MD5 of the requester's group ids
//               (sorted, concatenated) equals `groupHash`, else 1
//   "pGrps"     the requester's groups become exactly the list (groups made
//               as needed with their names)
//   "joinGrp", "exitGrp"  membership of each listed group
//   "joinChrm", "exitChrm"  the requester enters (leaving any other room)
//               or leaves the target room; unknown rooms are made empty
//   "crDiz"     CreateDiscussionOutput with a new id "d<n>"; the requester
//               is admin and only member
//   "invtDiz", "evctDiz", "rename", "pdOpen", "quitDiz", "dizInf"  the
//               target discussion; 21406 when the requester is not a member.
//               A change is told to the members after its answer: a
//               discussion notice "LM:DizNtf" {"type", "operator": the
//               requester, "extension"} mailed from the requester, stored
//               and not counted (persistent flag 1), to every member the
//               requester included: type 1 invited (extension: the ids not
//               yet members, joined by ","; to the members after; none
//               when nobody was new), 3 renamed (the new name), 4 removed
//               (the removed id; to the members before, the removed one
//               included; none for a non-member), 5 invitation switched
//               ("1" closed, "0" open), 2 left (no extension; to the
//               members who stay)
//   "userInf"   GetUserInfoOutput of the target user; 404 for an unknown id.
//               With Options::communityState his nickname and avatar are
//               the community's current ones (read at each query), a
//               sample user's included
//   "addBlack", "rmBlack", "blackStat" (status 1: on the list), "getBlack"
//               the requester's blacklist
//   "blkPPush", "unblkPPush", "qryPPush" and the "D" forms: the
//               requester's push blocking per target (query status 1 blocked)
//   "addUnpush", "delUnpush", "qryUnpush"  the requester's quiet hours
//   "qnTkn"     GetQNupTokenOutput with a token of Options::uploadToken (a
//               file store's); no token: an answer without one
//   "qnUrl"     GetQNdownloadUrlOutput with Options::fileUrl(key), the file
//               store's address of the key (may be empty)
//   (both: 400 for a type outside 1 to 3 or, "qnUrl", an empty key)
//   anything else: status 400.
// Answers without a body of their own carry "\x08\x00" (client answers
// without a body would read as 903).
//
// Sample data (Options::sample, on by default): the community sample's users
// ("u10001".."u10005", tokens "sample-token-1000N", nicknames, avatar paths
// prefixed with Options::portraitOrigin); groups "g1001" 砖趣建筑群
// (u10001-u10004) and "g1002" 红石研究所 (u10001, u10003); discussion
// "d1001" 周末联机 (admin u10001; u10001, u10002, u10004; open) and "d2001"
// 周末建筑队 (admin u10001; u10001, u10002, u10003; open), in which a text
// of u10002 waits in u10001's mailbox with Options::sampleMail (which also
// leaves u10003 a text in each of his groups, and u10004 one in "g1001" and
// one in "d1001"); chat rooms
// "chatroom1" 砖趣大厅 (three recent texts by u10002-u10004) and "chatroom2"
// 红石频道 (empty); u10001 blacklists u10005, blocks the pushes of "g1002"
// and keeps quiet hours "22:00:00" for 480 minutes. With
// Options::sampleMailbox, u10001's mailbox starts with three unread private
// texts from two users he follows: two from u10002 ("今晚上线一起挖矿吗？"
// and one with a web address and an 11-digit phone number), one from u10003.
//
// Voice calls (Options::calls, a CallServer): the service tells the call
// server who is connected, so its default answers follow the service's
// state. Scripted callees (Options::callees) count as connected; a private
// message to one is handled by its script:
//   Answers   an invitation ("LM:VoipCallMsg") makes it send its accept
//             request to the relay (answerScripted); once the relay took it,
//             "LM:VoipAcceptMsg" {"toId": caller} is pushed to the caller
//             before the invitation's PUBACK;
//   LetsRing  nothing happens (the invitation waits in its mailbox);
//   Refuses   every message to it is answered with PUBACK 405, not routed;
//   HangsUp   an invitation ends the session at the call server and pushes
//             "LM:VoipFinishMsg" {"toId": caller, "finish_state": 1}.
// PlaceCall makes a scripted caller ring a user: a valid invitation (a
// session opened at the call server with a scripted caller that sends the
// media back), a stale one (sent 61 s ago), an invalid one (empty session id,
// relay "0.0.0", port 0) or a valid one of another content class (no object
// name: the client hands it on as a plain content with the JSON kept raw).
// The callee's "LM:VoipFinishMsg" to a scripted caller is routed like any
// message and ends the caller's sessions with that callee before its PUBACK
// leaves, as the caller's app ends its call on the finish message.
// A user whose device is replaced (put off, or replaced while away) can
// send nothing more from it: every live session he is a party of ends at
// the call server, and each other party, a scripted callee too (his own app
// may hold the call), is mailed "LM:VoipFinishMsg" {"toId": that party,
// "finish_state": 1 for an invitation he had not answered, else 0} from
// him, once, as his end button would have sent it; a scripted caller's
// session just ends. The invitation of each such session leaves the
// callee's mailbox while it could still ring (under 61 s old), so no device
// of either user that pulls later rings for a call that no longer exists.
// Options::ring makes one scripted caller ring a user, after a delay on the
// clock, each time that user logs in or each time the user sends the caller
// a text (while the user is on a screen that hears the invitation).
//
// State file (Options::stateFile, see ServiceStore.h): what a frame changes
// is committed in one transaction, before its answers and pushes leave (a
// kill keeps a taken message's mails and its send identity both or
// neither); what a started call mails, before its push. A service stopped
// and started again over the file carries on: discussion ids and message
// times continue, messages wait until pulled, texts waiting for an
// answerer's answer get it, and (with Options::repeatsAsResends) a resend
// of a message the earlier run answered at most 11 s before its newest
// answer (the file does not hold when a killed run ended) is recognised
// within 2 minutes of the start. Acknowledgements of pushes are not kept:
// after a restart each waiting message goes again until a pull's sync time
// passes it.
//
// Drops: DropUser/DropConnection close a connection at once (no DISCONNECT).
// StartRandomDrops(seed, n, meanFrames) closes the sending connection at
// seeded random client frames (about one in meanFrames) until n drops were
// made, half of them before the frame is handled (it is lost), half after
// it was handled but before its answer left (the answer is lost).
//
// Thread safety: the state lives on the server thread; every method may be
// called from any other thread and runs there, in call order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/KmtpCodec.h"
#include "testpeers/messaging/KmtpTestServer.h"
#include "testpeers/messaging/voip/CallServer.h"

namespace lmpeer {

class MessagingService {
 public:
  struct User {
    std::string id;        // messaging user id
    std::string token;     // CONNECT password
    std::string name;
    std::string portrait;  // portrait URL
  };
  enum class Callee { Answers, LetsRing, Refuses, HangsUp };
  enum class Invitation { Valid, Stale, Invalid, OtherClass };
  // A scripted caller `from` rings `to` `delay` after each login of `to`
  // (Login), or after each text `to` sends `from` (Text).
  enum class RingWhen { Login, Text };
  struct ScriptedRing {
    std::string from, to;
    platform::Clock::Duration delay{};
    RingWhen when = RingWhen::Login;
  };
  struct Options {
    // Server times; the shared clock when null.
    std::shared_ptr<platform::Clock> clock;
    // Seed the sample users, groups, discussions, rooms and settings.
    bool sample = true;
    // With the sample: u10001's mailbox of unread texts (local runs).
    bool sampleMailbox = false;
    // With the sample: its messages waiting in mailboxes (redstone's text in
    // 周末建筑队 for u10001; texts in their groups and discussion for u10003
    // and u10004). Off by default (tests start from empty
    // mailboxes); the local runs' messaging_peer turns it on.
    bool sampleMail = false;
    // Send time (ms since the epoch) of the first sample text waiting in a
    // mailbox, the next ones 1 ms apart; 0: the service's start. A service
    // started again with the same time holds the same mail, which an app
    // that pulled it before does not get twice.
    int64_t sampleMailTime = 0;
    // Prefix of the sample avatar paths ("http://127.0.0.1:8360").
    std::string portraitOrigin;
    // Users besides (or, without sample, instead of) the sample users.
    std::vector<User> users;
    // Largest "pullMsg" answer body; at least one message goes out anyway.
    size_t pullBatchBytes = lmnet::kKmtpMaxPayload - 64;
    // Frames kept in the server's frame log.
    size_t frameLogLimit = 65536;
    // The file store's side of "qnTkn" and "qnUrl" (server thread; unset:
    // no token, an empty address).
    std::function<std::string()> uploadToken;
    std::function<std::string(const std::string& key)> fileUrl;
    // The call server whose answers follow this service (may be null).
    std::shared_ptr<testpeers::CallServer> calls;
    // Scripted callees by user id.
    std::map<std::string, Callee> callees;
    // A scripted caller that rings a user (see ScriptedRing).
    std::optional<ScriptedRing> ring;
    // Users whose private texts the service answers itself (see Answerers
    // above).
    std::set<std::string> answerers;
    // Take a repeat as the client's resend under the rule above (harnesses
    // whose clients resend by themselves); off: every repeat is routed.
    bool repeatsAsResends = false;
    // The state file (SQLite, made when missing): a service started over
    // the file a stopped one used carries on with its groups, discussions,
    // rooms, settings, waiting messages, texts waiting for an answerer, the
    // accepted messages a resend may repeat and counters; a fresh file starts from the sample (when `sample`). Empty:
    // the state lives in memory only.
    std::string stateFile;
    // The community service's state file (SQLite; see CommunityAccounts.h):
    // a login whose token no known user has is looked up among the accounts
    // it registered, and so is a user a query names; an account found is
    // then known as a sample user is (he sends, receives and is looked up
    // by others). "userInf" answers each user's nickname and avatar as the
    // file holds them at the query. Empty: only the sample's and `users`.
    std::string communityState;
    // The KMTP port (0: any free one). A service started again on the port
    // of a stopped one is where its clients come back to; port() is 0 when
    // it cannot listen there.
    uint16_t port = 0;
  };

  explicit MessagingService(Options options);
  MessagingService() : MessagingService(Options{}) {}
  ~MessagingService();
  MessagingService(const MessagingService&) = delete;
  MessagingService& operator=(const MessagingService&) = delete;

  // Why Options::stateFile could not be opened or read; empty when it was
  // (or none was given). The service then runs from memory.
  const std::string& StateError() const { return stateError_; }

  std::string host() const { return server_->host(); }
  int port() const { return server_->port(); }
  // The transport: frame log, frame counts, waits, raw pushes.
  KmtpTestServer& server() { return *server_; }

  std::vector<User> Users() const;
  std::optional<User> UserById(const std::string& id) const;

  // Closes the user's connections; false when it has none.
  bool DropUser(const std::string& userId);
  void DropConnection(int connection);
  void StartRandomDrops(uint64_t seed, int drops, int meanFrames);
  int Drops() const;  // made by StartRandomDrops
  // The next `count` "pullMsg" queries are answered with `status` and no
  // messages (a service failing for a while); the mailbox is left as it was.
  void FailNextPulls(int count, uint16_t status);
  // While held, "pullMsg" queries wait unanswered (a service slow to
  // answer them); HoldPulls(false) handles those that wait, in arrival
  // order, as if they arrived then (one of a connection closed meanwhile is
  // dropped).
  void HoldPulls(bool hold);
  // While held, texts to answerers are stored and routed but wait for
  // their answers; HoldAnswers(false) answers them.
  void HoldAnswers(bool hold);
  // While held, messages sent (PUBLISH) wait unanswered and unrouted (a
  // service slow to take them); HoldSends(false) handles those that wait,
  // in arrival order, as if they arrived then (one of a connection closed
  // meanwhile is dropped).
  void HoldSends(bool hold);

  // Pushes an invitation of a scripted caller `from` to `to` (needs
  // Options::calls). The session id, "" for an invalid one.
  std::string PlaceCall(const std::string& from, const std::string& to, Invitation kind);

  // Repeats acknowledged without routing them again: by their send
  // identity, or (Options::repeatsAsResends) taken as resends.
  int Resends() const;
  int Accepted() const;  // messages accepted and routed
  // Messages waiting in the user's mailbox.
  size_t Waiting(const std::string& userId) const;
  // The connection the user's pushes go to; 0 when offline.
  int ConnectionOf(const std::string& userId) const;

  struct DiscussionRecord {
    std::string name;
    std::string admin;
    std::vector<std::string> members;  // in joining order
    int inviteStatus = 0;              // 0 open, 1 closed
  };
  // The discussion as the service keeps it; none when there is no such id.
  std::optional<DiscussionRecord> DiscussionById(const std::string& id) const;

  struct State;
  class Handler;

 private:
  template <class F>
  auto OnServer(F f) const;

  void Ring();

  std::string stateError_;
  std::unique_ptr<State> state_;
  std::unique_ptr<Handler> handler_;
  std::mutex ringMutex_;
  std::condition_variable_any ringChanged_;
  std::vector<platform::Clock::TimePoint> rings_;
  bool stopping_ = false;
  std::thread ringer_;
  std::unique_ptr<KmtpTestServer> server_;  // last: stopped first
};

}  // namespace lmpeer

#include "testpeers/messaging/service/MessagingService.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/core/JsonValue.h"

#include "protocol-stack/lmsdk/Topics.h"
#include "testpeers/messaging/answerer/AnswerText.h"
#include "testpeers/messaging/service/CommunityAccounts.h"
#include "testpeers/messaging/service/ServiceState.h"
#include "testpeers/messaging/service/ServiceStore.h"

namespace lmpeer {

namespace topics = lmsdk::topics;

using namespace lmnet;
using testpeers::AnswerToText;

namespace {

constexpr size_t kRoomKeeps = 200;
// The resend rule (MessagingService.h). An answer written at most this long
// before its connection ended may have been lost with it: a client waits
// 11 s for an answer and then gives its message up as failed, so on a
// connection that lived longer the answer arrived or the client stopped
// waiting (and what it sends again is the user's own new send).
constexpr int64_t kAnswerInFlightMillis = 11000;
// How long after such an end a repeat on another connection is taken as the
// client's resend.
constexpr int64_t kResendWindowMillis = 120000;
// At most this many accepted messages are remembered for the rule (a bound
// on memory when the clock stands still, as in tests).
constexpr size_t kAcceptedRemembered = 131072;
// The repeat rule (MessagingService.h): a message taken is known by its send
// identity this long, and at most this many of them (the newest).
constexpr int64_t kRepeatKnownMillis = 7LL * 24 * 3600 * 1000;
constexpr size_t kIdentitiesRemembered = 131072;
// A longer identity is none: the message is taken as a new one.
constexpr size_t kMaxSendIdentityBytes = 128;
constexpr int kNotifyMessages = 1;  // "s_ntf" type: the mailbox
constexpr int kNotifyRoom = 2;      // any other type: the joined room
constexpr uint16_t kStatusRefused = 405;
constexpr char kInvitationType[] = "LM:VoipCallMsg";
// An invitation older than this rings on no device: an app rings only for
// one under a minute old, and the caller gives up after 61 s. A stale one
// (Invitation::Stale) is dated this far back.
constexpr int64_t kInvitationRingsMillis = 61000;
constexpr char kTextType[] = "LM:TxtMsg";
constexpr uint32_t kStoredAndCounted = 3;  // persistent flag of an answer
constexpr uint32_t kStoredOnly = 1;        // of a notice: stored, never unread
constexpr char kDiscussionNoticeType[] = "LM:DizNtf";

// The JSON of a discussion notice: "type", "operator" and, when it has one,
// "extension".
std::string NoticeContent(const DiscussionNotice& notice) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  auto text = [&](const std::string& t) { writer.String(t.data(), static_cast<rapidjson::SizeType>(t.size())); };
  writer.StartObject();
  writer.Key("type");
  writer.Int(static_cast<int>(notice.change));
  writer.Key("operator");
  text(notice.operatorId);
  if (notice.extension) {
    writer.Key("extension");
    text(*notice.extension);
  }
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

// The JSON of a call's finish message to `toId`, as the end button of the
// party who ended it sends it: "finish_state" 1 for an invitation he had not
// answered, else 0.
std::string FinishContent(const std::string& toId, bool unanswered) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  writer.StartObject();
  writer.Key("toId");
  writer.String(toId.data(), static_cast<rapidjson::SizeType>(toId.size()));
  writer.Key("finish_state");
  writer.Int(unanswered ? 1 : 0);
  writer.EndObject();
  return std::string(out.GetString(), out.GetSize());
}

// Conversation type of a message topic; 0 when it is none.
int ConversationOfTopic(const std::string& topic) {
  struct Prefix {
    const char* text;
    int type;
  };
  static const Prefix prefixes[] = {{topics::kPpMsg, 1}, {topics::kPdMsg, 2}, {topics::kPgMsg, 3}, {topics::kPcMsg, 5}};
  if (topic == topics::kChatMsg) return 4;
  for (const auto& p : prefixes) {
    std::string base = p.text;
    if (topic.size() == base.size() + 1 && topic.compare(0, base.size(), base) == 0 &&
        (topic.back() == 'S' || topic.back() == 'N' || topic.back() == 'P'))
      return p.type;
  }
  return 0;
}

size_t VarintSize(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

uint32_t Seconds(int64_t millis) { return static_cast<uint32_t>(millis / 1000); }

// The mail of `mailbox` with this time, or nullptr.
Mail* FindMail(Mailbox& mailbox, int64_t time) {
  auto it = std::lower_bound(mailbox.mails.begin(), mailbox.mails.end(), time,
                             [](const Mail& m, int64_t t) { return m.time < t; });
  return it != mailbox.mails.end() && it->time == time ? &*it : nullptr;
}

void Acknowledge(Mailbox& mailbox, Mail& mail) {
  if (mail.acked) return;
  mail.acked = true;
  --mailbox.unacked;
}

// Holds a frame's sends and closes, in order, until what the frame changed
// is in the state file; the rest goes straight to the server's link.
class HeldLink final : public KmtpLink {
 public:
  explicit HeldLink(KmtpLink& link) : link_(link) {}
  void Send(int connection, const Bytes& frame) override { held_.push_back({Step::kSend, connection, frame}); }
  void Close(int connection) override { held_.push_back({Step::kClose, connection, {}}); }
  void CloseWhenSent(int connection) override { held_.push_back({Step::kCloseWhenSent, connection, {}}); }
  uint16_t NextMessageId(int connection) override { return link_.NextMessageId(connection); }
  uint32_t ServerTime() override { return link_.ServerTime(); }
  void Release() {
    for (const auto& step : held_) {
      switch (step.what) {
        case Step::kSend:
          link_.Send(step.connection, step.frame);
          break;
        case Step::kClose:
          link_.Close(step.connection);
          break;
        case Step::kCloseWhenSent:
          link_.CloseWhenSent(step.connection);
          break;
      }
    }
    held_.clear();
  }

 private:
  struct Step {
    enum { kSend, kClose, kCloseWhenSent } what;
    int connection;
    Bytes frame;  // kSend's
  };
  KmtpLink& link_;
  std::vector<Step> held_;
};

}  // namespace

MessagingService::State::State() = default;
MessagingService::State::~State() = default;

namespace {

const MessagingService::User* Known(const std::deque<MessagingService::User>& users,
                                    std::string MessagingService::User::*field, const std::string& value) {
  for (const auto& u : users)
    if (u.*field == value) return &u;
  return nullptr;
}

}  // namespace

const MessagingService::User* MessagingService::State::UserById(const std::string& id) {
  if (const User* known = Known(users, &User::id, id)) return known;
  if (!community) return nullptr;
  auto account = community->ById(id);
  if (!account) return nullptr;
  users.push_back(std::move(*account));
  return &users.back();
}

const MessagingService::User* MessagingService::State::UserByToken(const std::string& token) {
  if (token.empty()) return nullptr;
  if (const User* known = Known(users, &User::token, token)) return known;
  if (!community) return nullptr;
  auto account = community->ByToken(token);
  // Only the token of a user's own account logs him in.
  if (!account || Known(users, &User::id, account->id)) return nullptr;
  users.push_back(std::move(*account));
  return &users.back();
}

int64_t MessagingService::State::NextTime() {
  int64_t now = clock->wallMillis();
  lastTime = now > lastTime ? now : lastTime + 1;
  if (store) store->SaveLastTime(lastTime);
  return lastTime;
}

// Answers every client frame on the server thread.
class MessagingService::Handler final : public FrameHandler {
 public:
  explicit Handler(State& state) : s_(state) {}

  void OnFrame(KmtpLink& link, const ClientFrame& f) override {
    if (!s_.store) {
      Handle(link, f);
    } else {
      // One transaction per frame: what it changes (a taken message's mails
      // and its send identity among them) survives a kill whole or not at
      // all, and its answers leave once it is committed.
      HeldLink held(link);
      {
        lmsdk::SqliteTransaction scope = s_.store->Begin();
        Handle(held, f);
        s_.store->Commit(scope);
      }
      held.Release();
    }
    AnswerWaitingTexts(link);
  }

  // Answers the texts waiting for an answerer's answer, oldest first, unless
  // HoldAnswers holds them: each answer is mailed and its text dropped from
  // the waiting ones in one commit, before the answer's push leaves.
  void AnswerWaitingTexts(KmtpLink& link) {
    if (s_.answersHeld || s_.unanswered.empty()) return;
    if (!s_.store) {
      while (!s_.unanswered.empty()) AnswerOldestText(link);
      return;
    }
    HeldLink held(link);
    {
      lmsdk::SqliteTransaction scope = s_.store->Begin();
      while (!s_.unanswered.empty()) AnswerOldestText(held);
      s_.store->Commit(scope);
    }
    held.Release();
  }

  void Handle(KmtpLink& link, const ClientFrame& f) {
    Connection& c = s_.connections[f.connection];
    bool loggedIn = !c.user.empty();
    int dropAfter = loggedIn ? DrawDrop() : -1;
    if (dropAfter == 0) {
      link.Close(f.connection);
      return;
    }
    switch (f.type) {
      case KMTP_CONNECT:
        Connect(link, c, f);
        break;
      case KMTP_PINGREQ:
        link.Send(f.connection, PingRespFrame());
        break;
      case KMTP_DISCONNECT:
        link.Close(f.connection);
        return;
      case KMTP_PUBLISH:
      case KMTP_QUERY:
      case KMTP_PUBACK:
      case KMTP_QUERYCON:
        if (!loggedIn) {
          link.Close(f.connection);
          return;
        }
        if (f.type == KMTP_PUBLISH && s_.sendsHeld) {
          s_.heldSends.push_back(f);
          break;
        }
        if (f.type == KMTP_PUBLISH) Publish(link, c, f);
        if (f.type == KMTP_QUERY) Query(link, c, f);
        if (f.type == KMTP_PUBACK) Acked(c, f.messageId);
        if (f.type == KMTP_QUERYCON) Confirmed(c, f.messageId);
        break;
      default:
        break;
    }
    if (dropAfter == 1) link.Close(f.connection);
  }

  void OnClosed(KmtpLink&, int connection) override {
    auto it = s_.connections.find(connection);
    if (it == s_.connections.end()) return;
    AnswersMayBeLost(it->second, connection);
    auto on = s_.online.find(it->second.user);
    if (on != s_.online.end() && on->second == connection) {
      if (s_.options.calls && !s_.options.callees.count(on->first)) s_.options.calls->setConnected(on->first, false);
      s_.online.erase(on);
    }
    s_.connections.erase(it);
  }

  // Mails a new message to `user` and pushes it when the user is online.
  // `mayAdvance` false: the push never moves the client's sync time (a
  // message whose send time lies behind the mail's).
  void Deliver(KmtpLink& link, const std::string& user, const sdk::DownStreamMessage& m,
               int64_t time, bool mayAdvance = true) {
    Mailbox& box = s_.mailboxes[user];
    bool advance = mayAdvance && box.unacked == 0;
    box.mails.push_back({time, m, false});
    if (s_.store) s_.store->AddMail(user, box.mails.back());
    ++box.unacked;
    auto on = s_.online.find(user);
    if (on == s_.online.end()) return;
    sdk::DownStreamMessage pushed = m;
    if (advance) pushed.set_flags(pushed.flags() | 1);
    uint16_t id = link.NextMessageId(on->second);
    s_.connections[on->second].pushes[id] = time;
    link.Send(on->second, ServerPublishFrame(topics::kSMsg, user, id, Seconds(time), Body(pushed), 1));
  }

 private:
  // -1 no drop; 0 drop before handling the frame; 1 after it.
  int DrawDrop() {
    if (s_.dropsLeft <= 0 || s_.meanFrames <= 0) return -1;
    std::uniform_int_distribution<int> pick(0, s_.meanFrames - 1);
    if (pick(s_.random) != 0) return -1;
    --s_.dropsLeft;
    ++s_.drops;
    return std::uniform_int_distribution<int>(0, 1)(s_.random);
  }

  void Notify(KmtpLink& link, int connection, int type, int64_t time) {
    sdk::NotifyMsg n;
    n.set_type(type);
    n.set_time(time);
    link.Send(connection, ServerPublishFrame(topics::kSNtf, s_.connections[connection].user,
                                             link.NextMessageId(connection), Seconds(time),
                                             Body(n), 1));
  }

  void Connect(KmtpLink& link, Connection& c, const ClientFrame& f) {
    const User* user = s_.UserByToken(f.connect.password);
    if (user == nullptr) {
      link.Send(f.connection, ConnAckFrame(4, std::nullopt));
      return;
    }
    // Only the user's own act moves his account: an automatic reconnection
    // of a device he has replaced since (another device's login) is put
    // off, and the device he chose stays on.
    const bool resumes = (f.connect.flags & kKmtpConnectResumes) != 0;
    auto chosen = s_.chosenDevices.find(user->id);
    const bool replaced = resumes && chosen != s_.chosenDevices.end() && chosen->second != f.connect.clientId;
    if (!c.user.empty() && (c.user != user->id || replaced)) {
      auto on = s_.online.find(c.user);
      if (on != s_.online.end() && on->second == f.connection) s_.online.erase(on);
    }
    if (replaced) {
      PutOff(link, c, f.connection);
      return;
    }
    c.user = user->id;
    c.clientId = f.connect.clientId;
    // The user's act on another device than the one he chose replaces that
    // device, connected or not: every call of his was made on it (or rang
    // there), since this device has had no accepted connection since it was
    // last replaced. Those calls end now; a connection of the replaced
    // device coming back later is put off above and ends nothing, so a call
    // this device makes meanwhile stays.
    bool endCalls = chosen != s_.chosenDevices.end() && chosen->second != c.clientId;
    if (chosen == s_.chosenDevices.end() || chosen->second != c.clientId) {
      s_.chosenDevices[user->id] = c.clientId;
      if (s_.store) s_.store->SaveChosenDevice(user->id, c.clientId);
    }
    if (auto on = s_.online.find(user->id); on != s_.online.end() && on->second != f.connection) {
      // The user's older connection: its recent answers may never have
      // reached it. It is put off, whatever its client id: the account is on
      // one connection at a time, and the older one hears so (DISCONNECT
      // reason 1) instead of staying open, silent, as if connected. From
      // the same client id it is that client's own earlier connection (a
      // network switch, which the client no longer reads) or a copy of its
      // data on another device.
      if (auto old = s_.connections.find(on->second); old != s_.connections.end()) {
        AnswersMayBeLost(old->second, on->second);
        // A user's calls end with the device put off, except when the
        // newer connection is that device's own automatic reconnection (a
        // network switch: same client id, resuming), which keeps them.
        const bool sameDeviceResumes = resumes && old->second.clientId == c.clientId;
        PutOff(link, old->second, on->second);
        if (!sameDeviceResumes) endCalls = true;
      }
    }
    if (endCalls) EndCallsOf(link, user->id);
    s_.online[user->id] = f.connection;
    if (s_.options.calls) s_.options.calls->setConnected(user->id, true);
    link.Send(f.connection, ConnAckFrame(0, user->id));
    if (RingsOn(MessagingService::RingWhen::Login, user->id, "")) s_.onRing();
    auto box = s_.mailboxes.find(user->id);
    if (box != s_.mailboxes.end() && !box->second.mails.empty())
      Notify(link, f.connection, kNotifyMessages, box->second.mails.back().time);
  }

  // Ends `connection` (of `c`) for a login of its user on another device:
  // DISCONNECT with the kick reason, then the close once it is written. The
  // connection has no user from here on, so nothing is pushed to it.
  void PutOff(KmtpLink& link, Connection& c, int connection) {
    constexpr uint16_t kKicked = 1;
    c.user.clear();
    link.Send(connection, ServerDisconnectFrame(kKicked));
    link.CloseWhenSent(connection);
  }

  // The user's device was replaced (put off, or replaced while away): his
  // calls there end at the call server, ringing or running, and each other
  // party gets the finish message his end button would have sent
  // (finish_state 1 for an invitation he had not answered, else 0), once:
  // a scripted callee too (his own app may hold the call), but not a
  // scripted caller (the service's script, whose call ends with its
  // session). The replaced app can send nothing more: it ends its calls
  // without telling anyone. No device rings for these calls afterwards:
  // their invitations leave the callees' mailboxes.
  void EndCallsOf(KmtpLink& link, const std::string& user) {
    if (!s_.options.calls) return;
    for (const auto& session : s_.options.calls->endCallsOf(user)) {
      DropInvitation(session);
      const bool caller = session.caller == user;
      const std::string& other = caller ? session.callee : session.caller;
      if (other == user || (!caller && session.scriptedCaller)) continue;
      const bool unanswered = !caller && session.calleePort == 0;
      const int64_t time = s_.NextTime();
      Deliver(link, other, PrivateMessage(user, "LM:VoipFinishMsg", FinishContent(other, unanswered), time, 0),
              time);
    }
  }

  // Takes the invitation of the ended `session` out of its callee's mailbox
  // while it is young enough to ring (an app rings only for an invitation
  // under a minute old), so a device of his that pulls it later does not
  // ring for a call that no longer exists. An older one rings nowhere and
  // waits as any mail does.
  void DropInvitation(const testpeers::CallServer::Session& session) {
    auto box = s_.mailboxes.find(session.callee);
    if (box == s_.mailboxes.end()) return;
    auto& mails = box->second.mails;
    const int64_t oldest = s_.clock->wallMillis() - kInvitationRingsMillis;
    for (auto it = mails.rbegin(); it != mails.rend() && it->time >= oldest; ++it) {
      const auto& m = it->message;
      if (m.objectname() != kInvitationType || m.senderid() != session.caller) continue;
      auto content = platform::JsonValue::parse(m.content());
      if (!content || content->text("sessionId") != session.id) continue;
      if (!it->acked) --box->second.unacked;
      if (s_.store) s_.store->DropMail(session.callee, it->time);
      mails.erase(std::next(it).base());
      return;
    }
  }

  void Publish(KmtpLink& link, Connection& c, const ClientFrame& f) {
    const std::string& sender = c.user;
    int type = ConversationOfTopic(f.topic);
    sdk::UpStreamMessage up;
    if (type == 0 || !up.ParseFromString(f.body)) {
      link.Send(f.connection, ServerPubAckFrame(f.messageId, link.ServerTime(), kStatusBadRequest));
      return;
    }
    std::string key = std::to_string(type) + '\0' + sender + '\0' + f.targetId + '\0' + f.body;
    const int64_t now = s_.clock->wallMillis();
    // A message that names itself is known by its identity alone: a repeat
    // of one taken is acknowledged as it was, and goes nowhere again.
    const std::string identity = IdentityKey(sender, up);
    if (!identity.empty()) {
      ForgetOldIdentities(now);
      auto taken = s_.sentIdentities.find(identity);
      if (taken != s_.sentIdentities.end() && taken->second.type == type &&
          taken->second.target == f.targetId) {
        ++s_.resends;
        link.Send(f.connection, ServerPubAckFrame(f.messageId, taken->second.seconds, 0));
        return;
      }
    }
    ForgetSpentAnswers(now);
    if (auto first = s_.acceptedMessages.find(key);
        s_.options.repeatsAsResends && identity.empty() && first != s_.acceptedMessages.end() &&
        IsResend(first->second, f.connection, now)) {
      ++s_.resends;
      const uint32_t seconds = first->second.seconds;
      Answered(c, f.connection, key, seconds, now);
      link.Send(f.connection, ServerPubAckFrame(f.messageId, seconds, 0));
      return;
    }
    std::vector<std::string> to;
    ChatRoom* room = nullptr;
    bool member = true;
    switch (type) {
      case 2: {
        auto d = s_.discussions.find(f.targetId);
        member = d != s_.discussions.end() &&
                 std::count(d->second.members.begin(), d->second.members.end(), sender) > 0;
        if (member) to = d->second.members;
        break;
      }
      case 3: {
        auto g = s_.groups.find(f.targetId);
        member = g != s_.groups.end() && g->second.members.count(sender) > 0;
        if (member) to.assign(g->second.members.begin(), g->second.members.end());
        break;
      }
      case 4: {
        auto r = s_.rooms.find(f.targetId);
        member = r != s_.rooms.end() && r->second.members.count(sender) > 0;
        if (member) room = &r->second;
        break;
      }
      default: {
        if (ScriptedCallee(link, f, sender, up)) return;
        if (up.objectname() == "LM:TxtMsg" && RingsOn(MessagingService::RingWhen::Text, sender, f.targetId))
          s_.onRing();
        const auto& list = s_.settings[f.targetId].blacklist;
        if (std::find(list.begin(), list.end(), sender) != list.end()) {
          link.Send(f.connection,
                    ServerPubAckFrame(f.messageId, link.ServerTime(), kStatusBlacklisted));
          return;
        }
        to = {f.targetId};
        // A caller's app ends its call when the callee's finish message
        // reaches it; a scripted caller does the same.
        if (up.objectname() == "LM:VoipFinishMsg" && s_.options.calls)
          s_.options.calls->endScriptedCalls(f.targetId, sender);
      }
    }
    if (!member) {
      link.Send(f.connection, ServerPubAckFrame(f.messageId, link.ServerTime(), kStatusNotMember));
      return;
    }
    int64_t time = s_.NextTime();
    sdk::DownStreamMessage m;
    m.set_senderid(sender);
    m.set_type(static_cast<sdk::ChannelType>(type));
    if (type >= 2 && type <= 4) m.set_channelid(f.targetId);
    m.set_objectname(up.objectname());
    m.set_content(up.content());
    m.set_sendtime(time);
    m.set_flags(((up.persistentflag() & 1) ? 0x10 : 0) | ((up.persistentflag() & 2) ? 0x20 : 0));
    if (room != nullptr) {
      room->recent.push_back(m);
      if (room->recent.size() > kRoomKeeps) room->recent.pop_front();
      if (s_.store) s_.store->AddRoomMessage(f.targetId, Body(m), kRoomKeeps);
      for (const auto& u : room->members) {
        auto on = s_.online.find(u);
        if (u != sender && on != s_.online.end()) Notify(link, on->second, kNotifyRoom, time);
      }
    } else {
      // Never back to the sender, a message to oneself included: the
      // sending client stores its own copy, and the mailbox is the user's,
      // not one device's, so the sender's next pull would hand it back to
      // the very client that sent it.
      for (const auto& u : to)
        if (u != sender) Deliver(link, u, m, time);
      if (type == 1 && f.targetId != sender && s_.options.answerers.count(f.targetId) != 0 &&
          up.objectname() == kTextType && AnswerToText(up.content())) {
        s_.unanswered.push_back({time, f.targetId, sender, up.content()});
        if (s_.store) s_.store->AddUnanswered(s_.unanswered.back());
      }
    }
    if (identity.empty())
      Answered(c, f.connection, key, Seconds(time), now);
    else
      Taken(identity, {Seconds(time), type, f.targetId, now});
    ++s_.accepted;
    link.Send(f.connection, ServerPubAckFrame(f.messageId, Seconds(time), 0));
  }

  // The key of a message's send identity: its sender, a NUL, the identity;
  // empty when it names none (or one too long to be one).
  static std::string IdentityKey(const std::string& sender, const sdk::UpStreamMessage& up) {
    if (!up.has_field5() || up.field5().empty() || up.field5().size() > kMaxSendIdentityBytes)
      return {};
    return sender + '\0' + up.field5();
  }

  // Remembers a message taken by its send identity. The first message taken
  // under it keeps it (another conversation's under the same identity is
  // no repeat of it, and does not take its place).
  void Taken(const std::string& identity, const SentIdentity& sent) {
    if (!s_.sentIdentities.try_emplace(identity, sent).second) return;
    s_.sentIdentityOrder.emplace_back(sent.takenAt, identity);
    if (s_.store) s_.store->SaveSentIdentity(identity, sent);
  }

  // Forgets, oldest first, the identities taken longer ago than the rule
  // knows them, and beyond the newest kIdentitiesRemembered.
  void ForgetOldIdentities(int64_t now) {
    while (!s_.sentIdentityOrder.empty()) {
      const auto& [at, key] = s_.sentIdentityOrder.front();
      if (now - at <= kRepeatKnownMillis && s_.sentIdentityOrder.size() <= kIdentitiesRemembered)
        return;
      auto it = s_.sentIdentities.find(key);
      if (it != s_.sentIdentities.end() && it->second.takenAt == at) {
        if (s_.store) s_.store->ForgetSentIdentity(key);
        s_.sentIdentities.erase(it);
      }
      s_.sentIdentityOrder.pop_front();
    }
  }

  // Whether a repeat of `first` arriving on `connection` at `now` is the
  // client's resend of it (MessagingService.h).
  static bool IsResend(const AcceptedMessage& first, int connection, int64_t now) {
    return first.lostAt != 0 && first.connection != connection && now - first.lostAt <= kResendWindowMillis;
  }

  // Records that the message `key` was answered on `connection` now (a new
  // message, or a resend answered again with its first time), for the
  // resend rule when it is on.
  void Answered(Connection& c, int connection, const std::string& key, uint32_t seconds, int64_t now) {
    if (!s_.options.repeatsAsResends) return;
    s_.acceptedMessages[key] = {seconds, connection, now, 0};
    s_.acceptedOrder.emplace_back(now, key);
    c.answered.emplace_back(now, key);
    while (!c.answered.empty() && (now - c.answered.front().first > kAnswerInFlightMillis ||
                                   c.answered.size() > kAcceptedRemembered))
      c.answered.pop_front();
    if (s_.store) s_.store->SaveAnswer(key, seconds, now);
  }

  // The connection ended (closed, or superseded by a newer login of its
  // user): what it answered within kAnswerInFlightMillis may be resent.
  void AnswersMayBeLost(Connection& c, int connection) {
    const int64_t now = s_.clock->wallMillis();
    for (const auto& [at, key] : c.answered) {
      if (now - at > kAnswerInFlightMillis) continue;
      auto it = s_.acceptedMessages.find(key);
      if (it == s_.acceptedMessages.end() || it->second.connection != connection || it->second.lostAt != 0)
        continue;
      it->second.lostAt = now;
      if (s_.store) s_.store->MarkAnswerLost(key, now);
    }
    c.answered.clear();
  }

  // Forgets, oldest answer first, the accepted messages that no resend can
  // repeat any more.
  void ForgetSpentAnswers(int64_t now) {
    while (!s_.acceptedOrder.empty()) {
      const auto& [at, key] = s_.acceptedOrder.front();
      auto it = s_.acceptedMessages.find(key);
      if (it != s_.acceptedMessages.end() && it->second.answeredAt == at) {
        const AcceptedMessage& m = it->second;
        const bool spent = m.lostAt != 0 ? now - m.lostAt > kResendWindowMillis
                                         : now - m.answeredAt > kAnswerInFlightMillis;
        if (!spent && s_.acceptedOrder.size() <= kAcceptedRemembered) return;
        if (s_.store) s_.store->ForgetAnswer(key);
        s_.acceptedMessages.erase(it);
      }
      s_.acceptedOrder.pop_front();
    }
  }

  // Answers the oldest text waiting for an answerer: the answer goes to its
  // sender unless the sender blacklisted the answerer.
  void AnswerOldestText(KmtpLink& link) {
    const UnansweredText text = std::move(s_.unanswered.front());
    s_.unanswered.pop_front();
    if (s_.store) s_.store->DropUnanswered(text.time);
    const auto& list = s_.settings[text.sender].blacklist;
    const auto answer = AnswerToText(text.content);
    if (!answer || std::find(list.begin(), list.end(), text.answerer) != list.end()) return;
    const int64_t time = s_.NextTime();
    Deliver(link, text.sender, PrivateMessage(text.answerer, kTextType, *answer, time, kStoredAndCounted), time);
  }

  // A private message from `from` to `to` as the service delivers it.
  sdk::DownStreamMessage PrivateMessage(const std::string& from, const std::string& objectName,
                                        const std::string& content, int64_t time, uint32_t persistentFlag) {
    sdk::DownStreamMessage m;
    m.set_senderid(from);
    m.set_type(sdk::PERSON);
    m.set_objectname(objectName);
    m.set_content(content);
    m.set_sendtime(time);
    m.set_flags(((persistentFlag & 1) ? 0x10 : 0) | ((persistentFlag & 2) ? 0x20 : 0));
    return m;
  }

  // Whether Options::ring rings for this login (of `user`) or text (from
  // `user` to `target`).
  bool RingsOn(MessagingService::RingWhen when, const std::string& user, const std::string& target) const {
    const auto& ring = s_.options.ring;
    if (!ring || !s_.onRing || ring->when != when || ring->to != user) return false;
    return when == MessagingService::RingWhen::Login || ring->from == target;
  }

  // Runs the script of a scripted callee for a private message to it. True
  // when the script answered the message itself.
  bool ScriptedCallee(KmtpLink& link, const ClientFrame& f, const std::string& sender,
                      const sdk::UpStreamMessage& up) {
    auto script = s_.options.callees.find(f.targetId);
    if (script == s_.options.callees.end()) return false;
    if (script->second == Callee::Refuses) {
      link.Send(f.connection, ServerPubAckFrame(f.messageId, link.ServerTime(), kStatusRefused));
      return true;
    }
    if (up.objectname() != kInvitationType || !s_.options.calls) return false;
    auto invitation = platform::JsonValue::parse(up.content());
    const std::string session = invitation ? invitation->text("sessionId") : "";
    const std::string to = "{\"toId\":\"" + sender + "\"";
    if (script->second == Callee::Answers && s_.options.calls->answerScripted(session)) {
      // The acceptance reaches the caller ahead of the invitation's PUBACK.
      const int64_t time = s_.NextTime();
      Deliver(link, sender, PrivateMessage(f.targetId, "LM:VoipAcceptMsg", to + "}", time, 0), time);
    } else if (script->second == Callee::HangsUp) {
      s_.options.calls->endSession(session);
      const int64_t time = s_.NextTime();
      Deliver(link, sender, PrivateMessage(f.targetId, "LM:VoipFinishMsg", to + ",\"finish_state\":1}", time, 0),
              time);
    }
    return false;
  }

 public:
  // Pushes an invitation of the scripted caller `from` to `to`.
  std::string PlaceCall(KmtpLink& link, const std::string& from, const std::string& to, Invitation kind) {
    auto& calls = *s_.options.calls;
    std::string session = kind == Invitation::Invalid ? "" : calls.openScriptedSession(from, to);
    const bool invalid = kind == Invitation::Invalid;
    const std::string content =
        "{\"sessionId\":\"" + session + "\",\"ip\":\"" + (invalid ? "0.0.0" : calls.host()) +
        "\",\"remoteTransferPort\":" + std::to_string(invalid ? 0 : calls.relayPort()) +
        ",\"remoteControlPort\":" + std::to_string(invalid ? 0 : calls.port()) + ",\"toId\":\"" + to +
        "\",\"toUserName\":\"\",\"fromId\":\"" + from + "\",\"fromUserName\":\"\"}";
    const int64_t time = s_.NextTime();
    const bool stale = kind == Invitation::Stale;
    auto m = PrivateMessage(from, kind == Invitation::OtherClass ? "" : kInvitationType, content,
                            stale ? time - kInvitationRingsMillis : time, 0);
    Deliver(link, to, m, time, !stale);
    return session;
  }

  // Handles the frames a hold kept (s_.heldSends, s_.heldPulls), in arrival
  // order, those of connections still open; the hold keeps none after.
  void AnswerHeld(KmtpLink& link, std::vector<ClientFrame>& kept) {
    std::vector<ClientFrame> held;
    held.swap(kept);
    for (const auto& f : held)
      if (s_.connections.count(f.connection) != 0) OnFrame(link, f);
  }

 private:
  void Query(KmtpLink& link, Connection& c, const ClientFrame& f) {
    if (f.topic == topics::kPullMsg) {
      Pull(link, c, f);
      return;
    }
    if (f.topic == topics::kChrmPull) {
      RoomPull(link, c, f);
      return;
    }
    std::vector<DiscussionNotice> notices;
    KmtpTestServer::Reply r = AnswerServiceQuery(s_, c.user, f, notices);
    if (r.body.empty()) r.body = kEmptyAnswer;
    link.Send(f.connection, QueryAckFrame(f.messageId, link.ServerTime(), r.status, r.body));
    for (const auto& notice : notices) MailNotice(link, notice);
  }

  // Mails a discussion notice to its members, the operator among them (a
  // notice is the service's, not a message the operator's app sent and
  // keeps), as a discussion message stored and not counted as unread.
  void MailNotice(KmtpLink& link, const DiscussionNotice& notice) {
    const int64_t time = s_.NextTime();
    // A private message's fields, sent in the discussion.
    auto m = PrivateMessage(notice.operatorId, kDiscussionNoticeType, NoticeContent(notice), time, kStoredOnly);
    m.set_type(sdk::DISCUSSION);
    m.set_channelid(notice.discussion);
    for (const auto& member : notice.to) Deliver(link, member, m, time);
  }

  void Pull(KmtpLink& link, Connection& c, const ClientFrame& f) {
    if (s_.pullsHeld) {
      s_.heldPulls.push_back(f);
      return;
    }
    if (s_.pullFailuresLeft > 0) {
      --s_.pullFailuresLeft;
      link.Send(f.connection,
                QueryAckFrame(f.messageId, link.ServerTime(), s_.pullFailureStatus, kEmptyAnswer));
      return;
    }
    sdk::SyncRequestMsg request;
    (void)request.ParseFromString(f.body);  // an unreadable body asks from 0
    int64_t since = request.synctime();
    Mailbox& box = s_.mailboxes[c.user];
    if (s_.store && !box.mails.empty() && box.mails.front().time <= since) s_.store->DropMails(c.user, since);
    while (!box.mails.empty() && box.mails.front().time <= since) {
      if (!box.mails.front().acked) --box.unacked;
      box.mails.pop_front();
    }
    sdk::DownStreamMessages answer;
    size_t bytes = 1 + VarintSize(static_cast<uint64_t>(box.mails.empty() ? since : box.mails.back().time));
    size_t n = 0;
    for (const Mail& mail : box.mails) {
      size_t size = mail.message.ByteSizeLong();
      size_t record = 1 + VarintSize(size) + size;
      if (n > 0 && bytes + record > s_.options.pullBatchBytes) break;
      *answer.add_messages() = mail.message;
      bytes += record;
      ++n;
    }
    answer.set_synctime(n > 0 ? box.mails[n - 1].time : since);
    if (n > 0) c.pulls[f.messageId] = {box.mails.front().time, box.mails[n - 1].time};
    link.Send(f.connection, QueryAckFrame(f.messageId, link.ServerTime(), 0, Body(answer), 1));
    if (n < box.mails.size()) Notify(link, f.connection, kNotifyMessages, box.mails.back().time);
  }

  void RoomPull(KmtpLink& link, Connection& c, const ClientFrame& f) {
    auto room = s_.rooms.find(f.targetId);
    if (room == s_.rooms.end() || room->second.members.count(c.user) == 0) {
      link.Send(f.connection,
                QueryAckFrame(f.messageId, link.ServerTime(), kStatusNotMember, kEmptyAnswer));
      return;
    }
    sdk::ChrmPullMsg request;
    (void)request.ParseFromString(f.body);
    std::vector<const sdk::DownStreamMessage*> picked;
    for (const auto& m : room->second.recent)
      if (m.sendtime() >= request.time()) picked.push_back(&m);
    if (request.count() > 0 && picked.size() > static_cast<size_t>(request.count()))
      picked.erase(picked.begin(), picked.end() - request.count());
    sdk::DownStreamMessages answer;
    for (const auto* m : picked) *answer.add_messages() = *m;
    answer.set_synctime(picked.empty() ? request.time() : picked.back()->sendtime());
    link.Send(f.connection, QueryAckFrame(f.messageId, link.ServerTime(), 0, Body(answer)));
  }

  void Acked(Connection& c, uint16_t id) {
    auto it = c.pushes.find(id);
    if (it == c.pushes.end()) return;
    Mailbox& box = s_.mailboxes[c.user];
    if (Mail* mail = FindMail(box, it->second)) Acknowledge(box, *mail);
    c.pushes.erase(it);
  }

  void Confirmed(Connection& c, uint16_t id) {
    auto it = c.pulls.find(id);
    if (it == c.pulls.end()) return;
    Mailbox& box = s_.mailboxes[c.user];
    auto [from, to] = it->second;
    for (Mail& mail : box.mails) {
      if (mail.time > to) break;
      if (mail.time >= from) Acknowledge(box, mail);
    }
    c.pulls.erase(it);
  }

  State& s_;
};

// The accepted messages a stopped run left in the state file: its
// connections ended with it, at a moment the file does not hold (a killed
// run writes nothing more), taken as its newest answer. Those answered
// within kAnswerInFlightMillis of it may be resent from now on; the rest
// got through.
static void EndEarlierRun(MessagingService::State& s) {
  int64_t end = s.lastTime;
  for (const auto& [key, m] : s.acceptedMessages) end = std::max(end, m.answeredAt);
  const int64_t now = s.clock->wallMillis();
  for (auto it = s.acceptedMessages.begin(); it != s.acceptedMessages.end();) {
    AcceptedMessage& m = it->second;
    if (m.lostAt == 0 && end - m.answeredAt <= kAnswerInFlightMillis) {
      m.lostAt = now;
      if (s.store) s.store->MarkAnswerLost(it->first, now);
    } else if (m.lostAt == 0) {
      if (s.store) s.store->ForgetAnswer(it->first);
      it = s.acceptedMessages.erase(it);
      continue;
    }
    ++it;
  }
}

MessagingService::MessagingService(Options options) : state_(std::make_unique<State>()) {
  state_->clock = options.clock ? options.clock : platform::Clock::shared();
  state_->options = std::move(options);
  if (!state_->options.stateFile.empty()) state_->store = ServiceStore::Open(state_->options.stateFile, stateError_);
  const bool loaded = state_->store && state_->store->Load(*state_);
  if (loaded && state_->options.repeatsAsResends) {
    EndEarlierRun(*state_);
  } else if (loaded) {
    // Kept by a run that took repeats as resends: every repeat is routed now.
    for (const auto& [key, m] : state_->acceptedMessages) state_->store->ForgetAnswer(key);
    state_->acceptedMessages.clear();
    state_->acceptedOrder.clear();
  }
  if (state_->options.sample) AddSampleUsers(*state_);
  if (!loaded && state_->options.sample) AddSampleState(*state_);
  if (state_->store && !loaded) state_->store->SaveAll(*state_);
  for (const auto& u : state_->options.users) state_->users.push_back(u);
  if (!state_->options.communityState.empty())
    state_->community =
        std::make_unique<CommunityAccounts>(state_->options.communityState, state_->options.portraitOrigin);
  if (state_->options.calls)
    for (const auto& [user, script] : state_->options.callees) state_->options.calls->setConnected(user, true);
  handler_ = std::make_unique<Handler>(*state_);
  if (state_->options.calls && state_->options.ring) {
    state_->onRing = [this] {
      std::lock_guard lock(ringMutex_);
      rings_.push_back(state_->clock->now() + state_->options.ring->delay);
      ringChanged_.notify_all();
    };
    ringer_ = std::thread([this] { Ring(); });
  }
  server_ = std::make_unique<KmtpTestServer>(state_->clock, handler_.get(), state_->options.port);
  server_->SetFrameLogLimit(state_->options.frameLogLimit);
  // Texts an earlier run stored and stopped before answering.
  server_->RunWithLink([this](KmtpLink& link) { handler_->AnswerWaitingTexts(link); });
}

MessagingService::~MessagingService() {
  if (ringer_.joinable()) {
    {
      std::lock_guard lock(ringMutex_);
      stopping_ = true;
      ringChanged_.notify_all();
    }
    ringer_.join();
  }
  server_.reset();
}

// The ringer thread: each due ring of Options::ring places a call.
void MessagingService::Ring() {
  const auto ring = *state_->options.ring;
  std::unique_lock lock(ringMutex_);
  while (!stopping_) {
    if (rings_.empty()) {
      ringChanged_.wait(lock);
      continue;
    }
    const auto due = rings_.front();
    if (state_->clock->now() < due) {
      state_->clock->waitUntil(lock, ringChanged_, due, [this] { return stopping_; });
      continue;
    }
    rings_.erase(rings_.begin());
    lock.unlock();
    PlaceCall(ring.from, ring.to, Invitation::Valid);
    lock.lock();
  }
}

std::string MessagingService::PlaceCall(const std::string& from, const std::string& to, Invitation kind) {
  if (!state_->options.calls) return "";
  std::string session;
  server_->RunWithLink([&](KmtpLink& link) { session = handler_->PlaceCall(link, from, to, kind); });
  return session;
}

template <class F>
auto MessagingService::OnServer(F f) const {
  decltype(f()) result{};
  server_->RunWithLink([&](KmtpLink&) { result = f(); });
  return result;
}

std::vector<MessagingService::User> MessagingService::Users() const {
  return OnServer([this] { return std::vector<User>(state_->users.begin(), state_->users.end()); });
}

std::optional<MessagingService::User> MessagingService::UserById(const std::string& id) const {
  return OnServer([&]() -> std::optional<User> {
    const User* u = state_->UserById(id);
    return u ? std::optional<User>(*u) : std::nullopt;
  });
}

bool MessagingService::DropUser(const std::string& userId) {
  bool found = false;
  server_->RunWithLink([&](KmtpLink& link) {
    std::vector<int> ids;
    for (const auto& [id, c] : state_->connections)
      if (c.user == userId) ids.push_back(id);
    for (int id : ids) link.Close(id);
    found = !ids.empty();
  });
  return found;
}

void MessagingService::DropConnection(int connection) {
  server_->RunWithLink([&](KmtpLink& link) { link.Close(connection); });
}

void MessagingService::StartRandomDrops(uint64_t seed, int drops, int meanFrames) {
  OnServer([&] {
    state_->random.seed(seed);
    state_->dropsLeft = drops;
    state_->meanFrames = meanFrames;
    return 0;
  });
}

void MessagingService::FailNextPulls(int count, uint16_t status) {
  OnServer([&] {
    state_->pullFailuresLeft = count;
    state_->pullFailureStatus = status;
    return 0;
  });
}

void MessagingService::HoldPulls(bool hold) {
  server_->RunWithLink([&](KmtpLink& link) {
    state_->pullsHeld = hold;
    if (!hold) handler_->AnswerHeld(link, state_->heldPulls);
  });
}

void MessagingService::HoldSends(bool hold) {
  server_->RunWithLink([&](KmtpLink& link) {
    state_->sendsHeld = hold;
    if (!hold) handler_->AnswerHeld(link, state_->heldSends);
  });
}

void MessagingService::HoldAnswers(bool hold) {
  server_->RunWithLink([&](KmtpLink& link) {
    state_->answersHeld = hold;
    handler_->AnswerWaitingTexts(link);
  });
}

int MessagingService::Drops() const {
  return OnServer([this] { return state_->drops; });
}

int MessagingService::Resends() const {
  return OnServer([this] { return state_->resends; });
}

int MessagingService::Accepted() const {
  return OnServer([this] { return state_->accepted; });
}

size_t MessagingService::Waiting(const std::string& userId) const {
  return OnServer([&]() -> size_t {
    auto it = state_->mailboxes.find(userId);
    return it == state_->mailboxes.end() ? 0 : it->second.mails.size();
  });
}

int MessagingService::ConnectionOf(const std::string& userId) const {
  return OnServer([&] {
    auto it = state_->online.find(userId);
    return it == state_->online.end() ? 0 : it->second;
  });
}

std::optional<MessagingService::DiscussionRecord> MessagingService::DiscussionById(const std::string& id) const {
  return OnServer([&]() -> std::optional<DiscussionRecord> {
    auto it = state_->discussions.find(id);
    if (it == state_->discussions.end()) return std::nullopt;
    return DiscussionRecord{it->second.name, it->second.admin, it->second.members, it->second.inviteStatus};
  });
}

}  // namespace lmpeer

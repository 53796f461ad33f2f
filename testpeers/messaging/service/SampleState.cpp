// The sample state of the local messaging service: the community sample's
// users with a few groups, two discussions (one with a text waiting for the
// first user on demand), two chat rooms and settings of the first user (see
// MessagingService.h for the list), and on demand his mailbox of unread texts.
#include <algorithm>

#include "testpeers/community/SampleData.h"
#include "testpeers/messaging/service/ServiceState.h"

namespace lmpeer {

namespace {

// A text as the service delivers it; `room` empty for a private text.
sdk::DownStreamMessage Text(const std::string& room, const std::string& sender, const std::string& text,
                            int64_t time) {
  sdk::DownStreamMessage m;
  m.set_senderid(sender);
  m.set_type(room.empty() ? sdk::PERSON : sdk::CHATROOM);
  if (!room.empty()) m.set_channelid(room);
  m.set_objectname("LM:TxtMsg");
  m.set_content("{\"content\":\"" + text + "\"}");
  m.set_sendtime(time);
  m.set_flags(0x30);  // stored, counted as unread
  return m;
}

// A stored text counted as unread, sent by `sender` in channel `channel`.
sdk::DownStreamMessage ChannelText(sdk::ChannelType type, const std::string& channel, const std::string& sender,
                                   const std::string& text, int64_t time) {
  sdk::DownStreamMessage m;
  m.set_senderid(sender);
  m.set_type(type);
  m.set_channelid(channel);
  m.set_objectname("LM:TxtMsg");
  m.set_content("{\"content\":\"" + text + "\"}");
  m.set_sendtime(time);
  m.set_flags(0x30);  // stored, counted as unread
  return m;
}

sdk::DownStreamMessage RoomText(const std::string& room, const std::string& sender, const std::string& text,
                                int64_t time) {
  return ChannelText(sdk::CHATROOM, room, sender, text, time);
}

// The send time of the next sample text waiting in a mailbox.
int64_t NextMailTime(MessagingService::State& s) {
  if (s.options.sampleMailTime <= 0) return s.NextTime();
  const int64_t time = s.options.sampleMailTime + s.sampleMails++;
  s.lastTime = std::max(s.lastTime, time);  // later messages come after it
  return time;
}

// A text `sender` sent in discussion or group `channel`, waiting in `user`'s
// mailbox: stored and counted as unread.
void MailChannelText(MessagingService::State& s, const std::string& user, sdk::ChannelType type,
                     const std::string& channel, const std::string& sender, const std::string& text) {
  const int64_t time = NextMailTime(s);
  const sdk::DownStreamMessage m = ChannelText(type, channel, sender, text, time);
  Mailbox& box = s.mailboxes[user];
  box.mails.push_back({time, m, false});
  ++box.unacked;
}

}  // namespace

void AddSampleUsers(MessagingService::State& s) {
  for (const auto& u : testpeers::SampleData::standard().users)
    s.users.push_back({u.imName, u.imToken, u.nike, s.options.portraitOrigin + u.headImg});
}

void AddSampleState(MessagingService::State& s) {
  s.groups["g1001"] = {"砖趣建筑群", {"u10001", "u10002", "u10003", "u10004"}};
  s.groups["g1002"] = {"红石研究所", {"u10001", "u10003"}};
  s.discussions["d1001"] = {"周末联机", "u10001", {"u10001", "u10002", "u10004"}, 0};
  // Steve's weekend team with redstone and creeper; redstone's first line
  // waits for steve. Its id stays clear of those new discussions get.
  s.discussions["d2001"] = {"周末建筑队", "u10001", {"u10001", "u10002", "u10003"}, 0};
  s.nextDiscussion = 1002;

  ChatRoom& hall = s.rooms["chatroom1"];
  hall.name = "砖趣大厅";
  hall.recent.push_back(RoomText("chatroom1", "u10002", "大家晚上好", s.NextTime()));
  hall.recent.push_back(RoomText("chatroom1", "u10003", "今晚有人一起挖矿吗", s.NextTime()));
  hall.recent.push_back(RoomText("chatroom1", "u10004", "我在建城堡，欢迎参观", s.NextTime()));
  s.rooms["chatroom2"].name = "红石频道";

  UserSettings& steve = s.settings["u10001"];
  steve.blacklist = {"u10005"};
  steve.blockedShared = {"g1002"};
  steve.quietHours = {{"22:00:00", 480}};

  if (s.options.sampleMailbox) {
    Mailbox& box = s.mailboxes["u10001"];
    for (const auto& [from, text] : std::vector<std::pair<std::string, std::string>>{
             {"u10002", "今晚上线一起挖矿吗？"},
             {"u10003", "今晚一起挖矿吗？"},
             {"u10002", "红石电路图发你了：www.example.com/redstone 看不懂就打我电话 13800138000"}}) {
      box.mails.push_back({NextMailTime(s), {}, false});
      box.mails.back().message = Text("", from, text, box.mails.back().time);
      ++box.unacked;
    }
  }
  // The newest of steve's waiting texts: his chat tab lists the team first.
  if (!s.options.sampleMail) return;
  MailChannelText(s, "u10001", sdk::DISCUSSION, "d2001", "u10002", "周六下午一起盖城堡吗？");
  // Creeper and pixel find their groups and pixel his discussion with a
  // text each, so their chat tabs list them too. (Redstone's mail is read
  // by his client in the local runs.)
  const char* const kGroupText = "建筑群今晚八点开服，记得上线";
  MailChannelText(s, "u10003", sdk::GROUP, "g1001", "u10002", kGroupText);
  MailChannelText(s, "u10003", sdk::GROUP, "g1002", "u10001", "红石研究所本周研究活塞门");
  MailChannelText(s, "u10004", sdk::GROUP, "g1001", "u10002", kGroupText);
  MailChannelText(s, "u10004", sdk::DISCUSSION, "d1001", "u10001", "周末联机，像素画家来吗？");
}

}  // namespace lmpeer

/*
 * Produces the one-line digest of a message content and decides whether a received content is
 * announced. Both public queries first test the built-in classes by exact type. They then consult
 * a process-wide table, guarded by one mutex, that addAnnouncedType fills with further exact types
 * and their optional digests. Discussion notices become sentences: ids are resolved to names and
 * placed into localized templates whose "%@" slots fill() replaces in order.
 */
#include "imkit/core/LMMessageUtility.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <vector>

#include "imkit/core/LMKitDataCenter.h"
#include "imlib/model/LMImageMessage.h"
#include "imlib/model/LMLocationMessage.h"
#include "imlib/model/LMNotificationMessages.h"
#include "imlib/model/LMRichContentMessage.h"
#include "imlib/model/LMTextMessage.h"
#include "imlib/model/LMVoiceMessage.h"
#include "platform/core/Bundle.h"

namespace imkit {

namespace {

constexpr const char* kImageDigest = "［图片］";
constexpr const char* kVoiceDigest = "［语音］";
constexpr const char* kRichContentDigest = " [图文] ";
constexpr const char* kLocationDigest = " [位置] ";
constexpr const char* kYou = "您";
constexpr const char* kMembersFormat = "%d位成员";
constexpr const char* kInvited = "%@邀请%@加入了讨论组";
constexpr const char* kLeft = "%@退出了讨论组";
constexpr const char* kRenamed = "修改讨论组为";
constexpr const char* kRemoved = "%@被%@移出了讨论组";
constexpr const char* kInvitationSwitched = "%@%@了成员邀请";
constexpr const char* kClosed = "关闭";
constexpr const char* kOpened = "开启";

std::string localized(const std::string& text) { return platform::Bundle::main().localizedString(text); }

// Fills each "%@" of `format` with the next argument (an absent one: "").
std::string fill(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  // A '%' not followed by '@', including a final one, is copied as is. Example: "%@ and %@" with
  // {"A"} gives "A and ".
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Holds the exact content types added by addAnnouncedType. A type mapped to none is announced but
// has no digest.
struct Announced {
  std::mutex mutex;
  std::map<std::type_index, std::optional<std::string>> extra;
};

Announced& announced() {
  static Announced a;
  return a;
}

// These are exact-class tests, so a subclass of any of these seven classes is not matched here; it
// is announced only if its own type was added.
bool isOneOf(const imlib::LMMessageContent& c) {
  return c.isExactly(imlib::LMImageMessage::type()) || c.isExactly(imlib::LMTextMessage::type()) ||
         c.isExactly(imlib::LMVoiceMessage::type()) || c.isExactly(imlib::LMRichContentMessage::type()) ||
         c.isExactly(imlib::LMDiscussionNotification::type()) || c.isExactly(imlib::LMLocationMessage::type()) ||
         c.isExactly(imlib::LMInformationNotificationMessage::type());
}

// The provider's name for `userId`, when it answers before returning.
std::optional<std::string> nameFromProvider(const std::string& userId) {
  // The state is shared with the callback, so it outlives this function if the provider answers
  // later. open is cleared under the lock before name is read; after that, a late answer is
  // dropped.
  struct Answer {
    std::mutex mutex;
    bool open = true;
    std::optional<std::string> name;
  };
  auto answer = std::make_shared<Answer>();
  LMKitDataCenter::getUserInfoFromProviderWithUserId(userId, [answer](std::optional<imlib::LMUserInfo> user) {
    std::lock_guard lock(answer->mutex);
    if (answer->open && user) answer->name = user->name();
  });
  std::lock_guard lock(answer->mutex);
  answer->open = false;
  return answer->name;
}

bool isCurrentUser(const std::string& userId) { return LMKitDataCenter::shareData().currentUserId() == userId; }

// An all-blank or empty string gives "".
std::string trim(const std::string& s) {
  const char* blanks = " \t\n\r\v\f";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Always returns at least one part: "" gives {""}, "a,b" gives {"a","b"}, "a," gives {"a",""}.
// Parts are not trimmed one by one.
std::vector<std::string> splitAtCommas(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    auto comma = s.find(',', start);
    parts.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

std::optional<std::string> discussionSentence(const imlib::LMDiscussionNotification& n) {
  std::string operatorId = n.operatorId.value_or("");
  // The user himself is "您", as he is among the members, also now that the
  // app's provider names him.
  std::optional<std::string> operatorName;
  // The current-user check comes first, so the provider is not asked about him. When no source
  // gives a name, who is "".
  if (isCurrentUser(operatorId)) operatorName = kYou;
  if (!operatorName) operatorName = nameFromProvider(operatorId);
  if (!operatorName) operatorName = LMKitDataCenter::clientUserName(operatorId);
  std::string who = operatorName.value_or("");
  std::string extension = n.extension.value_or("");

  // A notice without member ids names no member.
  auto memberText = [&]() -> std::string {
    if (!n.extension) return "";
    // Counts parts after trimming the whole text. "u1,u2,u3" gives three, so "%d" becomes 3; an
    // empty extension still gives one part, the empty id.
    auto members = splitAtCommas(trim(extension));
    if (members.size() != 1) {
      std::string format = localized(kMembersFormat);
      auto at = format.find("%d");
      return at == std::string::npos ? format
                                     : format.replace(at, 2, std::to_string(members.size()));
    }
    // Here the provider is asked even for the current user; "您" then overrides its answer.
    auto name = nameFromProvider(members[0]);
    if (isCurrentUser(members[0])) name = kYou;
    if (!name) name = LMKitDataCenter::clientUserName(members[0]);
    return name.value_or("");
  };

  // Types outside 1 to 5 have no sentence. Removal puts the member before the operator. Type 3
  // quotes the extension as the new name. Type 5 picks the closed text only for extension "1".
  switch (n.notificationType) {
    case 1: return fill(localized(kInvited), {who, memberText()});
    case 2: return fill(localized(kLeft), {who});
    case 3: return who + localized(kRenamed) + "\"" + extension + "\"";
    case 4: return fill(localized(kRemoved), {memberText(), who});
    case 5: return fill(localized(kInvitationSwitched), {who, localized(extension == "1" ? kClosed : kOpened)});
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> LMMessageUtility::localizedDescription(
    const std::shared_ptr<imlib::LMMessageContent>& content) {
  if (!content) return std::nullopt;
  const auto& c = *content;
  // Built-in classes are tested before the table, so addAnnouncedType cannot change their digests.
  if (c.isExactly(imlib::LMImageMessage::type())) return localized(kImageDigest);
  if (auto text = imlib::exactContent<imlib::LMTextMessage>(content)) return text->content;
  if (c.isExactly(imlib::LMVoiceMessage::type())) return localized(kVoiceDigest);
  if (c.isExactly(imlib::LMRichContentMessage::type())) return localized(kRichContentDigest);
  if (c.isExactly(imlib::LMLocationMessage::type())) return localized(kLocationDigest);
  if (auto info = imlib::exactContent<imlib::LMInformationNotificationMessage>(content)) return info->message;
  if (auto notice = imlib::exactContent<imlib::LMDiscussionNotification>(content)) return discussionSentence(*notice);
  auto& a = announced();
  std::lock_guard lock(a.mutex);
  // Looks up the dynamic type. A type registered with none as digest returns none; otherwise its
  // digest is localized on each call.
  auto it = a.extra.find(std::type_index(typeid(c)));
  if (it == a.extra.end() || !it->second) return std::nullopt;
  return localized(*it->second);
}

bool LMMessageUtility::isImpTheMessage(const std::shared_ptr<imlib::LMMessageContent>& content) {
  if (!content) return false;
  const imlib::LMMessageContent& c = *content;
  if (isOneOf(c)) return true;
  auto& a = announced();
  std::lock_guard lock(a.mutex);
  // Membership alone decides here, whatever digest was registered.
  return a.extra.count(std::type_index(typeid(c))) > 0;
}

void LMMessageUtility::addAnnouncedType(const imlib::LMContentType& type, std::optional<std::string> digest) {
  auto& a = announced();
  std::lock_guard lock(a.mutex);
  a.extra.insert_or_assign(type.exactType, std::move(digest));
}

}  // namespace imkit

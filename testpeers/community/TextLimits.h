// TextLimits: the longest texts the community service takes, in characters
// (Unicode code points, whatever their bytes), and the words that refuse a
// longer one. A text refused so is not kept, nor anything of its request.
// The messaging service, which reads the community's accounts from its
// state file, holds names to the same bound.
#pragma once

#include <cstddef>

namespace testpeers {

// A post's title or text (a reply, a follow-up, a new thread, a quick
// reply): as much as a person types. The addresses of the service's own
// pictures that a text names are not counted.
constexpr size_t kMaxPostCharacters = 50'000;
constexpr const char* kContentTooLong = "内容太长，不能超过50000个字";
constexpr const char* kTitleTooLong = "标题太长，不能超过50000个字";
// The pictures a post carries (the posting pages attach up to four): only
// their addresses are not counted as text.
constexpr size_t kMaxPostPictures = 4;

// A nickname, which every list, thread and chat shows beside what the user
// wrote: a name, not a text. A QQ login's nickname comes from the QQ
// profile, not from the user's typing: a longer one is cut to this length.
constexpr size_t kMaxNicknameCharacters = 30;
constexpr const char* kNicknameTooLong = "昵称太长，不能超过30个字";

// An address (the user's city, or a place found by the phone's location).
constexpr size_t kMaxAddressCharacters = 200;
constexpr const char* kAddressTooLong = "地址太长，不能超过200个字";

// An account's e-mail address, which is its login name: the longest an
// e-mail address can be.
constexpr size_t kMaxMailCharacters = 254;
constexpr const char* kMailTooLong = "邮箱太长，不能超过254个字";

// An address of a picture (an avatar) or an identifier another service gave
// (a QQ profile's open id): what the service keeps and hands to everybody
// who asks about the user. A longer one names no picture or account the
// service could know, and is taken as none.
constexpr size_t kMaxPictureAddressCharacters = 2'000;
constexpr size_t kMaxOpenIdCharacters = 128;

}  // namespace testpeers

// Names by type: MIME types and directory names of media types, category
// names of conversation types, and the key under which a media file is
// uploaded to the cloud file store.
//
// Media types: 1 image, 2 voice (AMR), 3 video, 4 and 5 other files.
// Conversation types: 1 private, 2 discussion, 3 group, 4 chat room,
// 5 customer service.
//
// Thread safety: any thread.
#pragma once

#include <string>

namespace lmsdk {

// 1 "image/jpeg", 2 "audio/amr", 3 "video/3gpp", anything else "text/plain".
const char* MimeTypeOf(int mediaType);
// 1 "image", 2 "video", 3 "audio", 4 "file", anything else "image". (2 and 3
// are not in MimeTypeOf's order; the media caches are named after these.)
const char* MediaTypeName(int mediaType);
// 1 "private", 2 "discussion", 3 "group", 4 "chatroom", 5 "reception",
// anything else "private".
const char* ConversationCategoryName(int conversationType);

// "<mime>/LM-<yyyy>-<mm>-<dd>_<user id>_<64 random bits as 16 hex digits>",
// the date in local time from the shared platform clock. The file store is
// one namespace for every user, so a key names one upload only: the user id
// keeps users apart and the random part keeps one user's uploads apart.
std::string MakeMediaKey(int mediaType, const std::string& userId);

}  // namespace lmsdk

// Topics: the KMTP topic names the client core and the messaging service
// speak, byte for byte. Both sides use these constants, so they cannot drift
// apart.
#pragma once

namespace lmsdk::topics {

// Server PUBLISHes: a message, a notice that messages wait.
inline constexpr char kSMsg[] = "s_msg";
inline constexpr char kSNtf[] = "s_ntf";

// Message PUBLISHes: the bases of private, discussion, group and customer
// service messages (followed by "S", "N" or "P" for the transfer type) and
// chat-room messages.
inline constexpr char kPpMsg[] = "ppMsg";
inline constexpr char kPdMsg[] = "pdMsg";
inline constexpr char kPgMsg[] = "pgMsg";
inline constexpr char kPcMsg[] = "pcMsg";
inline constexpr char kChatMsg[] = "chatMsg";

// Pulls.
inline constexpr char kPullMsg[] = "pullMsg";
inline constexpr char kChrmPull[] = "chrmPull";

// Users and blacklists.
inline constexpr char kUserInf[] = "userInf";
inline constexpr char kAddBlack[] = "addBlack";
inline constexpr char kRmBlack[] = "rmBlack";
inline constexpr char kBlackStat[] = "blackStat";
inline constexpr char kGetBlack[] = "getBlack";

// Groups.
inline constexpr char kUGcmpr[] = "uGcmpr";
inline constexpr char kPGrps[] = "pGrps";
inline constexpr char kJoinGrp[] = "joinGrp";
inline constexpr char kExitGrp[] = "exitGrp";

// Chat rooms.
inline constexpr char kJoinChrm[] = "joinChrm";
inline constexpr char kExitChrm[] = "exitChrm";

// Discussions.
inline constexpr char kCrDiz[] = "crDiz";
inline constexpr char kInvtDiz[] = "invtDiz";
inline constexpr char kEvctDiz[] = "evctDiz";
inline constexpr char kRename[] = "rename";
inline constexpr char kPdOpen[] = "pdOpen";
inline constexpr char kQuitDiz[] = "quitDiz";
inline constexpr char kDizInf[] = "dizInf";

// Push settings.
inline constexpr char kBlkPPush[] = "blkPPush";
inline constexpr char kUnblkPPush[] = "unblkPPush";
inline constexpr char kQryPPush[] = "qryPPush";
inline constexpr char kBlkDPush[] = "blkDPush";
inline constexpr char kUnblkDPush[] = "unblkDPush";
inline constexpr char kQryDPush[] = "qryDPush";
inline constexpr char kAddUnpush[] = "addUnpush";
inline constexpr char kDelUnpush[] = "delUnpush";
inline constexpr char kQryUnpush[] = "qryUnpush";

// Media: an upload token, a download address.
inline constexpr char kQnTkn[] = "qnTkn";
inline constexpr char kQnUrl[] = "qnUrl";

}  // namespace lmsdk::topics

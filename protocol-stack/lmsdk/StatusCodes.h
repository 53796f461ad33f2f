// StatusCodes: the status codes the messaging library reports to its
// listeners, each once, with its name and a short text (what log lines and
// test failures print). Callers use the names, never the bare numbers.
//
// Codes of the navigation and media transfer layers are kept beside those
// layers; the table holds the session's, the client core's and the facade's,
// and the server's answers that the client acts on.
//
// Thread safety: constants and pure functions.
#pragma once

namespace lmsdk {

// X(name, code, text)
#define LMSDK_STATUS_CODES(X)                                                                       \
  X(kStatusOk, 0, "success")                                                                        \
  X(kStatusChannelFreed, 100, "the channel was let go before the answer came")                      \
  X(kStatusSendTimeout, 102, "the socket could not send in time")                                   \
  X(kStatusSocketDisconnect, 103, "the TCP connection closed")                                      \
  X(kStatusAckTimeout, 900, "no answer in time")                                                    \
  X(kStatusSendFail, 901, "a frame could not be written")                                           \
  X(kStatusNoPayload, 903, "an answer without a body")                                              \
  X(kStatusKick, 1001, "the server put the user off")                                               \
  X(kStatusServerException, 1002, "the server ended the session")                                   \
  X(kStatusProtocolError, 1003, "the server broke the protocol")                                    \
  X(kStatusServerUnavailable, 2003, "no connection to the server")                                  \
  X(kStatusNetUnavailable, 3001, "no network: no ping answer, no connection, or a failed transfer") \
  X(kStatusPingError, 3006, "a ping could not be written")                                          \
  X(kStatusNoClient, 10000, "no client yet")                                                        \
  X(kStatusStoreNotOpened, 10001, "the user's store did not open, or the message was not stored")  \
  X(kStatusParameterError, 10002, "an argument is absent or cannot be encoded")                     \
  X(kStatusReconnected, 10004, "a reconnection succeeded")                                        \
  X(kStatusStoreClosed, 10005, "the answer came after its store had closed: nothing changed")     \
  X(kStatusNotAMember, 21406, "the sender is not a member of the group, discussion or chat room")   \
  X(kStatusMemberRemoved, 21407, "the sender was removed from the group or discussion")

enum StatusCode : int {
#define LMSDK_STATUS_ENUM(name, code, text) name = code,
  LMSDK_STATUS_CODES(LMSDK_STATUS_ENUM)
#undef LMSDK_STATUS_ENUM
};

// "kStatusNetUnavailable" for 3001; nullptr for a code not in the table.
const char* StatusName(int code);
// The code's text; nullptr for a code not in the table.
const char* StatusText(int code);

}  // namespace lmsdk

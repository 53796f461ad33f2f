// The download reply reader: which replies it takes, with or without kept
// bytes, however the bytes are cut into pieces.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol-stack/Sockets/media/HttpResponse.h"
#include "protocol-stack/Sockets/media/Updown.h"

namespace {

using lmnet::CHttpResponse;
using lmnet::PartialData;
using State = CHttpResponse::State;

// One reply to feed, with the kept bytes the reader starts from (none when empty) and the state it
// must end in. failStatus is checked only when end is kFailed and body only when end is kComplete.
// prefixRejected is what PrefixRejected() must say afterwards, whatever the end state.
struct Case {
  const char* what;
  std::string reply;
  std::optional<PartialData> prefix;
  State end;
  int failStatus = 0;       // when end is kFailed
  std::string body = "";    // when end is kComplete
  bool prefixRejected = false;
};

// Hands the reply to Append in pieces of `piece` bytes, with a shorter last piece: 26 bytes in
// pieces of 7 go as 7, 7, 7, 5. Feeding stops at the first kFailed, so no bytes reach a reader
// that has already failed. An empty reply returns the reader's initial state.
State Feed(CHttpResponse& response, const std::string& reply, size_t piece) {
  State state = response.state();
  for (size_t i = 0; i < reply.size() && state != State::kFailed; i += piece)
    state = response.Append(reply.data() + i, std::min(piece, reply.size() - i));
  return state;
}

TEST(HttpResponseTest, RepliesAreTakenOnlyWhenEverythingFits) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n";
  const std::string partial = "HTTP/1.1 206 Partial Content\r\n";
  // Three kept bytes of a 10-byte file, so only a range reply of "bytes 3-9/10" can complete it.
  const PartialData abc{"abc", 10};
  const Case cases[] = {
      {"whole file", ok + "\r\n0123456789", {}, State::kComplete, 0, "0123456789"},
      {"names in any case", "HTTP/1.1 200 OK\r\ncontent-length:  4\r\n\r\nabcd", {},
       State::kComplete, 0, "abcd"},
      {"identity encoding", ok + "Content-Encoding: Identity\r\n\r\n0123456789", {},
       State::kComplete, 0, "0123456789"},
      {"rest of a kept file", partial + "Content-Range: bytes 3-9/10\r\nContent-Length: 7\r\n\r\ndefghij",
       abc, State::kComplete, 0, "abcdefghij"},
      {"whole file instead of the rest", ok + "\r\n0123456789", abc, State::kComplete, 0,
       "0123456789", true},
      {"range of a file not asked for", partial + "Content-Range: bytes 0-9/10\r\n\r\n0123456789",
       {}, State::kComplete, 0, "0123456789"},
      {"range starting elsewhere", partial + "Content-Range: bytes 2-9/10\r\n\r\ncdefghij", abc,
       State::kFailed, 3001, "", true},
      {"range of another total", partial + "Content-Range: bytes 3-10/11\r\n\r\ndefghijk", abc,
       State::kFailed, 3001, "", true},
      {"range not to the end", partial + "Content-Range: bytes 3-5/10\r\n\r\ndef", abc,
       State::kFailed, 3001, "", true},
      {"range and length disagree",
       partial + "Content-Range: bytes 3-9/10\r\nContent-Length: 9\r\n\r\ndefghij", abc,
       State::kFailed, 3001, "", true},
      {"range without Content-Range", partial + "Content-Length: 7\r\n\r\ndefghij", abc,
       State::kFailed, 3001, "", true},
      {"bytes beyond the total", ok + "\r\n0123456789X", {}, State::kFailed, 3001},
      {"compressed", ok + "Content-Encoding: gzip\r\n\r\n0123456789", {}, State::kFailed, 3001},
      {"missing file", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nAccept-Ranges: bytes\r\n\r\nNot Found",
       abc, State::kFailed, 404},
      {"no size", "HTTP/1.1 200 OK\r\n\r\n0123", {}, State::kFailed, 4001},
      {"size 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, State::kFailed, 4001},
      {"size over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 33554433\r\n\r\n", {},
       State::kFailed, 3001},
      {"size that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", {},
       State::kFailed, 3001},
      {"not HTTP", "ICY 200 OK\r\nContent-Length: 1\r\n\r\nx", {}, State::kFailed, 3001},
      {"header past 4096 bytes",
       "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(4100, 'p') + "\r\nContent-Length: 1\r\n\r\nx", {},
       State::kFailed, 3001},
  };
  for (const auto& c : cases) {
    // The whole reply at once, then 7-byte and 1-byte pieces: a header or body split at any point
    // must give the same outcome as one Append.
    for (size_t piece : {c.reply.size(), size_t{7}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      // A fresh reader for each piece size, because a CHttpResponse keeps its parse state between
      // Append calls.
      CHttpResponse response(c.prefix);
      EXPECT_EQ(c.end, Feed(response, c.reply, piece));
      EXPECT_EQ(c.prefixRejected, response.PrefixRejected());
      if (c.end == State::kFailed) {
        EXPECT_EQ(c.failStatus, response.failStatus());
        EXPECT_FALSE(response.failText().empty());
      } else {
        ASSERT_NE(nullptr, response.body());
        // The body is exactly total() bytes, kept prefix included. The next check reads one byte
        // past it to prove the body is NUL-terminated.
        EXPECT_EQ(c.body, std::string(response.body(), static_cast<size_t>(response.total())));
        EXPECT_EQ('\0', response.body()[response.total()]);
      }
    }
  }
}

TEST(HttpResponseTest, AFailedReplyNamesItsStatusAndReason) {
  CHttpResponse response;
  // 26 is the length of the literal: a status line and an empty header block, with no body.
  response.Append("HTTP/1.1 404 Not Found\r\n\r\n", 26);
  EXPECT_EQ(404, response.failStatus());
  EXPECT_EQ("Not Found", response.failText());
}

TEST(HttpResponseTest, AHeaderOfExactly4096BytesIsRead) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX-Pad: ";
  // The 4 accounts for the final "\r\n\r\n", so the header ends at exactly 4096 bytes. The case
  // padded with 4100 bytes fails with 3001 instead.
  head += std::string(4096 - head.size() - 4, 'p') + "\r\n\r\n";
  ASSERT_EQ(4096u, head.size());
  CHttpResponse response;
  EXPECT_EQ(State::kComplete, Feed(response, head + "x", 1000));
}

}  // namespace

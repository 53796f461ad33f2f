// How a download reads its reply off the wire: which replies it takes, with
// or without kept bytes, however the bytes are cut into pieces, and whether
// the peer closes or holds the connection once the body is out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/media/MediaTestSupport.h"
#include "tests/media/RawReplyPeer.h"

namespace mediatest {
namespace {

// The fixture supplies download(), partialFiles(), StubResolver and the file-saving helpers used
// below.
class DownloadReplyTest : public MediaFixture {};

TEST_F(DownloadReplyTest, RepliesAreTakenOnlyWhenEverythingFits) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n";
  const std::string partial = "HTTP/1.1 206 Partial Content\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Three bytes kept of a 10-byte file, so a resume must ask for Range bytes=3- and accept only a
  // range 3-9/10.
  const lmnet::PartialData abc{"abc", 10};
  std::string padded = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX-Pad: ";
  // The padding makes the header exactly 4096 bytes, counting the final blank line: size + (4096 −
  // size − 4) + 4 = 4096. The body "x" follows.
  padded += std::string(4096 - padded.size() - 4, 'p') + "\r\n\r\nx";
  struct Case {
    const char* what;
    std::string reply;
    std::optional<lmnet::PartialData> kept;
    // Compared with recorder->status(). The 404 case expects the HTTP status itself.
    int status;             // 0: the body below is handed over
    std::string body = "";
    bool held = false;      // the peer keeps the connection open
    // Sent in one piece only: surplus that comes after the body is whole is
    // never waited for, since a whole body ends the transfer at once.
    bool wholeOnly = false;
  } cases[] = {
      {"whole file", ok + "\r\n0123456789", {}, 0, "0123456789"},
      {"whole file, connection held", ok + "\r\n0123456789", {}, 0, "0123456789", true},
      {"names in any case", "HTTP/1.1 200 OK\r\ncontent-length:  4\r\n\r\nabcd", {}, 0, "abcd"},
      {"identity encoding", ok + "Content-Encoding: Identity\r\n\r\n0123456789", {}, 0,
       "0123456789"},
      {"chunked", chunked + "4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n", {}, 0, "abcdefghij"},
      {"chunked, connection held", chunked + "4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n", {}, 0,
       "abcdefghij", true},
      {"no length, until the close", "HTTP/1.1 200 OK\r\n\r\n0123", {}, 0, "0123"},
      {"no length, HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\nabc", {}, 0, "abc"},
      {"rest of a kept file",
       partial + "Content-Range: bytes 3-9/10\r\nContent-Length: 7\r\n\r\ndefghij", abc, 0,
       "abcdefghij"},
      {"rest of a kept file, chunked",
       partial + "Content-Range: bytes 3-9/10\r\nTransfer-Encoding: chunked\r\n\r\n7\r\ndefghij\r\n0\r\n\r\n",
       abc, 0, "abcdefghij", true},
      {"whole file instead of the rest", ok + "\r\n0123456789", abc, 0, "0123456789"},
      {"range of a file not asked for", partial + "Content-Range: bytes 0-9/10\r\n\r\n0123456789",
       {}, 0, "0123456789"},
      {"header of exactly 4096 bytes", padded, {}, 0, "x"},
      {"range starting elsewhere", partial + "Content-Range: bytes 2-9/10\r\n\r\ncdefghij", abc,
       3001},
      {"range of another total", partial + "Content-Range: bytes 3-10/11\r\n\r\ndefghijk", abc,
       3001},
      {"range not to the end", partial + "Content-Range: bytes 3-5/10\r\n\r\ndef", abc, 3001},
      {"range and length disagree",
       partial + "Content-Range: bytes 3-9/10\r\nContent-Length: 9\r\n\r\ndefghij", abc, 3001},
      {"range without Content-Range", partial + "Content-Length: 7\r\n\r\ndefghij", abc, 3001},
      {"bytes beyond the total", ok + "\r\n0123456789X", {}, 3001, "", false, true},
      {"chunks beyond the total",
       partial + "Content-Range: bytes 0-3/4\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n",
       {}, 3001, "", false, true},
      {"compressed", ok + "Content-Encoding: gzip\r\n\r\n0123456789", {}, 3001},
      {"missing file",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nAccept-Ranges: bytes\r\n\r\nNot Found", abc,
       404},
      {"size 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {}, 4001},
      {"no length and no body", "HTTP/1.1 200 OK\r\n\r\n", {}, 4001},
      {"size over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 33554433\r\n\r\n", {}, 3001},
      {"size that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", {}, 3001},
      {"not HTTP", "ICY 200 OK\r\nContent-Length: 1\r\n\r\nx", {}, 3001},
      {"no status line at all", "garbage\r\n\r\nx", {}, 3001},
      {"header past 4096 bytes",
       "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(4100, 'p') + "\r\nContent-Length: 1\r\n\r\nx", {},
       3001},
  };
  // Each case runs twice: sent whole (piece 0) and cut into 7-byte pieces. This checks that
  // parsing does not depend on where the reads split. Cases marked wholeOnly skip the split run.
  RawReplyPeer peer;
  int serial = 0;
  for (const auto& c : cases) {
    for (size_t piece : {size_t{0}, size_t{7}}) {
      if (c.wholeOnly && piece != 0) continue;
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      // A fresh URL per run keeps kept bytes and peer scripts from one run out of the next.
      const std::string url = peer.url("/file" + std::to_string(++serial));
      // Saving the kept bytes first is what makes the download send a Range header.
      if (c.kept) lmnet::SaveDataToFile(url, c.kept->bytes.data(), c.kept->bytes.size(), c.kept->total);
      peer.script(c.reply, piece, c.held);
      auto recorder = download(url);
      EXPECT_EQ(c.status, recorder->status()) << recorder->text();
      // Success or failure, completion must be reported exactly once.
      EXPECT_EQ(1, recorder->completions());
      if (c.status == 0) {
        EXPECT_EQ(c.body, recorder->data());
        EXPECT_TRUE(recorder->dataTerminated());
      } else {
        EXPECT_FALSE(recorder->data().has_value());
        EXPECT_FALSE(recorder->text().empty());
      }
      // A reply judged the kept bytes: taken or dropped, they are gone.
      EXPECT_TRUE(partialFiles().empty());
      // Only the last request head matters. Its Range header must appear exactly when bytes were
      // kept, and "3-" matches the length of abc.
      const std::string head = peer.requests().back();
      EXPECT_EQ(c.kept.has_value(), head.find("\r\nRange: bytes=3-\r\n") != std::string::npos);
    }
  }
}

// Answers `replies` connections on [::1] with a two-byte file, keeping each
// request head; port() is 0 when the host has no IPv6 loopback.
class Ipv6Peer {
 public:
  // Binds port 0 (the address is zeroed), so the system picks a free one, and getsockname reads it
  // back. Any failure returns early with port_ still 0 and no thread started.
  explicit Ipv6Peer(int replies) {
    fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin6_port);
    // Serves the connections one after another: it reads until the blank line that ends the head,
    // records the head, then sends a 2-byte body and closes. Heads are stored in connection order.
    thread_ = std::thread([this, replies] {
      for (int i = 0; i < replies; ++i) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          // On close or error the loop stops and keeps whatever part of the head arrived.
          if (n <= 0) break;
          head.append(buffer, static_cast<size_t>(n));
        }
        heads_.push_back(head);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6";
        (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  // Joins the serving thread even if heads() was never called.
  ~Ipv6Peer() { stop(); }
  uint16_t port() const { return port_; }
  // The request heads, once the downloads are over (ends the serving).
  std::vector<std::string> heads() {
    // Joining first means heads_ is no longer written by the thread when it is copied out.
    stop();
    return heads_;
  }

 private:
  // The order matters. Shutdown wakes a pending accept so join cannot hang, and close comes only
  // after join so the thread never uses a closed descriptor. Setting fd_ to -1 makes a second call
  // harmless.
  void stop() {
    // Wakes an accept() still waiting for a connection that never came.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::string> heads_;
};

// The literal address and a name the stub resolves to ::1 must both reach the peer. Each keeps its
// own form in the Host header, with brackets for the literal.
TEST_F(DownloadReplyTest, AnIpv6HostIsReachedByAddressAndByName) {
  Ipv6Peer peer(2);
  if (peer.port() == 0) GTEST_SKIP() << "no IPv6 loopback here";
  auto stub = std::make_shared<StubResolver>();
  stub->answer("six.example", "::1");
  // Installs the stub as the shared resolver, so "six.example" resolves without real DNS.
  lmnet::HostResolver::setShared(stub);
  const std::string port = std::to_string(peer.port());
  for (const std::string host : {"[::1]", "six.example"}) {
    SCOPED_TRACE(host);
    auto recorder = download("http://" + host + ":" + port + "/v6");
    EXPECT_EQ(0, recorder->status()) << recorder->text();
    EXPECT_EQ("v6", recorder->data());
  }
  const auto heads = peer.heads();
  // The peer serves sequentially, so heads[0] belongs to the literal address and heads[1] to the
  // name.
  ASSERT_EQ(2u, heads.size());
  EXPECT_NE(std::string::npos, heads[0].find("\r\nHost: [::1]:" + port + "\r\n"));
  EXPECT_NE(std::string::npos, heads[1].find("\r\nHost: six.example:" + port + "\r\n"));
}

}  // namespace
}  // namespace mediatest

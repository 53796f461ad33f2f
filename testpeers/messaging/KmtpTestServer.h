// KmtpTestServer: the local messaging server that messaging tests talk to.
//
// A real TCP server on 127.0.0.1 with an ephemeral port and a thread of its
// own. It cuts client frames with the shared codec, checks the tag of every
// PUBLISH and QUERY (BadTags counts mismatches), records every decoded frame,
// and answers by script:
//   CONNECT  -> CONNACK (code and user id from SetConnAck; default 0, "user1")
//   PINGREQ  -> PINGRESP
//   PUBLISH  -> PUBACK (status per topic, default 0; server time)
//   QUERY    -> QUERYACK (status and body per topic or handler; the body is
//               never empty: "\x08\x00" when none is scripted)
// Withhold(type) stops the answers to one client frame type. Tests can push
// server PUBLISHes ("s_msg", "s_ntf"), DISCONNECT, raw bytes (split frames,
// one byte per send, a corrupt frame) and close connections.
//
// Service mode: a server made with a FrameHandler hands every decoded client
// frame to it instead of the script (Withhold still applies); the handler
// answers through a KmtpLink (lmpeer::MessagingService is one).
//
// Connections are numbered 1, 2, ... in accept order; `connection` 0 in the
// actions means the newest open one. Output to a connection is written
// without blocking the server thread: what the socket does not take at once
// waits in the connection's queue (a client that lets 64 MiB pile up is
// dropped). Answers to the frames of one read go out together after it.
//
// The frame log keeps the newest SetFrameLogLimit() frames (65536 unless
// set; 0 records none); FrameCount() and WaitForFrames() count every frame.
//
// Thread safety: every method may be called from any thread. Actions run on
// the server thread and return once done, in call order (never call one from
// the server thread: a query handler or frame handler). Waits block in real
// time up to their limit (a guard against hangs, not a timing check). Query
// and frame handlers run on the server thread without the server's lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "testpeers/messaging/KmtpServerPackets.h"

namespace lmpeer {

// What a frame handler may do with the connections; server thread only.
class KmtpLink {
 public:
  // Queues a frame for the connection (nothing when it is gone).
  virtual void Send(int connection, const Bytes& frame) = 0;
  // Closes the connection at once; output not yet written is discarded.
  virtual void Close(int connection) = 0;
  // Ends the connection once what is queued for it is written: the client
  // reads all of it and then the end of the stream. Nothing more is sent on
  // it, and what the client sends meanwhile is read and dropped unhandled;
  // the connection closes (OnClosed) when the client closes its side.
  virtual void CloseWhenSent(int connection) = 0;
  // The connection's next id for a server PUBLISH (1, 2, ..., wrapping).
  virtual uint16_t NextMessageId(int connection) = 0;
  // Server time in whole seconds.
  virtual uint32_t ServerTime() = 0;

 protected:
  ~KmtpLink() = default;
};

// Answers client frames in service mode; called on the server thread.
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  virtual void OnFrame(KmtpLink& link, const ClientFrame& frame) = 0;
  // The connection closed (by the client, by Close or by the server).
  virtual void OnClosed(KmtpLink& link, int connection) = 0;
};

class KmtpTestServer {
 public:
  struct Reply {
    uint16_t status = 0;
    std::string body;
  };
  using QueryHandler = std::function<Reply(const ClientFrame&)>;
  using Limit = std::chrono::milliseconds;
  static constexpr Limit kWait{10000};

  // Server times come from `clock` (the shared clock when none is given)
  // unless SetServerTime fixes them.
  explicit KmtpTestServer(std::shared_ptr<platform::Clock> clock = nullptr);
  // Service mode: `handler` answers every frame; it must outlive the server.
  // It listens on `port` (0: any free one); port() is 0 when it cannot.
  KmtpTestServer(std::shared_ptr<platform::Clock> clock, FrameHandler* handler, uint16_t port = 0);
  ~KmtpTestServer();
  KmtpTestServer(const KmtpTestServer&) = delete;
  KmtpTestServer& operator=(const KmtpTestServer&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1"; }

  // Script.
  void SetConnAck(uint16_t code, std::optional<std::string> userId = std::string("user1"));
  void SetPubAckStatus(const std::string& topic, uint16_t status);
  void SetQueryReply(const std::string& topic, Reply reply);
  void SetQueryHandler(const std::string& topic, QueryHandler handler);
  void SetServerTime(uint32_t seconds);
  void Withhold(int type, bool on = true);

  // Actions.
  // Sends a server PUBLISH; message id 0 picks the connection's next id.
  void Push(const std::string& topic, const std::string& targetId, const std::string& body,
            int qos = 1, int connection = 0, uint16_t messageId = 0);
  void SendDisconnect(uint16_t reason, int connection = 0);
  void SendRaw(const Bytes& bytes, int connection = 0);
  // One send() per byte.
  void SendOneByteAtATime(const Bytes& bytes, int connection = 0);
  void CloseConnection(int connection = 0);
  // Runs `action` on the server thread with the link (service mode helpers).
  void RunWithLink(std::function<void(KmtpLink&)> action);

  // Records.
  void SetFrameLogLimit(size_t frames);
  std::vector<ClientFrame> Frames() const;
  // Every client frame of this type so far, logged or not.
  uint64_t FrameCount(int type) const;
  std::vector<ClientFrame> FramesOfType(int type) const;
  int Accepted() const;
  int Open() const;
  // Frames refused by the codec (bad checksum or hostile length).
  int BadFrames() const;
  // PUBLISH and QUERY frames whose tag did not match their payload.
  int BadTags() const;
  bool WaitForFrames(int type, size_t count, Limit limit = kWait);
  // `pred` sees the frame log (the newest frames when it is bounded).
  bool WaitFor(const std::function<bool(const std::deque<ClientFrame>&)>& pred,
               Limit limit = kWait);
  bool WaitForAccepted(int n, Limit limit = kWait);
  // Until the client has closed (or lost) connection n and a frame handler
  // has heard of it.
  bool WaitForClosed(int connection, Limit limit = kWait);

 private:
  struct Connection;
  class Link;
  void Loop();
  void RunOnServer(std::function<void()> action);
  void AcceptOne();
  void ReadFrom(Connection& c);
  void Answer(Connection& c, const ClientFrame& f);
  void SendTo(Connection& c, const Bytes& bytes);
  void Flush(Connection& c);
  // Shuts the sending side of a closing connection once its output is out.
  void EndOutputIfClosing(Connection& c);
  void Drop(Connection& c);
  // Counts and logs `f`; true unless its type is withheld (then it gets no
  // answer).
  bool Record(const ClientFrame& f);
  Connection* Pick(int connection);
  uint32_t ServerTime() const;

  std::shared_ptr<platform::Clock> clock_;
  FrameHandler* handler_ = nullptr;
  std::unique_ptr<Link> link_;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<std::function<void()>> actions_;
  uint64_t actionsQueued_ = 0;
  uint64_t actionsDone_ = 0;
  std::deque<ClientFrame> frames_;
  size_t frameLogLimit_ = 65536;
  uint64_t frameCounts_[16] = {};
  std::set<int> closed_;
  int accepted_ = 0;
  int badFrames_ = 0;
  int badTags_ = 0;
  uint16_t connAckCode_ = 0;
  std::optional<std::string> connAckUser_ = std::string("user1");
  std::map<std::string, uint16_t> pubAckStatus_;
  std::map<std::string, QueryHandler> queryHandlers_;
  std::optional<uint32_t> serverTime_;
  std::set<int> withheld_;

  // Server thread only.
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::vector<uint8_t> readBuffer_;  // grows to the largest read, then reused
};

}  // namespace lmpeer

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
// Connections are numbered 1, 2, ... in accept order; `connection` 0 in the
// actions means the newest open one.
//
// Thread safety: every method may be called from any thread. Actions run on
// the server thread and return once done, in call order. Waits block in real
// time up to their limit (a guard against hangs, not a timing check). Query
// handlers run on the server thread without the server's lock held.
#pragma once

#include <chrono>
#include <condition_variable>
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

  // Records.
  std::vector<ClientFrame> Frames() const;
  std::vector<ClientFrame> FramesOfType(int type) const;
  int Accepted() const;
  int Open() const;
  // Frames refused by the codec (bad checksum or hostile length).
  int BadFrames() const;
  // PUBLISH and QUERY frames whose tag did not match their payload.
  int BadTags() const;
  bool WaitForFrames(int type, size_t count, Limit limit = kWait);
  bool WaitFor(const std::function<bool(const std::vector<ClientFrame>&)>& pred,
               Limit limit = kWait);
  bool WaitForAccepted(int n, Limit limit = kWait);
  // Until the client has closed (or lost) connection n.
  bool WaitForClosed(int connection, Limit limit = kWait);

 private:
  struct Connection;
  void Loop();
  void RunOnServer(std::function<void()> action);
  void AcceptOne();
  void ReadFrom(Connection& c);
  void Answer(Connection& c, const ClientFrame& f);
  void SendTo(Connection& c, const Bytes& bytes);
  void Drop(Connection& c);
  Connection* Pick(int connection);
  uint32_t ServerTime() const;

  std::shared_ptr<platform::Clock> clock_;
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
  std::vector<ClientFrame> frames_;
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

// One side of an exchange of texts between client cores through the local
// messaging service, behaving as the facade will: it saves a message as
// sending before it sends it, connects again after the core gave the
// connection up (3001), and once a connection is back resends what its
// store marks failed. Used by the exchange test and the soak.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/client/ServicePeer.h"

namespace clienttest {

// The answer of a send made while the connection is down.
inline constexpr int kRefusedAtOnce = 3001;

inline bool StartsWith(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0;
}

// One side of an exchange: its sends (message i goes to others[i % n]),
// their answers, what it must resend.
class Side {
 public:
  Side(Peer& peer, std::string self, std::vector<std::string> others, std::string token,
       int count, size_t window)
      : peer_(peer),
        self_(std::move(self)),
        others_(std::move(others)),
        token_(std::move(token)),
        count_(count),
        window_(window) {
    acks_.reserve(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) acks_.push_back({this, i});
  }

  std::string Body(int i) const {
    return "{\"content\":\"" + self_ + " #" + std::to_string(i) + "\"}";
  }
  const std::string& TargetOf(int i) const {
    return others_[static_cast<size_t>(i) % others_.size()];
  }
  int Count() const { return count_; }
  // The peer's client was replaced (a kill): connect the new one.
  void Restarted() { needConnect_ = true; }

  // One step of the facade: connect again once the core gave up, resend
  // what failed once a connection is back, send more while the window
  // allows and nothing waits for a resend.
  void Step() {
    ReadEvents();
    if (needConnect_ && !peer_.client->IsConnected()) {
      needConnect_ = false;
      ++connectsAgain_;
      peer_.client->Connect(token_, &peer_.connects);
      return;
    }
    if (!peer_.client->IsConnected()) return;
    ResendFailed();
    for (;;) {
      int i = 0;
      {
        std::lock_guard lock(mutex_);
        if (next_ == count_ || !failed_.empty() || inFlight_.size() >= window_) return;
        i = next_++;
        ids_.push_back(peer_.SaveSending(TargetOf(i), Body(i)));
        idToIndex_[ids_.back()] = i;
        inFlight_.insert(i);
      }
      Send(i);
    }
  }

  bool Done() {
    std::lock_guard lock(mutex_);
    return next_ == count_ && acked_.size() == static_cast<size_t>(count_);
  }
  int Resent() const { return resent_; }
  int Sent() {
    std::lock_guard lock(mutex_);
    return next_;
  }
  // For a failure message: where the side stands.
  std::string Status() {
    std::lock_guard lock(mutex_);
    std::string s = "next " + std::to_string(next_) + ", in flight " +
                    std::to_string(inFlight_.size()) + ", acked " +
                    std::to_string(acked_.size()) + ", failed " +
                    std::to_string(failed_.size()) + ", epoch " + std::to_string(epoch_) +
                    (peer_.client->IsConnected() ? ", connected" : ", not connected") +
                    ", last event " + peer_.exceptions.Last() + " " + peer_.connects.Last();
    return s;
  }
  int ConnectsAgain() const { return connectsAgain_; }

 private:
  struct Ack final : lmsdk::PublishAckListener {
    Ack(Side* s, int i) : side(s), index(i) {}
    void OnResponse(int32_t status) override { side->Answered(index, status); }
    Side* side;
    int index;
  };

  // New lines of the exception and connect listeners: a connection given up
  // (3001, kicked, protocol error) or a refused connect asks for a new
  // Connect; a reconnection (10004) or an accepted connect opens a new epoch
  // in which what failed before may go again.
  void ReadEvents() {
    auto exceptions = peer_.exceptions.Lines();
    auto connects = peer_.connects.Lines();
    for (size_t k = seenExceptions_; k < exceptions.size(); ++k) {
      const auto& l = exceptions[k];
      if (StartsWith(l, "exception(10004,")) ++epoch_;
      if (StartsWith(l, "exception(3001,") || StartsWith(l, "exception(1001,") ||
          StartsWith(l, "exception(1003,"))
        needConnect_ = true;
    }
    for (size_t k = seenConnects_; k < connects.size(); ++k) {
      if (StartsWith(connects[k], "connect(0,"))
        ++epoch_;
      else
        needConnect_ = true;
    }
    seenExceptions_ = exceptions.size();
    seenConnects_ = connects.size();
  }

  // What the store marks failed goes again, marked sending first as the
  // facade does; what was refused at once for want of a connection only
  // once a connection came back since.
  void ResendFailed() {
    std::vector<int> due;
    {
      std::lock_guard lock(mutex_);
      for (auto [i, epoch] : failed_)
        if (epoch < epoch_) due.push_back(i);
    }
    if (due.empty()) return;
    std::set<int> marked;
    for (const auto& id : peer_.Rows("SELECT id FROM LMT_MESSAGE WHERE send_status=20"))
      marked.insert(idToIndex_.at(std::stoll(id)));
    std::vector<int> again;
    {
      std::lock_guard lock(mutex_);
      for (int i : due) {
        if (!marked.count(i)) continue;
        failed_.erase(i);
        peer_.store->SetSendStatus(ids_[static_cast<size_t>(i)], 10);
        ++resent_;
        inFlight_.insert(i);
        again.push_back(i);
      }
    }
    for (int i : again) Send(i);
  }

  // Sends message i, marked in flight already. Not under the lock, as the
  // facade sends: its answer takes the lock, and is told while the client
  // holds the store file, which the send holds for a moment too. The answer
  // may come before SendMessage returns, on this thread.
  void Send(int i) {
    peer_.client->SendMessage(TargetOf(i), 1, 3, "LM:TxtMsg", Body(i), nullptr,
                              ids_[static_cast<size_t>(i)], &acks_[static_cast<size_t>(i)]);
  }
  void Answered(int i, int status) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(i);
    if (status == 0)
      acked_.insert(i);
    else if (status == kRefusedAtOnce)
      failed_[i] = epoch_;  // the connection is down: wait for it to come back
    else
      failed_[i] = -1;  // cut off or timed out: it may go again at once
  }

  Peer& peer_;
  const std::string self_;
  const std::vector<std::string> others_;
  const std::string token_;
  const int count_;
  const size_t window_;
  std::vector<Ack> acks_;
  // Written by the test thread only.
  std::vector<int64_t> ids_;
  std::map<int64_t, int> idToIndex_;
  int next_ = 0;  // also read by Sent() under the lock
  int resent_ = 0;
  int connectsAgain_ = 0;
  bool needConnect_ = false;
  size_t seenExceptions_ = 0;
  size_t seenConnects_ = 0;
  std::atomic<int> epoch_{0};
  // Answers come on the network threads and the store's teller.
  std::mutex mutex_;
  std::set<int> inFlight_;
  std::set<int> acked_;
  std::map<int, int> failed_;  // index -> the epoch after which it may go again
};

}  // namespace clienttest

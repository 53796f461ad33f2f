/*
 * Keeps a descriptor-keyed map of sockets and drives them through repeated Select passes. Other
 * threads hand sockets in with Add, which only queues them; a pass admits them under the recursive
 * mutex, releases the mutex during poll() so callers can queue sockets and change marks meanwhile,
 * then takes it again to dispatch events and run the flagged connect, time-out, retry and close
 * work. A socket leaves the map in two steps: DropSocket records its unique id and calls OnDelete,
 * and PurgeErased removes the entry near the end of the pass. A non-blocking self-pipe lets Add,
 * mark changes and senders cut a waiting poll() short.
 */
#include "protocol-stack/Sockets/SocketHandler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol-stack/Sockets/LMSocket.h"
#include "protocol-stack/Sockets/TcpSocket.h"
#include "protocol-stack/lmsdk/VerboseLog.h"

namespace lmnet {

SocketHandler::SocketHandler(std::shared_ptr<platform::Clock> clock)
    : clock_(clock ? std::move(clock) : platform::Clock::shared()) {
  int fds[2];
  // If pipe2 fails both descriptors stay empty, so Wakeup returns at once and the pass waits out
  // its full deadline.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_.reset(fds[0]);
    wakeWrite_.reset(fds[1]);
  }
}

SocketHandler::~SocketHandler() {
  std::lock_guard lock(mutex_);
  // Iterates a copy so the loop stays valid even if Close reaches back into the handler and
  // changes sockets_; the recursive mutex allows that re-entry.
  auto mapped = sockets_;
  for (auto& [fd, socket] : mapped)
    if (socket != nullptr && socket->GetSocket() != -1) socket->Close();
  sockets_.clear();
}

void SocketHandler::LogError(LMSocket* socket, const std::string& where, int code,
                             const std::string& text) {
  // Nothing is formatted unless verbose logging is on, so callers may log freely on hot paths.
  if (!lmsdk::VerboseLoggingOn()) return;
  if (socket != nullptr) {
    lmsdk::DebugLine("LogError", __LINE__, "  fd %d :: %s: %d %s\n", socket->GetSocket(),
                     where.c_str(), code, text.c_str());
  } else {
    lmsdk::DebugLine("LogError", __LINE__, "  %s: %d %s\n", where.c_str(), code, text.c_str());
  }
}

time_t SocketHandler::Now() const {
  // Whole seconds since the clock's epoch; RunTimeouts compares these against TimeoutStart and
  // TimeoutLimit.
  return std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
}

void SocketHandler::Wakeup() {
  if (!wakeWrite_) return;
  char b = 1;
  ssize_t r = ::write(wakeWrite_.get(), &b, 1);
  (void)r;  // a full pipe already wakes the loop
}

void SocketHandler::Add(LMSocket* socket) {
  if (socket == nullptr) return;
  std::lock_guard lock(mutex_);
  addQueue_.push_back(socket);
  // The wakeup is only needed while a pass sits in poll(); otherwise the next pass admits the
  // queue before it polls.
  if (polling_) Wakeup();
}

void SocketHandler::Remove(LMSocket* socket) {
  std::lock_guard lock(mutex_);
  // Looks in the map, then the add queue, then the delete queue; a socket found in the map also
  // loses its marks. Ids waiting in eraseQueue_ are left alone.
  for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
    if (it->second == socket) {
      LogError(socket, "Remove", -1, "Socket destructor called while still in use");
      marks_.erase(it->first);
      sockets_.erase(it);
      return;
    }
  }
  if (std::find(addQueue_.begin(), addQueue_.end(), socket) != addQueue_.end()) {
    LogError(socket, "Remove", -2, "Socket destructor called while still in use");
    addQueue_.remove(socket);
    return;
  }
  if (std::find(deleteQueue_.begin(), deleteQueue_.end(), socket) != deleteQueue_.end()) {
    LogError(socket, "Remove", -3, "Socket destructor called while still in use");
    deleteQueue_.remove(socket);
  }
}

void SocketHandler::ISocketHandler_Add(LMSocket* socket, bool read, bool write) {
  ISocketHandler_Mod(socket, read, write);
}

void SocketHandler::ISocketHandler_Mod(LMSocket* socket, bool read, bool write) {
  std::lock_guard lock(mutex_);
  int fd = socket->GetSocket();
  if (fd < 0) return;
  // operator[] creates the entry on first use, so Add and Mod behave the same for a descriptor not
  // yet marked.
  Marks& m = marks_[fd];
  // A never-set exception mark counts as a change, so the first call always wakes a waiting
  // poll().
  bool changed = m.read != read || m.write != write || !m.exception;
  m.read = read;
  m.write = write;
  m.exception = true;
  // Wakes only on a real change while polling, because the pollfd set was built before the wait
  // and must be rebuilt to include the new interest.
  if (changed && polling_) Wakeup();
}

void SocketHandler::ISocketHandler_Del(LMSocket* socket) {
  std::lock_guard lock(mutex_);
  int fd = socket->GetSocket();
  if (fd < 0) return;
  auto it = marks_.find(fd);
  if (it == marks_.end()) return;
  // Only read and write are cleared; the exception mark and the entry itself stay until the socket
  // is purged or removed.
  it->second.read = false;
  it->second.write = false;
}

bool SocketHandler::Valid(const LMSocket* socket) const {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, s] : sockets_)
    if (s == socket) return true;
  return false;
}

bool SocketHandler::Valid(uint64_t uniqueId) const {
  std::lock_guard lock(mutex_);
  for (const auto& [fd, s] : sockets_)
    if (s != nullptr && s->UniqueIdentifier() == uniqueId) return true;
  return false;
}

bool SocketHandler::StillValid(LMSocket* socket, uint64_t id) const {
  // The pointer check alone is not enough after callbacks: the id recorded before them must still
  // match, so a different socket now at the same address is not mistaken for the old one.
  return Valid(socket) && socket->UniqueIdentifier() == id;
}

size_t SocketHandler::GetCount() const {
  std::lock_guard lock(mutex_);
  // Counts queued and pending-delete sockets too, so TcpSocket::Open's limit check includes
  // sockets not yet admitted.
  return addQueue_.size() + sockets_.size() + deleteQueue_.size();
}

size_t SocketHandler::MappedCount() const {
  std::lock_guard lock(mutex_);
  return sockets_.size();
}

std::vector<LMSocket*> SocketHandler::Snapshot() const {
  std::vector<LMSocket*> out;
  // Takes no lock itself; every caller already holds mutex_. The copy lets callbacks change
  // sockets_ while the loop walks it.
  for (const auto& [fd, s] : sockets_)
    if (s != nullptr) out.push_back(s);
  return out;
}

void SocketHandler::DropSocket(LMSocket* socket) {
  uint64_t id = socket->UniqueIdentifier();
  // The map entry stays until PurgeErased, so StillValid keeps returning true for the rest of the
  // pass.
  eraseQueue_.push_back(id);
  socket->OnDelete();  // the owner may destroy the socket here
}

void SocketHandler::PurgeErased() {
  for (uint64_t id : eraseQueue_) {
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
      if (it->second != nullptr && it->second->UniqueIdentifier() == id) {
        marks_.erase(it->first);
        sockets_.erase(it);
        break;
      }
    }
  }
  eraseQueue_.clear();
  // The map is ordered by descriptor, so the last key is the largest one still mapped; an empty
  // map gives 0.
  maxDescriptor_ = sockets_.empty() ? 0 : sockets_.rbegin()->first;
}

void SocketHandler::AdmitQueuedSockets() {
  while (!addQueue_.empty()) {
    // Sockets past the limit stay in the add queue and are retried on the next pass.
    if (sockets_.size() >= MaxCount()) {
      LogError(nullptr, "Select", static_cast<int>(sockets_.size()), "socket limit reached");
      return;
    }
    LMSocket* s = addQueue_.front();
    addQueue_.pop_front();
    int fd = s->GetSocket();
    if (fd == -1) {
      LogError(s, "Add", -1, "Invalid socket");
      deleteQueue_.push_back(s);
      continue;
    }
    // Resolves a descriptor clash by unique id: a newer socket replaces the mapped one (which is
    // dropped), an equal id is ignored when it is the same object and otherwise refused, and an
    // older socket is refused; refused sockets get OnDelete at the end of the pass.
    auto it = sockets_.find(fd);
    if (it != sockets_.end() && it->second != nullptr) {
      LMSocket* old = it->second;
      if (s->UniqueIdentifier() > old->UniqueIdentifier()) {
        LogError(s, "Add", fd, "Replacing socket already in controlled queue (newer uid)");
        DropSocket(old);
      } else if (s->UniqueIdentifier() == old->UniqueIdentifier()) {
        LogError(s, "Add", fd, "Attempt to add socket already in controlled queue (same uid)");
        if (s != old) deleteQueue_.push_back(s);
        continue;
      } else {
        LogError(s, "Add", fd, "Attempt to add socket already in controlled queue (older uid)");
        deleteQueue_.push_back(s);
        continue;
      }
    }
    // A socket queued already marked close-and-delete is mapped only so that DropSocket and the
    // purge handle it like any other, then closed if OnDelete left it mapped.
    if (s->CloseAndDelete()) {
      LogError(s, "Add", fd, "Added socket with SetCloseAndDelete() true");
      sockets_[fd] = s;
      maxDescriptor_ = std::max(maxDescriptor_, fd);
      DropSocket(s);
      if (Valid(s)) s->Close();
      continue;
    }
    // The check flags only turn on here; each Run step clears its flag and sets it again only when
    // work remains.
    if (s->CallOnConnect()) checkCallOnConnect_ = true;
    if (s->TimeoutArmed() && s->TimeoutLimit() > 0) checkTimeout_ = true;
    if (s->RetryClientConnect()) checkRetry_ = true;
    auto* tcp = dynamic_cast<TcpSocket*>(s);
    sockets_[fd] = s;
    // A non-blocking connect in progress is reported by poll() as writable, so a connecting socket
    // is watched for write only; others read, plus write when output is already queued.
    if (tcp != nullptr && tcp->Connecting()) {
      ISocketHandler_Add(s, false, true);
    } else {
      ISocketHandler_Add(s, true, tcp != nullptr && tcp->HasOutput());
    }
    maxDescriptor_ = std::max(maxDescriptor_, fd);
  }
}

int SocketHandler::ISocketHandler_Select(platform::Clock::TimePoint deadline) {
  std::vector<pollfd> fds;
  std::vector<std::pair<LMSocket*, uint64_t>> owners;
  {
    std::lock_guard lock(mutex_);
    // Slot 0 is the wake pipe; owners runs parallel to fds so each revents can be traced back to
    // its socket and the id it had when polled.
    fds.push_back({wakeRead_.get(), POLLIN, 0});
    owners.emplace_back(nullptr, 0);
    std::vector<LMSocket*> stale;
    for (const auto& [fd, s] : sockets_) {
      if (s == nullptr) {
        lmsdk::PrintText("socket is NULL\n");
        continue;
      }
      // A mapped descriptor that no longer equals the socket's own means the socket was closed or
      // reopened outside the handler; it is skipped and dropped after the scan.
      if (fd < 0 || s->GetSocket() != fd) {
        // Its descriptor was closed (or replaced) behind the handler's back.
        LogError(nullptr, "Select", fd, "Bad fd in fd_set (3)");
        stale.push_back(s);
        continue;
      }
      // Sockets never marked get all-false marks here, so they are polled for no events until Add
      // or Mod sets some.
      const Marks& m = marks_[fd];
      // Output that a sender queued is flushed here, whatever the marks say.
      auto* tcp = dynamic_cast<TcpSocket*>(s);
      bool write = m.write || (tcp != nullptr && tcp->IsConnected() && tcp->HasOutput());
      short events = static_cast<short>((m.read ? POLLIN : 0) | (write ? POLLOUT : 0) |
                                        (m.exception ? POLLPRI : 0));
      fds.push_back({fd, events, 0});
      owners.emplace_back(s, s->UniqueIdentifier());
    }
    for (LMSocket* s : stale)
      if (Valid(s)) DropSocket(s);
    polling_ = true;
  }
  // The mutex is free during the wait; polling_ tells Add and Mod that a Wakeup is needed.
  int n = platform::pollUntil(fds, deadline, *clock_);
  std::lock_guard lock(mutex_);
  polling_ = false;
  if (n < 0) {
    int err = errno;
    if (err == ENOMEM || err == EINVAL) LogError(nullptr, "SocketHandler::Select", err, std::strerror(err));
    LM_DEBUG("error on select(): %d %s", err, std::strerror(err));
    return -1;
  }
  if (fds[0].revents != 0) {
    char drain[64];
    // Reads the pipe empty so stale wake bytes do not end the next pass's poll() at once.
    while (::read(wakeRead_.get(), drain, sizeof drain) > 0) {
    }
  }
  int count = 0;
  // count is the number of sockets with any event, even those skipped because they were dropped
  // earlier in this pass.
  for (size_t i = 1; i < fds.size(); ++i) {
    short ev = fds[i].revents;
    if (ev == 0) continue;
    ++count;
    auto [s, id] = owners[i];
    if (!StillValid(s, id)) continue;
    if (ev & POLLNVAL) {
      LogError(s, "Select", fds[i].fd, "Bad fd in fd_set (2)");
      DropSocket(s);
      continue;
    }
    // Each handler runs only for events that were asked for, and StillValid is rechecked after
    // each one because a callback may drop or replace the socket.
    if ((ev & (POLLIN | POLLHUP | POLLERR)) && (fds[i].events & POLLIN)) s->OnRead();
    if (!StillValid(s, id)) continue;
    // A socket that OnRead marked lost gets no write attempt.
    if ((ev & (POLLOUT | POLLHUP | POLLERR)) && (fds[i].events & POLLOUT) && !s->Lost()) s->OnWrite();
    if (!StillValid(s, id)) continue;
    if ((ev & POLLPRI) && (fds[i].events & POLLPRI)) s->OnException();
  }
  return count;
}

void SocketHandler::RunConnectCallbacks() {
  checkCallOnConnect_ = false;
  for (LMSocket* s : Snapshot()) {
    uint64_t id = s->UniqueIdentifier();
    if (!s->CallOnConnect()) continue;
    s->SetConnected(true);
    auto* tcp = dynamic_cast<TcpSocket*>(s);
    // Queued output (buffered by SendBuf before the connection was up) goes out before OnConnect
    // runs.
    if (tcp != nullptr && tcp->HasOutput()) tcp->OnWrite();
    if (!StillValid(s, id)) continue;
    s->OnConnect();
    // The flag is cleared only after OnConnect, so a socket that never reaches this line stays
    // pending.
    if (StillValid(s, id)) s->SetCallOnConnect(false);
  }
}

void SocketHandler::RunTimeouts(time_t now) {
  checkTimeout_ = false;
  bool armed = false;
  for (LMSocket* s : Snapshot()) {
    uint64_t id = s->UniqueIdentifier();
    if (!StillValid(s, id) || !s->TimeoutArmed()) continue;
    // Strictly greater: with a start of 100 and a limit of 5 the time-out fires at 106, not 105.
    if (now - s->TimeoutStart() > s->TimeoutLimit()) {
      s->SetTimeout(0);
      auto* tcp = dynamic_cast<TcpSocket*>(s);
      if (tcp != nullptr && tcp->Connecting()) {
        tcp->OnConnectTimeout();
        // OnConnectTimeout disarms via SetConnecting(false); this re-arms the connect time-out for
        // a socket that survived.
        if (StillValid(s, id)) tcp->SetTimeout(tcp->GetConnectTimeout());
      } else {
        s->OnTimeout();
      }
    }
    if (StillValid(s, id) && s->TimeoutArmed()) armed = true;
  }
  // The flag stays on only while some mapped socket still has an armed time-out.
  if (armed) checkTimeout_ = true;
}

void SocketHandler::RunWriteErrors() {
  for (LMSocket* s : Snapshot()) {
    auto* tcp = dynamic_cast<TcpSocket*>(s);
    if (tcp != nullptr && tcp->WriteErrorPending()) tcp->ReportWriteError();
  }
}

void SocketHandler::RunRetries() {
  checkRetry_ = false;
  for (LMSocket* s : Snapshot()) {
    uint64_t id = s->UniqueIdentifier();
    auto* tcp = dynamic_cast<TcpSocket*>(s);
    if (tcp == nullptr || !StillValid(s, id) || !tcp->RetryClientConnect()) continue;
    tcp->SetRetryClientConnect(false);
    // Closed and reopened to the stored remote address, then queued for admission under its new
    // descriptor while its id in the erase queue removes the old mapping at the purge.
    tcp->Close();
    auto address = tcp->GetClientRemoteAddress();
    if (address) {
      tcp->Open(*address);
    } else {
      LogError(s, "RetryClientConnect", 0, "no address");
    }
    addQueue_.push_back(s);
    eraseQueue_.push_back(id);
  }
}

void SocketHandler::RunCloses() {
  checkClose_ = false;
  bool waiting = false;
  for (LMSocket* s : Snapshot()) {
    uint64_t id = s->UniqueIdentifier();
    if (!StillValid(s, id) || !s->CloseAndDelete()) continue;
    // Dropped sockets wait only for the purge.
    if (std::find(eraseQueue_.begin(), eraseQueue_.end(), id) != eraseQueue_.end()) continue;
    auto* tcp = dynamic_cast<TcpSocket*>(s);
    if (s->Lost()) {
      DropSocket(s);
    } else if (tcp == nullptr) {
      ISocketHandler_Del(s);
      s->Close();
      DropSocket(s);
    } else if (tcp->IsConnected() && tcp->FlushBeforeClose() && tcp->TimeSinceClose() < 5) {
      if (tcp->HasOutput()) {
        LogError(s, "Closing", static_cast<int>(tcp->GetOutputLength()), "Sending all data before closing");
        waiting = true;
      } else if (tcp->ShutdownState() == 0) {
        if (::shutdown(tcp->GetSocket(), SHUT_WR) == -1)
          LogError(s, "graceful shutdown", errno, std::strerror(errno));
        tcp->SetShutdownState(1);
        waiting = true;
      } else {
        ISocketHandler_Del(s);
        s->Close();
        DropSocket(s);
      }
    } else {
      if (tcp->IsConnected() && tcp->HasOutput())
        LogError(s, "Closing", static_cast<int>(tcp->GetOutputLength()),
                 "Closing socket while data still left to send");
      ISocketHandler_Del(s);
      s->Close();
      DropSocket(s);
    }
  }
  // Re-arms the close check only when a socket is still waiting to flush or half-close.
  if (waiting) checkClose_ = true;
}

int SocketHandler::Select(long seconds, long microseconds) {
  // The deadline is fixed before admission, so time spent admitting counts against the wait.
  auto deadline = clock_->now() + std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds);
  {
    std::lock_guard lock(mutex_);
    if (!addQueue_.empty()) AdmitQueuedSockets();
  }
  int n = ISocketHandler_Select(deadline);
  std::lock_guard lock(mutex_);
  RunWriteErrors();
  if (checkCallOnConnect_) RunConnectCallbacks();
  if (checkTimeout_) {
    time_t now = Now();
    // Time-outs are examined at most once per whole second of the clock: two passes within second
    // 100 run RunTimeouts once.
    if (now != lastTimeCheck_) {
      RunTimeouts(now);
      lastTimeCheck_ = now;
    }
  }
  if (checkRetry_) RunRetries();
  if (checkClose_) RunCloses();
  // Purging comes after every Run step, since each of them may drop sockets and still needs their
  // entries while it runs.
  if (!eraseQueue_.empty()) PurgeErased();
  while (!deleteQueue_.empty()) {
    LMSocket* s = deleteQueue_.front();
    deleteQueue_.pop_front();
    // OnDelete for sockets refused at admission comes last, after the purge.
    s->OnDelete();
  }
  return n;
}

}  // namespace lmnet

/*
 * Scripted reachability: one locked Conditions record holds the general flags, the link-local
 * flags and a readable switch, plus weak pointers to the handles. Both factories register each
 * handle they make. A NetworkConditions flag setter stores the new flags, then calls changed() on
 * each live handle outside the record's lock; a scheduled handle whose flags differ from the last
 * ones it saw posts its callback to its loop.
 */
#include "platform/system/NetworkReachability.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <vector>

#include "platform/core/MainLoop.h"

namespace platform {

namespace {
// Reachable and direct: 1u<<1 | 1u<<17 gives 0x20002.
constexpr uint32_t kDefaultFlags = kReachabilityReachable | kReachabilityIsDirect;

struct Conditions {
  std::mutex mutex;
  uint32_t flags = kDefaultFlags;
  uint32_t linkLocalFlags = kDefaultFlags;
  bool readable = true;
  std::vector<std::weak_ptr<NetworkReachability>> handles;
};

Conditions& State() {
  static Conditions c;
  return c;
}

void Register(const std::shared_ptr<NetworkReachability>& h) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Dead handles are pruned only on registration.
  std::erase_if(s.handles, [](const auto& w) { return w.expired(); });
  s.handles.push_back(h);
}

// A snapshot of live handles, so changed() runs without the record's lock held; getFlags() takes
// that lock again and would block otherwise.
std::vector<std::shared_ptr<NetworkReachability>> Handles() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<std::shared_ptr<NetworkReachability>> out;
  for (auto& w : s.handles)
    if (auto h = w.lock()) out.push_back(h);
  return out;
}
}  // namespace

NetworkReachability::NetworkReachability(std::string target, bool linkLocal)
    : target_(std::move(target)), linkLocal_(linkLocal) {}

NetworkReachability::~NetworkReachability() = default;

std::shared_ptr<NetworkReachability> NetworkReachability::withName(const std::string& host) {
  if (host.empty()) return nullptr;
  std::shared_ptr<NetworkReachability> h(new NetworkReachability(host, false));
  Register(h);
  return h;
}

std::shared_ptr<NetworkReachability> NetworkReachability::withAddress(const sockaddr* address,
                                                                     socklen_t length) {
  if (address == nullptr || length != sizeof(sockaddr_in) || address->sa_family != AF_INET)
    return nullptr;
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  uint32_t host = ntohl(in->sin_addr.s_addr);
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  bool linkLocal = (host & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
  std::shared_ptr<NetworkReachability> h(new NetworkReachability(text, linkLocal));
  Register(h);
  return h;
}

bool NetworkReachability::getFlags(uint32_t& flags) const {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (!s.readable) return false;
  // Each handle reads one set of flags, chosen by its link-local bit, which is fixed at creation.
  flags = linkLocal_ ? s.linkLocalFlags : s.flags;
  return true;
}

bool NetworkReachability::setCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
  return true;
}

bool NetworkReachability::schedule(const std::shared_ptr<MainLoop>& loop) {
  uint32_t now = 0;
  // A failed read leaves now at 0, which becomes the baseline; the next readable change then
  // reports any nonzero flags.
  getFlags(now);
  std::lock_guard lock(mutex_);
  // Nothing is stored when the loop or the callback is missing, so a failed call leaves an earlier
  // schedule in place.
  if (!loop || !callback_) return false;
  loop_ = loop;
  scheduled_ = true;
  lastFlags_ = now;
  return true;
}

void NetworkReachability::unschedule() {
  std::lock_guard lock(mutex_);
  scheduled_ = false;
  loop_.reset();
}

// Called after a flag change; when the flags cannot be read, the change is dropped and lastFlags_
// stays as it was.
void NetworkReachability::changed() {
  uint32_t now = 0;
  if (!getFlags(now)) return;
  std::shared_ptr<MainLoop> loop;
  {
    std::lock_guard lock(mutex_);
    // Unscheduled handles post nothing, nor do handles whose flags did not change:
    // setLinkLocalFlags() leaves a host-name handle's flags equal.
    if (!scheduled_ || now == lastFlags_) return;
    lastFlags_ = now;
    loop = loop_.lock();
  }
  if (!loop) return;
  std::weak_ptr<NetworkReachability> weak = weak_from_this();
  // The task keeps only a weak pointer and re-checks scheduled_ when it runs, so unschedule()
  // between post and run suppresses the callback.
  loop->post([weak, now] {
    auto self = weak.lock();
    if (!self) return;
    Callback cb;
    {
      std::lock_guard lock(self->mutex_);
      if (!self->scheduled_) return;
      cb = self->callback_;
    }
    // The callback runs outside the handle's lock, so it may call setCallback or unschedule on
    // this handle.
    if (cb) cb(now);
  });
}

void NetworkConditions::setFlags(uint32_t flags) {
  {
    std::lock_guard lock(State().mutex);
    State().flags = flags;
  }
  for (auto& h : Handles()) h->changed();
}

void NetworkConditions::setLinkLocalFlags(uint32_t flags) {
  {
    std::lock_guard lock(State().mutex);
    State().linkLocalFlags = flags;
  }
  for (auto& h : Handles()) h->changed();
}

void NetworkConditions::setReadable(bool readable) {
  // Changing readability notifies nobody; the next flag change is compared with the last flags
  // read.
  std::lock_guard lock(State().mutex);
  State().readable = readable;
}

uint32_t NetworkConditions::flags() {
  std::lock_guard lock(State().mutex);
  return State().flags;
}

uint32_t NetworkConditions::linkLocalFlags() {
  std::lock_guard lock(State().mutex);
  return State().linkLocalFlags;
}

bool NetworkConditions::readable() {
  std::lock_guard lock(State().mutex);
  return State().readable;
}

void NetworkConditions::reset() {
  std::lock_guard lock(State().mutex);
  State().flags = kDefaultFlags;
  State().linkLocalFlags = kDefaultFlags;
  State().readable = true;
}

}  // namespace platform

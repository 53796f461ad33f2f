#include "testpeers/community/CommunityPeer.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>

#include <algorithm>

#include "platform/core/JsonValue.h"
#include "platform/core/Url.h"
#include "testpeers/community/CommunityStore.h"
#include "testpeers/community/IncomingBody.h"
#include "testpeers/community/PeerImages.h"
#include "testpeers/community/PeerServer.h"
#include "testpeers/community/SampleCommunity.h"
#include "testpeers/community/SampleData.h"

namespace testpeers {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string jsonString(const std::string& text) {
  rapidjson::StringBuffer b;
  rapidjson::Writer<rapidjson::StringBuffer> w(b);
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return b.GetString();
}

// The most bytes of a streamed body read at once (and held per reply).
constexpr size_t kSliceBytes = 256 * 1024;

// The state file's picture folder is beside it, named after it.
constexpr const char* kPictureFolderSuffix = ".pictures";

}  // namespace

std::string PeerRequest::param(const std::string& name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  for (const auto& [k, v] : form)
    if (k == name) return v;
  for (const auto& p : parts)
    if (p.name == name && p.filename.empty()) return p.content;
  return {};
}

int64_t PeerRequest::intParam(const std::string& name) const {
  return platform::parseDecimalInteger(param(name)).value_or(0);
}

bool PeerRequest::hasParam(const std::string& name) const {
  for (const auto& [k, v] : query)
    if (k == name) return true;
  for (const auto& [k, v] : form)
    if (k == name) return true;
  for (const auto& p : parts)
    if (p.name == name && p.filename.empty()) return true;
  return false;
}

std::string PeerRequest::header(const std::string& name) const {
  std::string want = platform::asciiLowercase(name);
  for (const auto& [k, v] : headers)
    if (platform::asciiLowercase(k) == want) return v;
  return {};
}

const PeerPart* PeerRequest::part(const std::string& name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

PeerReply PeerReply::json(std::string text) {
  PeerReply r;
  r.body = std::move(text);
  return r;
}

PeerReply PeerReply::ok(const std::string& dataObjectJson, const std::string& msg) {
  return json("{\"state\":\"ok\",\"msg\":" + jsonString(msg) + ",\"dataObject\":" + dataObjectJson + "}");
}

PeerReply PeerReply::failure(const std::string& msg, const std::string& state) {
  return json("{\"state\":" + jsonString(state) + ",\"msg\":" + jsonString(msg) + "}");
}

PeerReply PeerReply::raw(std::string body, std::string contentType) {
  PeerReply r;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

PeerReply PeerReply::streamed(PeerStream body, std::string contentType) {
  PeerReply r;
  r.stream = std::make_shared<const PeerStream>(std::move(body));
  r.contentType = std::move(contentType);
  return r;
}

PeerReply PeerReply::empty() {
  PeerReply r;
  r.contentType = "text/plain";
  return r;
}

PeerReply PeerReply::httpStatus(int status, std::string body) {
  PeerReply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = "text/html; charset=utf-8";
  return r;
}

PeerReply PeerReply::dropConnection() {
  PeerReply r;
  r.drop = true;
  return r;
}

PeerReply PeerReply::redirect(int status, std::string location) {
  PeerReply r = httpStatus(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

CommunityPeer::CommunityPeer() : CommunityPeer(Options{}) {}

CommunityPeer::CommunityPeer(Options options)
    : clock_(options.clock ? options.clock : platform::Clock::shared()),
      server_(std::make_unique<PeerServer>(
          clock_, PeerServer::Limits{kMaxConnections, kMaxRequestsPerConnection, kRequestTime,
                                     kIdleTime})),
      keepRequests_(options.keepRequests) {
  auto handle = [this](const PeerRequest& request, httplib::Response& res) {
    if (!serving_) {
      // Only a peer whose start failed listens unready, until it stops.
      res.status = 503;
      return;
    }
    record(request);
    PeerReply reply = dispatch(request);
    std::string key = request.act().empty() ? request.path : request.act();
    if (!await(key, reply)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.drop) {
      // Promise a body, then give up before its first byte: the client sees
      // the connection close in the middle of the reply.
      res.set_content_provider(
          64, "application/json",
          [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (reply.stream) {
      res.set_content_provider(reply.stream->size, reply.contentType,
                               [stream = reply.stream, slice = std::string()](
                                   size_t offset, size_t length, httplib::DataSink& sink) mutable {
                                 const size_t n = std::min(length, kSliceBytes);
                                 return stream->read(offset, n, slice) &&
                                        sink.write(slice.data(), n);
                               });
      return;
    }
    res.set_content(reply.body, reply.contentType);
  };
  server_->Get(".*", [handle](const httplib::Request& req, httplib::Response& res) {
    handle(toPeerRequest(req, req.body), res);
  });
  // A body is read here rather than by the HTTP layer, which refuses a form
  // over 8 KB (a reply of some 900 Chinese characters) whatever payload
  // limit it is given, and would hold a multipart upload's files in memory.
  // IncomingBody takes it as it arrives: up to kMaxFormBytes of a form, and
  // kMaxBodyBytes of a multipart request, whose parts go to spools and
  // whose plain fields take up to kMaxFormBytes; a body past its bound is
  // refused in the reply envelope, as the acts refuse, and the rest of it
  // read and dropped. One the HTTP layer sees is over kMaxBodyBytes by its
  // length it reads to its end itself, unseen.
  server_->set_payload_max_length(kMaxBodyBytes);
  server_->Post(".*", [this, handle](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& read) {
    std::shared_ptr<PictureFolder> spools;
    ActHandler words;
    {
      std::lock_guard lock(mutex_);
      spools = spools_;
      words = formTooLarge_;
    }
    HeldForm held(heldFormBytes_, peakHeldFormBytes_);
    IncomingBody body(req, spools, keepRequests_, held, [&words](const PeerRequest& partial) {
      return words ? words(partial) : PeerReply::failure(kFormTooLarge);
    });
    const bool whole =
        body.multipart()
            ? read([&](const httplib::MultipartFormData& f) { return body.beginPart(f); },
                   [&](const char* data, size_t n) { return body.take(data, n); })
            : read([&](const char* data, size_t n) { return body.take(data, n); });
    // The HTTP layer read a body over kMaxBodyBytes to its end (status 413).
    const bool skipped = res.status == 413;
    if (skipped) body.refuseUnread();
    std::optional<PeerRequest> request;
    if (!body.refusal() && whole) request = body.request();
    if (const auto& refused = body.refusal()) {
      record(toPeerRequest(req, {}));
      res.status = refused->status;
      // A body not read to its end leaves the connection unusable.
      if (!whole && !skipped) res.set_header("Connection", "close");
      res.set_content(refused->body, refused->contentType);
      return;
    }
    if (!request) {
      res.status = 400;
      return;
    }
    handle(*request, res);
  });
  // The library's default shares the port (SO_REUSEPORT): a second peer, or
  // any other program, would bind it beside this one and the kernel would
  // split the clients between them. A port in use is refused instead;
  // SO_REUSEADDR only lets a restart take its port back from TIME_WAIT.
  server_->set_socket_options([](socket_t sock) {
    int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });

  // The community comes first: a state file that cannot be used leaves the
  // peer without a port.
  std::unique_ptr<CommunityStore> store;
  std::shared_ptr<PictureFolder> pictures;
  SampleData data;
  if (options.sampleData) {
    if (!options.stateFile.empty()) {
      store = CommunityStore::Open(options.stateFile, stateError_);
      if (!store) return;
      // Under the state file's lock, which keeps it for this peer alone.
      pictures = PictureFolder::Open(options.stateFile + kPictureFolderSuffix, stateError_);
      if (!pictures) return;
    }
    startedFromSample_ = !store || store->fresh();
    data = startedFromSample_ ? SampleData::standard() : store->saved();
    if (startedFromSample_ && options.followedUsers > 0)
      data.addFollowedUsers(10001, options.followedUsers);
    if (store && store->fresh() && !store->save(data)) {
      stateError_ = store->error();
      return;
    }
  }
  // Without a state file, pictures are kept in a folder of the peer's own
  // (none when it cannot be made: uploads are then refused).
  std::string temporaryError;
  if (!pictures) pictures = PictureFolder::Temporary(temporaryError);
  spools_ = pictures;
  const uint16_t kept = store ? store->port() : 0;
  if (options.port != 0) {
    if (server_->bind_to_port("127.0.0.1", options.port)) port_ = options.port;
  } else if (kept != 0 && server_->bind_to_port("127.0.0.1", kept)) {
    port_ = kept;
  } else {
    int p = server_->bind_to_any_port("127.0.0.1");
    port_ = p > 0 ? static_cast<uint16_t>(p) : 0;
  }
  if (port_ == 0) return;
  // The port is recorded and the acts installed before the first connection
  // is taken: one that came early waits in the listen queue and is answered
  // as every later one is, never as a peer without its acts would.
  if (store && !store->savePort(port_)) {
    stateError_ = store->error();
  } else {
    if (options.sampleData)
      installSampleActs(
          *this, std::make_shared<SampleCommunity>(std::move(data), std::move(store), pictures));
    serving_ = true;
  }
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // stop() only reaches a server that is already listening.
  while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
  if (!serving_) {
    // Only the accept loop closes the bound socket: it ends at once.
    server_->stopServing();
    thread_.join();
    port_ = 0;
  }
}

CommunityPeer::~CommunityPeer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stopServing();
  if (thread_.joinable()) thread_.join();
}

std::string CommunityPeer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string CommunityPeer::apiBaseUrl() const { return origin() + "/interface.do?"; }
std::string CommunityPeer::uploadImageUrl() const { return origin() + "/group.do?act=uploadImg"; }

std::shared_ptr<SampleCommunity> CommunityPeer::community() const {
  std::lock_guard lock(mutex_);
  return community_;
}

void CommunityPeer::setCommunity(std::shared_ptr<SampleCommunity> community) {
  std::lock_guard lock(mutex_);
  if (community && community->pictures()) spools_ = community->pictures();
  community_ = std::move(community);
}

void CommunityPeer::setPathHandler(const std::string& prefix, PathHandler handler) {
  std::lock_guard lock(mutex_);
  pathHandlers_[prefix] = std::move(handler);
}

void CommunityPeer::setAct(const std::string& act, ActHandler handler) {
  std::lock_guard lock(mutex_);
  acts_[act] = std::move(handler);
}

void CommunityPeer::setFormTooLarge(ActHandler handler) {
  std::lock_guard lock(mutex_);
  formTooLarge_ = std::move(handler);
}

void CommunityPeer::script(const std::string& act, PeerReply reply) {
  std::lock_guard lock(mutex_);
  scripts_[act] = std::move(reply);
}

void CommunityPeer::scriptOnce(const std::string& act, PeerReply reply) {
  std::lock_guard lock(mutex_);
  onceScripts_[act].push_back(std::move(reply));
}

void CommunityPeer::clearScripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  onceScripts_.clear();
}

void CommunityPeer::release(const std::string& act) {
  {
    std::lock_guard lock(mutex_);
    for (auto& h : held_)
      if (act.empty() || h->act == act) h->released = true;
  }
  changed_.notify_all();
}

size_t CommunityPeer::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void CommunityPeer::record(const PeerRequest& request) {
  if (!keepRequests_) return;
  PeerRequest logged = request;
  // A spool is the act's to keep; the log has the file's bytes.
  for (auto& part : logged.parts) part.spool.reset();
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(logged));
  }
  changed_.notify_all();
}

std::vector<PeerRequest> CommunityPeer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<PeerRequest> CommunityPeer::requestsFor(const std::string& act) const {
  std::lock_guard lock(mutex_);
  std::vector<PeerRequest> out;
  for (const auto& r : log_)
    if (r.act() == act) out.push_back(r);
  return out;
}

void CommunityPeer::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::optional<PeerRequest> CommunityPeer::waitForRequest(const std::string& act, size_t nth,
                                                         std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<PeerRequest> found;
  auto check = [&] {
    size_t seen = 0;
    for (const auto& r : log_)
      if (act.empty() || r.act() == act)
        if (++seen == nth) {
          found = r;
          return true;
        }
    return false;
  };
  changed_.wait_for(lock, limit, check);
  return found;
}

bool CommunityPeer::waitForHeld(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    size_t waiting = 0;
    for (const auto& h : held_)
      if (!h->released) ++waiting;
    return waiting >= n;
  });
}

PeerReply CommunityPeer::dispatch(const PeerRequest& request) {
  std::string key = request.act().empty() ? request.path : request.act();
  bool hold = false;
  {
    std::lock_guard lock(mutex_);
    if (auto it = holdNext_.find(key); it != holdNext_.end() && it->second > 0) {
      --it->second;
      hold = true;
    }
  }
  PeerReply reply = answer(key, request);
  reply.hold = reply.hold || hold;
  return reply;
}

void CommunityPeer::holdNext(const std::string& act) {
  std::lock_guard lock(mutex_);
  ++holdNext_[act];
}

PeerReply CommunityPeer::answer(const std::string& key, const PeerRequest& request) {
  ActHandler handler;
  PathHandler pathHandler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = onceScripts_.find(key); it != onceScripts_.end() && !it->second.empty()) {
      PeerReply r = std::move(it->second.front());
      it->second.pop_front();
      return r;
    }
    if (auto it = scripts_.find(key); it != scripts_.end()) return it->second;
    if (auto it = acts_.find(key); it != acts_.end()) handler = it->second;
    if (!handler && request.act().empty())
      for (const auto& [prefix, h] : pathHandlers_)
        if (request.path.rfind(prefix, 0) == 0) pathHandler = h;
  }
  if (handler) return handler(request);
  if (pathHandler)
    if (auto reply = pathHandler(request)) return std::move(*reply);
  std::string path = platform::asciiLowercase(request.path);
  if (endsWith(path, ".png")) return PeerReply::raw(tinyPng(), "image/png");
  if (endsWith(path, ".jpg") || endsWith(path, ".jpeg")) return PeerReply::raw(tinyJpeg(), "image/jpeg");
  if (request.path == "/interface.do" || request.path == "/group.do")
    return PeerReply::failure("unknown act");
  return PeerReply::httpStatus(404, "not found");
}

bool CommunityPeer::await(const std::string& act, const PeerReply& reply) {
  std::unique_lock lock(mutex_);
  if (reply.delay > platform::Clock::Duration::zero()) {
    clock_->waitUntil(lock, changed_, clock_->now() + reply.delay, [&] { return stopping_; });
  }
  if (reply.hold) {
    auto held = std::make_shared<Held>();
    held->act = act;
    held_.push_back(held);
    changed_.notify_all();
    changed_.wait(lock, [&] { return held->released || stopping_; });
    held_.erase(std::find(held_.begin(), held_.end(), held));
  }
  return !stopping_;
}

}  // namespace testpeers

#if defined(__SANITIZE_THREAD__)
// The HTTP server library is a prebuilt shared object without ThreadSanitizer
// instrumentation: its inlined atomics are invisible to the checker, which then
// reports its internal buffer hand-offs as races. Ignore what that library
// does itself; everything in this project stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n";
}
#endif

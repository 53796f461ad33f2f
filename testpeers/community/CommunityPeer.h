// CommunityPeer: a local stand-in for the community's HTTP service, image host
// and web site, for tests and for local runs of the app.
//
// A real HTTP server on 127.0.0.1 (an ephemeral port unless one is asked for),
// serving each connection on a thread of its own (PeerServer.h):
//   /interface.do        operations named by "act" (query or form body)
//   /group.do            the same; "act=uploadImg" takes a multipart image
//   *.png, *.jpg, *.jpeg tiny real images made by the peer
// A request body may hold up to kMaxFormBytes as a form, kMaxBodyBytes as a
// multipart upload, whose plain fields together hold up to kMaxFormBytes.
// A multipart request's parts are written to disk as they arrive (the
// picture folder), its files never held whole in memory, its plain fields
// only once the body is whole and within its bounds; a body past a bound is
// refused as soon as it passes it, and the rest of it read and dropped
// (IncomingBody.h); however many parts it has, a request holds two files
// open at most while it is read. A reply may be read from disk as it is
// sent (PeerStream). A client that sends slowly, stops midway or says
// nothing holds its own connection only, and that for a bounded time
// (kRequestTime, kIdleTime): everyone else is answered meanwhile.
// Each request is recorded (method, path, ordered query and form parameters,
// headers, multipart parts) before it is answered, so a test can wait for it
// and look at it. The first request is taken once the constructor has
// installed the acts (one that comes earlier waits in the listen queue), and
// the port is the peer's alone: no other socket can bind it beside the peer.
//
// Replies: a reply scripted by the test for that act wins (scriptOnce() for
// the next request, script() for all later ones); otherwise the act's
// handler (setAct(); the sample data installs handlers for the common acts);
// otherwise {"state":"error","msg":"unknown act"}. A reply can be delayed on
// the peer's Clock (tests move it), held until release(), or end by dropping
// the connection before the body is complete.
//
// Kept in a state file (Options::stateFile), the sample community outlives the
// peer as a real service's data would: every change an act accepts is
// committed there before it is answered (SampleCommunity, CommunityStore), a
// peer started again over the file serves what it holds, and listens on the
// port it had before, so the addresses it handed out (avatars, uploaded
// pictures) answer again. The pictures it keeps are files of a folder
// beside the state file ("<file>.pictures"), or, without a state file, of a
// temporary folder removed with the peer.
//
// Thread safety: every method may be called from any thread. Act handlers run
// on the server's threads, one per connection, and must be thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Url.h"
#include "testpeers/community/PictureFolder.h"

namespace testpeers {

class PeerServer;
class SampleCommunity;

struct PeerPart {
  std::string name;
  std::string filename;     // empty for a plain field
  std::string contentType;
  // A plain field's value; a file's bytes only in the peer's log (requests()),
  // when the peer keeps one.
  std::string content;
  // A file's bytes as they were received, on disk; null in the log and for
  // a plain field. An act may keep them (PictureFolder::keep).
  std::shared_ptr<PictureFolder::Spool> spool;
};

struct PeerRequest {
  std::string method;
  std::string path;
  platform::QueryItems query;  // decoded, in the order sent
  platform::QueryItems form;   // decoded url-encoded body, in the order sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<PeerPart> parts;  // multipart fields and files (ordered by name)
  std::string body;             // raw body (empty for multipart)

  // The parameter `name` from the query, else the form, else the multipart
  // fields; "" when absent.
  std::string param(const std::string& name) const;
  // That parameter as a decimal integer; 0 when absent or not one.
  int64_t intParam(const std::string& name) const;
  bool hasParam(const std::string& name) const;
  std::string act() const { return param("act"); }
  // Header value by case-insensitive name; "" when absent.
  std::string header(const std::string& name) const;
  const PeerPart* part(const std::string& name) const;
};

// A reply's body read slice by slice as it is sent (a kept picture), never
// whole in memory: `size` bytes, the `n` at `offset` read into `to` by
// `read` (false: the body ends there, the reply cut short). It runs on the
// server thread that sends the reply.
struct PeerStream {
  size_t size = 0;
  std::function<bool(size_t offset, size_t n, std::string& to)> read;
};

struct PeerReply {
  int status = 200;
  std::string body;
  std::shared_ptr<const PeerStream> stream;  // the body instead of `body`, when set
  std::string contentType = "application/json; charset=utf-8";
  bool drop = false;
  platform::Clock::Duration delay{};
  bool hold = false;
  // Extra header lines ("Location", "Content-Encoding"...), in order.
  std::vector<std::pair<std::string, std::string>> headers;

  static PeerReply json(std::string text);
  // {"state":"ok","msg":msg,"dataObject":<dataObjectJson>}
  static PeerReply ok(const std::string& dataObjectJson = "null", const std::string& msg = "");
  // {"state":state,"msg":msg}
  static PeerReply failure(const std::string& msg, const std::string& state = "error");
  static PeerReply raw(std::string body, std::string contentType = "text/html; charset=utf-8");
  static PeerReply streamed(PeerStream body, std::string contentType);
  static PeerReply empty();
  static PeerReply httpStatus(int status, std::string body = "");
  static PeerReply dropConnection();
  // A redirect with this status to `location` (absolute or relative).
  static PeerReply redirect(int status, std::string location);

  PeerReply withHeader(std::string name, std::string value) const {
    PeerReply r = *this;
    r.headers.emplace_back(std::move(name), std::move(value));
    return r;
  }

  PeerReply after(platform::Clock::Duration d) const {
    PeerReply r = *this;
    r.delay = d;
    return r;
  }
  PeerReply held() const {
    PeerReply r = *this;
    r.hold = true;
    return r;
  }
};

using ActHandler = std::function<PeerReply(const PeerRequest&)>;
// The reply to a request of a path under a prefix; nullopt: the path is not
// the handler's, and the request is answered as though it had none.
using PathHandler = std::function<std::optional<PeerReply>(const PeerRequest&)>;

class CommunityPeer {
 public:
  // The largest multipart body taken (the pictures of one post). A longer
  // one is answered {"state":"error","msg":kBodyTooLarge}.
  static constexpr size_t kMaxBodyBytes = size_t{32} << 20;
  static constexpr const char* kBodyTooLarge = "提交的内容太大，不能超过32MB";
  // The largest form body taken (any other POST, and the plain fields of a
  // multipart one together): room for a title and a text of the longest a
  // post may have (50,000 characters each, every one of them four bytes
  // written %XX), with a margin. No more of a longer one is kept, and it is
  // answered as setFormTooLarge() says, by default
  // {"state":"error","msg":kFormTooLarge}.
  static constexpr size_t kMaxFormBytes = size_t{2} << 20;
  static constexpr const char* kFormTooLarge = "提交的内容太大，不能超过2MB";
  // What the refusal of a multipart form past kMaxFormBytes sees of each of
  // its plain fields: its first bytes, more than the longest text an act
  // takes (50,000 characters of four bytes at most), so a field cut so
  // reads as too long as the whole of it would.
  static constexpr size_t kRefusalFieldBytes = size_t{256} << 10;
  // The most parts a multipart request may have, plain fields and files
  // together: far more than any form the app sends (up to four pictures, a
  // post's few fields). One with more is answered
  // {"state":"error","msg":kTooManyParts}, decided as its next part begins,
  // and nothing of it kept.
  static constexpr size_t kMaxParts = 64;
  static constexpr const char* kTooManyParts = "提交的内容太多，不能超过64项";

  // How the peer shares itself among its clients (PeerServer.h). Each
  // connection is served on a thread of its own, kMaxConnections at once
  // (one more waits to be taken until one ends): well above what the app
  // opens at once (a list's pictures load together), and at three
  // descriptors each at most (its socket, its request's two spools) well
  // under the 1,024 a process commonly may open. A connection takes up to
  // kMaxRequestsPerConnection requests. A client has kRequestTime to send a
  // request, header and body (the first from when it connected, a later
  // one from its first byte), and as long to take the reply; a kept-alive
  // connection may stay silent kIdleTime between two requests. Past them
  // its connection is closed, unanswered. All are judged on the peer's
  // clock. kRequestTime is twice the app's own limit on an exchange
  // (platform::HttpRequestOptions::timeout), so the peer never gives up on
  // a request the app still waits for.
  static constexpr size_t kMaxConnections = 128;
  static constexpr size_t kMaxRequestsPerConnection = 100;
  static constexpr platform::Clock::Duration kRequestTime = std::chrono::seconds(60);
  static constexpr platform::Clock::Duration kIdleTime = std::chrono::seconds(5);

  struct Options {
    bool sampleData = true;  // install the sample acts and records
    // 0: the port the state file recorded, when it is free, else an
    // ephemeral port (recorded there instead). A port another socket holds
    // is never shared with it: one asked for here leaves the peer stopped.
    uint16_t port = 0;
    std::shared_ptr<platform::Clock> clock;  // nullptr: Clock::shared()
    // With the sample data: an SQLite file (made when missing) that keeps
    // the community; a new or empty file starts from the sample. A file
    // that cannot be used leaves the peer stopped, with stateError() set.
    std::string stateFile = {};
    // With the sample data: steve (10001) follows this many more users in a
    // community that starts from the sample (SampleData::addFollowedUsers),
    // before the first request is taken; a state file's own community is
    // served as it is.
    int followedUsers = 0;
    // Whether requests() and the waits can see every request taken: a
    // test's peer keeps them, a long-running service (main.cpp) does not,
    // or its memory would grow with every body it was ever sent.
    bool keepRequests = true;
  };

  CommunityPeer();
  explicit CommunityPeer(Options options);
  // Releases held replies and stops the server.
  ~CommunityPeer();
  CommunityPeer(const CommunityPeer&) = delete;
  CommunityPeer& operator=(const CommunityPeer&) = delete;

  // 0 when the peer could not listen (also when its state file could not be
  // used).
  uint16_t port() const { return port_; }
  // Why the state file could not be used ("<file>: <why>"); empty when it
  // could, or when there is none.
  const std::string& stateError() const { return stateError_; }
  // True when the community started from the sample: no state file, or a
  // new one.
  bool startedFromSample() const { return startedFromSample_; }
  std::string origin() const;          // "http://127.0.0.1:<port>"
  std::string apiBaseUrl() const;      // origin + "/interface.do?"
  std::string uploadImageUrl() const;  // origin + "/group.do?act=uploadImg"

  // The sample community the acts serve (nullptr without sample data). Its
  // changes show in later replies; tests may read or change it. A
  // community set here takes the files of later uploads into its picture
  // folder.
  std::shared_ptr<SampleCommunity> community() const;
  void setCommunity(std::shared_ptr<SampleCommunity> community);

  // The clock replies are delayed and stamped by.
  std::shared_ptr<platform::Clock> clock() const { return clock_; }

  // The behaviour of an act (or of a path, for requests without "act").
  void setAct(const std::string& act, ActHandler handler);
  // The behaviour of requests without "act" whose path starts with
  // `prefix`, for a path no act is set for (the pictures the peer keeps).
  void setPathHandler(const std::string& prefix, PathHandler handler);
  // The refusal of a form over kMaxFormBytes (or of a multipart request
  // whose plain fields are): `handler` gets the request with the part of
  // its form that was read (its body up to the bound; of a multipart one,
  // each plain field's first kRefusalFieldBytes; none of one over
  // kMaxBodyBytes, which is never read) and answers it, as soon as the
  // bound is passed. A multipart request whose part could not be written is
  // answered SampleCommunity::kNotKept. It runs on a server thread, not
  // under the peer's lock.
  void setFormTooLarge(ActHandler handler);
  // Every later request of `act` gets `reply` (until clearScripts()).
  void script(const std::string& act, PeerReply reply);
  // The next request of `act` gets `reply`; several queue up in order.
  void scriptOnce(const std::string& act, PeerReply reply);
  // The next request of `act` gets its usual reply, held until release():
  // lets a test look at the screen while that request is still out.
  void holdNext(const std::string& act);
  void clearScripts();

  // Lets held replies of `act` go (every held reply when `act` is empty).
  void release(const std::string& act = "");
  size_t heldCount() const;

  // The most bytes of forms the peer has held in memory at once, across the
  // requests it read at the same time: a form's body and a multipart
  // request's plain fields, from when they are read into memory until their
  // request is answered (a multipart request's files are never held).
  size_t peakHeldFormBytes() const { return peakHeldFormBytes_; }

  std::vector<PeerRequest> requests() const;
  std::vector<PeerRequest> requestsFor(const std::string& act) const;
  void clearLog();
  // Waits in real time, up to `limit`, until the log holds the `nth` (from 1)
  // request of `act` (any request when `act` is empty), and returns it.
  std::optional<PeerRequest> waitForRequest(const std::string& act, size_t nth = 1,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits until `n` replies are held.
  bool waitForHeld(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  struct Held {
    std::string act;
    bool released = false;
  };
  PeerReply dispatch(const PeerRequest& request);
  PeerReply answer(const std::string& key, const PeerRequest& request);
  void record(const PeerRequest& request);
  // Blocks a server thread for the reply's delay and hold. False when the
  // peer is stopping.
  bool await(const std::string& act, const PeerReply& reply);

  std::shared_ptr<platform::Clock> clock_;
  std::unique_ptr<PeerServer> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  // Set once the acts are installed, before the first request is taken;
  // never set when the start failed after the port was bound.
  std::atomic<bool> serving_{false};
  std::atomic<size_t> heldFormBytes_{0};
  std::atomic<size_t> peakHeldFormBytes_{0};
  uint16_t port_ = 0;
  std::string stateError_;
  bool startedFromSample_ = false;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  const bool keepRequests_;
  std::vector<PeerRequest> log_;  // empty unless keepRequests_
  std::map<std::string, ActHandler> acts_;
  ActHandler formTooLarge_;
  std::map<std::string, PathHandler> pathHandlers_;
  // Where a multipart request's files are written as they arrive: the
  // community's picture folder, so that its acts keep them by a rename.
  std::shared_ptr<PictureFolder> spools_;
  std::shared_ptr<SampleCommunity> community_;
  std::map<std::string, PeerReply> scripts_;
  std::map<std::string, std::deque<PeerReply>> onceScripts_;
  std::map<std::string, int> holdNext_;
  std::vector<std::shared_ptr<Held>> held_;
  bool stopping_ = false;
};

}  // namespace testpeers

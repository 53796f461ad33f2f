// FileStoreServer: a local cloud file store for chat media.
//
// A real HTTP/1.1 server on 127.0.0.1 with an ephemeral port; every
// connection is served on a thread of its own (at most kMaxConnections at
// once; further clients wait to be accepted), one request per connection
// (the reply closes it), and nothing is ever compressed.
//
// Upload: "POST /" with "Content-Type: multipart/form-data; boundary=B" and a
// Content-Length that the body must fill exactly. The declared boundary must
// be kUploadBoundary; the body must be the fields "token", "key" and "file"
// (with a file name and its own Content-Type), each opened by "--B" CR LF, and
// closed by CR LF "--B--". A token the store did not issue gets 401
// "Unauthorized"; a key that already holds a file 409 "Conflict" (the file
// stays as it was); any other fault 400 "Bad Request"; a file the directory
// could not keep (its write or a sync failed) 500 "Internal Server Error". On
// success the file is stored under its key and the reply is 200 with
// {"key":"<key>"}.
//
// Download: "GET /<key with each "/" written %2F>" (any %XX is decoded, a
// query is ignored)
// answers 200 with Content-Length and "Accept-Ranges: bytes", or 404 "Not
// Found". "Range: bytes=N-" with N below the size answers 206 with
// "Content-Range: bytes N-<size-1>/<size>" and the rest; N at or past the size
// answers 416.
//
// Knobs change the replies from then on, until changed back; a log keeps
// every request with what was answered.
//
// Kept in a directory, the store outlives its process as a real one does:
// each file it accepts is written there (files/<key escaped>) and is on disk
// (the file synced, then its folder, so the rename that put it in place is
// too) before the upload is answered, and the port it listens on is recorded
// (port); a store started again over the directory knows its files again by
// their names and listens on that port again, so every address it handed out
// (urlOf) answers again. It holds an index of its files, never their
// contents: a start opens each file to see that it can be read, and reads no
// byte of any; a download opens its file when asked and reads it slice by
// slice as it is sent, so the store's memory stays flat however much it
// keeps. A kept file that is no longer a regular file of its own when asked
// for (gone, or made a link) is served as nothing; one that cannot be opened
// then is answered 500 "Internal Server Error". Only regular files named as
// a key are its files: any other entry of files/ (a folder, a pipe, a
// symbolic link wherever it leads, a file of another name) stays as it is and
// is served as nothing (no link is followed), and a write cut short (its
// temporary file, "<name>.XXXXXX.filestore-partial", a name only the store
// gives) is removed at start; nothing else is. One store at a time keeps a
// directory: it holds a lock on it (platform::DirectoryLock) for its life,
// which the kernel drops with the process however it ends. Without a
// directory it keeps its files in memory only.
//
// Thread safety: every method may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Descriptor.h"
#include "platform/core/DirectoryLock.h"
#include "testpeers/listener/LoopbackListener.h"

namespace testpeers {

class FileStoreServer {
 public:
  static constexpr const char* kUploadBoundary = "--HYJA7712C1F664E4851AC95F3B87BEDACF0";
  static constexpr size_t kMaxConnections = 512;

  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent
    size_t bodySize = 0;
    // Fields of an upload's form (empty when absent).
    std::string token;
    std::string key;
    std::string fileName;
    std::string fileContentType;
    size_t fileSize = 0;
    // The status answered (0 when the connection was dropped unanswered).
    int status = 0;
    // The value of the first header named `name` (ASCII case ignored).
    std::optional<std::string> header(const std::string& name) const;
  };

  // On `port` (0: any free one; with a directory, the port recorded there,
  // else a free one; a recorded port that is taken now gives way to a free
  // one, which is recorded instead). `directory` (made when missing; none:
  // memory only) keeps the files and the port; when it cannot be made, read
  // or written, or another store holds it, the store runs in memory (keeping
  // nothing there) and directoryError() says why: "<path>: <reason>".
  explicit FileStoreServer(uint16_t port = 0, std::string directory = {});
  ~FileStoreServer();
  FileStoreServer(const FileStoreServer&) = delete;
  FileStoreServer& operator=(const FileStoreServer&) = delete;

  uint16_t port() const { return port_; }
  // Why the directory is not kept ("" when it is, or none was given).
  const std::string& directoryError() const { return directoryError_; }
  // "127.0.0.1:<port>", the upload server's text in a navigation reply.
  std::string uploadAddress() const;
  // "http://127.0.0.1:<port>/<key with "/" as %2F>".
  std::string urlOf(const std::string& key) const;

  // A new token that uploads are accepted with.
  std::string issueToken();
  // Stores (replacing) / reads a file directly (kept in the directory too;
  // one the directory could not keep stays in memory while the store runs).
  void put(const std::string& key, const std::string& bytes);
  std::optional<std::string> file(const std::string& key) const;
  // Forgets a file (in the directory too); its key takes an upload again.
  void remove(const std::string& key);

  // How a kept file reaches the disk: `sync` is called with the descriptor of
  // the file written, before it is renamed into place, then with its folder's
  // after the rename, and answers as fsync(2) does (0, or -1 with errno set),
  // which it is until changed. A failing sync keeps nothing (an upload is
  // answered 500). It runs under the store's lock: it must not call the store.
  using Sync = std::function<int(int fd)>;
  void setSync(Sync sync);

  // Knobs. Every reply takes this status and reason instead of its own (0:
  // normal replies); the request is still read whole and logged.
  void setStatus(int status, const std::string& reason);
  // Downloads: the connection is closed after this many body bytes.
  void setCutAfterBodyBytes(std::optional<size_t> bytes);
  // Downloads: the sending stops after this many body bytes until release().
  void setHoldAfterBodyBytes(std::optional<size_t> bytes);
  void release();
  // Downloads: the body leaves one byte at a time, each only once trickle()
  // let it out (the header goes at once); setTrickle(false) sends the rest of
  // a trickling reply at once.
  void setTrickle(bool on);
  void trickle(size_t bytes);
  // Both ways: a slow but live link of `bytesPerSecond` on the process-wide
  // Clock. A download's body leaves in slices of that size, one per second;
  // an upload is read at most that many bytes per second, through a small
  // receive buffer so that the client's acknowledged bytes follow the pace.
  // Each wait for the next second is a Clock wait (VirtualClock::waiters()).
  // Nothing: full speed.
  void setPace(std::optional<size_t> bytesPerSecond);
  // Downloads: a Range is ignored (200 with the whole file).
  void setIgnoreRange(bool on);
  // Downloads: this many bytes follow the announced body.
  void setExtraBytes(size_t bytes);
  // Downloads: this Content-Range text replaces the true one (206 replies).
  void setContentRange(std::optional<std::string> text);
  // Downloads: this Content-Length is announced instead of the true one; 0
  // sends no body (a total of 0), more than the file leaves the rest unsent.
  void setAnnouncedLength(std::optional<size_t> length);
  // Downloads: "Content-Encoding: <text>" is declared (the bytes stay plain).
  void setContentEncoding(std::optional<std::string> text);
  // Downloads: "Accept-Ranges: bytes" is announced (default on).
  void setAcceptRanges(bool on);

  std::vector<Request> requests() const;
  size_t requestCount() const;
  // Blocks (real time, up to `limit`) until `n` requests were logged.
  bool awaitRequests(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Blocks (real time, up to `limit`) until a download is held.
  bool awaitHeld(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  struct Reply;
  void serve(int fd);
  bool readRequest(int fd, Request& request, std::string& data, std::string_view& body,
                   std::optional<size_t> pace);
  // Waits on the Clock until `next`; false when the server stops.
  bool awaitSlot(platform::Clock::TimePoint next);
  void answerUpload(Request& request, std::string_view body, Reply& reply);
  void answerDownload(Request& request, Reply& reply);
  void sendReply(int fd, const Reply& reply);
  // Sends bytes [from, to) of the reply's body, `before` with the first of
  // them and `after` with the last, so that a header and a body, or a body
  // and a surplus, leave together. A kept file is read slice by slice, each
  // sent before the next is read; false when a send fails, or the file fails
  // or ends before `to` (the reply is then cut short).
  static bool sendBody(int fd, const Reply& reply, size_t from, size_t to,
                       std::string_view before = {}, std::string_view after = {});
  // The directory: reads its files, records the port (constructor only).
  void openDirectory();
  // Writes `bytes` as the kept file of `key`, on disk when this returns;
  // false (nothing kept) when the write or a sync failed, or there is no
  // directory. REQUIRES: mutex_ held.
  bool keepLocked(const std::string& key, std::string_view bytes);

  std::string directory_;  // "" when the store keeps nothing
  std::string directoryError_;
  platform::DirectoryLock directoryLock_;  // held while directory_ is kept
  platform::UniqueFd folder_;              // its files/ while it is kept
  LoopbackListener listener_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool stopping_ = false;
  // Every file held, by key: one kept in the directory is only named here
  // (null; its bytes are read from files/ when it is asked for), one kept in
  // memory has its bytes here.
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::vector<std::string> tokens_;
  uint64_t tokenCounter_ = 0;
  Sync sync_;

  int status_ = 0;
  std::string reason_;
  std::optional<size_t> cutAfter_;
  std::optional<size_t> holdAfter_;
  bool released_ = false;
  size_t held_ = 0;
  bool trickle_ = false;
  std::optional<size_t> pace_;
  size_t trickleAllowed_ = 0;  // body bytes let out and not yet sent
  bool ignoreRange_ = false;
  size_t extraBytes_ = 0;
  std::optional<std::string> contentRange_;
  std::optional<size_t> announcedLength_;
  std::optional<std::string> contentEncoding_;
  bool acceptRanges_ = true;
  std::vector<Request> requests_;
};

}  // namespace testpeers

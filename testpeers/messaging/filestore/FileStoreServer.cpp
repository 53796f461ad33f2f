#include "testpeers/messaging/filestore/FileStoreServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/core/Clock.h"
#include "platform/core/Descriptor.h"
#include "platform/core/Url.h"

namespace testpeers {

namespace {

constexpr const char* kFilesFolder = "files";
constexpr const char* kPortFile = "port";

// A key as a file name of its own: every byte but letters, digits, "-" and
// "_" escaped, so a key's "/" never makes a folder and a name with "." is
// never a key (the writer's temporary files carry one).
bool KeptInFileName(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '_';
}
std::string FileNameOf(const std::string& key) { return platform::percentEscape(key, KeptInFileName); }

// The key a file name of the store stands for; none for a name the store
// never gives a kept file.
std::optional<std::string> KeyOfFileName(const std::string& name) {
  auto key = platform::percentDecode(name);
  if (!key || key->empty() || FileNameOf(*key) != name) return std::nullopt;
  return key;
}

// The store writes a file first under a temporary name beside it, and
// renames it once it is on disk: its own name, "." and six letters or digits
// as mkostemps(3) fills them in, then kTemporaryMark, the store's own (no
// key's name holds a ".", and no other program names a file so by chance).
// Such a regular file found at start is a write cut short, and only such a
// file is removed.
//
// Stores before the mark named their temporary files "<name>.XXXXXX" alone.
// Those are left where they are: "notes.backup" or a user's
// "image%2Fjpeg%2Fcastle.backup" has that form too, nothing in such a file
// tells a write cut short from a file of someone else's, and every start of
// those stores removed their own, so one can only be left by a store killed
// in a write and never started again before the mark came. Left, it costs its
// space and is never served (no key's name has a "."); removed, another
// program's file would be lost.
constexpr const char* kTemporaryPattern = ".XXXXXX";
constexpr const char* kTemporaryMark = ".filestore-partial";
bool IsTemporaryName(const std::string& name) {
  const std::string_view text(name);
  const size_t mark = std::char_traits<char>::length(kTemporaryMark);
  const size_t random = std::char_traits<char>::length(kTemporaryPattern);
  if (text.size() <= mark + random || !text.ends_with(kTemporaryMark)) return false;
  const std::string_view filled = text.substr(text.size() - mark - random, random);
  if (filled[0] != '.') return false;
  for (char c : filled.substr(1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return KeyOfFileName(name.substr(0, text.size() - mark - random)).has_value();
}

// Writes `bytes` as the whole file `folder`/`name`, on disk when this returns
// true: a temporary file beside it is written, synced and renamed over the
// name, then the folder is synced, which makes the rename durable too. False
// (errno kept, nothing of it left behind) when a step fails.
bool WriteDurably(const std::filesystem::path& folder, const std::string& name,
                  std::string_view bytes, const FileStoreServer::Sync& sync) {
  const std::string path = (folder / name).string();
  std::string temporary = path + kTemporaryPattern + kTemporaryMark;
  platform::UniqueFd file(
      ::mkostemps(temporary.data(),
                  static_cast<int>(std::char_traits<char>::length(kTemporaryMark)), O_CLOEXEC));
  if (!file) return false;
  auto fail = [](const std::string& leftover) {
    const int error = errno;
    ::unlink(leftover.c_str());
    errno = error;
    return false;
  };
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return fail(temporary);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (sync(file.get()) != 0 || ::close(file.release()) != 0) return fail(temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(temporary);
  platform::UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Its rename may never reach the disk: the file is not kept.
  if (!directory || sync(directory.get()) != 0) return fail(path);
  return true;
}

// Opens `name` in the folder open as `folder` for reading, into `file` with
// its size in `size`, when it is a regular file itself: a link is never
// followed (not even to a regular file), and anything else (a folder, a pipe,
// a device, a link, or gone) sets `other` and opens nothing. Nothing of the
// file is read. The error of a failed open.
std::error_code OpenOwnFile(int folder, const std::string& name, platform::UniqueFd& file,
                            size_t& size, bool& other) {
  other = false;
  file.reset();
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) other = true;  // gone meanwhile
    return other ? std::error_code() : std::error_code(errno, std::generic_category());
  }
  if (!S_ISREG(status.st_mode)) {
    other = true;
    return {};
  }
  // O_NOFOLLOW and O_NONBLOCK: an entry that became a link or a pipe since it
  // was looked at is neither followed nor waited on; the descriptor's own
  // type decides.
  platform::UniqueFd opened(
      ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!opened) {
    if (errno == ELOOP || errno == ENOENT || errno == ENXIO) {
      other = true;
      return {};
    }
    return {errno, std::generic_category()};
  }
  if (::fstat(opened.get(), &status) != 0) return {errno, std::generic_category()};
  if (!S_ISREG(status.st_mode)) {
    other = true;
    return {};
  }
  size = static_cast<size_t>(status.st_size);
  file = std::move(opened);
  return {};
}

// Reads up to `length` bytes of `file` from `offset` into `buffer`: fewer
// only at the file's end. -1 (errno set) when a read fails.
ssize_t ReadAt(int file, char* buffer, size_t length, size_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(file, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The port recorded in `directory`, 0 when none is.
uint16_t RecordedPort(const std::string& directory) {
  if (directory.empty()) return 0;
  std::ifstream in(std::filesystem::path(directory) / kPortFile);
  unsigned port = 0;
  if (!(in >> port) || port > 65535) return 0;
  return static_cast<uint16_t>(port);
}

// Listens on `port`; 0 takes the port recorded in `directory` when it is
// free, else any free one.
LoopbackListener Listen(uint16_t port, const std::string& directory) {
  if (port != 0) return LoopbackListener(64, port);
  if (uint16_t recorded = RecordedPort(directory)) {
    try {
      return LoopbackListener(64, recorded);
    } catch (const std::runtime_error&) {
      // Another socket holds it now: the addresses of that run are lost,
      // the store is not.
    }
  }
  return LoopbackListener(64, 0);
}

constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 80 * 1024 * 1024;

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of `name`="..." in a header value such as Content-Disposition.
std::optional<std::string> Parameter(const std::string& value, const std::string& name) {
  std::string pattern = name + "=\"";
  for (size_t pos = value.find(pattern); pos != std::string::npos;
       pos = value.find(pattern, pos + 1)) {
    // A whole word: "name" must not match inside "filename".
    if (pos > 0 && value[pos - 1] != ' ' && value[pos - 1] != ';') continue;
    size_t start = pos + pattern.size();
    size_t end = value.find('"', start);
    if (end == std::string::npos) return std::nullopt;
    return value.substr(start, end - start);
  }
  return std::nullopt;
}

struct FormPart {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view data;  // inside the request body
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [n, v] : headers)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
  }
};

bool EndsWith(std::string_view text, size_t end, std::string_view tail) {
  return end >= tail.size() && text.substr(end - tail.size(), tail.size()) == tail;
}

// Splits a multipart body made with `boundary`; false when it is malformed.
bool SplitForm(std::string_view body, const std::string& boundary, std::vector<FormPart>& parts) {
  const std::string open = "--" + boundary + "\r\n";
  const std::string between = "\r\n--" + boundary + "\r\n";
  const std::string closing = "\r\n--" + boundary + "--";
  if (body.substr(0, open.size()) != open) return false;
  size_t end = body.size();
  if (EndsWith(body, end, "\r\n") && EndsWith(body, end - 2, closing)) end -= 2;
  if (end < open.size() + closing.size() || !EndsWith(body, end, closing)) return false;
  end -= closing.size();
  size_t pos = open.size();
  while (pos <= end) {
    size_t next = body.find(between, pos);
    if (next == std::string_view::npos || next > end) next = end;
    std::string_view part = body.substr(pos, next - pos);
    size_t headEnd = part.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return false;
    FormPart form;
    for (size_t line = 0; line < headEnd;) {
      size_t eol = part.find("\r\n", line);
      if (eol == std::string_view::npos || eol > headEnd) eol = headEnd;
      std::string text(part.substr(line, eol - line));
      size_t colon = text.find(':');
      if (colon == std::string::npos) return false;
      form.headers.emplace_back(text.substr(0, colon), Trim(text.substr(colon + 1)));
      line = eol + 2;
    }
    form.data = part.substr(headEnd + 4);
    parts.push_back(std::move(form));
    if (next == end) break;
    pos = next + between.size();
  }
  return true;
}

// Sends every byte of the pieces, in order, with as few calls as possible.
bool SendPieces(int fd, std::vector<std::string_view> pieces) {
  size_t first = 0;
  while (first < pieces.size()) {
    iovec io[8];
    int count = 0;
    for (size_t i = first; i < pieces.size() && count < 8; ++i)
      io[count++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    msghdr message{};
    message.msg_iov = io;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) return false;
    auto left = static_cast<size_t>(n);
    while (first < pieces.size() && left >= pieces[first].size()) {
      left -= pieces[first].size();
      ++first;
    }
    if (first < pieces.size()) pieces[first].remove_prefix(left);
  }
  return true;
}

}  // namespace

struct FileStoreServer::Reply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: `length` bytes from `offset` of `file` (a file kept in the
  // directory, read slice by slice as it is sent), else of `bytes` (a text,
  // or a file kept in memory, sent from where it lies, never copied).
  platform::UniqueFd file;
  std::shared_ptr<const std::string> bytes;
  size_t offset = 0;
  size_t length = 0;
  std::optional<size_t> announced;  // Content-Length when it differs from length
  std::optional<size_t> cutAfter;
  std::optional<size_t> holdAfter;
  bool trickle = false;
  std::optional<size_t> pace;
  size_t extra = 0;

  void setText(std::string text) {
    file.reset();
    bytes = std::make_shared<const std::string>(std::move(text));
    offset = 0;
    length = bytes->size();
  }
};

namespace {
// The most bytes of a kept file read at once (and held per download).
constexpr size_t kSliceBytes = 256 * 1024;
}  // namespace

bool FileStoreServer::sendBody(int fd, const Reply& reply, size_t from, size_t to,
                               std::string_view before, std::string_view after) {
  if (!reply.file) {
    const std::string_view body =
        reply.bytes ? std::string_view(*reply.bytes).substr(reply.offset, reply.length)
                    : std::string_view();
    return SendPieces(fd, {before, body.substr(from, to - from), after});
  }
  std::vector<char> slice(std::min(kSliceBytes, to - from));
  size_t at = from;
  do {
    const size_t length = std::min(slice.size(), to - at);
    const ssize_t n = ReadAt(reply.file.get(), slice.data(), length, reply.offset + at);
    if (n != static_cast<ssize_t>(length)) return false;
    at += length;
    if (!SendPieces(fd, {before, std::string_view(slice.data(), length), at == to ? after : ""}))
      return false;
    before = {};
  } while (at < to);
  return true;
}

std::optional<std::string> FileStoreServer::Request::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return std::nullopt;
}

FileStoreServer::FileStoreServer(uint16_t port, std::string directory)
    : directory_(std::move(directory)),
      listener_(Listen(port, directory_)),
      sync_([](int fd) { return ::fsync(fd); }) {
  port_ = listener_.port();
  if (!directory_.empty()) openDirectory();
  listener_.StartThreaded(kMaxConnections, [this](int fd) { serve(fd); });
}

void FileStoreServer::openDirectory() {
  namespace fs = std::filesystem;
  const fs::path files = fs::path(directory_) / kFilesFolder;
  std::string failure;  // "<where>: <why>"
  auto failed = [&failure](const fs::path& where, const std::error_code& error) {
    failure = where.string() + ": " + error.message();
  };
  platform::DirectoryLock::Refusal refusal;
  directoryLock_ = platform::DirectoryLock::take(directory_, refusal);
  if (!directoryLock_.held()) {
    std::string why = refusal.reason;
    if (refusal.inUse) {
      why = "in use by another file store";
      if (refusal.holder) why += " (process " + std::to_string(*refusal.holder) + ")";
    }
    failure = directory_ + ": " + why;
  }
  std::error_code error;
  if (failure.empty() && !fs::create_directories(files, error) && error) failed(files, error);
  platform::UniqueFd folder;
  if (failure.empty()) {
    folder.reset(::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) failed(files, {errno, std::generic_category()});
  }
  fs::directory_iterator it;
  if (failure.empty()) it = fs::directory_iterator(files, error);
  for (; failure.empty() && !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (auto key = KeyOfFileName(name)) {
      // Opened to know it is the store's and can be read, and closed again:
      // its bytes are read only when it is asked for.
      platform::UniqueFd file;
      size_t size = 0;
      bool other = false;
      if (auto openError = OpenOwnFile(folder.get(), name, file, size, other)) {
        failed(path, openError);
        break;
      }
      // A folder, a pipe, a device, a link (wherever it leads): never one of
      // the store's files, and never served.
      if (!other) files_[*key] = nullptr;
    } else if (struct stat status{};
               IsTemporaryName(name) &&
               ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode)) {
      // A write cut short: the upload was never answered.
      ::unlinkat(folder.get(), name.c_str(), 0);
    }
    // Any other entry is not the store's: it stays as it is.
  }
  if (failure.empty() && error) failed(files, error);
  if (failure.empty() && !WriteDurably(directory_, kPortFile, std::to_string(port_) + "\n", sync_))
    failed(fs::path(directory_) / kPortFile, {errno, std::generic_category()});
  if (!failure.empty()) {
    directoryError_ = failure;
    directory_.clear();
    files_.clear();
    directoryLock_ = {};
    return;
  }
  folder_ = std::move(folder);
}

bool FileStoreServer::keepLocked(const std::string& key, std::string_view bytes) {
  if (directory_.empty()) return false;
  return WriteDurably(std::filesystem::path(directory_) / kFilesFolder, FileNameOf(key), bytes,
                      sync_);
}

void FileStoreServer::setSync(Sync sync) {
  std::lock_guard lock(mutex_);
  sync_ = std::move(sync);
}

FileStoreServer::~FileStoreServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  listener_.Stop();  // joins every connection's thread
}

std::string FileStoreServer::uploadAddress() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string FileStoreServer::urlOf(const std::string& key) const {
  std::string path;
  for (char c : key) path += c == '/' ? std::string("%2F") : std::string(1, c);
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string FileStoreServer::issueToken() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[64];
  std::lock_guard lock(mutex_);
  std::snprintf(text, sizeof text, "fs%llu-%016llx", static_cast<unsigned long long>(++tokenCounter_),
                static_cast<unsigned long long>(random()));
  tokens_.emplace_back(text);
  return text;
}

void FileStoreServer::put(const std::string& key, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  // One the directory could not keep stays in memory while the store runs.
  files_[key] = keepLocked(key, bytes) ? nullptr : std::make_shared<const std::string>(bytes);
}

void FileStoreServer::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(directory_) / kFilesFolder / FileNameOf(key), ignored);
  }
  files_.erase(key);
}

std::optional<std::string> FileStoreServer::file(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(key);
  if (it == files_.end()) return std::nullopt;
  if (it->second) return *it->second;
  platform::UniqueFd file;
  size_t size = 0;
  bool other = false;
  if (OpenOwnFile(folder_.get(), FileNameOf(key), file, size, other) || other) return std::nullopt;
  std::string bytes(size, '\0');
  const ssize_t n = ReadAt(file.get(), bytes.data(), size, 0);
  if (n < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

void FileStoreServer::setStatus(int status, const std::string& reason) {
  std::lock_guard lock(mutex_);
  status_ = status;
  reason_ = reason;
}

void FileStoreServer::setCutAfterBodyBytes(std::optional<size_t> bytes) {
  std::lock_guard lock(mutex_);
  cutAfter_ = bytes;
}

void FileStoreServer::setHoldAfterBodyBytes(std::optional<size_t> bytes) {
  std::lock_guard lock(mutex_);
  holdAfter_ = bytes;
  released_ = false;
}

void FileStoreServer::setTrickle(bool on) {
  {
    std::lock_guard lock(mutex_);
    trickle_ = on;
    trickleAllowed_ = 0;
  }
  cv_.notify_all();
}

void FileStoreServer::trickle(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    trickleAllowed_ += bytes;
  }
  cv_.notify_all();
}

void FileStoreServer::setPace(std::optional<size_t> bytesPerSecond) {
  std::lock_guard lock(mutex_);
  pace_ = bytesPerSecond == 0u ? std::nullopt : bytesPerSecond;
}

bool FileStoreServer::awaitSlot(platform::Clock::TimePoint next) {
  std::unique_lock lock(mutex_);
  platform::Clock::shared()->waitUntil(lock, cv_, next, [&] { return stopping_; });
  return !stopping_;
}

void FileStoreServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  cv_.notify_all();
}

void FileStoreServer::setIgnoreRange(bool on) {
  std::lock_guard lock(mutex_);
  ignoreRange_ = on;
}

void FileStoreServer::setExtraBytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  extraBytes_ = bytes;
}

void FileStoreServer::setContentRange(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  contentRange_ = std::move(text);
}

void FileStoreServer::setAnnouncedLength(std::optional<size_t> length) {
  std::lock_guard lock(mutex_);
  announcedLength_ = length;
}

void FileStoreServer::setContentEncoding(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  contentEncoding_ = std::move(text);
}

void FileStoreServer::setAcceptRanges(bool on) {
  std::lock_guard lock(mutex_);
  acceptRanges_ = on;
}

std::vector<FileStoreServer::Request> FileStoreServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FileStoreServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FileStoreServer::awaitRequests(size_t n, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

bool FileStoreServer::awaitHeld(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return held_ > 0; });
}

bool FileStoreServer::readRequest(int fd, Request& request, std::string& data,
                                  std::string_view& body, std::optional<size_t> pace) {
  std::vector<char> buffer(256 * 1024);
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  auto clock = platform::Clock::shared();
  platform::Clock::TimePoint next = clock->now();
  size_t slotLeft = 0;  // bytes still to be read in this second (paced)
  while (true) {
    if (pace && slotLeft == 0) {
      if (!awaitSlot(next)) return false;
      next += std::chrono::seconds(1);
      slotLeft = *pace;
    }
    if (!listener_.WaitReadable(fd)) return false;
    ssize_t n = ::recv(fd, buffer.data(), pace ? std::min(buffer.size(), slotLeft) : buffer.size(), 0);
    if (n <= 0) break;
    if (pace) {
      slotLeft -= static_cast<size_t>(n);
      // The opened window is told at once, not after the delayed-ACK timer.
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    data.append(buffer.data(), static_cast<size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd == std::string::npos) {
        if (data.size() > kMaxHeaderBytes) return false;
        continue;
      }
      size_t lineEnd = data.find("\r\n");
      std::string first = data.substr(0, lineEnd);
      size_t sp1 = first.find(' ');
      size_t sp2 = first.find(' ', sp1 + 1);
      if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
      request.method = first.substr(0, sp1);
      request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      for (size_t pos = lineEnd + 2; pos < headerEnd;) {
        size_t eol = data.find("\r\n", pos);
        std::string line = data.substr(pos, eol - pos);
        size_t colon = line.find(':');
        request.headers.emplace_back(line.substr(0, colon),
                                     colon == std::string::npos ? "" : Trim(line.substr(colon + 1)));
        pos = eol + 2;
      }
      if (auto length = request.header("Content-Length")) {
        contentLength = std::strtoul(length->c_str(), nullptr, 10);
        if (contentLength > kMaxBodyBytes) return false;
        data.reserve(headerEnd + 4 + contentLength);
      }
    }
    if (data.size() >= headerEnd + 4 + contentLength) break;
  }
  if (headerEnd == std::string::npos) return false;
  body = std::string_view(data).substr(headerEnd + 4);
  request.bodySize = body.size();
  return true;
}

void FileStoreServer::serve(int fd) {
  Request request;
  std::string data;
  std::string_view body;
  std::optional<size_t> pace;
  {
    std::lock_guard lock(mutex_);
    pace = pace_;
  }
  if (pace) {
    // A small window (yet above the loopback segment size, or the sender
    // waits on its persist timer): what the client sent is acknowledged
    // about as fast as it is read.
    int bytes = 128 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  if (!readRequest(fd, request, data, body, pace)) return;

  Reply reply;
  int forced;
  {
    std::lock_guard lock(mutex_);
    forced = status_;
  }
  if (forced != 0) {
    // A forced status answers without storing or serving anything.
  } else if (request.method == "POST") {
    answerUpload(request, body, reply);
  } else if (request.method == "GET") {
    answerDownload(request, reply);
  } else {
    reply.status = 405;
    reply.reason = "Method Not Allowed";
  }
  {
    std::lock_guard lock(mutex_);
    if (status_ != 0) {
      reply = Reply{};
      reply.status = status_;
      reply.reason = reason_;
      reply.setText(reason_);
    }
    request.status = reply.status;
    requests_.push_back(std::move(request));
  }
  cv_.notify_all();
  sendReply(fd, reply);
}

void FileStoreServer::answerUpload(Request& request, std::string_view body, Reply& reply) {
  auto bad = [&reply](int status, const char* reason) {
    reply.status = status;
    reply.reason = reason;
    reply.setText(reason);
  };
  auto contentType = request.header("Content-Type");
  auto length = request.header("Content-Length");
  const std::string declared = std::string("multipart/form-data; boundary=") + kUploadBoundary;
  if (request.target != "/" || !contentType || *contentType != declared || !length ||
      std::to_string(body.size()) != *length)
    return bad(400, "Bad Request");
  std::vector<FormPart> parts;
  if (!SplitForm(body, kUploadBoundary, parts)) return bad(400, "Bad Request");
  std::optional<std::string> token, key;
  std::optional<std::string_view> file;
  for (const auto& part : parts) {
    auto disposition = part.header("Content-Disposition");
    if (!disposition || disposition->rfind("form-data;", 0) != 0) return bad(400, "Bad Request");
    auto name = Parameter(*disposition, "name");
    if (!name) return bad(400, "Bad Request");
    if (*name == "token") token = std::string(part.data);
    if (*name == "key") key = std::string(part.data);
    if (*name == "file") {
      auto fileName = Parameter(*disposition, "filename");
      auto type = part.header("Content-Type");
      if (!fileName || !type) return bad(400, "Bad Request");
      request.fileName = *fileName;
      request.fileContentType = *type;
      request.fileSize = part.data.size();
      file = part.data;
    }
  }
  if (token) request.token = *token;
  if (key) request.key = *key;
  if (!token || !key || key->empty() || !file) return bad(400, "Bad Request");
  std::lock_guard lock(mutex_);
  if (std::find(tokens_.begin(), tokens_.end(), *token) == tokens_.end())
    return bad(401, "Unauthorized");
  // Keys are one namespace for every user: a second upload under a key would
  // replace a file another message already points at.
  if (files_.count(*key) != 0) return bad(409, "Conflict");
  // Answered as stored only once it is: a store started again has it.
  if (directory_.empty()) {
    files_[*key] = std::make_shared<const std::string>(*file);
  } else {
    if (!keepLocked(*key, *file)) return bad(500, "Internal Server Error");
    files_[*key] = nullptr;
  }
  reply.headers.emplace_back("Content-Type", "application/json");
  reply.setText("{\"key\":\"" + *key + "\"}");
}

void FileStoreServer::answerDownload(Request& request, Reply& reply) {
  std::string path = request.target.substr(0, request.target.find('?'));
  std::string key = PercentDecode(path.substr(path.empty() ? 0 : 1));
  std::lock_guard lock(mutex_);
  auto it = files_.find(key);
  auto notFound = [&reply] {
    reply.status = 404;
    reply.reason = "Not Found";
    reply.setText("Not Found");
  };
  if (request.target.empty() || request.target[0] != '/' || it == files_.end()) return notFound();
  // A kept file is opened now and read only as it is sent; one that is no
  // longer a regular file of its own (gone, or made a link since) is not
  // served, and no link is followed.
  platform::UniqueFd file;
  size_t size = 0;
  if (it->second) {
    size = it->second->size();
  } else {
    bool other = false;
    if (OpenOwnFile(folder_.get(), FileNameOf(key), file, size, other)) {
      reply.status = 500;
      reply.reason = "Internal Server Error";
      reply.setText("Internal Server Error");
      return;
    }
    if (other) return notFound();
  }
  size_t start = 0;
  auto range = request.header("Range");
  if (range && !ignoreRange_ && range->rfind("bytes=", 0) == 0 && range->back() == '-') {
    start = std::strtoul(range->c_str() + 6, nullptr, 10);
    if (start >= size) {
      reply.status = 416;
      reply.reason = "Range Not Satisfiable";
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    reply.status = 206;
    reply.reason = "Partial Content";
    reply.headers.emplace_back(
        "Content-Range", contentRange_.value_or("bytes " + std::to_string(start) + "-" +
                                                std::to_string(size - 1) + "/" +
                                                std::to_string(size)));
  }
  reply.headers.emplace_back("Content-Type", "application/octet-stream");
  if (acceptRanges_) reply.headers.emplace_back("Accept-Ranges", "bytes");
  if (contentEncoding_) reply.headers.emplace_back("Content-Encoding", *contentEncoding_);
  reply.announced = announcedLength_;
  if (announcedLength_ != 0u) {
    reply.file = std::move(file);
    reply.bytes = it->second;
    reply.offset = start;
    reply.length = size - start;
  }
  reply.cutAfter = cutAfter_;
  reply.holdAfter = holdAfter_;
  reply.trickle = trickle_;
  reply.pace = pace_;
  reply.extra = extraBytes_;
}

void FileStoreServer::sendReply(int fd, const Reply& reply) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(reply.announced.value_or(reply.length)) +
          "\r\nConnection: close\r\n\r\n";

  size_t bodySize = reply.length;
  if (reply.cutAfter) bodySize = std::min(bodySize, *reply.cutAfter);
  size_t firstBytes = bodySize;
  if (reply.holdAfter) firstBytes = std::min(firstBytes, *reply.holdAfter);
  const std::string extra = reply.cutAfter ? "" : std::string(reply.extra, 'X');

  // Header, body and any surplus leave together, so the surplus arrives with
  // the body rather than after the client has stopped reading.
  if (reply.pace) {
    if (!SendPieces(fd, {head})) return;
    platform::Clock::TimePoint next = platform::Clock::shared()->now();
    for (size_t i = 0; i < bodySize; i += *reply.pace) {
      if (!awaitSlot(next)) return;
      next += std::chrono::seconds(1);
      if (!sendBody(fd, reply, i, std::min(bodySize, i + *reply.pace))) return;
    }
  } else if (reply.trickle) {
    if (!SendPieces(fd, {head})) return;
    for (size_t i = 0; i < bodySize; ++i) {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return trickleAllowed_ > 0 || !trickle_ || stopping_; });
      if (stopping_) return;
      const size_t bytes = trickle_ ? 1 : bodySize - i;  // trickling ended: the rest at once
      if (trickle_) --trickleAllowed_;
      lock.unlock();
      if (!sendBody(fd, reply, i, i + bytes)) return;
      i += bytes - 1;
    }
  } else if (firstBytes == bodySize) {
    if (!sendBody(fd, reply, 0, bodySize, head, extra)) return;
  } else {
    if (!sendBody(fd, reply, 0, firstBytes, head)) return;
    std::unique_lock lock(mutex_);
    ++held_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_ || stopping_; });
    --held_;
    if (stopping_) return;
    lock.unlock();
    if (!sendBody(fd, reply, firstBytes, bodySize, {}, extra)) return;
  }
  ::shutdown(fd, SHUT_WR);
  // Drain until the client closes, so the close does not reset unread bytes.
  char sink[4096];
  while (listener_.WaitReadable(fd) && ::recv(fd, sink, sizeof sink, 0) > 0) {
  }
}

}  // namespace testpeers

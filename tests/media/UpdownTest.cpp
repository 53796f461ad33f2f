// Uploads and whole downloads against the local file store: the request on
// the wire, the progress and completion calls, and the failures with their
// codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/Descriptor.h"
#include "platform/core/Url.h"
#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

using lmnet::DownloadFile;
using lmnet::UploadFile;

class UpdownTest : public MediaFixture {};

TEST_F(UpdownTest, UploadSendsTheExactFormAndReportsEveryStep) {
  // A JPEG of 10000 bytes and an AMR recording of a size that ends on a step.
  struct Case {
    std::string key, type;
    std::string bytes;
  } cases[] = {
      {"image/jpeg/LM-2026-01-01_7_1767225600", "image/jpeg", "\xFF\xD8\xFF" + Pattern(9997)},
      {"audio/amr/LM-2026-01-01_8_1767225600", "audio/amr", "#!AMR\n" + Pattern(3 * 4096 - 6, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string token = store_.issueToken();
    size_t before = store_.requestCount();
    auto recorder = std::make_shared<Recorder>();
    ASSERT_EQ(0, UploadFile(token, c.key, c.bytes.data(), static_cast<int64_t>(c.bytes.size()),
                            c.type, recorder));
    ASSERT_TRUE(recorder->awaitComplete());
    EXPECT_EQ(0, recorder->status());
    EXPECT_EQ("success", recorder->text());

    auto request = store_.requests().at(before);
    EXPECT_EQ(200, request.status);
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/", request.target);
    EXPECT_EQ("127.0.0.1:" + std::to_string(store_.port()), request.header("Host"));
    std::string form = FormPart(token, c.key, c.type);
    size_t contentLength = form.size() + c.bytes.size() + 43;
    EXPECT_EQ(std::to_string(contentLength), request.header("Content-Length"));
    EXPECT_EQ(contentLength, request.bodySize);
    EXPECT_EQ(c.key, request.fileName);
    EXPECT_EQ(c.type, request.fileContentType);
    EXPECT_EQ(c.bytes, store_.file(c.key));

    EXPECT_EQ(UploadProgress(contentLength), recorder->progress());
  }
}

TEST_F(UpdownTest, UploadFailuresCarryTheStatusAndNothingIsStored) {
  auto stub = std::make_shared<StubResolver>();
  lmnet::HostResolver::setShared(stub);
  const std::string bytes = Pattern(5000);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool validToken;
    std::string key;
    int64_t length;
    int status;
    std::string text;
    bool reachesStore;
  } cases[] = {
      {"file too large for the store", [&] { store_.setStatus(413, "Request Entity Too Large"); },
       true, "image/jpeg/a", 5000, 413, "Request Entity Too Large", true},
      {"token the store never issued", [] {}, false, "image/jpeg/b", 5000, 401, "Unauthorized",
       true},
      {"no bytes", [] {}, true, "image/jpeg/c", 0, 4001, "data size is 0", false},
      {"key that would break the form", [] {}, true, "image/jpeg/\"d\r\n", 5000, 3001,
       "bad upload parameter", false},
      {"upload host not resolved, none remembered",
       [&] { lmnet::SetNavUploadServer({"files.example", store_.port()}); }, true, "image/jpeg/e",
       5000, 3001, "Unknown host", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    size_t before = store_.requestCount();
    auto recorder = std::make_shared<Recorder>();
    UploadFile(c.validToken ? store_.issueToken() : "made-up", c.key, bytes.data(), c.length,
               "image/jpeg", recorder);
    ASSERT_TRUE(recorder->awaitComplete());
    EXPECT_EQ(c.status, recorder->status());
    EXPECT_EQ(c.text, recorder->text());
    EXPECT_EQ(1, recorder->completions());
    EXPECT_FALSE(store_.file(c.key).has_value());
    EXPECT_EQ(before + (c.reachesStore ? 1 : 0), store_.requestCount());
    store_.setStatus(0, "");
  }
}

// Keys are one namespace for every user: a repeated key must not replace the
// file an earlier message points at.
TEST_F(UpdownTest, SecondUploadUnderAKeyIsRefusedAndTheFirstFileStays) {
  const std::string key = "image/jpeg/LM-2026-01-01_u10001_00000000000000ff";
  const std::string first = Pattern(3000);
  const std::string second = Pattern(4000, 3);
  auto one = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), key, first.data(), 3000, "image/jpeg", one);
  ASSERT_TRUE(one->awaitComplete());
  ASSERT_EQ(0, one->status());

  auto two = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), key, second.data(), 4000, "image/jpeg", two);
  ASSERT_TRUE(two->awaitComplete());
  EXPECT_EQ(409, two->status());
  EXPECT_EQ("Conflict", two->text());
  EXPECT_EQ(409, store_.requests().back().status);
  EXPECT_EQ(first, store_.file(key));
}

// A file of many megabytes is sent from the caller's own buffer: the transfer
// holds that buffer (no copy of its own) while it runs and lets it go at its
// end. A null buffer is refused.
TEST_F(UpdownTest, AnUploadSendsTheCallersBufferAndLetsItGoAtItsEnd) {
  const std::string key = "image/jpeg/LM-2026-01-01_u10001_held";
  auto bytes = std::make_shared<const std::string>(Pattern(256 * 1024, 7));
  // 64 KiB a second: the upload is under way until the clock moves.
  store_.setPace(64 * 1024);
  auto upload = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), key, bytes, "image/jpeg", upload);
  ASSERT_TRUE(upload->awaitProgress(2));
  EXPECT_EQ(2, bytes.use_count());
  while (upload->completions() == 0)
    if (clock_->awaitWaiters(1, 20ms)) clock_->advance(1s);
  EXPECT_EQ(0, upload->status());
  EXPECT_EQ(*bytes, store_.file(key));
  ASSERT_TRUE(lmnet::WaitForTransferThreads());
  EXPECT_EQ(1, bytes.use_count());

  auto none = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), "image/jpeg/none", std::shared_ptr<const std::string>(),
             "image/jpeg", none);
  ASSERT_TRUE(none->awaitComplete());
  EXPECT_EQ(3001, none->status());
  EXPECT_EQ("bad upload parameter", none->text());
}

TEST_F(UpdownTest, AHostThatStopsResolvingIsReachedAtItsLastAddress) {
  auto stub = std::make_shared<StubResolver>();
  lmnet::HostResolver::setShared(stub);
  stub->answer("files.example", "127.0.0.1");
  lmnet::SetNavUploadServer({"files.example", store_.port()});
  store_.put("k", Pattern(100));
  const std::string url =
      "http://files.example:" + std::to_string(store_.port()) + "/k";
  const std::string bytes = Pattern(100);

  auto first = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), "u1", bytes.data(), 100, "image/jpeg", first);
  ASSERT_TRUE(first->awaitComplete());
  ASSERT_EQ(0, first->status());
  ASSERT_EQ(0, download(url)->status());

  stub->answer("files.example", std::nullopt);
  auto second = std::make_shared<Recorder>();
  UploadFile(store_.issueToken(), "u2", bytes.data(), 100, "image/jpeg", second);
  ASSERT_TRUE(second->awaitComplete());
  EXPECT_EQ(0, second->status());
  EXPECT_EQ(0, download(url)->status());

  // Another host is not reached at that address.
  auto other = download("http://other.example:" + std::to_string(store_.port()) + "/k");
  EXPECT_EQ(3001, other->status());
  EXPECT_EQ(4u, store_.requestCount());
}

TEST_F(UpdownTest, DownloadHandsOverTheWholeFileOnce) {
  const std::string key = "image/jpeg/LM-2026-01-01_3_1767225600";
  const std::string bytes = Pattern(20000);
  store_.put(key, bytes);

  auto recorder = download(store_.urlOf(key));
  EXPECT_EQ(0, recorder->status());
  EXPECT_EQ("ok", recorder->text());
  EXPECT_EQ(bytes, recorder->data());
  EXPECT_TRUE(recorder->dataTerminated());
  EXPECT_TRUE(recorder->dataBeforeComplete());
  auto progress = recorder->progress();
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(1, progress[0]);
  EXPECT_EQ(2, progress[1]);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The last pass reports 100, then the success reports it again.
  EXPECT_EQ(100, progress[progress.size() - 2]);
  EXPECT_EQ(100, progress.back());
  // One percent per 4096-byte step of body at most.
  EXPECT_LE(progress.size(), 2 + (bytes.size() + 4095) / 4096 + 1);

  auto request = store_.requests().at(0);
  EXPECT_EQ("GET", request.method);
  EXPECT_EQ("/image%2Fjpeg%2FLM-2026-01-01_3_1767225600", request.target);
  EXPECT_EQ("identity", request.header("Accept-Encoding"));
  EXPECT_FALSE(request.header("Range").has_value());
  EXPECT_TRUE(partialFiles().empty());
}

TEST_F(UpdownTest, DownloadFailuresCarryAClearCodeAndHandOverNothing) {
  const std::string key = "image/jpeg/f";
  store_.put(key, Pattern(8000));
  const std::string port = std::to_string(store_.port());
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;
    int status;
    bool reachesStore;
  } cases[] = {
      {"missing file", [] {}, store_.urlOf("image/jpeg/none"), 404, true},
      {"total of 0", [&] { store_.setAnnouncedLength(0); }, store_.urlOf(key), 4001, true},
      {"total over the media limit",
       [&] { store_.setAnnouncedLength(lmnet::kMaxMediaBytes + 1); }, store_.urlOf(key), 3001,
       true},
      {"compressed reply", [&] { store_.setContentEncoding("gzip"); }, store_.urlOf(key), 3001,
       true},
      {"more bytes than announced", [&] { store_.setExtraBytes(10); }, store_.urlOf(key), 3001,
       true},
      {"cut without byte ranges",
       [&] {
         store_.setAcceptRanges(false);
         store_.setCutAfterBodyBytes(3000);
       },
       store_.urlOf(key), 3001, true},
      {"https address", [] {}, "https://127.0.0.1:" + port + "/image%2Fjpeg%2Ff", 3001, false},
      {"scheme of seven other bytes", [] {}, "ftp://a127.0.0.1:" + port + "/x", 3001, false},
      {"host not resolved, none remembered", [] {}, "http://files.example:" + port + "/x", 3001,
       false},
      {"request line broken by the path", [] {}, store_.urlOf(key) + " HTTP/1.0\r\nX: y", 3001,
       false},
  };
  lmnet::HostResolver::setShared(std::make_shared<StubResolver>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    size_t before = store_.requestCount();
    auto recorder = download(c.url);
    EXPECT_EQ(c.status, recorder->status());
    EXPECT_FALSE(recorder->text().empty());
    EXPECT_FALSE(recorder->data().has_value());
    EXPECT_EQ(1, recorder->completions());
    EXPECT_EQ(before + (c.reachesStore ? 1 : 0), store_.requestCount());
    EXPECT_TRUE(partialFiles().empty());
    store_.setAnnouncedLength(std::nullopt);
    store_.setContentEncoding(std::nullopt);
    store_.setExtraBytes(0);
    store_.setAcceptRanges(true);
    store_.setCutAfterBodyBytes(std::nullopt);
  }
  EXPECT_EQ("Not Found", download(store_.urlOf("image/jpeg/none"))->text());
}

TEST_F(UpdownTest, TransfersRunSideBySide) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(Pattern(30000 + 1000 * static_cast<size_t>(i), static_cast<unsigned>(i + 3)));
    store_.put("down/" + std::to_string(i), files.back());
  }
  std::vector<std::shared_ptr<Recorder>> uploads, downloads;
  for (int i = 0; i < 4; ++i) {
    uploads.push_back(std::make_shared<Recorder>());
    UploadFile(store_.issueToken(), "up/" + std::to_string(i), files[static_cast<size_t>(i)].data(),
               static_cast<int64_t>(files[static_cast<size_t>(i)].size()), "image/jpeg",
               uploads.back());
    downloads.push_back(std::make_shared<Recorder>());
    DownloadFile(store_.urlOf("down/" + std::to_string(i)), downloads.back());
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(uploads[static_cast<size_t>(i)]->awaitComplete());
    ASSERT_TRUE(downloads[static_cast<size_t>(i)]->awaitComplete());
    EXPECT_EQ(0, uploads[static_cast<size_t>(i)]->status());
    EXPECT_EQ(files[static_cast<size_t>(i)], store_.file("up/" + std::to_string(i)));
    EXPECT_EQ(files[static_cast<size_t>(i)], downloads[static_cast<size_t>(i)]->data());
  }
}

// A store kept in a directory and started again over it answers the
// address an earlier message holds, with the file accepted then; a key taken
// then stays taken. An upload cut short by the end of the process (its
// temporary file) is no file.
TEST_F(UpdownTest, AStoreStartedAgainOverItsDirectoryKeepsWhatItAccepted) {
  lmtest::TempDir kept;
  const std::string key = "image/jpeg/LM-2026-01-01_u10001_castle.jpg";
  const std::string bytes = Pattern(12000, 5);
  std::string url;
  uint16_t port = 0;
  {
    testpeers::FileStoreServer first(0, kept.str());
    ASSERT_EQ("", first.directoryError());
    lmnet::SetNavUploadServer({"127.0.0.1", first.port()});
    auto upload = std::make_shared<Recorder>();
    UploadFile(first.issueToken(), key, bytes.data(), static_cast<int64_t>(bytes.size()), "image/jpeg", upload);
    ASSERT_TRUE(upload->awaitComplete());
    ASSERT_EQ(0, upload->status());
    url = first.urlOf(key);
    port = first.port();
  }
  std::ofstream(kept.path() / "files" / "image%2Fjpeg%2Fhalf.a1B2c3.filestore-partial") << "half";

  testpeers::FileStoreServer again(0, kept.str());
  ASSERT_EQ("", again.directoryError());
  EXPECT_EQ(port, again.port());
  auto fetched = download(url);
  EXPECT_EQ(0, fetched->status());
  EXPECT_EQ(bytes, fetched->data());
  EXPECT_FALSE(again.file("image/jpeg/half").has_value());
  EXPECT_FALSE(std::filesystem::exists(kept.path() / "files" /
                                       "image%2Fjpeg%2Fhalf.a1B2c3.filestore-partial"));
  lmnet::SetNavUploadServer({"127.0.0.1", again.port()});
  auto twice = std::make_shared<Recorder>();
  UploadFile(again.issueToken(), key, bytes.data(), 100, "image/jpeg", twice);
  ASSERT_TRUE(twice->awaitComplete());
  EXPECT_EQ(409, twice->status());
}

// The bytes this thread has read so far (read(2), pread(2) and their kin).
size_t BytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string name;
  size_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/thread-self/io";
  return 0;
}

// A store's folder with its "files" directory made, and beside it a folder
// outside the store holding "passwords" ("secret"), where a link may lead.
class KeptFolderTest : public UpdownTest {
 protected:
  KeptFolderTest() {
    std::filesystem::create_directories(files);
    std::ofstream(outside.path() / "passwords") << "secret";
  }
  lmtest::TempDir kept;
  lmtest::TempDir outside;
  const std::filesystem::path files = kept.path() / "files";
};

// A store started over its directory holds an index of its files, not their
// contents: its start reads no byte of them, and a download reads its file
// from disk as it is sent, byte for byte what was kept, whole or from a
// range that starts inside a slice. A kept file made a link since the start
// is not followed.
TEST_F(KeptFolderTest, AStoreReadsItsKeptFilesFromDiskOnlyWhenTheyAreAskedFor) {
  namespace fs = std::filesystem;
  // Some slices of a download and a piece of one more.
  const std::string large = Pattern(3 * 256 * 1024 + 12345, 11);
  const std::string small = Pattern(5000, 12);
  std::ofstream(files / "image%2Fjpeg%2Flarge", std::ios::binary) << large;
  std::ofstream(files / "image%2Fjpeg%2Fsmall", std::ios::binary) << small;

  const size_t before = BytesReadByThisThread();
  testpeers::FileStoreServer store(0, kept.str());
  const size_t read = BytesReadByThisThread() - before;
  ASSERT_EQ("", store.directoryError());
  EXPECT_LT(read, small.size()) << "the start read the files' contents";

  auto whole = download(store.urlOf("image/jpeg/large"));
  EXPECT_EQ(0, whole->status());
  EXPECT_TRUE(whole->data() == large) << "the whole file, byte for byte";
  EXPECT_EQ(small, download(store.urlOf("image/jpeg/small"))->data());

  // A download cut inside the second slice resumes from there (206).
  const std::string url = store.urlOf("image/jpeg/large") + "?resumed";
  store.setCutAfterBodyBytes(300001);
  EXPECT_EQ(3001, download(url)->status());
  store.setCutAfterBodyBytes(std::nullopt);
  auto resumed = download(url);
  EXPECT_EQ(0, resumed->status());
  EXPECT_TRUE(resumed->data() == large) << "the resumed file, byte for byte";
  auto requests = store.requests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ("bytes=300001-", requests[3].header("Range"));
  EXPECT_EQ(206, requests[3].status);

  fs::remove(files / "image%2Fjpeg%2Fsmall");
  fs::create_symlink(outside.path() / "passwords", files / "image%2Fjpeg%2Fsmall");
  EXPECT_EQ(404, download(store.urlOf("image/jpeg/small"))->status());
  EXPECT_FALSE(store.file("image/jpeg/small").has_value());
  EXPECT_EQ(large, store.file("image/jpeg/large"));
}

// The port a store recorded in `directory` (0: none).
unsigned RecordedPort(const std::filesystem::path& directory) {
  std::ifstream recorded(directory / "port");
  unsigned port = 0;
  recorded >> port;
  return port;
}

// One store at a time keeps a directory: a second one started on it while
// the first runs is refused and writes nothing there (the first's port
// stays recorded, its own files stay in memory), and holds nothing, so the
// store after the first finds the directory as the first left it. A
// recorded port another socket holds gives way to a free one, recorded
// instead.
TEST_F(UpdownTest, AStoreKeepsItsDirectoryToItselfAndItsPortWhileItIsFree) {
  lmtest::TempDir kept;
  const std::string key = "image/jpeg/LM-2026-01-01_u10001_castle";
  auto first = std::make_unique<testpeers::FileStoreServer>(0, kept.str());
  ASSERT_EQ("", first->directoryError());
  first->put(key, "castle");
  const uint16_t port = first->port();
  {
    testpeers::FileStoreServer second(0, kept.str());
    EXPECT_EQ(
        kept.str() + ": in use by another file store (process " + std::to_string(::getpid()) + ")",
        second.directoryError());
    EXPECT_EQ(port, RecordedPort(kept.path()));
    EXPECT_FALSE(second.file(key).has_value());
    second.put("image/jpeg/meadow", "meadow");
    EXPECT_FALSE(std::filesystem::exists(kept.path() / "files" / "image%2Fjpeg%2Fmeadow"));
  }
  first.reset();

  {
    testpeers::FileStoreServer third(0, kept.str());
    ASSERT_EQ("", third.directoryError());
    EXPECT_EQ(port, third.port());
    EXPECT_EQ("castle", third.file(key));
    EXPECT_FALSE(third.file("image/jpeg/meadow").has_value());
  }

  testpeers::LoopbackListener other(4, port);
  testpeers::FileStoreServer displaced(0, kept.str());
  ASSERT_EQ("", displaced.directoryError());
  EXPECT_NE(port, displaced.port());
  EXPECT_EQ("castle", displaced.file(key));
  EXPECT_EQ(displaced.port(), RecordedPort(kept.path()));
}

// Its folder may hold what the store never wrote, and the store follows,
// serves and removes none of it: only a regular file named as a key is one of
// its files, only its own temporary file (a write cut short) is removed, and
// anything else stays as it is and is served as nothing: a folder or a pipe
// named like a key, a file of another name (one named like the temporary
// files of earlier stores included), and a symbolic link named like a key,
// wherever it leads (a file outside the folder, a folder, itself, nowhere, a
// file that cannot be read). A file it cannot read is its directory's error,
// naming the file and why, and the store keeps nothing there.
TEST_F(KeptFolderTest, AStoreStartsOverWhatElseItsFolderHoldsAndNamesAFileItCannotRead) {
  namespace fs = std::filesystem;
  enum class Kind { kFile, kFolder, kFifo, kLink };
  struct Entry {
    const char* name;
    Kind kind;
    std::string content;  // a file's bytes; a link's target
    bool served;          // its key answers the file's bytes (else 404)
    bool stays;           // still there once the store has started
  } entries[] = {
      {"image%2Fjpeg%2Fmeadow", Kind::kFile, "meadow", true, true},
      {"notes.txt", Kind::kFile, "notes", false, true},
      {"photos", Kind::kFolder, "", false, true},
      {"image%2Fjpeg%2Fpipe", Kind::kFifo, "", false, true},
      {"image%2Fjpeg%2Fhalf.a1B2c3.filestore-partial", Kind::kFile, "half", false, false},
      {"notes.backup", Kind::kFile, "notes", false, true},
      {"image%2Fjpeg%2Fold.a1B2c3", Kind::kFile, "old", false, true},
      {"image%2Fjpeg%2Flink", Kind::kLink, (outside.path() / "passwords").string(), false, true},
      {"image%2Fjpeg%2Ffolder", Kind::kLink, "photos", false, true},
      {"image%2Fjpeg%2Floop", Kind::kLink, "image%2Fjpeg%2Floop", false, true},
      {"image%2Fjpeg%2Fnowhere", Kind::kLink, (outside.path() / "none").string(), false, true},
      {"image%2Fjpeg%2Fmem", Kind::kLink, "/proc/self/mem", false, true},
  };
  for (const auto& e : entries) {
    const fs::path path = files / e.name;
    if (e.kind == Kind::kFile) std::ofstream(path) << e.content;
    if (e.kind == Kind::kFolder) fs::create_directory(path);
    if (e.kind == Kind::kFifo) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }
    if (e.kind == Kind::kLink) fs::create_symlink(e.content, path);
  }
  {
    testpeers::FileStoreServer store(0, kept.str());
    ASSERT_EQ("", store.directoryError());
    for (const auto& e : entries) {
      SCOPED_TRACE(e.name);
      const std::string key = platform::percentDecode(e.name).value_or(e.name);
      if (e.served) {
        EXPECT_EQ(e.content, store.file(key));
        EXPECT_EQ(e.content, download(store.urlOf(key))->data());
      } else {
        EXPECT_FALSE(store.file(key).has_value());
        EXPECT_EQ(404, download(store.urlOf(key))->status());
      }
    }
  }
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.stays, fs::exists(fs::symlink_status(files / e.name)));
    if (e.kind == Kind::kFile && e.stays) {
      std::ifstream file(files / e.name);
      EXPECT_EQ(e.content, std::string(std::istreambuf_iterator<char>(file), {}));
    }
  }
  EXPECT_EQ("secret", [&] {
    std::ifstream file(outside.path() / "passwords");
    return std::string(std::istreambuf_iterator<char>(file), {});
  }());

  // Reading it fails: a write lease another holder has on it refuses an open
  // that must not wait (EWOULDBLOCK), and that holder is told by SIGIO.
  const fs::path leased = files / "image%2Fjpeg%2Fleased";
  std::ofstream(leased) << "leased";
  const auto told = std::signal(SIGIO, SIG_IGN);
  platform::UniqueFd holder(::open(leased.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(0, ::fcntl(holder.get(), F_SETLEASE, F_WRLCK)) << std::strerror(errno);
  {
    testpeers::FileStoreServer store(0, kept.str());
    EXPECT_EQ(leased.string() + ": Resource temporarily unavailable", store.directoryError());
    EXPECT_FALSE(store.file("image/jpeg/meadow").has_value());
    store.put("image/jpeg/castle", "castle");
    EXPECT_FALSE(fs::exists(files / "image%2Fjpeg%2Fcastle"));
  }
  holder.reset();
  std::signal(SIGIO, told);
}

// An upload is answered once its file is on disk: the file synced before it
// is renamed into place, then its folder, so that the rename is too. When a
// sync fails, the upload is answered 500 and nothing of it stays: its key
// takes an upload again.
TEST_F(UpdownTest, AnUploadIsOnDiskBeforeItIsAnswered) {
  lmtest::TempDir kept;
  const auto files = std::filesystem::canonical(kept.path()) / "files";
  testpeers::FileStoreServer store(0, kept.str());
  ASSERT_EQ("", store.directoryError());
  lmnet::SetNavUploadServer({"127.0.0.1", store.port()});

  struct Sync {
    std::string path;  // of the descriptor synced
    bool inPlace;      // the file had its own name then
  };
  std::mutex mutex;
  std::vector<Sync> syncs;
  std::optional<size_t> failing;  // the sync (by its index) that fails
  std::string inPlace;            // the kept file's path
  store.setSync([&](int fd) {
    std::lock_guard lock(mutex);
    char path[4096] = {};
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    syncs.push_back(
        {std::string(path, n > 0 ? static_cast<size_t>(n) : 0), std::filesystem::exists(inPlace)});
    if (failing == syncs.size() - 1) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  });
  auto upload = [&](const std::string& key, std::optional<size_t> failingSync) {
    {
      std::lock_guard lock(mutex);
      syncs.clear();
      failing = failingSync;
      inPlace = (files / ("image%2Fjpeg%2F" + key.substr(key.rfind('/') + 1))).string();
    }
    const std::string bytes = Pattern(5000, 9);
    auto recorder = std::make_shared<Recorder>();
    UploadFile(store.issueToken(), key, bytes.data(), static_cast<int64_t>(bytes.size()),
               "image/jpeg", recorder);
    EXPECT_TRUE(recorder->awaitComplete());
    return recorder->status();
  };

  ASSERT_EQ(0, upload("image/jpeg/meadow", std::nullopt));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(2u, syncs.size());
    EXPECT_EQ(0u, syncs[0].path.rfind((files / "image%2Fjpeg%2Fmeadow.").string(), 0))
        << syncs[0].path;
    EXPECT_FALSE(syncs[0].inPlace);
    EXPECT_EQ(files.string(), syncs[1].path);
    EXPECT_TRUE(syncs[1].inPlace);
  }

  struct Case {
    const char* what;
    size_t failingSync;
  } cases[] = {{"the file's sync fails", 0}, {"the folder's sync fails", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = std::string("image/jpeg/") + (c.failingSync == 0 ? "castle" : "forest");
    EXPECT_EQ(500, upload(key, c.failingSync));
    EXPECT_FALSE(store.file(key).has_value());
    const std::string name = "image%2Fjpeg%2F" + key.substr(key.rfind('/') + 1);
    for (const auto& entry : std::filesystem::directory_iterator(files))
      EXPECT_NE(0u, entry.path().filename().string().rfind(name, 0)) << entry.path();
    EXPECT_EQ(0, upload(key, std::nullopt));
  }
}

}  // namespace
}  // namespace mediatest

// Uploads and whole downloads against the local file store: the request on
// the wire, the progress and completion calls, and the failures with their
// codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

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
// temporary file) is no file. When the recorded port is held by another
// socket, the store still has its files, on a free port it records.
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
  std::ofstream(kept.path() / "files" / "image%2Fjpeg%2Fhalf.XXXXXX") << "half";

  testpeers::FileStoreServer again(0, kept.str());
  ASSERT_EQ("", again.directoryError());
  EXPECT_EQ(port, again.port());
  auto fetched = download(url);
  EXPECT_EQ(0, fetched->status());
  EXPECT_EQ(bytes, fetched->data());
  EXPECT_FALSE(again.file("image/jpeg/half").has_value());
  EXPECT_FALSE(std::filesystem::exists(kept.path() / "files" / "image%2Fjpeg%2Fhalf.XXXXXX"));
  lmnet::SetNavUploadServer({"127.0.0.1", again.port()});
  auto twice = std::make_shared<Recorder>();
  UploadFile(again.issueToken(), key, bytes.data(), 100, "image/jpeg", twice);
  ASSERT_TRUE(twice->awaitComplete());
  EXPECT_EQ(409, twice->status());

  // The recorded port is held (by the running store): the next takes another.
  testpeers::FileStoreServer displaced(0, kept.str());
  EXPECT_NE(port, displaced.port());
  EXPECT_EQ(bytes, displaced.file(key));
  std::ifstream recorded(kept.path() / "port");
  unsigned recordedPort = 0;
  recorded >> recordedPort;
  EXPECT_EQ(displaced.port(), recordedPort);
}

}  // namespace
}  // namespace mediatest

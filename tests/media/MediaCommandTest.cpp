// Chat media through the client core, the local messaging service and the
// file store: a picture and a voice recording sent into a group and a private
// conversation, fetched by a second client, and every way a send or a fetch
// fails without leaving a file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "imlib/AmrDataConverter.h"
#include "protocol-stack/lmsdk/client/MediaCommands.h"
#include "tests/client/ServicePeer.h"
#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

namespace fs = std::filesystem;
using clienttest::Peer;

// Every call on an ImageListener, in order.
class ImageAnswers : public lmsdk::ImageListener {
 public:
  void OnProgress(int32_t percent) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(percent);
  }
  void OnComplete(int32_t status, const char* text) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    text_ = text ? text : "null";
    ++completions_;
    cv_.notify_all();
  }
  bool Await() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return completions_ > 0; });
  }
  int status() const { std::lock_guard l(mutex_); return status_; }
  std::string text() const { std::lock_guard l(mutex_); return text_; }
  std::vector<int> progress() const { std::lock_guard l(mutex_); return progress_; }
  int completions() const { std::lock_guard l(mutex_); return completions_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> progress_;
  int status_ = -1;
  std::string text_;
  int completions_ = 0;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Regular files below `dir` (none when it does not exist).
std::vector<fs::path> FilesBelow(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

std::string Voice() {
  std::vector<uint8_t> pcm(320 * 50);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  auto amr = imlib::AmrDataConverter::shareAmrDataConverter().EncodeWAVEToAMR(pcm, 1, 16);
  return amr ? std::string(amr->begin(), amr->end()) : std::string();
}

class MediaCommandTest : public clienttest::ServiceFixture {
 protected:
  void SetUp() override {
    lmnet::ForgetTransferAddresses();
    StartService(ServiceOptions());
  }
  void TearDown() override {
    store_.release();
    EXPECT_TRUE(lmnet::WaitForTransferThreads());
    ServiceFixture::TearDown();
  }

  lmpeer::MessagingService::Options ServiceOptions() {
    lmpeer::MessagingService::Options options;
    options.uploadToken = [this] { return tokenless_ ? std::string() : store_.issueToken(); };
    options.fileUrl = [this](const std::string& key) {
      return addressless_ ? std::string() : store_.urlOf(key);
    };
    return options;
  }
  void StartService(lmpeer::MessagingService::Options options) {
    ServiceFixture::StartService(std::move(options));
    navi.setNavi(service->host() + ":" + std::to_string(service->port()), "",
                 store_.uploadAddress());
  }
  Peer& Connected(const std::string& userId) {
    Peer& peer = AddPeer();
    EXPECT_EQ("connect(0," + userId + ")", peer.Connect(TokenOf(userId)));
    return peer;
  }
  fs::path CacheDir(Peer& peer, const std::string& category, const std::string& target,
                    const std::string& media) {
    return peer.dir.path() / peer.client->UserId() / "Cache" / category / target / media;
  }

  testpeers::FileStoreServer store_;
  std::atomic<bool> tokenless_{false};
  std::atomic<bool> addressless_{false};
};

TEST_F(MediaCommandTest, SentMediaReachTheStoreTheCacheAndASecondClient) {
  struct Case {
    const char* what;
    int32_t conversationType;
    std::string senderTarget, receiverTarget, category;
    int32_t fileType;
    std::string bytes, contentType, media;
  } cases[] = {
      {"picture into a group", 3, "g1001", "g1001", "group", 1, "\xFF\xD8\xFF" + Pattern(30000),
       "image/jpeg", "image"},
      {"voice into a private chat", 1, "u10002", "u10001", "private", 2, Voice(), "audio/amr",
       "video"},
  };
  Peer& sender = Connected("u10001");
  Peer& receiver = Connected("u10002");
  size_t cached = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    size_t before = store_.requestCount();
    ImageAnswers sent;
    sender.client->SendFileWithUrl(c.senderTarget, c.conversationType, c.fileType,
                                   c.bytes.data(), static_cast<int64_t>(c.bytes.size()), &sent);
    ASSERT_TRUE(sent.Await());
    ASSERT_EQ(0, sent.status()) << sent.text();

    // The upload: the token the service handed out, the key, the exact form.
    auto upload = store_.requests().at(before);
    EXPECT_EQ(0u, upload.key.rfind(c.contentType + "/LM-", 0)) << upload.key;
    EXPECT_EQ(c.contentType, upload.fileContentType);
    EXPECT_EQ(c.bytes, store_.file(upload.key));
    size_t contentLength = FormPart(upload.token, upload.key, c.contentType).size() +
                           c.bytes.size() + 43;
    EXPECT_EQ(std::to_string(contentLength), upload.header("Content-Length"));
    EXPECT_EQ(UploadProgress(UploadHead(store_.port(), contentLength).size() + contentLength),
              sent.progress());
    // The answer is the store's address of the key; the copy is cached under
    // the key with "_" for "/".
    const std::string url = store_.urlOf(upload.key);
    EXPECT_EQ(url, sent.text());
    std::string cacheName = upload.key;
    std::replace(cacheName.begin(), cacheName.end(), '/', '_');
    fs::path senderCopy =
        CacheDir(sender, c.category, c.senderTarget, c.media) / cacheName;
    EXPECT_EQ(c.bytes, ReadFile(senderCopy));
    EXPECT_EQ(++cached, FilesBelow(sender.dir.path() / "u10001" / "Cache").size());

    // The second client fetches it by its address into its own cache.
    ImageAnswers fetched;
    receiver.client->DownFileWithUrl(c.receiverTarget, c.conversationType, c.fileType, url,
                                     &fetched);
    ASSERT_TRUE(fetched.Await());
    ASSERT_EQ(0, fetched.status()) << fetched.text();
    fs::path receiverCopy = CacheDir(receiver, c.category, c.receiverTarget, c.media) / cacheName;
    EXPECT_EQ(receiverCopy.string(), fetched.text());
    EXPECT_EQ(c.bytes, ReadFile(receiverCopy));
    EXPECT_EQ(100, fetched.progress().back());

    // Held in the cache, it is answered at once, without the store.
    size_t requests = store_.requestCount();
    ImageAnswers again;
    receiver.client->DownFileWithUrl(c.receiverTarget, c.conversationType, c.fileType, url,
                                     &again);
    ASSERT_TRUE(again.Await());
    EXPECT_EQ(0, again.status());
    EXPECT_EQ(receiverCopy.string(), again.text());
    EXPECT_EQ(requests, store_.requestCount());
  }
}

TEST_F(MediaCommandTest, AFailedSendAnswersItsStatusAndCachesNothing) {
  Peer& sender = Connected("u10001");
  const std::string bytes = Pattern(5000);
  const fs::path cache = sender.dir.path() / "u10001" / "Cache";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int32_t fileType;
    std::string target;
    int status;
    bool uploads;
  } cases[] = {
      {"no upload token", [&] { tokenless_ = true; }, 1, "g1001", 903, false},
      {"no usable address", [&] { addressless_ = true; }, 1, "g1001", 903, true},
      {"store refuses the size", [&] { store_.setStatus(413, "Request Entity Too Large"); }, 1,
       "g1001", 413, true},
      {"file type 7", [] {}, 7, "g1001", 10002, false},
      {"target that leaves the cache", [] {}, 1, "..", 10002, false},
      {"target holding a slash", [] {}, 1, "g1001/../../x", 10002, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    size_t uploads = store_.requestCount();
    size_t tokens = FramesOn("qnTkn");
    ImageAnswers sent;
    sender.client->SendFileWithUrl(c.target, 3, c.fileType, bytes.data(), 5000, &sent);
    ASSERT_TRUE(sent.Await());
    EXPECT_EQ(c.status, sent.status());
    if (c.status == 10002) {
      EXPECT_EQ("Parameter error!", sent.text());
      EXPECT_EQ(tokens, FramesOn("qnTkn"));
    } else {
      EXPECT_EQ(0u, sent.text().find((cache / "group" / "g1001" / "image").string()))
          << sent.text();
    }
    EXPECT_EQ(uploads + (c.uploads ? 1 : 0), store_.requestCount());
    EXPECT_TRUE(FilesBelow(cache).empty());
    EXPECT_EQ(1, sent.completions());
    tokenless_ = false;
    addressless_ = false;
    store_.setStatus(0, "");
  }
}

TEST_F(MediaCommandTest, AFailedFetchAnswersItsStatusAndLeavesNoFile) {
  Peer& receiver = Connected("u10002");
  const std::string bytes = Pattern(8000, 3);
  store_.put("image/jpeg/k1", bytes);
  const fs::path cache = receiver.dir.path() / "u10002" / "Cache";
  const std::string origin = "http://127.0.0.1:" + std::to_string(store_.port());
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;
    std::string target;
    int32_t fileType;
    int status;
  } cases[] = {
      {"missing file", [] {}, origin + "/image%2Fjpeg%2Fnone", "g1001", 1, 404},
      {"more than announced", [&] { store_.setExtraBytes(5); }, origin + "/image%2Fjpeg%2Fk1",
       "g1001", 1, 3001},
      {"https", [] {}, "https://127.0.0.1/image%2Fjpeg%2Fk1", "g1001", 1, 3001},
      {"name ..", [] {}, origin + "/..", "g1001", 1, 10002},
      {"name .", [] {}, origin + "/.?x", "g1001", 1, 10002},
      {"empty name", [] {}, origin + "/", "g1001", 1, 10002},
      {"target ..", [] {}, origin + "/image%2Fjpeg%2Fk1", "..", 1, 10002},
      {"file type 0", [] {}, origin + "/image%2Fjpeg%2Fk1", "g1001", 0, 10002},
      // Last: the bytes it keeps are resumed below.
      {"cut off", [&] { store_.setCutAfterBodyBytes(3000); }, origin + "/image%2Fjpeg%2Fk1",
       "g1001", 1, 3001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    ImageAnswers fetched;
    receiver.client->DownFileWithUrl(c.target, 3, c.fileType, c.url, &fetched);
    ASSERT_TRUE(fetched.Await());
    EXPECT_EQ(c.status, fetched.status());
    if (c.status == 10002) EXPECT_EQ("Parameter error!", fetched.text());
    EXPECT_TRUE(FilesBelow(cache).empty());
    store_.setCutAfterBodyBytes(std::nullopt);
    store_.setExtraBytes(0);
  }

  // The cut download resumes into a whole file under the final name.
  ImageAnswers resumed;
  receiver.client->DownFileWithUrl("g1001", 3, 1, origin + "/image%2Fjpeg%2Fk1", &resumed);
  ASSERT_TRUE(resumed.Await());
  ASSERT_EQ(0, resumed.status());
  EXPECT_EQ(bytes, ReadFile(resumed.text()));
  EXPECT_EQ("bytes=3000-", store_.requests().back().header("Range"));
}

TEST_F(MediaCommandTest, TwoFetchesOfOneAddressBothEndWithTheWholeFile) {
  Peer& receiver = Connected("u10002");
  const std::string bytes = Pattern(200000, 5);
  store_.put("image/jpeg/big", bytes);
  ImageAnswers first, second;
  receiver.client->DownFileWithUrl("g1001", 3, 1, store_.urlOf("image/jpeg/big"), &first);
  receiver.client->DownFileWithUrl("g1001", 3, 1, store_.urlOf("image/jpeg/big"), &second);
  ASSERT_TRUE(first.Await());
  ASSERT_TRUE(second.Await());
  ASSERT_EQ(0, first.status());
  ASSERT_EQ(0, second.status());
  EXPECT_EQ(first.text(), second.text());
  EXPECT_EQ(bytes, ReadFile(first.text()));
  EXPECT_EQ(1u, FilesBelow(receiver.dir.path() / "u10002" / "Cache").size());
}

}  // namespace
}  // namespace mediatest

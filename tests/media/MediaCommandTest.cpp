// Chat media through the client core, the local messaging service and the
// file store: a picture and a voice recording sent into a group and a private
// conversation, fetched by a second client, and every way a send or a fetch
// fails without leaving a file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "imlib/AmrDataConverter.h"
#include "protocol-stack/Sockets/connection/Channel.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"
#include "testpeers/messaging/navi/NaviServer.h"
#include "testpeers/messaging/service/MessagingService.h"
#include "tests/client/Answers.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/store/StoreTestSupport.h"

namespace mediatest {
namespace {

namespace fs = std::filesystem;

// Every call on an ImageListener, in order.
class ImageAnswers : public lmsdk::ImageListener {
 public:
  // Progress is only recorded here; Await waits on completions alone, so no notify is needed.
  void OnProgress(int32_t percent) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(percent);
  }
  void OnComplete(int32_t status, const char* text) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    // A null text is stored as "null", so it stays distinct from an empty text.
    text_ = text ? text : "null";
    ++completions_;
    cv_.notify_all();
  }
  // Waits in real time for up to 10 s and returns false if no OnComplete came.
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
  // recursive_directory_iterator throws on a missing directory, and the cache may not exist yet
  // when nothing was ever written.
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// Partial downloads kept directly in `dir`.
size_t PartialFilesIn(const fs::path& dir) {
  size_t n = 0;
  // Not recursive: counts only ".part" entries directly in `dir`.
  for (const auto& entry : fs::directory_iterator(dir))
    n += entry.path().extension() == ".part" ? 1 : 0;
  return n;
}

std::string Voice() {
  // 16000 bytes of patterned PCM. If the converter returns nothing, the result is empty, and the
  // send test rejects that with ASSERT_FALSE before sending.
  std::vector<uint8_t> pcm(320 * 50);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  auto amr = imlib::AmrDataConverter::shareAmrDataConverter().EncodeWAVEToAMR(pcm, 1, 16);
  return amr ? std::string(amr->begin(), amr->end()) : std::string();
}

// A client core on a directory of its own (local path and store root).
struct Peer {
  lmtest::TempDir dir;
  std::shared_ptr<lmsdk::CMessageStore> store = lmsdk::CMessageStore::Make();
  std::shared_ptr<lmsdk::LucloudClient> client = lmsdk::LucloudClient::Make(store, false);
  clienttest::Answers answers;
  // The cache path is built from the client's UserId under the peer's own directory.
  fs::path Cache() const { return dir.path() / client->UserId() / "Cache"; }
};

// The messaging service, its navigation (naming the file store as the
// upload server) and the file store; clients log in through navigation.
class MediaCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forgets transfer addresses from an earlier test before the service and navigation are set
    // up.
    lmnet::ForgetTransferAddresses();
    lmpeer::MessagingService::Options options;
    options.clock = clock_;
    // The flags are read on each token request, so a case can change the answer after setup: an
    // empty token, a forged one, or one issued by the store.
    options.uploadToken = [this] {
      if (tokenless_) return std::string();
      return forged_ ? std::string("forged-token") : files_.issueToken();
    };
    // An empty address when addressless_ is set, otherwise the store's address of the key.
    options.fileUrl = [this](const std::string& key) {
      return addressless_ ? std::string() : files_.urlOf(key);
    };
    service_ = std::make_unique<lmpeer::MessagingService>(options);
    // Navigation names the service as the server to connect to and the file store as the upload
    // server.
    navi_.setNavi(service_->host() + ":" + std::to_string(service_->port()), "",
                  files_.uploadAddress());
  }
  void TearDown() override {
    // Held store replies are released first so that WaitForTransferThreads does not wait on a
    // blocked transfer. Clients are disconnected and channel threads drained before the service
    // goes away, then every global set for the test is restored.
    files_.release();
    EXPECT_TRUE(lmnet::WaitForTransferThreads());
    for (auto& peer : peers_) peer->client->Disconnect(4);
    peers_.clear();
    EXPECT_TRUE(lmnet::WaitForChannelThreads());
    service_.reset();
    lmnet::HostResolver::setShared(nullptr);
    lmnet::SetNavUploadServer({lmnet::kDefaultUploadHost, lmnet::kDefaultUploadPort});
    lmnet::SetMediaLocalPath("");
    platform::Clock::setShared(nullptr);
  }

  Peer& Connected(const std::string& userId) {
    peers_.push_back(std::make_unique<Peer>());
    Peer& peer = *peers_.back();
    // The setting file naming the navigation address must exist before Init reads the peer's
    // directory.
    std::ofstream(peer.dir.path() / "setting") << "[url]\nnav=" << navi_.url() << "\n";
    EXPECT_TRUE(peer.client->Init("app-key", "com.example.app", "device-" + userId,
                                  peer.dir.str(), peer.dir.str()));
    peer.client->Connect(service_->UserById(userId)->token, &peer.answers);
    // The first answer line must be a successful connect for this user; every later test assumes a
    // logged-in client.
    EXPECT_TRUE(peer.answers.Await(1));
    EXPECT_EQ("connect(0," + userId + ")", peer.answers.Lines().at(0));
    return peer;
  }
  size_t TokenQueries() {
    size_t n = 0;
    // Counts frames sent on topic "qnTkn", the upload token requests.
    for (const auto& f : service_->server().Frames()) n += f.topic == "qnTkn" ? 1 : 0;
    return n;
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(files_.port()); }

  std::shared_ptr<platform::VirtualClock> clock_ = storetest::UseVirtualClock();
  testpeers::FileStoreServer files_;
  testpeers::NaviServer navi_;
  std::unique_ptr<lmpeer::MessagingService> service_;
  std::vector<std::unique_ptr<Peer>> peers_;
  // Atomic because they are read inside the service's option lambdas and set by the test cases.
  std::atomic<bool> tokenless_{false};
  std::atomic<bool> forged_{false};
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
    // An empty voice recording would make this case test nothing.
    ASSERT_FALSE(c.bytes.empty());
    size_t before = files_.requestCount();
    ImageAnswers sent;
    sender.client->SendFileWithUrl(c.senderTarget, c.conversationType, c.fileType,
                                   c.bytes.data(), static_cast<int64_t>(c.bytes.size()), &sent);
    ASSERT_TRUE(sent.Await());
    ASSERT_EQ(0, sent.status()) << sent.text();

    // The upload: to the store navigation named, with the token the service
    // handed out, under a fresh key, in the exact form.
    ASSERT_EQ(before + 1, files_.requestCount());
    // Exactly one store request per send, and it is this upload.
    auto upload = files_.requests().at(before);
    EXPECT_EQ(200, upload.status);
    // The key starts with the content type and "/LM-", so a new key is made for each upload.
    EXPECT_EQ(0u, upload.key.rfind(c.contentType + "/LM-", 0)) << upload.key;
    EXPECT_EQ(c.contentType, upload.fileContentType);
    EXPECT_EQ(c.bytes, files_.file(upload.key));
    // The expected Content-Length is the form text before the file, plus the file bytes, plus 43.
    // The same length drives the expected progress list: 1, 2, one percent per whole 4096-byte
    // step while at most 99, then 100.
    size_t contentLength =
        FormPart(upload.token, upload.key, c.contentType).size() + c.bytes.size() + 43;
    EXPECT_EQ(std::to_string(contentLength), upload.header("Content-Length"));
    EXPECT_EQ(UploadProgress(contentLength), sent.progress());

    // The address was asked for that key, without a target, at qos 0.
    std::vector<lmpeer::ClientFrame> asked;
    // The last "qnUrl" frame is this send's address request.
    for (const auto& f : service_->server().Frames())
      if (f.topic == "qnUrl") asked.push_back(f);
    ASSERT_FALSE(asked.empty());
    com::lucloud::sdk::GetQNdownloadUrlInput input;
    ASSERT_TRUE(input.ParseFromString(asked.back().body));
    EXPECT_EQ(upload.key, input.key());
    EXPECT_EQ(c.fileType, input.type());
    EXPECT_EQ("", asked.back().targetId);
    EXPECT_EQ(0, asked.back().qos);

    // The answer is the store's address of the key; the copy is cached under
    // the key with "_" for "/".
    const std::string url = files_.urlOf(upload.key);
    EXPECT_EQ(url, sent.text());
    // A key such as "image/jpeg/LM-x" is cached as "image_jpeg_LM-x", so the key never adds
    // directories.
    std::string cacheName = upload.key;
    std::replace(cacheName.begin(), cacheName.end(), '/', '_');
    // Cache layout is category / target / media / name.
    fs::path senderCopy = sender.Cache() / c.category / c.senderTarget / c.media / cacheName;
    EXPECT_EQ(c.bytes, ReadFile(senderCopy));
    // The sender's cache grows by exactly one file per case, so no temporary files are left
    // behind.
    EXPECT_EQ(++cached, FilesBelow(sender.Cache()).size());

    // The second client fetches it by its address into its own cache.
    ImageAnswers fetched;
    receiver.client->DownFileWithUrl(c.receiverTarget, c.conversationType, c.fileType, url,
                                     &fetched);
    ASSERT_TRUE(fetched.Await());
    ASSERT_EQ(0, fetched.status()) << fetched.text();
    fs::path receiverCopy =
        receiver.Cache() / c.category / c.receiverTarget / c.media / cacheName;
    // A successful fetch answers with the receiver's cache path, not the address.
    EXPECT_EQ(receiverCopy.string(), fetched.text());
    EXPECT_EQ(c.bytes, ReadFile(receiverCopy));
    EXPECT_EQ(100, fetched.progress().back());
    // The fetch asks for the identity encoding, since the reply reader fails on a declared
    // compression.
    EXPECT_EQ("identity", files_.requests().back().header("Accept-Encoding"));

    // Held in the cache, it is answered at once, without the store.
    size_t requests = files_.requestCount();
    ImageAnswers again;
    receiver.client->DownFileWithUrl(c.receiverTarget, c.conversationType, c.fileType, url,
                                     &again);
    ASSERT_TRUE(again.Await());
    EXPECT_EQ(0, again.status());
    EXPECT_EQ(receiverCopy.string(), again.text());
    EXPECT_EQ(requests, files_.requestCount());
  }
}

TEST_F(MediaCommandTest, AFailedSendAnswersItsStatusAndCachesNothing) {
  Peer& sender = Connected("u10001");
  const std::string bytes = Pattern(5000);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int32_t fileType;
    std::string target;
    int status;
    bool uploads;
  } cases[] = {
      {"no upload token", [&] { tokenless_ = true; }, 1, "g1001", 903, false},
      {"a token the store never issued", [&] { forged_ = true; }, 1, "g1001", 401, true},
      {"store refuses the size", [&] { files_.setStatus(413, "Request Entity Too Large"); }, 1,
       "g1001", 413, true},
      {"no usable address", [&] { addressless_ = true; }, 1, "g1001", 903, true},
      {"file type 7", [] {}, 7, "g1001", 10002, false},
      {"file type 0", [] {}, 0, "g1001", 10002, false},
      {"target that leaves the cache", [] {}, 1, "..", 10002, false},
      {"target holding a slash", [] {}, 1, "g1001/../../x", 10002, false},
      {"empty target", [] {}, 1, "", 10002, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the case's condition; the end of the loop clears every flag and store status so no case
    // leaks into the next.
    c.arrange();
    size_t uploads = files_.requestCount();
    size_t tokens = TokenQueries();
    ImageAnswers sent;
    sender.client->SendFileWithUrl(c.target, 3, c.fileType, bytes.data(), 5000, &sent);
    ASSERT_TRUE(sent.Await());
    EXPECT_EQ(c.status, sent.status());
    // Parameter errors are answered before anything is asked of the service, so the token query
    // count must not change.
    if (c.status == 10002) {
      EXPECT_EQ("Parameter error!", sent.text());
      EXPECT_EQ(tokens, TokenQueries()) << "nothing was asked";
    } else {
      // The answer names the cache path the copy would have had.
      EXPECT_EQ(0u, sent.text().find((sender.Cache() / "group" / "g1001" / "image").string()))
          << sent.text();
    }
    // Only cases that got as far as uploading add a store request; "no usable address" uploads and
    // then fails.
    EXPECT_EQ(uploads + (c.uploads ? 1 : 0), files_.requestCount());
    EXPECT_TRUE(FilesBelow(sender.Cache()).empty());
    // Exactly one completion, even on failure.
    EXPECT_EQ(1, sent.completions());
    tokenless_ = false;
    forged_ = false;
    addressless_ = false;
    files_.setStatus(0, "");
  }
}

TEST_F(MediaCommandTest, AFailedFetchAnswersItsStatusAndLeavesNoFile) {
  Peer& receiver = Connected("u10002");
  const std::string bytes = Pattern(8000, 3);
  files_.put("image/jpeg/k1", bytes);
  // k1 is the address of "image/jpeg/k1", with each slash encoded as %2F.
  const std::string k1 = Origin() + "/image%2Fjpeg%2Fk1";
  // A stub with no answers, so any host it is asked for resolves to nothing. It is installed only
  // by the unresolved-host case.
  auto stub = std::make_shared<StubResolver>();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;
    std::string target;
    int32_t fileType;
    int status;
  } cases[] = {
      {"missing file", [] {}, Origin() + "/image%2Fjpeg%2Fnone", "g1001", 1, 404},
      {"a total of 0", [&] { files_.setAnnouncedLength(0); }, k1, "g1001", 1, 4001},
      {"a total over the limit",
       [&] { files_.setAnnouncedLength(static_cast<size_t>(lmnet::kMaxMediaBytes) + 1); }, k1,
       "g1001", 1, 3001},
      {"more than announced", [&] { files_.setExtraBytes(5); }, k1, "g1001", 1, 3001},
      {"a declared encoding", [&] { files_.setContentEncoding("gzip"); }, k1, "g1001", 1, 3001},
      {"cut without byte ranges",
       [&] {
         // Without byte ranges a cut download cannot be resumed; it must fail and keep no partial
         // file.
         files_.setAcceptRanges(false);
         files_.setCutAfterBodyBytes(3000);
       },
       k1, "g1001", 1, 3001},
      {"host never resolved",
       [&] { lmnet::HostResolver::setShared(stub); },
       "http://files.invalid:" + std::to_string(files_.port()) + "/image%2Fjpeg%2Fk1", "g1001", 1,
       3001},
      {"https", [] {}, "https://127.0.0.1/image%2Fjpeg%2Fk1", "g1001", 1, 3001},
      // Names from the address stay inside the cache directory.
      {"escaping key", [] {}, Origin() + "/..%2F..%2F..%2Fx", "g1001", 1, 404},
      {"name ..", [] {}, Origin() + "/a/..", "g1001", 1, 10002},
      {"name .", [] {}, Origin() + "/.?x", "g1001", 1, 10002},
      {"empty name", [] {}, Origin() + "/", "g1001", 1, 10002},
      {"target ..", [] {}, k1, "..", 1, 10002},
      {"target holding a slash", [] {}, k1, "g1001/x", 1, 10002},
      {"file type 0", [] {}, k1, "g1001", 0, 10002},
      {"file type 4", [] {}, k1, "g1001", 4, 10002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    size_t requests = files_.requestCount();
    ImageAnswers fetched;
    // Every case uses conversation type 3, so any file would land under the group part of the
    // cache.
    receiver.client->DownFileWithUrl(c.target, 3, c.fileType, c.url, &fetched);
    ASSERT_TRUE(fetched.Await());
    EXPECT_EQ(c.status, fetched.status()) << fetched.text();
    if (c.status == 10002) {
      EXPECT_EQ("Parameter error!", fetched.text());
      // Rejected parameters never reach the store.
      EXPECT_EQ(requests, files_.requestCount());
    }
    EXPECT_TRUE(FilesBelow(receiver.Cache()).empty());
    // The peer's directory also holds partial downloads, and none may remain after any failure.
    EXPECT_EQ(0u, PartialFilesIn(receiver.dir.path()));
    EXPECT_EQ(1, fetched.completions());
    // Resets every store setting and the resolver that a case may have changed.
    files_.setAnnouncedLength(std::nullopt);
    files_.setExtraBytes(0);
    files_.setContentEncoding(std::nullopt);
    files_.setAcceptRanges(true);
    files_.setCutAfterBodyBytes(std::nullopt);
    lmnet::HostResolver::setShared(nullptr);
  }
}

TEST_F(MediaCommandTest, ACutFetchResumesIntoAWholeFileOrFailsLeavingNone) {
  Peer& receiver = Connected("u10002");
  const std::string bytes = Pattern(8000, 7);
  files_.put("image/jpeg/k2", bytes);
  const std::string url = Origin() + "/image%2Fjpeg%2Fk2";
  const fs::path copy = receiver.Cache() / "group" / "g1001" / "image" / "image_jpeg_k2";
  // Runs one fetch, checks its status and returns its answer text (the cache path on success).
  auto fetch = [&](int expected) {
    ImageAnswers fetched;
    receiver.client->DownFileWithUrl("g1001", 3, 1, url, &fetched);
    EXPECT_TRUE(fetched.Await());
    EXPECT_EQ(expected, fetched.status()) << fetched.text();
    return fetched.text();
  };
  // Cuts a fetch after 3000 bytes. The bytes are kept as one ".part" file, never under the final
  // cache name.
  auto cut = [&] {
    files_.setCutAfterBodyBytes(3000);
    fetch(3001);
    files_.setCutAfterBodyBytes(std::nullopt);
    EXPECT_EQ(1u, PartialFilesIn(receiver.dir.path())) << "the bytes that came are kept";
    EXPECT_FALSE(fs::exists(copy)) << "never a partial file under the final name";
  };

  // A reply that does not fit the kept bytes fails and keeps nothing.
  cut();
  // A range starting at 2000 does not fit 3000 kept bytes: the fetch fails and the kept bytes are
  // dropped.
  files_.setContentRange("bytes 2000-7999/8000");
  fetch(3001);
  files_.setContentRange(std::nullopt);
  // The failing fetch still asked to resume from the kept 3000 bytes.
  EXPECT_EQ("bytes=3000-", files_.requests().back().header("Range"));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(0u, PartialFilesIn(receiver.dir.path()));

  // A whole-file reply to the range request replaces the kept bytes.
  cut();
  // The store answers with the whole file despite the Range header; the kept bytes are discarded,
  // not prepended.
  files_.setIgnoreRange(true);
  EXPECT_EQ(copy.string(), fetch(0));
  files_.setIgnoreRange(false);
  EXPECT_EQ(bytes, ReadFile(copy));
  // Removed so the next fetch is not answered from the cache.
  fs::remove(copy);

  // The rest of the file, asked from where it stopped.
  cut();
  // A plain resume: the rest from byte 3000, joined with the kept bytes into one cache file and no
  // ".part" left.
  EXPECT_EQ(copy.string(), fetch(0));
  EXPECT_EQ("bytes=3000-", files_.requests().back().header("Range"));
  EXPECT_EQ(bytes, ReadFile(copy));
  EXPECT_EQ(0u, PartialFilesIn(receiver.dir.path()));
  EXPECT_EQ(1u, FilesBelow(receiver.Cache()).size());
}

TEST_F(MediaCommandTest, TwoFetchesOfOneAddressBothEndWithTheWholeFile) {
  Peer& receiver = Connected("u10002");
  // 200000 bytes, so the two fetches can overlap while both are in flight.
  const std::string bytes = Pattern(200000, 5);
  files_.put("image/jpeg/big", bytes);
  ImageAnswers first, second;
  receiver.client->DownFileWithUrl("g1001", 3, 1, files_.urlOf("image/jpeg/big"), &first);
  receiver.client->DownFileWithUrl("g1001", 3, 1, files_.urlOf("image/jpeg/big"), &second);
  ASSERT_TRUE(first.Await());
  ASSERT_TRUE(second.Await());
  ASSERT_EQ(0, first.status()) << first.text();
  ASSERT_EQ(0, second.status()) << second.text();
  // Both end with the same cache path, and only one file exists below the cache.
  EXPECT_EQ(first.text(), second.text());
  EXPECT_EQ(bytes, ReadFile(first.text()));
  EXPECT_EQ(1u, FilesBelow(receiver.Cache()).size()) << "no temporary file left";
}

}  // namespace
}  // namespace mediatest

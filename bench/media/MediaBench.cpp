// Moves 8 MiB over loopback through the local file store: the media upload
// (UploadFile) and the download command of the client core into its media
// cache, and plain libcurl doing the same POST and GET to the same store in
// the same run (the GET written to a file in the same directory).
//
// Both sides of a round do the same work: an upload sends the same multipart
// body (token, key, 8 MiB file) and reads the store's answer; a download
// fetches the same file and writes it to a file of the same directory. What
// each side gets ready before the clock starts is the same too: the token and
// key of an upload, the file's bytes in memory, and for libcurl the request
// body (our upload builds its form inside the timed region, as it must, and
// sends the file from the buffer it shares with its caller, as the send
// command's upload does). libcurl runs with its defaults (its POST copies
// the body through a 64 KiB upload buffer; ours takes 256 KiB at a time).
//
// The two sides alternate in 30 rounds; a round's ratio compares the two
// transfers made one after the other, so a change of load on the machine
// weighs on both alike.
//
// Prints:
//   BENCH media_upload_rate <n> MB/s          (median of our rounds)
//   BENCH media_download_rate <n> MB/s
//   BENCH media_upload_vs_curl <n> ratio      (median of per-round libcurl / ours times)
//   BENCH media_download_vs_curl <n> ratio
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchMode.h"
#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "testpeers/messaging/filestore/FileStoreServer.h"

namespace {

const size_t kFileBytes = benchmode::Size<size_t>(8 * 1024 * 1024, 64 * 1024);
const int kRounds = benchmode::Size(30, 1);

const platform::RealClock& Real() {
  static const platform::RealClock clock;
  return clock;
}

double Seconds(const std::function<void()>& work) {
  auto start = Real().now();
  work();
  return std::chrono::duration<double>(Real().now() - start).count();
}

double MedianOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Compared {
  double ourSeconds;  // median of our rounds
  double ratio;       // median of the rounds' theirs / ours times
};

// Times `ours` and `theirs` in alternate rounds, each round after an untimed
// `prepare`.
Compared Alternate(const std::function<void()>& prepare, const std::function<void()>& ours,
                   const std::function<void()>& theirs) {
  std::vector<double> a, ratios;
  for (int i = 0; i < kRounds; ++i) {
    prepare();
    a.push_back(Seconds(ours));
    ratios.push_back(Seconds(theirs) / a.back());
  }
  return {MedianOf(a), MedianOf(ratios)};
}

class Waiter : public lmnet::IUpdownCallback {
 public:
  void OnProgress(int) override {}
  void OnData(long, const char*) override {}
  void OnComplete(int status, const char*) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    done_ = true;
    cv_.notify_all();
  }
  int wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
    return status_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  int status_ = -1;
};

// The end of a download command.
class Fetched : public lmsdk::ImageListener {
 public:
  void OnProgress(int32_t) override {}
  void OnComplete(int32_t status, const char* text) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    path_ = text != nullptr ? text : "";
    done_ = true;
    cv_.notify_all();
  }
  // The cached file's path, or "" on a failure.
  std::string wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
    return status_ == 0 ? path_ : std::string();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  int status_ = -1;
  std::string path_;
};

size_t WriteToFile(char* data, size_t size, size_t n, void* file) {
  return std::fwrite(data, size, n, static_cast<FILE*>(file));
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

void Fail(const char* what) {
  std::fprintf(stderr, "media bench: %s\n", what);
  std::exit(1);
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  char dirTemplate[] = "/tmp/lm-media-bench-XXXXXX";
  if (::mkdtemp(dirTemplate) == nullptr) Fail("no temporary directory");
  const std::string dir = dirTemplate;
  lmnet::SetMediaLocalPath(dir);

  testpeers::FileStoreServer store;
  lmnet::SetNavUploadServer({"127.0.0.1", store.port()});
  std::string bytes(kFileBytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131u) >> 3);
  const std::string key = "image/jpeg/LM-bench";
  store.put(key, bytes);
  const std::string url = store.urlOf(key);

  // The client core whose download command fills its media cache in `dir`.
  auto client = lmsdk::LucloudClient::Make(lmsdk::CMessageStore::Make(), false);
  if (!client->Init("bench", "bench", "bench", dir, dir) || !client->SetUserId("bench"))
    Fail("no client");

  // What an upload round gets ready untimed: a token and a key for each
  // side, and libcurl's request body. The store refuses a second upload under
  // a key, so every round takes new keys; the last round's files are dropped,
  // so the store holds two uploads at most.
  const std::string boundary = testpeers::FileStoreServer::kUploadBoundary;
  int round = 0;
  std::string ourKey, ourToken, curlKey, curlBody;
  auto prepareUpload = [&] {
    if (round > 0) {
      store.remove(ourKey);
      store.remove(curlKey);
    }
    ++round;
    ourKey = "up/bench-" + std::to_string(round);
    curlKey = "curl/bench-" + std::to_string(round);
    ourToken = store.issueToken();
    const std::string token = store.issueToken();
    const std::string& k = curlKey;
    const std::string d = "--" + boundary + "\r\n";
    curlBody = d + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" + token + "\r\n" + d +
               "Content-Disposition: form-data; name=\"key\"\r\n\r\n" + k + "\r\n" + d +
               "Content-Disposition: form-data; name=\"file\"; filename=\"" + k +
               "\"\r\nContent-Type: image/jpeg\r\n\r\n" + bytes + "\r\n--" + boundary + "--";
  };

  // Ours: an upload with UploadFile, a download into the media cache.
  const auto ourBytes = std::make_shared<const std::string>(bytes);
  auto ourUpload = [&] {
    auto waiter = std::make_shared<Waiter>();
    lmnet::UploadFile(ourToken, ourKey, ourBytes, "image/jpeg", waiter);
    if (waiter->wait() != 0) Fail("upload failed");
  };
  auto ourDownload = [&] {
    Fetched fetched;
    client->DownFileWithUrl("g1", 3, 1, url, &fetched);
    std::string path = fetched.wait();
    if (path.empty() || std::filesystem::file_size(path) != bytes.size()) Fail("download failed");
    std::filesystem::remove(path);  // else the next round is answered from the cache
  };

  // libcurl: the same multipart body POSTed, the same file fetched to disk.
  // Without signals, as our transfers run: else libcurl swaps the SIGPIPE
  // action out and back around every step of a transfer, three system calls
  // each time that ours never makes.
  CURL* curl = curl_easy_init();
  auto curlUpload = [&] {
    curl_slist* headers = curl_slist_append(
        nullptr, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(store.port()) + "/").c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, curlBody.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(curlBody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK) Fail("curl upload failed");
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (status != 200) Fail("curl upload refused");
  };
  auto curlDownload = [&] {
    std::string path = dir + "/curl-download";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("no file for curl");
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    CURLcode result = curl_easy_perform(curl);
    std::fclose(file);
    if (result != CURLE_OK || std::filesystem::file_size(path) != bytes.size())
      Fail("curl download failed");
    std::filesystem::remove(path);
  };
  const Compared upload = Alternate(prepareUpload, ourUpload, curlUpload);
  const Compared download = Alternate([] {}, ourDownload, curlDownload);
  curl_easy_cleanup(curl);
  lmnet::WaitForTransferThreads();
  client.reset();
  std::filesystem::remove_all(dir);

  auto mbps = [](double seconds) { return static_cast<double>(kFileBytes) / seconds / 1e6; };
  std::printf("BENCH media_upload_rate %.1f MB/s\n", mbps(upload.ourSeconds));
  std::printf("BENCH media_download_rate %.1f MB/s\n", mbps(download.ourSeconds));
  std::printf("BENCH media_upload_vs_curl %.3f ratio\n", upload.ratio);
  std::printf("BENCH media_download_vs_curl %.3f ratio\n", download.ratio);
  curl_global_cleanup();
  return 0;
}

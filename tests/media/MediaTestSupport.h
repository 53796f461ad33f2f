// Shared pieces of the media transfer tests: a recording callback, a stub
// name service and a fixture that points the transfers at a local file store
// on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "protocol-stack/Sockets/connection/HostResolver.h"
#include "protocol-stack/Sockets/connection/Navigation.h"
#include "protocol-stack/Sockets/media/PartialDownload.h"
#include "protocol-stack/Sockets/media/Updown.h"
#include "testpeers/messaging/filestore/FileStoreServer.h"
#include "tests/support/TempDir.h"

namespace mediatest {

using namespace std::chrono_literals;

// Every call a transfer made, in order.
class Recorder : public lmnet::IUpdownCallback {
 public:
  void OnProgress(int percent) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(percent);
    changed_.notify_all();
  }
  void OnComplete(int status, const char* text) override {
    std::lock_guard lock(mutex_);
    status_ = status;
    text_ = text ? text : "";
    ++completions_;
    changed_.notify_all();
  }
  void OnData(long size, const char* data) override {
    std::lock_guard lock(mutex_);
    data_ = std::string(data, static_cast<size_t>(size));
    dataTerminated_ = data[size] == '\0';
    dataBeforeComplete_ = completions_ == 0;
  }

  // Blocks (real time, up to 10 s) until OnComplete came.
  bool awaitComplete() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return completions_ > 0; });
  }
  // Blocks until some progress call reported at least `percent`.
  bool awaitProgress(int percent) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      for (int p : progress_)
        if (p >= percent) return true;
      return completions_ > 0;
    });
  }

  // Blocks until `n` progress calls came (or the end).
  bool awaitProgressCount(size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return progress_.size() >= n || completions_ > 0; });
  }

  int status() const { std::lock_guard l(mutex_); return status_; }
  std::string text() const { std::lock_guard l(mutex_); return text_; }
  std::vector<int> progress() const { std::lock_guard l(mutex_); return progress_; }
  std::optional<std::string> data() const { std::lock_guard l(mutex_); return data_; }
  bool dataTerminated() const { std::lock_guard l(mutex_); return dataTerminated_; }
  bool dataBeforeComplete() const { std::lock_guard l(mutex_); return dataBeforeComplete_; }
  int completions() const { std::lock_guard l(mutex_); return completions_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> progress_;
  std::optional<std::string> data_;
  bool dataTerminated_ = false;
  bool dataBeforeComplete_ = false;
  int status_ = -1;
  std::string text_;
  int completions_ = 0;
};

// Counts the calls of the transfers' wait observer.
class WaitCounter {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Blocks (real time, up to `limit`) until more than `n` calls came.
  bool awaitMoreThan(int n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ > n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

class StubResolver : public lmnet::HostResolver {
 public:
  std::optional<std::string> ResolveAddress(const std::string& host) override {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(host);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void answer(const std::string& host, std::optional<std::string> address) {
    std::lock_guard lock(mutex_);
    if (address) answers_[host] = *address;
    else answers_.erase(host);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
};

// Bytes that differ from position to position, so a shifted or mixed file
// never passes for the right one.
inline std::string Pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 16);
  }
  return bytes;
}

// The form text that precedes the file, as the store must receive it.
inline std::string FormPart(const std::string& token, const std::string& key, const std::string& type) {
  const std::string d = "----HYJA7712C1F664E4851AC95F3B87BEDACF0\r\n";
  return d + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" + token + "\r\n" + d +
         "Content-Disposition: form-data; name=\"key\"\r\n\r\n" + key + "\r\n" + d +
         "Content-Disposition: form-data; name=\"file\"; filename=\"" + key +
         "\"\r\nContent-Type: " + type + "\r\n\r\n";
}

// 1, 2, the percent of each whole 4096-byte step of the request body while
// at most 99, then 100.
inline std::vector<int> UploadProgress(size_t bodyBytes) {
  std::vector<int> expected{1, 2};
  for (size_t done = 4096; done <= bodyBytes; done += 4096) {
    int percent = static_cast<int>(static_cast<float>(done) / static_cast<float>(bodyBytes) * 98 + 2);
    if (percent <= 99) expected.push_back(percent);
  }
  expected.push_back(100);
  return expected;
}

class MediaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setShared(clock_);
    lmnet::SetMediaLocalPath(dir_.str());
    lmnet::ForgetTransferAddresses();
    lmnet::SetNavUploadServer({"127.0.0.1", store_.port()});
  }
  void TearDown() override {
    store_.release();
    EXPECT_TRUE(lmnet::WaitForTransferThreads());
    lmnet::SetTransferWaitObserver(nullptr);
    lmnet::HostResolver::setShared(nullptr);
    lmnet::SetNavUploadServer({lmnet::kDefaultUploadHost, lmnet::kDefaultUploadPort});
    lmnet::SetMediaLocalPath("");
    platform::Clock::setShared(nullptr);
  }

  // Runs one download to its end.
  std::shared_ptr<Recorder> download(const std::string& url) {
    auto recorder = std::make_shared<Recorder>();
    lmnet::DownloadFile(url, recorder);
    EXPECT_TRUE(recorder->awaitComplete());
    return recorder;
  }

  // The partial files in the local path.
  std::vector<std::filesystem::path> partialFiles() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      found.push_back(entry.path());
    return found;
  }

  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  lmtest::TempDir dir_;
  testpeers::FileStoreServer store_;
};

}  // namespace mediatest

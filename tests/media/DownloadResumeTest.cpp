// Interrupted downloads: what is kept, when it is resumed, and that kept bytes
// are never mixed with a reply they do not belong to.
#include <gtest/gtest.h>


#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

using lmnet::DownloadFile;

class DownloadResumeTest : public MediaFixture {
 protected:
  const std::string key_ = "image/jpeg/LM-2026-01-01_5_1767225600";
  const std::string bytes_ = Pattern(8000, 7);

  // Cuts a download of `url` after `bytes` body bytes; it must fail and keep
  // its bytes in one partial file.
  void cutAfter(const std::string& url, size_t bytes) {
    store_.setCutAfterBodyBytes(bytes);
    auto cut = download(url);
    store_.setCutAfterBodyBytes(std::nullopt);
    ASSERT_EQ(3001, cut->status());
    ASSERT_FALSE(cut->data().has_value());
    ASSERT_EQ(1u, partialFiles().size());
  }
};

TEST_F(DownloadResumeTest, ACutDownloadResumesWhereItStopped) {
  store_.put(key_, bytes_);
  const std::string url = store_.urlOf(key_);

  cutAfter(url, 3000);
  // A second cut keeps the resumed prefix together with the new bytes.
  store_.setCutAfterBodyBytes(2000);
  ASSERT_EQ(3001, download(url)->status());
  store_.setCutAfterBodyBytes(std::nullopt);
  ASSERT_EQ(1u, partialFiles().size());

  auto resumed = download(url);
  EXPECT_EQ(0, resumed->status());
  EXPECT_EQ(bytes_, resumed->data());
  EXPECT_TRUE(partialFiles().empty());

  auto requests = store_.requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_FALSE(requests[0].header("Range").has_value());
  EXPECT_EQ("bytes=3000-", requests[1].header("Range"));
  EXPECT_EQ("bytes=5000-", requests[2].header("Range"));
  EXPECT_EQ(206, requests[2].status);
}

TEST_F(DownloadResumeTest, KeptBytesAreNeverMixedWithAReplyTheyDoNotFit) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool succeeds;
  } cases[] = {
      {"the whole file instead of the rest", [&] { store_.setIgnoreRange(true); }, true},
      {"a range that starts elsewhere",
       [&] { store_.setContentRange("bytes 2000-7999/8000"); }, false},
      {"a range of another total", [&] { store_.setContentRange("bytes 3000-8999/9000"); },
       false},
  };
  store_.put(key_, bytes_);
  const std::string url = store_.urlOf(key_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cutAfter(url, 3000);
    c.arrange();
    auto recorder = download(url);
    store_.setIgnoreRange(false);
    store_.setContentRange(std::nullopt);
    if (c.succeeds) {
      EXPECT_EQ(0, recorder->status());
      EXPECT_EQ(bytes_, recorder->data());
    } else {
      EXPECT_EQ(3001, recorder->status());
      EXPECT_FALSE(recorder->data().has_value());
    }
    // Whatever happened, the kept bytes are gone and the next download asks
    // for the whole file.
    EXPECT_TRUE(partialFiles().empty());
    size_t before = store_.requestCount();
    EXPECT_EQ(bytes_, download(url)->data());
    EXPECT_FALSE(store_.requests().at(before).header("Range").has_value());
  }
}

TEST_F(DownloadResumeTest, KeptBytesServeOnlyTheUrlTheyCameFrom) {
  // Two stores hold different files under one key: both URLs give the same
  // partial-file key, but neither may resume with the other's bytes.
  testpeers::FileStoreServer other;
  const std::string otherBytes = Pattern(8000, 99);
  store_.put(key_, bytes_);
  other.put(key_, otherBytes);

  cutAfter(store_.urlOf(key_) + "?v=1", 3000);

  auto fromOther = download(other.urlOf(key_) + "?v=1");
  EXPECT_EQ(otherBytes, fromOther->data());
  EXPECT_FALSE(other.requests().at(0).header("Range").has_value());
  auto sameStoreOtherQuery = download(store_.urlOf(key_) + "?v=2");
  EXPECT_EQ(bytes_, sameStoreOtherQuery->data());
  EXPECT_FALSE(store_.requests().at(1).header("Range").has_value());

  ASSERT_EQ(1u, partialFiles().size());
  auto resumed = download(store_.urlOf(key_) + "?v=1");
  EXPECT_EQ(bytes_, resumed->data());
  EXPECT_EQ("bytes=3000-", store_.requests().at(2).header("Range"));
}

TEST_F(DownloadResumeTest, PartialFileNamesStayInsideTheLocalPath) {
  struct Case {
    std::string url;
    std::optional<std::string> key;
    std::string namePrefix;
  } cases[] = {
      {"http://h/a%2Fb%2Fc.jpg?x=1", "a_b_c.jpg", "a_b_c.jpg."},
      {"http://h/%2F..%2F..%2Fetc", "_.._.._etc", "_.._.._etc."},
      {"http://h/..", "..", "..."},
      {"http://h/.", ".", ".."},
      {"http://h/a%2fb~c!d%41", "a%2fb~c!d%41", "a_2fb_c_d_41."},
      {"http://h/a%2fb%zz", std::nullopt, ""},
      {"http://h/\xC3\xBC/x y", std::nullopt, ""},
      {"http://h", std::nullopt, ""},
      {"h/no-scheme", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.key, lmnet::ParseKeyFromUrl(c.url));
    auto name = lmnet::PartialFileName(c.url);
    if (!c.key) {
      EXPECT_FALSE(name.has_value());
      continue;
    }
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(0u, name->rfind(c.namePrefix, 0)) << *name;
    EXPECT_EQ(std::string::npos, name->find('/'));
    EXPECT_NE(".", *name);
    EXPECT_NE("..", *name);
  }

  // A peer's name with "%2F.." cut mid-way: the bytes stay in the local path.
  store_.put("/../../escape", bytes_);
  const std::string url = "http://127.0.0.1:" + std::to_string(store_.port()) +
                          "/%2F..%2F..%2Fescape";
  cutAfter(url, 3000);
  EXPECT_EQ(dir_.path(), partialFiles()[0].parent_path());
  EXPECT_EQ(bytes_, download(url)->data());
}

TEST_F(DownloadResumeTest, TwoDownloadsOfOneUrlBothEndWithTheWholeFile) {
  store_.put(key_, bytes_);
  const std::string url = store_.urlOf(key_);
  cutAfter(url, 3000);

  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  DownloadFile(url, first);
  DownloadFile(url, second);
  ASSERT_TRUE(first->awaitComplete());
  ASSERT_TRUE(second->awaitComplete());
  EXPECT_EQ(bytes_, first->data());
  EXPECT_EQ(bytes_, second->data());
  // The kept bytes went to exactly one of them.
  auto requests = store_.requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_NE(requests[1].header("Range").has_value(), requests[2].header("Range").has_value());
  EXPECT_TRUE(partialFiles().empty());
}

TEST_F(DownloadResumeTest, AStalledDownloadEndsAfterItsStallWindowKeepingItsBytes) {
  store_.put(key_, bytes_);
  const std::string url = store_.urlOf(key_);
  WaitCounter waits;
  lmnet::SetTransferWaitObserver([&](platform::Clock::TimePoint) { waits.add(); });
  store_.setHoldAfterBodyBytes(3000);

  auto recorder = std::make_shared<Recorder>();
  DownloadFile(url, recorder);
  ASSERT_TRUE(store_.awaitHeld());
  // Once the 3000 bytes were taken, the next wait is the stalled one.
  ASSERT_TRUE(recorder->awaitProgress(lmnet::TransferPercent(3000, 8000)));
  ASSERT_TRUE(waits.awaitMoreThan(waits.count()));
  clock_->advance(lmnet::kTransferStallWindow);

  ASSERT_TRUE(recorder->awaitComplete());
  EXPECT_EQ(3001, recorder->status());
  EXPECT_FALSE(recorder->data().has_value());
  store_.setHoldAfterBodyBytes(std::nullopt);
  store_.release();

  auto resumed = download(url);
  EXPECT_EQ(bytes_, resumed->data());
  EXPECT_EQ("bytes=3000-", store_.requests().at(1).header("Range"));
}

TEST_F(DownloadResumeTest, ATricklingDownloadIsCutWithinItsStallWindowKeepingItsBytes) {
  const std::string small = Pattern(100, 3);
  store_.put(key_, small);
  const std::string url = store_.urlOf(key_);
  WaitCounter waits;
  lmnet::SetTransferWaitObserver([&](platform::Clock::TimePoint) { waits.add(); });
  store_.setTrickle(true);

  // One byte a second: never idle, yet far below the low-speed limit.
  auto recorder = std::make_shared<Recorder>();
  const auto start = clock_->now();
  DownloadFile(url, recorder);
  ASSERT_TRUE(recorder->awaitProgressCount(2));
  for (size_t i = 0; i < small.size() && recorder->completions() == 0; ++i) {
    const size_t reports = recorder->progress().size();
    store_.trickle(1);
    // The byte was taken (one more report) and the next wait has begun.
    ASSERT_TRUE(recorder->awaitProgressCount(reports + 1));
    // The window may have closed as the byte came: then no wait follows.
    const int seen = waits.count();
    for (int tries = 0; tries < 200 && recorder->completions() == 0; ++tries)
      if (waits.awaitMoreThan(seen, 50ms)) break;
    if (recorder->completions() != 0) break;
    ASSERT_GT(waits.count(), seen);
    clock_->advance(1s);
  }
  ASSERT_TRUE(recorder->awaitComplete());
  EXPECT_EQ(3001, recorder->status());
  EXPECT_EQ(std::string(strerror(ETIMEDOUT)), recorder->text());
  EXPECT_FALSE(recorder->data().has_value());
  EXPECT_EQ(clock_->now() - start, lmnet::kTransferStallWindow);
  store_.setTrickle(false);

  // Every byte taken (one report each after 1 and 2; one a second, and
  // maybe one let out as the window closed) is kept: the next download asks
  // for the rest.
  const size_t taken = recorder->progress().size() - 2;
  EXPECT_GE(taken, static_cast<size_t>(lmnet::kTransferStallWindow / 1s));
  auto resumed = download(url);
  EXPECT_EQ(small, resumed->data());
  EXPECT_EQ("bytes=" + std::to_string(taken) + "-", store_.requests().at(1).header("Range"));
}

}  // namespace
}  // namespace mediatest

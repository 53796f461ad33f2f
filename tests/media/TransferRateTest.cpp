// Transfers end by their rate: a slow but live transfer of a large file
// finishes however long it takes, on virtual time, against a file store that
// moves 20 KiB a second both ways (far longer than any fixed limit of a few
// minutes would allow).
#include <gtest/gtest.h>

#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

constexpr size_t kFileBytes = 10 * 1024 * 1024;
constexpr size_t kBytesPerSecond = 20 * 1024;

class TransferRateTest : public MediaFixture {
 protected:
  // Moves the virtual clock a second each time the store waits for the next
  // one, until the transfer ends; the seconds it took.
  std::chrono::seconds runPaced(Recorder& recorder) {
    const auto start = clock_->now();
    while (recorder.completions() == 0)
      if (clock_->awaitWaiters(1, 20ms)) clock_->advance(1s);
    return std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - start);
  }
};

TEST_F(TransferRateTest, SlowButLiveTransfersOfTenMebibytesFinish) {
  const std::string bytes = Pattern(kFileBytes, 11);
  const auto expected = std::chrono::seconds(kFileBytes / kBytesPerSecond);
  store_.setPace(kBytesPerSecond);

  store_.put("down/big", bytes);
  auto down = std::make_shared<Recorder>();
  lmnet::DownloadFile(store_.urlOf("down/big"), down);
  const auto downSeconds = runPaced(*down);
  EXPECT_EQ(0, down->status()) << down->text();
  EXPECT_TRUE(down->data() == bytes);
  EXPECT_GE(downSeconds, expected - 1s);

  auto up = std::make_shared<Recorder>();
  lmnet::UploadFile(store_.issueToken(), "up/big", bytes.data(), static_cast<int64_t>(bytes.size()),
                    "image/jpeg", up);
  const auto upSeconds = runPaced(*up);
  EXPECT_EQ(0, up->status()) << up->text();
  EXPECT_TRUE(store_.file("up/big") == bytes);
  // The store's small window leaves a few seconds' worth in flight.
  EXPECT_GE(upSeconds, expected - 10s);
}

}  // namespace
}  // namespace mediatest

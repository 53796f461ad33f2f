#include "testpeers/community/SampleCommunity.h"

#include "testpeers/community/CommunityStore.h"

namespace testpeers {

SampleCommunity::SampleCommunity(SampleData data) : data_(std::move(data)) {}

SampleCommunity::SampleCommunity(SampleData data, std::unique_ptr<CommunityStore> store)
    : data_(std::move(data)), store_(std::move(store)) {}

SampleCommunity::~SampleCommunity() = default;

std::string SampleCommunity::writeError() const {
  std::lock_guard lock(mutex_);
  return writeError_;
}

bool SampleCommunity::commitLocked() {
  if (!store_) return true;
  if (store_->save(data_)) {
    writeError_.clear();
    return true;
  }
  writeError_ = store_->error();
  data_ = store_->saved();
  return false;
}

}  // namespace testpeers

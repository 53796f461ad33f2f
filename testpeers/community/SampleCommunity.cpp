/*
 * Builds a community from its data, an optional store and an optional picture folder, and answers
 * requests for kept pictures. pictureReply() copies the picture's SamplePicture under the lock,
 * then opens its file or store row outside it, so no lock is held while bytes stream;
 * commitLocked() is the step write() runs after each change.
 */
#include "testpeers/community/SampleCommunity.h"

#include "testpeers/community/CommunityStore.h"

namespace testpeers {

namespace {

std::shared_ptr<PictureFolder> temporaryFolder() {
  std::string ignored;  // no folder: no picture can be taken
  return PictureFolder::Temporary(ignored);
}

constexpr const char* kPictureType = "image/jpeg";

}  // namespace

// With no store every commit succeeds and storePath_ stays empty, so a picture naming a stored row
// answers 404.
SampleCommunity::SampleCommunity(SampleData data)
    : SampleCommunity(std::move(data), nullptr, temporaryFolder()) {}

SampleCommunity::SampleCommunity(SampleData data, std::unique_ptr<CommunityStore> store,
                                 std::shared_ptr<PictureFolder> pictures)
    : data_(std::move(data)),
      store_(std::move(store)),
      storePath_(store_ ? store_->path() : std::string()),
      pictures_(std::move(pictures)) {}

SampleCommunity::~SampleCommunity() = default;

std::string SampleCommunity::writeError() const {
  std::lock_guard lock(mutex_);
  return writeError_;
}

std::optional<PeerReply> SampleCommunity::pictureReply(const std::string& path) const {
  const auto where = read([&](const SampleData& data) -> std::optional<SamplePicture> {
    const auto it = data.uploads.find(path);
    if (it == data.uploads.end()) return std::nullopt;
    return it->second;
  });
  if (!where) return std::nullopt;
  const PeerReply gone = PeerReply::httpStatus(404, "not found");
  // Each reply opens the row anew and shares it into the reader, so the row stays open as long as
  // the streamed body can still be read.
  if (where->storedRow != 0) {
    std::shared_ptr<CommunityStore::StoredPicture> stored =
        storePath_.empty() ? nullptr
                           : CommunityStore::StoredPicture::Open(storePath_, where->storedRow);
    if (!stored) return gone;
    return PeerReply::streamed({static_cast<size_t>(where->size),
                                [stored](size_t offset, size_t n, std::string& to) {
                                  return stored->read(offset, n, to);
                                }},
                               kPictureType);
  }
  // The file name is the path's last part: "/uploads/a.jpg" gives "a.jpg"; with no '/' rfind gives
  // npos, and npos + 1 wraps to 0, so the whole path is used.
  auto picture = pictures_ ? pictures_->open(path.substr(path.rfind('/') + 1)) : std::nullopt;
  // A file whose size is not the one kept was changed behind the service.
  if (!picture || picture->size != static_cast<size_t>(where->size)) return gone;
  // Shared so the descriptor lives as long as the reader the streamed reply holds.
  auto file = std::make_shared<const PictureFolder::Picture>(std::move(*picture));
  return PeerReply::streamed(
      {file->size, [file](size_t offset, size_t n,
                          std::string& to) { return PictureFolder::read(*file, offset, n, to); }},
      kPictureType);
}

// A failed save puts data_ back to the store's saved copy, so memory matches the file again;
// writeError_ keeps the reason until a later commit is kept.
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

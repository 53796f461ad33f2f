// ImageDownloader: loads pictures by URL with a memory cache and a disk
// cache, for image views and buttons (see platform/ui/WebImage.h).
//
// - Only http and https URLs are fetched; anything else completes with no
//   image.
// - A picture found in the memory cache completes at once, on the calling
//   (main) thread; one found on disk or fetched completes later on the main
//   loop. Completions always run on the main thread.
// - Disk cache files are named after the SHA-256 of the URL (hex), so a
//   URL never becomes a path; they are written whole (temporary file, then
//   rename).
// - Downloads above DecodeLimits (bytes or pixels) and bodies that are no
//   PNG or JPEG complete with no image and are not cached.
// - Loads of the same URL in flight share one fetch. Dropping or cancelling
//   a load's token drops its completion: it never runs.
//
// Thread safety: main thread only (the HTTP client delivers there).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"

namespace platform {

class HttpClient;

class ImageDownloader : public std::enable_shared_from_this<ImageDownloader> {
 public:
  using Completion = std::function<void(std::shared_ptr<Image>)>;

  // Keeps a load alive; dropping it (or cancel()) drops the completion.
  class Load {
   public:
    Load(std::weak_ptr<ImageDownloader> owner, uint64_t id) : owner_(std::move(owner)), id_(id) {}
    ~Load() { cancel(); }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;
    void cancel();
    uint64_t id() const { return id_; }

   private:
    std::weak_ptr<ImageDownloader> owner_;
    uint64_t id_;
  };

  // `http` none: HttpClient::shared() at each fetch. `diskCache` empty:
  // <caches>/images.
  explicit ImageDownloader(std::shared_ptr<HttpClient> http = nullptr, std::filesystem::path diskCache = {},
                           DecodeLimits limits = {}, size_t memoryCapacity = 200);
  static std::shared_ptr<ImageDownloader> shared();
  static void setShared(std::shared_ptr<ImageDownloader> d);

  // Starts (or joins) a load; the returned token must be kept until the
  // completion runs. Returns none when the completion already ran (memory
  // hit, unusable URL: posted).
  [[nodiscard]] std::shared_ptr<Load> load(const std::string& url, Completion completion);

  std::shared_ptr<Image> memoryCached(const std::string& url) const;
  bool diskCached(const std::string& url) const;
  void clearMemory();
  void clearDisk();
  std::filesystem::path diskCacheDirectory() const;
  static std::string cacheFileName(const std::string& url);
  // Fetches started over the network (for tests of the caches).
  int networkFetches() const { return fetches_; }

 private:
  friend class Load;
  struct Waiter {
    uint64_t id;
    Completion completion;
  };
  void cancel(uint64_t id);
  void finish(const std::string& url, std::shared_ptr<Image> image);
  void remember(const std::string& url, const std::shared_ptr<Image>& image);
  void startFetch(const std::string& url);

  std::shared_ptr<HttpClient> http_;
  std::filesystem::path disk_;
  DecodeLimits limits_;
  size_t capacity_;
  std::list<std::pair<std::string, std::shared_ptr<Image>>> memory_;  // most recent first
  std::map<std::string, std::vector<Waiter>> waiting_;
  std::map<uint64_t, std::string> urlOf_;
  uint64_t nextId_ = 1;
  int fetches_ = 0;
};

}  // namespace platform

/*
 * Loads images for http URLs through a memory cache, a disk cache and the HTTP client. Loads of
 * one URL queue in waiting_ under it, and only the first starts the disk read or network fetch;
 * finish hands the single result to every queued completion. Each pending waiter has an id mapped
 * to its URL in urlOf_, which Load handles use to withdraw a completion without stopping the
 * fetch. Disk and network callbacks hold the downloader weakly, so results for a destroyed
 * downloader are dropped.
 */
#include "platform/image/ImageDownloader.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/core/Digest.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Url.h"
#include "platform/net/HttpClient.h"

namespace platform {

namespace {
std::mutex g_sharedMutex;
// Created on the first shared() call unless setShared installed one.
std::shared_ptr<ImageDownloader> g_shared;

std::optional<std::vector<uint8_t>> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

void ImageDownloader::Load::cancel() {
  // An id of 0 means already cancelled; cancelling again, or after the downloader is gone, does
  // nothing.
  if (id_ == 0) return;
  if (auto o = owner_.lock()) o->cancel(id_);
  id_ = 0;
}

ImageDownloader::ImageDownloader(std::shared_ptr<HttpClient> http, std::filesystem::path diskCache,
                                 DecodeLimits limits, size_t memoryCapacity)
    : http_(std::move(http)), disk_(std::move(diskCache)), limits_(limits), capacity_(memoryCapacity) {}

std::shared_ptr<ImageDownloader> ImageDownloader::shared() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_shared) g_shared = std::make_shared<ImageDownloader>();
  return g_shared;
}

void ImageDownloader::setShared(std::shared_ptr<ImageDownloader> d) {
  std::lock_guard lock(g_sharedMutex);
  g_shared = std::move(d);
}

std::filesystem::path ImageDownloader::diskCacheDirectory() const {
  // An empty path means the images folder under the caches directory.
  return disk_.empty() ? cachesDirectory() / "images" : disk_;
}

std::string ImageDownloader::cacheFileName(const std::string& url) {
  // Files are named by a digest of the URL, not by the URL itself.
  return sha256Hex(url);
}

std::shared_ptr<Image> ImageDownloader::memoryCached(const std::string& url) const {
  // Linear scan over entries kept most recently used first.
  for (auto& [u, img] : memory_)
    if (u == url) return img;
  return nullptr;
}

bool ImageDownloader::diskCached(const std::string& url) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(diskCacheDirectory() / cacheFileName(url), ec);
}

void ImageDownloader::clearMemory() { memory_.clear(); }

void ImageDownloader::clearDisk() {
  std::error_code ec;
  std::filesystem::remove_all(diskCacheDirectory(), ec);
}

// Moves the URL to the front, replacing any older entry, then drops least recently used entries
// beyond capacity; a capacity of 0 keeps nothing.
void ImageDownloader::remember(const std::string& url, const std::shared_ptr<Image>& image) {
  for (auto it = memory_.begin(); it != memory_.end(); ++it)
    if (it->first == url) {
      memory_.erase(it);
      break;
    }
  memory_.emplace_front(url, image);
  while (memory_.size() > capacity_) memory_.pop_back();
}

std::shared_ptr<ImageDownloader::Load> ImageDownloader::load(const std::string& url, Completion completion) {
  auto self = shared_from_this();
  // A non-http URL fails later through the main loop and gets no Load handle.
  if (!isHttpUrl(url)) {
    MainLoop::shared()->post([completion] {
      if (completion) completion(nullptr);
    });
    return nullptr;
  }
  // A memory hit calls the completion at once, on the calling thread, and refreshes its recency;
  // no handle is returned as nothing is pending.
  if (auto img = memoryCached(url)) {
    remember(url, img);
    if (completion) completion(img);
    return nullptr;
  }
  uint64_t id = nextId_++;
  urlOf_[id] = url;
  // Only the first waiter for a URL starts work; later ones join the list.
  bool started = waiting_.count(url) != 0;
  waiting_[url].push_back({id, std::move(completion)});
  if (!started) {
    auto file = diskCacheDirectory() / cacheFileName(url);
    // A disk hit is decoded now but delivered from the main loop, so completions run after load
    // returns, as for a fetch. A file that fails to decode falls through to the network.
    if (auto bytes = readAll(file)) {
      auto img = decodeImage(*bytes, 1.0, limits_);
      if (img) {
        img = img->withLabel(url);
        std::weak_ptr<ImageDownloader> weak = self;
        MainLoop::shared()->post([weak, url, img] {
          if (auto d = weak.lock()) {
            d->remember(url, img);
            d->finish(url, img);
          }
        });
        return std::make_shared<Load>(self, id);
      }
    }
    startFetch(url);
  }
  return std::make_shared<Load>(self, id);
}

void ImageDownloader::startFetch(const std::string& url) {
  auto http = http_ ? http_ : HttpClient::shared();
  ++fetches_;
  std::weak_ptr<ImageDownloader> weak = shared_from_this();
  // A body above the decode limit is refused anyway; stop it while it arrives.
  HttpRequestOptions bodyCap;
  bodyCap.maxBodyBytes = limits_.maxBytes;
  http->getData(
      url,
      [weak, url](const std::string& body, int) {
        auto d = weak.lock();
        if (!d) return;
        std::vector<uint8_t> bytes(body.begin(), body.end());
        auto img = decodeImage(bytes, 1.0, d->limits_);
        if (img) {
          img = img->withLabel(url);
          d->remember(url, img);
          std::error_code ec;
          auto dir = d->diskCacheDirectory();
          std::filesystem::create_directories(dir, ec);
          auto file = dir / cacheFileName(url);
          // Written under a temporary name and renamed, so the cache file name only ever holds a
          // complete body; a failed rename removes the temporary file.
          auto tmp = file;
          tmp += ".tmp";
          {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(body.data(), static_cast<std::streamsize>(body.size()));
          }
          std::filesystem::rename(tmp, file, ec);
          if (ec) std::filesystem::remove(tmp, ec);
        }
        // A body that does not decode is neither cached nor written, and every waiter gets
        // nullptr.
        d->finish(url, img);
      },
      [weak, url](const HttpError&) {
        if (auto d = weak.lock()) d->finish(url, nullptr);
      },
      bodyCap);
}

void ImageDownloader::finish(const std::string& url, std::shared_ptr<Image> image) {
  auto it = waiting_.find(url);
  if (it == waiting_.end()) return;
  // Waiters are moved out and the entry erased before any completion runs, so a completion that
  // loads the same URL starts a fresh request and one that cancels finds no id.
  auto waiters = std::move(it->second);
  waiting_.erase(it);
  for (auto& w : waiters) urlOf_.erase(w.id);
  for (auto& w : waiters)
    if (w.completion) w.completion(image);
}

void ImageDownloader::cancel(uint64_t id) {
  auto u = urlOf_.find(id);
  if (u == urlOf_.end()) return;
  // The list stays in waiting_ even when emptied, so a later load of that URL joins the running
  // fetch instead of starting another.
  auto& list = waiting_[u->second];
  list.erase(std::remove_if(list.begin(), list.end(), [id](const Waiter& w) { return w.id == id; }), list.end());
  // The fetch goes on (another load may want it); its result is still cached.
  urlOf_.erase(u);
}

}  // namespace platform

// The download side of the media benchmark: one download of `url` into a file
// of the cache directory `dir`, written whole and renamed into place, as the
// media cache keeps files. True when the file arrived whole.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "protocol-stack/Sockets/media/Updown.h"

namespace mediabench {

inline bool DownloadIntoCache(const std::string& url, const std::string& dir) {
  struct Saver : lmnet::IUpdownCallback {
    std::string dir;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool saved = false;
    int status = -1;
    void OnProgress(int) override {}
    void OnData(long size, const char* data) override {
      std::string temp = dir + "/bench-download.XXXXXX";
      int fd = ::mkstemp(temp.data());
      if (fd < 0) return;
      bool ok = ::write(fd, data, static_cast<size_t>(size)) == size;
      ok = ::close(fd) == 0 && ok;
      saved = ok && std::rename(temp.c_str(), (dir + "/bench-download").c_str()) == 0;
    }
    void OnComplete(int s, const char*) override {
      std::lock_guard lock(mutex);
      status = s;
      done = true;
      cv.notify_all();
    }
  };
  auto saver = std::make_shared<Saver>();
  saver->dir = dir;
  lmnet::DownloadFile(url, saver);
  std::unique_lock lock(saver->mutex);
  saver->cv.wait(lock, [&] { return saver->done; });
  return saver->status == 0 && saver->saved;
}

}  // namespace mediabench

// The media file commands: sending a file into a conversation and fetching
// one into the local media cache.
//
// CSendFileCommand runs three phases: "qnTkn" asks the server for an upload
// token; the file goes to the cloud file store with it (UploadFile, on the
// transfer's thread, whose progress reaches the listener); "qnUrl" asks for
// the stored file's address. On success a copy is written whole (temporary
// file, rename) into the media cache under the upload key with every "/" as
// "_", and the listener hears OnComplete(0, address). A failing phase ends it
// with OnComplete(status, cache path) and nothing cached; a "qnTkn" or "qnUrl"
// answer without a usable token or address ends it with 903. A send belongs
// to a store file (the one its message was saved in, see CCommand): when a
// phase ends after that file has closed (a logout), or it had closed before
// the send began, nothing more is asked, uploaded or cached and the send ends
// with OnComplete(10005, cache path), so that its message is neither marked
// nor published in the next user's session.
//
// CDownFileCommand fetches a file by its address into the media cache. On a
// thread of its own it answers OnComplete(0, path) at once when the cache
// already holds the file (no request), else it starts DownloadFile. The file
// arrives whole: it is written to a unique temporary file in the cache
// directory and renamed into place, so the final name only ever holds a
// complete file; a failed transfer or write leaves nothing and answers the
// failure (the transfer's status and text, or 3001 when the file could not be
// written).
//
// Media cache directory: <root>/<user>/Cache/<ConversationCategoryName>/
// <target>/<MediaTypeName>/, made when missing. A file type outside 1 to 3,
// no bytes to send, or a target id or cache file name that is empty, "." or
// ".." or holds "/", answers 10002 "Parameter error!" on the caller's thread
// and starts nothing. Without a cache directory (no user id, a directory that
// cannot be made) a send goes on without its copy and a fetch fails (3001).
//
// Threads: see CCommand; the listener is called on the network thread (token
// and address answers), the transfer's thread (progress, the end of a
// transfer) or the download command's own thread (a cached file), never on
// the caller's except for the 10002 answer. The listener must outlive the
// command's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "protocol-stack/Sockets/media/Updown.h"
#include "protocol-stack/lmsdk/Listeners.h"
#include "protocol-stack/lmsdk/client/CCommand.h"

namespace lmsdk {

struct CSendFileArgs {
  std::string rootDirectory;
  std::string targetId;
  int32_t conversationType = 1;
  int32_t fileType = 1;
  std::shared_ptr<const std::string> data;  // the file's bytes
  ImageListener* listener = nullptr;
  // The store file (CMessageStore::Generation) the send belongs to; none:
  // the one open at the send.
  std::optional<uint64_t> storeFile;
};

struct CDownFileArgs {
  std::string rootDirectory;
  std::string targetId;
  int32_t conversationType = 1;
  int32_t fileType = 1;
  std::string url;
  ImageListener* listener = nullptr;
};

// The cache directory of a conversation's media of one type, ending in "/",
// or "" when the root is empty or the user or target id is not a usable
// directory name.
std::string MediaCacheDirectory(const std::string& root, const std::string& userId,
                                int32_t conversationType, const std::string& targetId,
                                int32_t fileType);

// The file name of a download address: the address cut before its first "?",
// the text after its last "/", each "%2F" read as "/".
std::string UrlFileName(const std::string& url);
// UrlFileName with every "/" written as "_": the cache file's name (an upload
// key and its address give one name).
std::string CacheNameOfUrl(const std::string& url);

// What both media commands hold: the conversation, the file type, the cache
// root and the listener, which hears the transfer's progress.
class MediaCommandBase : public CCommand, public lmnet::IUpdownCallback {
 public:
  // The transfer's progress (transfer thread), passed to the listener.
  void OnProgress(int percent) override;

 protected:
  // Copies the fields every holder has.
  template <class Args>
  void TakeCommonArgs(const Args& args) {
    rootDirectory_ = args.rootDirectory;
    targetId_ = args.targetId;
    conversationType_ = args.conversationType;
    fileType_ = args.fileType;
    listener_ = args.listener;
  }
  // The cache directory + `name`, the directory made when missing; "" when
  // there is none.
  std::string CacheFilePath(const std::string& name) const;

  std::string targetId_;
  int32_t conversationType_ = 1;
  int32_t fileType_ = 1;
  std::string rootDirectory_;
  ImageListener* listener_ = nullptr;
  bool parameterError_ = false;
};

class CSendFileCommand final : public MediaCommandBase {
 public:
  void SetArgs(const CSendFileArgs& args);
  void Encode() override;

  // The upload's progress (transfer thread): none once the send's store
  // file has closed.
  void OnProgress(int percent) override;
  // The end of the upload (transfer thread).
  void OnComplete(int status, const char* text) override;
  void OnData(long, const char*) override {}

 protected:
  void Decode() override;
  void OnResult() override;

 private:
  enum Phase { kToken = 0, kUpload = 1, kAddress = 2 };
  void Finish(int status, const std::string& text);

  std::shared_ptr<const std::string> data_;
  std::string token_;
  std::string contentType_;
  std::string uploadKey_;
  std::string cachePath_;
  std::string resultText_;
  int32_t phase_ = kToken;
  bool fileClosed_ = false;  // its store file closed before the send began
};

class CDownFileCommand final : public MediaCommandBase {
 public:
  void SetArgs(const CDownFileArgs& args);
  void Encode() override;

  // The download's end (transfer thread).
  void OnComplete(int status, const char* text) override;
  void OnData(long size, const char* data) override;

 protected:
  void Decode() override {}
  void OnResult() override;

 private:
  // The command's own thread: answers a cached file or starts the download.
  void Run();

  std::string url_;
  std::string fileName_;
  std::string localPath_;
  bool cached_ = false;
  bool written_ = false;
  std::string answer_;  // the path, or the failure's text
};

}  // namespace lmsdk

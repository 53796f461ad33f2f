/*
 * Sends a file in three phases and fetches one into the media cache. A send asks the server for an
 * upload token, uploads the bytes through lmnet::UploadFile, then asks for the stored file's
 * address. Each phase ends in OnResult, which advances phase_ and calls Encode again, or ends
 * through Finish. A fetch answers from the cache or downloads on a thread of its own. Both build
 * cache paths from MediaCacheDirectory plus a name in which every '/' becomes '_', and both refuse
 * ids and names that are not single directory entries.
 */
#include "protocol-stack/lmsdk/client/MediaCommands.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "protocol-stack/lmsdk/CThread.h"
#include "protocol-stack/lmsdk/FileUtil.h"
#include "protocol-stack/lmsdk/TextUtil.h"
#include "protocol-stack/lmsdk/Topics.h"
#include "protocol-stack/lmsdk/TypeNames.h"
#include "protocol-stack/lmsdk/VerboseLog.h"
#include "protocol-stack/lmsdk/client/LucloudClient.h"
#include "protocol-stack/lmsdk/proto/messages.pb.h"

namespace lmsdk {

namespace pb = com::lucloud::sdk;

namespace {

// Types 1 to 3 pass; 0 or 4, for example, is a parameter error.
bool IsFileType(int32_t type) { return type >= 1 && type <= 3; }

// A name that stays one entry inside its directory.
bool IsEntryName(const std::string& name) {
  // Refusing "", ".", ".." and any '/' keeps a joined path from leaving the cache directory or
  // nesting inside it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsRegularFile(const std::string& path) {
  // stat follows links, and only a regular file counts, so a directory at the path is not taken as
  // cached.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string SlashesAsUnderscores(std::string text) {
  for (char& c : text)
    if (c == '/') c = '_';
  return text;
}

// Writes the cache file whole; logs when it cannot.
bool WriteCacheFile(int line, const std::string& path, const char* data, size_t size) {
  if (WriteFileWhole(path, {std::string_view(data, size)})) return true;
  // errno is read at once, before the logging call can change it.
  int error = errno;
  LogLine(line, "open cache file [%s] failed [%d:%s]\n\n", path.c_str(), error, strerror(error));
  return false;
}

// Runs a download command's first step on a thread of its own.
class DownFileThread final : public CThread {
 public:
  // The thread holds the command, and run_ captures it as well, so the command lives while the
  // thread runs.
  DownFileThread(std::shared_ptr<CDownFileCommand> command, std::function<void()> run)
      : command_(std::move(command)), run_(std::move(run)) {}

 protected:
  void Run() override { run_(); }
  void OnFinished() override {
    // Both members hold the command, so both are cleared to release it once the thread ends.
    run_ = nullptr;
    command_.reset();
  }

 private:
  std::shared_ptr<CDownFileCommand> command_;
  std::function<void()> run_;
};

}  // namespace

std::string MediaCacheDirectory(const std::string& root, const std::string& userId,
                                int32_t conversationType, const std::string& targetId,
                                int32_t fileType) {
  // For example, a user id of "" (no user yet) gives "" and so no cache.
  if (root.empty() || !IsEntryName(userId) || !IsEntryName(targetId)) return "";
  // Example: root "/r", user "u" and target "t" give "/r/u/Cache/<category>/t/<type>/".
  return root + "/" + userId + "/Cache/" + ConversationCategoryName(conversationType) + "/" +
         targetId + "/" + MediaTypeName(fileType) + "/";
}

std::string UrlFileName(const std::string& url) {
  std::string name = url.substr(0, url.find('?'));
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  ReplaceAll(name, "%2F", "/");
  return name;
}

std::string CacheNameOfUrl(const std::string& url) { return SlashesAsUnderscores(UrlFileName(url)); }

void MediaCommandBase::OnProgress(int percent) {
  if (listener_ != nullptr) listener_->OnProgress(percent);
}

std::string MediaCommandBase::CacheFilePath(const std::string& name) const {
  std::string dir =
      MediaCacheDirectory(rootDirectory_, currentUserId_, conversationType_, targetId_, fileType_);
  // If the directory cannot be made, the result is "" and callers treat that as no cache.
  return !dir.empty() && MakeDirectories(dir, 0777) ? dir + name : std::string();
}

// ---- sending a file --------------------------------------------------------

void CSendFileCommand::SetArgs(const CSendFileArgs& args) {
  TakeCommonArgs(args);
  data_ = args.data;
  contentType_ = MimeTypeOf(fileType_);
  uploadKey_ = MakeMediaKey(fileType_, currentUserId_);
  // A store file that is given but no longer held marks the send closed; Encode still checks for
  // parameter errors first.
  if (args.storeFile && !BelongToFile(*args.storeFile)) fileClosed_ = true;
  parameterError_ = !IsFileType(fileType_) || !IsEntryName(targetId_) || !data_ || data_->empty();
  if (parameterError_) return;
  // Without a cache directory (no user yet) the file is sent all the same.
  cachePath_ = CacheFilePath(SlashesAsUnderscores(uploadKey_));
  // The cache path is the answer of any failing phase; the address replaces it only in kAddress.
  resultText_ = cachePath_;
}

void CSendFileCommand::Encode() {
  if (parameterError_) {
    Finish(kStatusParameterError, kParameterErrorText);
    return;
  }
  if (fileClosed_) {
    Finish(kStatusStoreClosed, cachePath_);
    return;
  }
  switch (phase_) {
    case kToken: {
      pb::GetQNupTokenInput body;
      body.set_type(static_cast<pb::FileType>(fileType_));
      // The answer comes through Decode and then OnResult.
      Query(topics::kQnTkn, "", 0, body);
      break;
    }
    case kUpload: {
      auto self = std::static_pointer_cast<CSendFileCommand>(shared_from_this());
      // The command passes itself as the callback, which keeps it alive during the upload;
      // progress and the end arrive on the transfer's thread.
      lmnet::UploadFile(token_, uploadKey_, data_, contentType_, std::move(self));
      break;
    }
    case kAddress: {
      pb::GetQNdownloadUrlInput body;
      body.set_type(static_cast<pb::FileType>(fileType_));
      body.set_key(uploadKey_);
      Query(topics::kQnUrl, "", 0, body);
      break;
    }
  }
}

void CSendFileCommand::Decode() {
  // On a missing or unparsable reply, token_ or resultText_ stays empty or stale. OnResult then
  // turns a 0 status into kStatusNoPayload.
  if (!HasReply()) return;
  if (phase_ == kToken) {
    pb::GetQNupTokenOutput reply;
    reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
    token_ = reply.token();
  } else if (phase_ == kAddress) {
    pb::GetQNdownloadUrlOutput reply;
    reply.ParsePartialFromArray(Reply().data(), static_cast<int>(Reply().size()));
    resultText_ = reply.url();
  }
}

void CSendFileCommand::OnProgress(int percent) {
  // HoldStoreFile's result is used only as a test, so progress stops once the file closes.
  if (HoldStoreFile()) MediaCommandBase::OnProgress(percent);
}

void CSendFileCommand::OnComplete(int status, const char* text) {
  // The end of the upload phase: no reply to decode, no server time.
  LogLine(__LINE__, "BizCallback:upload %d, %s \n\n", status, text ? text : "");
  // The upload's status drives OnResult just as a server answer does.
  status_ = status;
  OnResult();
}

void CSendFileCommand::OnResult() {
  FreeReply();
  // A phase that ends after the send's store file has closed (a logout):
  // the message it is for is no message of the user connected now.
  if (!HoldStoreFile()) {
    LogLine(__LINE__, "media send ended: its store closed (%d)\n", status_);
    return Finish(kStatusStoreClosed, cachePath_);
  }
  switch (phase_) {
    case kToken:
      // Without a token the store would refuse the upload anyway.
      if (status_ == 0 && token_.empty()) status_ = kStatusNoPayload;
      if (status_ != 0) return Finish(status_, cachePath_);
      phase_ = kUpload;
      // Encode then runs the next phase, so the chain is kToken, kUpload, kAddress.
      Encode();
      return;
    case kUpload:
      if (status_ != 0) return Finish(status_, cachePath_);
      phase_ = kAddress;
      Encode();
      return;
    case kAddress: {
      if (status_ == 0 && !lmnet::IsFetchableMediaUrl(resultText_)) status_ = kStatusNoPayload;
      if (status_ != 0) return Finish(status_, cachePath_);
      // A failed cache write is only logged; the send still ends 0 with the address.
      if (!cachePath_.empty()) WriteCacheFile(__LINE__, cachePath_, data_->data(), data_->size());
      Finish(0, resultText_);
      return;
    }
  }
}

void CSendFileCommand::Finish(int status, const std::string& text) {
  if (listener_ != nullptr) listener_->OnComplete(status, text.c_str());
}

// ---- fetching a file -------------------------------------------------------

void CDownFileCommand::SetArgs(const CDownFileArgs& args) {
  TakeCommonArgs(args);
  url_ = args.url;
  fileName_ = UrlFileName(url_);
  std::string name = SlashesAsUnderscores(fileName_);
  // For example, a url ending in "/" gives an empty name and a parameter error.
  parameterError_ = !IsFileType(fileType_) || !IsEntryName(targetId_) || !IsEntryName(name);
  if (parameterError_) return;
  localPath_ = CacheFilePath(name);
}

void CDownFileCommand::Encode() {
  // Reset on each Encode, so only this run's cache hit counts.
  cached_ = false;
  if (parameterError_) {
    status_ = kStatusParameterError;
    answer_ = kParameterErrorText;
    OnResult();
    return;
  }
  auto self = std::static_pointer_cast<CDownFileCommand>(shared_from_this());
  auto thread = std::make_shared<DownFileThread>(self, [self] { self->Run(); });
  // A thread that does not start is answered on the caller's thread.
  if (thread->Start() != 0) {
    status_ = kStatusNetUnavailable;
    answer_ = "could not start transfer";
    OnResult();
  }
}

void CDownFileCommand::Run() {
  // A cached regular file answers 0 with its path, and no request is made.
  if (!localPath_.empty() && IsRegularFile(localPath_)) {
    cached_ = true;
    status_ = 0;
    answer_ = localPath_;
    OnResult();
    return;
  }
  if (localPath_.empty()) {
    // No cache directory: there is nowhere to put the file.
    status_ = kStatusNetUnavailable;
    answer_ = "cache directory not available";
    OnResult();
    return;
  }
  // From here the download's thread owns the command's end.
  lmnet::DownloadFile(url_, std::static_pointer_cast<CDownFileCommand>(shared_from_this()));
}

void CDownFileCommand::OnData(long size, const char* data) {
  // Each call writes the file whole with this chunk, and written_ keeps only the last call's
  // outcome.
  written_ = WriteCacheFile(__LINE__, localPath_, data, static_cast<size_t>(size));
}

void CDownFileCommand::OnComplete(int status, const char* text) {
  status_ = status;
  // Success with nothing written, because no data came or the write failed, becomes
  // kStatusNetUnavailable.
  if (status == 0 && !written_) {
    status_ = kStatusNetUnavailable;
    answer_ = "cache file not written";
  } else {
    // A failure answers the transfer's own text, or "" when that text is null.
    answer_ = status == 0 ? localPath_ : (text ? text : "");
  }
  OnResult();
}

void CDownFileCommand::OnResult() {
  if (listener_ != nullptr) listener_->OnComplete(status_, answer_.c_str());
}

}  // namespace lmsdk

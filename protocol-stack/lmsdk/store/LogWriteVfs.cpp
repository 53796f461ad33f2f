#include "protocol-stack/lmsdk/store/LogWriteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace lmsdk {
namespace {

constexpr char kName[] = "lm-log-write";

// Bytes of one write to the inner file: the default VFS writes at most
// 128 KiB - 1 a call (SQLite itself never writes more than a page).
constexpr size_t kMaxWriteBytes = 64 * 1024;

sqlite3_vfs* g_inner = nullptr;  // the VFS underneath; set once at registration
sqlite3_vfs g_vfs{};

// A log file: ours in front, the inner VFS's file right after it (szOsFile
// covers both). Database and other files are the inner VFS's own, unwrapped.
struct LogFile {
  sqlite3_file base;  // first: SQLite sees a LogFile as a sqlite3_file
  std::vector<unsigned char> pending;
  sqlite3_int64 pendingAt = 0;       // file offset of pending[0]
  bool commitHeaderPending = false;  // the last bytes taken were a commit frame's header

  sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  const sqlite3_io_methods* innerMethods() { return inner()->pMethods; }

  int flush() {
    commitHeaderPending = false;
    if (pending.empty()) return SQLITE_OK;
    int rc = SQLITE_OK;
    for (size_t done = 0; rc == SQLITE_OK && done < pending.size(); done += kMaxWriteBytes) {
      const size_t amount = std::min(kMaxWriteBytes, pending.size() - done);
      rc = innerMethods()->xWrite(inner(), pending.data() + done, static_cast<int>(amount),
                                  pendingAt + static_cast<sqlite3_int64>(done));
    }
    pending.clear();
    return rc;
  }
};

LogFile* Log(sqlite3_file* f) {
  return reinterpret_cast<LogFile*>(f);
}

int LogWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* log = Log(f);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // SQLite writes a frame's header, then its page: the page after a
  // commit frame's header is the last write of its commit.
  const bool endsCommit = log->commitHeaderPending;
  const bool commitHeader =
      amount == kLogFrameHeaderBytes && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  if (!log->pending.empty() &&
      offset != log->pendingAt + static_cast<sqlite3_int64>(log->pending.size())) {
    // Not an append (a frame of this transaction written again, or the
    // frames of a transaction rolled back after it spilled, now written
    // over): what waits goes first, and this write starts what waits next.
    if (const int rc = log->flush(); rc != SQLITE_OK) return rc;
  }
  if (log->pending.empty()) log->pendingAt = offset;
  log->pending.insert(log->pending.end(), bytes, bytes + amount);
  int rc = SQLITE_OK;
  if (endsCommit || log->pending.size() >= kLogWriteMaxPending) rc = log->flush();
  // Set after any flush, which clears it: whichever way this header went,
  // its page ends the commit.
  log->commitHeaderPending = commitHeader;
  return rc;
}

int LogClose(sqlite3_file* f) {
  LogFile* log = Log(f);
  const int flushed = log->flush();
  const int closed = log->innerMethods()->xClose(log->inner());
  log->~LogFile();
  return flushed != SQLITE_OK ? flushed : closed;
}

// Every other call on a log first writes what waits, then goes to the inner file.
template <auto Method, typename... Args>
int Flushed(sqlite3_file* f, Args... args) {
  LogFile* log = Log(f);
  if (const int rc = log->flush(); rc != SQLITE_OK) return rc;
  return (log->innerMethods()->*Method)(log->inner(), args...);
}

template <auto Method, typename... Args>
auto Forwarded(sqlite3_file* f, Args... args) {
  LogFile* log = Log(f);
  return (log->innerMethods()->*Method)(log->inner(), args...);
}

const sqlite3_io_methods kLogMethods = [] {
  using M = sqlite3_io_methods;
  M m{};
  m.iVersion = 1;  // a log has no shared memory and is not mapped
  m.xClose = &LogClose;
  m.xRead = &Flushed<&M::xRead, void*, int, sqlite3_int64>;
  m.xWrite = &LogWrite;
  m.xTruncate = &Flushed<&M::xTruncate, sqlite3_int64>;
  m.xSync = &Flushed<&M::xSync, int>;
  m.xFileSize = &Flushed<&M::xFileSize, sqlite3_int64*>;
  m.xLock = &Flushed<&M::xLock, int>;
  m.xUnlock = &Flushed<&M::xUnlock, int>;
  m.xCheckReservedLock = &Flushed<&M::xCheckReservedLock, int*>;
  m.xFileControl = &Flushed<&M::xFileControl, int, void*>;
  m.xSectorSize = &Forwarded<&M::xSectorSize>;
  m.xDeviceCharacteristics = &Forwarded<&M::xDeviceCharacteristics>;
  return m;
}();

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  if ((flags & SQLITE_OPEN_WAL) == 0) return g_inner->xOpen(g_inner, name, f, flags, outFlags);
  auto* log = new (f) LogFile{};  // pMethods null until the inner file is open
  const int rc = g_inner->xOpen(g_inner, name, log->inner(), flags, outFlags);
  if (log->inner()->pMethods == nullptr) {
    // Nothing to close: SQLite calls no method of a file whose pMethods is null.
    log->~LogFile();
    return rc;
  }
  log->base.pMethods = &kLogMethods;
  return rc;
}

void Register() {
  g_inner = sqlite3_vfs_find(nullptr);
  g_vfs.iVersion = 2;
  // Room for a log's wrapper in front of the inner file; other files use
  // only the inner file's part of it.
  g_vfs.szOsFile = static_cast<int>(sizeof(LogFile)) + g_inner->szOsFile;
  g_vfs.mxPathname = g_inner->mxPathname;
  g_vfs.zName = kName;
  g_vfs.xOpen = &Open;
  g_vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
    return g_inner->xDelete(g_inner, name, syncDir);
  };
  g_vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_inner->xAccess(g_inner, name, flags, out);
  };
  g_vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
    return g_inner->xFullPathname(g_inner, name, size, out);
  };
  g_vfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return g_inner->xDlOpen(g_inner, name); };
  g_vfs.xDlError = [](sqlite3_vfs*, int size, char* out) { g_inner->xDlError(g_inner, size, out); };
  g_vfs.xDlSym = [](sqlite3_vfs*, void* lib, const char* symbol) {
    return g_inner->xDlSym(g_inner, lib, symbol);
  };
  g_vfs.xDlClose = [](sqlite3_vfs*, void* lib) { g_inner->xDlClose(g_inner, lib); };
  g_vfs.xRandomness = [](sqlite3_vfs*, int size, char* out) {
    return g_inner->xRandomness(g_inner, size, out);
  };
  g_vfs.xSleep = [](sqlite3_vfs*, int us) { return g_inner->xSleep(g_inner, us); };
  g_vfs.xCurrentTime = [](sqlite3_vfs*, double* out) {
    return g_inner->xCurrentTime(g_inner, out);
  };
  g_vfs.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
    return g_inner->xGetLastError(g_inner, size, out);
  };
  g_vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
    return g_inner->xCurrentTimeInt64(g_inner, out);
  };
  sqlite3_vfs_register(&g_vfs, 0);
}

}  // namespace

const char* LogWriteVfsName() {
  static std::once_flag once;
  std::call_once(once, Register);
  return kName;
}

}  // namespace lmsdk

// A disk that refuses some writes, for SQLite: for its lifetime the
// process's default VFS, passing every call to the VFS it replaced except
// the writes its faults refuse. Tests make a full disk with it without
// filling one.
//
// The faults run on whichever thread SQLite writes from (a store's writer or
// checkpoint thread); what they share with the test is theirs to guard.
// One FaultyDisk at a time; it must outlive every connection opened under it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <utility>

namespace lmtest {

class FaultyDisk {
 public:
  struct Faults {
    // The error a write to a file opened with `openFlags` fails with instead
    // of being written (SQLITE_OK: it is written). None: every write is.
    std::function<int(int openFlags)> write;
    // Likewise for mapping a region of a shared index (SQLite grows the
    // index by writing it).
    std::function<int()> mapSharedIndex;
  };

  explicit FaultyDisk(Faults faults) : faults_(std::move(faults)) {
    previousDefault_ = sqlite3_vfs_find(nullptr);
    real_ = previousDefault_;
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "lm-test-faulty-disk";
    vfs_.pAppData = this;
    vfs_.xOpen = &FaultyDisk::open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return real(v)->xDelete(real(v), n, s); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* r) {
      return real(v)->xAccess(real(v), n, f, r);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return real(v)->xFullPathname(real(v), n, size, out);
    };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return real(v)->xRandomness(real(v), n, out); };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return real(v)->xSleep(real(v), us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return real(v)->xCurrentTime(real(v), t); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return real(v)->xGetLastError(real(v), n, out); };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
      return real(v)->xCurrentTimeInt64(real(v), t);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultyDisk() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(previousDefault_, 1);
  }
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

 private:
  // SQLite's room for one open file: ours, then the real VFS's file.
  struct File {
    sqlite3_file base;
    FaultyDisk* owner;
    int openFlags;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_vfs* real(sqlite3_vfs* v) { return static_cast<FaultyDisk*>(v->pAppData)->real_; }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }
  static File* ours(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = ours(f);
    file->base.pMethods = nullptr;
    file->owner = static_cast<FaultyDisk*>(v->pAppData);
    file->openFlags = flags;
    const int rc = real(v)->xOpen(real(v), name, file->real(), flags, outFlags);
    if (file->real()->pMethods == nullptr) return rc;
    static const sqlite3_io_methods methods = makeMethods();
    file->base.pMethods = &methods;
    return rc;
  }

  static sqlite3_io_methods makeMethods() {
    sqlite3_io_methods m{};
    m.iVersion = 2;
    m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
      return real(f)->pMethods->xRead(real(f), out, n, at);
    };
    m.xWrite = [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
      const Faults& faults = ours(f)->owner->faults_;
      if (faults.write) {
        const int refused = faults.write(ours(f)->openFlags);
        if (refused != SQLITE_OK) return refused;
      }
      return real(f)->pMethods->xWrite(real(f), in, n, at);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
    m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
    m.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return real(f)->pMethods->xCheckReservedLock(real(f), out);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return real(f)->pMethods->xFileControl(real(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
    m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      const Faults& faults = ours(f)->owner->faults_;
      if (faults.mapSharedIndex) {
        const int refused = faults.mapSharedIndex();
        if (refused != SQLITE_OK) return refused;
      }
      return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); };
    return m;
  }

  Faults faults_;
  sqlite3_vfs* previousDefault_ = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
};

}  // namespace lmtest

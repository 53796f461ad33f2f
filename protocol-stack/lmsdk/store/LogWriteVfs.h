// The SQLite VFS every store connection opens with: the process's default
// VFS, except that a write-ahead log's frames reach the file with one write
// call per commit instead of two per page.
//
// SQLite writes a log frame as two calls (its 24-byte header, then the page)
// and a commit is a run of such frames appended one after another; each call
// costs a system call, which on small commits is most of their time. Here the
// appended bytes of a transaction wait in memory and are written together
// when the frame that commits it has been handed over, before SQLite marks the
// frames committed in the shared index, so no other connection can read a
// committed frame that is not in the file. What waits is also written before
// any other call on the log (read, sync, truncate, size, close, control) and
// before a write that does not append to it, and once kLogWriteMaxPending
// bytes wait; the order of bytes reaching the file is unchanged. A failed
// write is reported by the call that flushes: for a commit, the commit fails.
//
// Durability is the connection's as before: with synchronous=NORMAL no call
// syncs at a commit, the checkpoint syncs the log before copying it.
//
// Thread safety: registration is once per process and thread safe; a file is
// used by one connection at a time, as SQLite does.
#pragma once

#include <cstddef>

namespace lmsdk {

// Registers the VFS (once, over the default VFS of that moment, not as the
// default) and returns its name for sqlite3_open_v2.
const char* LogWriteVfsName();

// Bytes of a log frame's header, in front of its page: page number, then
// (bytes 4-7) the database's size in pages, nonzero only in the frame that
// commits a transaction, then salts and checksums.
inline constexpr int kLogFrameHeaderBytes = 24;

// Bytes of a log's appended frames kept before they are written without
// waiting for their commit (a transaction larger than this writes in parts).
inline constexpr size_t kLogWriteMaxPending = 1 << 20;

}  // namespace lmsdk

// The one way bytes reach a file from mmio and the plain file routines, so
// a full disk (real or injected by the test interface) looks the same
// everywhere: as many bytes as fitted, then -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::files {

// Writes n bytes at file offset pos of descriptor fd (pwrite, retried on
// EINTR and partial writes).  Returns the bytes written, or -1 when not one
// could be written (errno says why; ENOSPC for the injected full disk).
// Bytes that overwrite what the file already holds are never refused by
// the injected fault; bytes that make the file longer use up its budget.
int64_t WriteAt(int fd, const void *data, size_t n, int64_t pos);

// Makes sure the disk holds blocks for the file bytes [pos, pos + n)
// (posix_fallocate: the file grows to pos + n when shorter, new bytes read as
// zeros), so that storing into a shared mapping of them can never meet a full
// disk.  The injected full disk refuses what would pass its budget.  Returns
// 0, or -1 with errno (ENOSPC when the room is lacking).
int ReserveAt(int fd, int64_t pos, int64_t n);

// Reads up to n bytes at pos (pread, retried on EINTR and partial reads);
// returns the bytes read (0 at the end) or -1.
int64_t ReadAt(int fd, void *data, size_t n, int64_t pos);

// Opens an existing or new regular file without blocking on a FIFO or
// device; anything but a regular file is refused (errno EISDIR for a folder,
// EINVAL otherwise).  Returns the descriptor (close-on-exec) or -1.
int OpenRegular(const char *path, int openFlags, int createMode);

}  // namespace plat::files

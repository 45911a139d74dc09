// Plain file I/O on descriptors.  Only descriptors opened here are accepted,
// so a stale or foreign HFILE can never close or write someone else's file.
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "write_path.h"

namespace {

// Opens, reads, writes, seeks and closes files through descriptors recorded in g_open. _lopen and
// _lcreat add to the set through Remember, the other calls check it through Known, and _lclose
// removes the entry. Reads and writes share ReadCurrent and WriteCurrent, which work at the
// descriptor's own offset and then advance it.
std::set<int> g_open;

bool Known(HFILE f) { return f >= 0 && g_open.count(f) != 0; }

HFILE Remember(int fd) {
    if (fd < 0) return HFILE_ERROR;
    g_open.insert(fd);
    return fd;
}

LONG ReadCurrent(HFILE file, void *buffer, size_t count) {
    if (!Known(file) || (count && !buffer)) return -1;
    off_t at = lseek(file, 0, SEEK_CUR);
    if (at < 0) return -1;
    int64_t n = plat::files::ReadAt(file, buffer, count, at);
    // Only the bytes obtained count: asking for 100 at offset 40 and getting 30 leaves the offset
    // at 70. End of file or an error skips this move.
    if (n > 0) lseek(file, at + n, SEEK_SET);
    return (LONG)n;
}

LONG WriteCurrent(HFILE file, const void *buffer, size_t count) {
    if (!Known(file) || (count && !buffer)) return -1;
    if (count == 0) return 0;
    off_t at = lseek(file, 0, SEEK_CUR);
    if (at < 0) return -1;
    int64_t n = plat::files::WriteAt(file, buffer, count, at);
    if (n > 0) lseek(file, at + n, SEEK_SET);
    return (LONG)n;
}

}  // namespace

HFILE WINAPI _lopen(LPCSTR path, int mode) {
    int access;
    // Only the low two bits choose the access; the value 3 is refused.
    switch (mode & 3) {
    case OF_READ: access = O_RDONLY; break;
    case OF_WRITE: access = O_WRONLY; break;
    case OF_READWRITE: access = O_RDWR; break;
    default: return HFILE_ERROR;
    }
    return Remember(plat::files::OpenRegular(path, access, 0));
}

HFILE WINAPI _lcreat(LPCSTR path, int attribute) {
    mode_t mode = (attribute & 1) ? 0444 : 0666;
    return Remember(plat::files::OpenRegular(path, O_RDWR | O_CREAT | O_TRUNC, (int)mode));
}

// Failure comes back as -1 cast to UINT, so a test for below zero cannot detect it.
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count) {
    if (count > (UINT)LONG_MAX) count = (UINT)LONG_MAX;
    return (UINT)ReadCurrent(file, buffer, count);
}

UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count) {
    if (count > (UINT)LONG_MAX) count = (UINT)LONG_MAX;
    return (UINT)WriteCurrent(file, buffer, count);
}

LONG WINAPI _hread(HFILE file, LPVOID buffer, LONG count) {
    // A negative count would become a huge size_t, so it is refused before the cast.
    return count < 0 ? -1 : ReadCurrent(file, buffer, (size_t)count);
}

LONG WINAPI _hwrite(HFILE file, LPCSTR buffer, LONG count) {
    return count < 0 ? -1 : WriteCurrent(file, buffer, (size_t)count);
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
    if (!Known(file) || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)) return HFILE_ERROR;
    off_t at = lseek(file, offset, origin);
    if (at < 0 || at > LONG_MAX) return HFILE_ERROR;
    return (LONG)at;
}

HFILE WINAPI _lclose(HFILE file) {
    if (!Known(file)) return HFILE_ERROR;
    // Forgotten before closing, because the system may reuse the number at once. EINTR counts as
    // closed: on Linux the descriptor is already released, and a retry could hit another file.
    g_open.erase(file);
    return close(file) == 0 || errno == EINTR ? 0 : HFILE_ERROR;
}

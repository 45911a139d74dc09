/*
 * Moves bytes between buffers and descriptors at explicit offsets, and opens the regular files
 * they belong to. Both WriteAt and ReserveAt first ask AllowedBytes how much the simulated disk
 * can take, then do the system call, then pass the earlier file length to Spend, which charges the
 * growth. The budget is process-wide, shared by all descriptors and guarded by one mutex;
 * TestDiskFullAfter sets it.
 */
#include "write_path.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/test_kernel.h"

namespace plat::files {
namespace {

std::mutex g_budgetLock;
int64_t g_budget = -1;  // bytes that may still extend files; < 0: no fault

// How many of the n bytes at pos may be written under the budget; sets
// sizeBefore (the file's length) when the budget is in force, else -1.
size_t AllowedBytes(int fd, size_t n, int64_t pos, int64_t &sizeBefore) {
    std::lock_guard<std::mutex> hold(g_budgetLock);
    sizeBefore = -1;
    if (g_budget < 0) return n;
    struct stat st;
    // If the length cannot be read it counts as 0, so all n bytes are treated as growth.
    sizeBefore = fstat(fd, &st) == 0 ? (int64_t)st.st_size : 0;
    int64_t inside = sizeBefore > pos ? std::min<int64_t>(sizeBefore - pos, (int64_t)n) : 0;
    int64_t beyond = (int64_t)n - inside;
    // With 100 bytes in the file, pos 90, n 30 and a budget of 5, 10 bytes overwrite and 20
    // extend, so 15 are allowed.
    return (size_t)(inside + std::min(beyond, g_budget));
}

// Takes the bytes that made the file longer out of the budget.
void Spend(int64_t pos, int64_t written, int64_t sizeBefore) {
    std::lock_guard<std::mutex> hold(g_budgetLock);
    if (g_budget < 0 || sizeBefore < 0) return;
    // A gap between the old end and pos is not charged: only bytes actually written past both
    // count.
    int64_t grown = pos + written - std::max(pos, sizeBefore);
    if (grown > 0) g_budget = std::max<int64_t>(0, g_budget - grown);
}

}  // namespace

int64_t WriteAt(int fd, const void *data, size_t n, int64_t pos) {
    if (n == 0) return 0;
    if (pos < 0) {
        errno = EINVAL;
        return -1;
    }
    int64_t sizeBefore;
    size_t allowed = AllowedBytes(fd, n, pos, sizeBefore);
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    int error = 0;
    while (done < allowed) {
        ssize_t r = pwrite(fd, p + done, allowed - done, (off_t)(pos + (int64_t)done));
        if (r < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        // Without this exit, a write that makes no progress would loop forever.
        if (r == 0) {
            error = ENOSPC;
            break;
        }
        done += (size_t)r;
    }
    Spend(pos, (int64_t)done, sizeBefore);
    // An error after some progress is dropped in favour of the short count. No error and no
    // progress means the budget allowed nothing.
    if (done == 0) {
        errno = error ? error : ENOSPC;
        return -1;
    }
    return (int64_t)done;
}

int ReserveAt(int fd, int64_t pos, int64_t n) {
    if (pos < 0 || n <= 0) {
        errno = EINVAL;
        return -1;
    }
    int64_t sizeBefore;
    if (AllowedBytes(fd, (size_t)n, pos, sizeBefore) < (size_t)n) {
        errno = ENOSPC;
        return -1;
    }
    // posix_fallocate returns its error number instead of setting errno.
    const int error = posix_fallocate(fd, (off_t)pos, (off_t)n);
    if (error != 0) {
        errno = error;
        return -1;
    }
    Spend(pos, n, sizeBefore);
    return 0;
}

int64_t ReadAt(int fd, void *data, size_t n, int64_t pos) {
    if (pos < 0) {
        errno = EINVAL;
        return -1;
    }
    char *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, p + done, n - done, (off_t)(pos + (int64_t)done));
        if (r < 0) {
            if (errno == EINTR) continue;
            if (done == 0) return -1;
            break;
        }
        if (r == 0) break;
        done += (size_t)r;
    }
    return (int64_t)done;
}

int OpenRegular(const char *path, int openFlags, int createMode) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    int fd;
    do {
        fd = open(path, openFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, createMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    // Checking the open descriptor, not the path, ensures the file tested is the one returned.
    if (!statted || !S_ISREG(st.st_mode)) {
        int why = statted && S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        // Set after close, which may change errno itself.
        errno = why;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace plat::files

void TestDiskFullAfter(int64_t n) {
    std::lock_guard<std::mutex> hold(plat::files::g_budgetLock);
    plat::files::g_budget = n < 0 ? -1 : n;
}

// Disk space of the file system that holds a path, which need not exist
// yet: the nearest part of it that does exist is measured.
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/kernel.h"
#include "platform/test_kernel.h"

namespace {

// Answers how large and how free a file system is, in cluster counts for GetDiskFreeSpace and in
// bytes for GetDiskFreeSpaceEx. Both take their figures from Measure, which prefers the ones set
// through TestSetDiskSpace and otherwise climbs the path until stat succeeds, then asks statvfs.
// The override is shared state under g_lock. Null outputs are skipped, and a failed call writes
// none.
struct Space {
    uint64_t clusterBytes;
    uint64_t freeToCaller;  // bytes
    uint64_t total;
    uint64_t totalFree;
};

std::mutex g_lock;
bool g_override = false;
Space g_fake{};

// "a/b/c" -> "a/b", "a" -> ".", "/a" -> "/".
std::string Parent(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // With trailing slashes gone, "a/b/" gives "a", not "a/b".
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

bool Measure(LPCSTR path, Space &out) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_override) {
            out = g_fake;
            return true;
        }
    }
    std::string p = path && *path ? path : ".";
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat st;
        if (stat(p.c_str(), &st) == 0) {
            struct statvfs fs;
            if (statvfs(p.c_str(), &fs) != 0) return false;
            // statvfs counts blocks in f_frsize units; f_bavail leaves out blocks reserved for
            // privileged users, while f_bfree includes them.
            uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
            if (!unit) unit = 4096;
            out = {unit, (uint64_t)fs.f_bavail * unit, (uint64_t)fs.f_blocks * unit, (uint64_t)fs.f_bfree * unit};
            return true;
        }
        std::string up = Parent(p);
        // "/" and "." are their own parents, so the climb ends here.
        if (up == p) return false;
        p = up;
    }
    return false;
}

}  // namespace

BOOL WINAPI GetDiskFreeSpace(LPCSTR path, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                             LPDWORD totalClusters) {
    Space s;
    if (!Measure(path, s) || s.clusterBytes == 0 || s.clusterBytes > 0x40000000u) return FALSE;
    // Sectors times sector bytes must equal the cluster: 4096 gives 8 * 512, while 1000 gives 1 *
    // 1000.
    DWORD sector = s.clusterBytes % 512 == 0 ? 512 : (DWORD)s.clusterBytes;
    // The program multiplies cluster bytes by these counts and adds a
    // cluster in 32 bits: keep every such result below 2 GiB.
    uint64_t cap = (0x7FFFFFFFull - s.clusterBytes) / s.clusterBytes;
    // With 4096-byte clusters the cap is 524286, so 1 TiB free is reported as just under 2 GiB.
    uint64_t freeCount = std::min(s.freeToCaller / s.clusterBytes, cap);
    uint64_t totalCount = std::min(s.total / s.clusterBytes, cap);
    if (sectorsPerCluster) *sectorsPerCluster = (DWORD)(s.clusterBytes / sector);
    if (bytesPerSector) *bytesPerSector = sector;
    if (freeClusters) *freeClusters = (DWORD)freeCount;
    if (totalClusters) *totalClusters = (DWORD)totalCount;
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceEx(LPCSTR path, uint64_t *freeToCaller, uint64_t *totalBytes, uint64_t *totalFree) {
    Space s;
    if (!Measure(path, s)) return FALSE;
    if (freeToCaller) *freeToCaller = s.freeToCaller;
    if (totalBytes) *totalBytes = s.total;
    if (totalFree) *totalFree = s.totalFree;
    return TRUE;
}

void TestSetDiskSpace(uint64_t freeBytes, uint64_t totalBytes, DWORD clusterBytes) {
    std::lock_guard<std::mutex> hold(g_lock);
    // A cluster size of 0 turns the override off again.
    g_override = clusterBytes != 0;
    g_fake = {clusterBytes, freeBytes, totalBytes, freeBytes};
}

// Shared text and file-name routines: string loading, path splitting,
// padding, automatic recording names, path kinds, free space, and the
// Shift-JIS byte classification used by the case-blind search.
#include "shell/shell.h"
#include "shell/internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

char *LoadText(UINT id) {
    TextBuffer[0] = '\0';
    LoadString(hInstance, id, TextBuffer, (int)sizeof TextBuffer);
    return TextBuffer;
}

// Paths use "/" only, which is never part of a longer UTF-8 character, so
// every byte equal to a member of the set is a single-byte character.
const char *LastSeparator(const char *text, const char *set) {
    if (!text || !set || !*text || !*set) return nullptr;
    for (size_t i = std::strlen(text); i-- > 0;)
        if (std::strchr(set, text[i])) return text + i;
    return nullptr;
}

void SplitPath(const char *path, char *dir, char *name) {
    dir[0] = name[0] = '\0';
    if (!path || !*path) return;
    const char *sep = LastSeparator(path, PATH_SEPARATORS);
    if (!sep) {
        std::strcpy(name, path);
        return;
    }
    size_t n = (size_t)(sep - path) + 1;
    std::memcpy(dir, path, n);
    dir[n] = '\0';
    std::strcpy(name, sep + 1);
}

size_t Utf8Boundary(const char *text, size_t n) {
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

size_t Utf8Prefix(const char *text, int chars) {
    size_t i = 0;
    while (text[i] && chars > 0) {
        i++;
        while (((unsigned char)text[i] & 0xC0) == 0x80) i++;
        chars--;
    }
    return i;
}

// width is the buffer's size in bytes; the result holds width - 1 bytes.
void PadText(char *text, int width) {
    if (width <= 0) return;
    size_t len = std::strlen(text);
    if (len >= (size_t)width) {
        MessageBox(MainWindow, "bugbug!!", nullptr, MB_ICONEXCLAMATION);
        len = Utf8Boundary(text, (size_t)width - 1);
    }
    std::memset(text + len, ' ', (size_t)width - 1 - len);
    text[width - 1] = '\0';
}

int PathKind(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

int AutoFileName(char *buf) {
    size_t plen = std::strlen(buf);
    if (plen + sizeof "T65534.WAV" > KELDAP_PATH_MAX) return 0;
    for (unsigned n = 0;; n++) {
        std::snprintf(buf + plen, KELDAP_PATH_MAX - plen, "T%u.WAV", n);
        if (PathKind(buf) == 0 || n + 1 >= 65535) break;
    }
    return 1;
}

// The "drive" of a path is the file system that holds it.  The platform
// caps the counts so that the 32-bit products below cannot wrap.
void DriveSpace(const char *path) {
    DWORD sectors = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpace(path, &sectors, &bytesPerSector, &freeClusters, &totalClusters)) return;
    ClusterBytes = bytesPerSector * sectors;
    DriveBytes = ClusterBytes * totalClusters;
    FreeBytes = ClusterBytes * freeClusters;
    uint64_t free = 0;
    FreeSpaceBytes = GetDiskFreeSpaceEx(path, &free, nullptr, nullptr) ? free : FreeBytes;
}

// Shift-JIS byte ranges, used whatever the platform's own code page is.
static bool InLeadRange(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
static bool InTrailRange(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

BOOL IsLeadByteAt(const char *text, int i) {
    const unsigned char *t = (const unsigned char *)text;
    if (!InLeadRange(t[i])) return FALSE;
    int run = 0;
    for (int k = i; k >= 0 && InLeadRange(t[k]); k--) run++;
    return (run & 1) != 0;
}

int ShiftJisByteType(int i, const char *text) {
    unsigned char c = (unsigned char)text[i];
    if (i > 0 && IsLeadByteAt(text, i - 1)) return InTrailRange(c) ? 2 : -1;
    return InLeadRange(c) ? 1 : 0;
}

static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

int FindNoCase(const char *text, const char *pattern) {
    std::string pat = pattern;
    for (size_t k = 0; k < pat.size(); k++)
        if (ShiftJisByteType((int)k, pattern) == 0) pat[k] = UpperAscii(pat[k]);
    int t = 0, p = 0, plen = (int)pat.size();
    while (text[t] && p < plen) {
        int tt = ShiftJisByteType(t, text);
        char c = tt == 0 ? UpperAscii(text[t]) : text[t];
        if (c == pat[p] && tt == ShiftJisByteType(p, pattern)) {
            t++;
            p++;
        } else {
            t = t - p + 1;
            p = 0;
        }
    }
    return p == plen ? t - p : -1;
}

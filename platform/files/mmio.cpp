// mmio on POSIX descriptors.  Each open file keeps its own logical position
// and reads and writes at it with pread/pwrite, so the read buffer, the
// position and the file never disagree: a write simply drops the buffer.
#include "platform/mmio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/test_kernel.h"
#include "write_path.h"

namespace {

constexpr MMRESULT kInvalidHandle = 5;  // MMSYSERR_INVALHANDLE
constexpr MMRESULT kInvalidParam = 11;  // MMSYSERR_INVALPARAM

struct MmioFile {
    int fd = -1;
    bool handedIn = false;  // a descriptor the caller gave in adwInfo[0]
    DWORD access = MMIO_READ;
    int64_t pos = 0;
    // Read buffer: file bytes [bufStart, bufStart + bufLen) are in buf.
    std::vector<char> ownBuffer;
    char *buf = nullptr;
    size_t bufCap = 0;
    int64_t bufStart = 0;
    size_t bufLen = 0;
    // Shared views (mmioMapView).  While a reservation made the file longer
    // than what was written, `written` is the end of the last byte written or
    // counted, and closing cuts the file back to it.
    struct View {
        char *base;  // page-aligned mapping
        size_t length;
        int64_t offset;  // file offset of base
    };
    std::vector<View> views;
    bool reserved = false;
    int64_t written = 0;
};

std::map<uintptr_t, std::unique_ptr<MmioFile>> g_files;
bool g_failViews = false;
uintptr_t g_nextHandle = 0x4D00;

MmioFile *Find(HMMIO h) {
    auto it = g_files.find(reinterpret_cast<uintptr_t>(h));
    return it == g_files.end() ? nullptr : it->second.get();
}

bool CanRead(const MmioFile &f) { return (f.access & MMIO_RWMODE) != MMIO_WRITE; }
bool CanWrite(const MmioFile &f) { return (f.access & MMIO_RWMODE) != MMIO_READ; }

UINT OpenError(int err) {
    switch (err) {
    case ENOENT: return MMIOERR_FILENOTFOUND;
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM: return MMIOERR_OUTOFMEMORY;
    case EISDIR:
    case EINVAL: return MMIOERR_INVALIDFILE;
    default: return MMIOERR_CANNOTOPEN;
    }
}

HMMIO FailOpen(LPMMIOINFO info, UINT error) {
    if (info) info->wErrorRet = error;
    return nullptr;
}

// Reads count bytes at the file's position through its buffer (if any);
// returns bytes read or -1, and moves the position.
int64_t ReadHere(MmioFile &f, char *dst, size_t count) {
    size_t done = 0;
    while (done < count) {
        int64_t at = f.pos;
        if (f.buf && at >= f.bufStart && at < f.bufStart + (int64_t)f.bufLen) {
            size_t off = (size_t)(at - f.bufStart);
            size_t n = std::min(count - done, f.bufLen - off);
            std::memcpy(dst + done, f.buf + off, n);
            done += n;
            f.pos += (int64_t)n;
            continue;
        }
        if (!f.buf || count - done >= f.bufCap) {
            // Unbuffered, or a request at least as large as the buffer: read
            // straight into the caller's memory.
            int64_t r = plat::files::ReadAt(f.fd, dst + done, count - done, at);
            if (r < 0) return done ? (int64_t)done : -1;
            done += (size_t)r;
            f.pos += r;
            break;
        }
        int64_t r = plat::files::ReadAt(f.fd, f.buf, f.bufCap, at);
        if (r < 0) return done ? (int64_t)done : -1;
        f.bufStart = at;
        f.bufLen = (size_t)r;
        if (r == 0) break;
    }
    return (int64_t)done;
}

void NoteWritten(MmioFile &f, int64_t end) { f.written = std::max(f.written, end); }

int64_t WriteHere(MmioFile &f, const void *src, size_t count) {
    f.bufLen = 0;  // the buffer may hold bytes this write replaces
    int64_t r = plat::files::WriteAt(f.fd, src, count, f.pos);
    if (r > 0) {
        f.pos += r;
        NoteWritten(f, f.pos);
    }
    return r;
}

MmioFile::View *ViewHolding(MmioFile &f, const char *p) {
    for (MmioFile::View &v : f.views)
        if (p >= v.base && p < v.base + v.length) return &v;
    return nullptr;
}

void UnmapAll(MmioFile &f) {
    for (const MmioFile::View &v : f.views) munmap(v.base, v.length);
    f.views.clear();
}

void PutLE32(unsigned char *p, DWORD v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

DWORD GetLE32(const unsigned char *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

bool IsListId(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

}  // namespace

HMMIO WINAPI mmioOpen(LPCSTR fileName, LPMMIOINFO info, DWORD flags) {
    if (info) info->wErrorRet = 0;
    if (flags & MMIO_EXIST) {
        struct stat st;
        if (fileName && stat(fileName, &st) == 0) return reinterpret_cast<HMMIO>(1);
        return FailOpen(info, MMIOERR_FILENOTFOUND);
    }
    if (flags & MMIO_DELETE) {
        if (fileName && unlink(fileName) == 0) return reinterpret_cast<HMMIO>(1);
        return FailOpen(info, OpenError(errno));
    }
    if (flags & (MMIO_PARSE | MMIO_GETTEMP)) return FailOpen(info, MMIOERR_CANNOTOPEN);
    if (info && (info->pIOProc || (info->fccIOProc && info->fccIOProc != FOURCC_DOS)))
        return FailOpen(info, MMIOERR_CANNOTOPEN);

    DWORD access = flags & MMIO_RWMODE;
    if (access == MMIO_RWMODE) return FailOpen(info, MMIOERR_CANNOTOPEN);

    auto f = std::make_unique<MmioFile>();
    f->access = access;
    if (fileName) {
        int oflags = access == MMIO_READ ? O_RDONLY : O_RDWR;  // a shared view needs read access too
        // A created file is emptied only once it is ours (below).
        if (flags & MMIO_CREATE) oflags |= O_CREAT;
        f->fd = plat::files::OpenRegular(fileName, oflags, 0666);
        if (f->fd < 0 && errno == EACCES && access == MMIO_WRITE)
            f->fd = plat::files::OpenRegular(fileName, (oflags & ~O_RDWR) | O_WRONLY, 0666);
        if (f->fd < 0) return FailOpen(info, OpenError(errno));
        if ((flags & MMIO_CREATE) && access != MMIO_READ) {
            // A file being written holds an exclusive advisory lock for as long as it is
            // open: another process writing the same file (a second copy recording into
            // it) is refused before anything of it changes.  A file system without
            // locks is written unlocked.
            if (flock(f->fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                close(f->fd);
                return FailOpen(info, MMIOERR_SHARINGVIOLATION);
            }
            if (ftruncate(f->fd, 0) != 0) {
                const int why = errno;
                close(f->fd);
                return FailOpen(info, OpenError(why));
            }
        }
    } else if (info && info->fccIOProc == FOURCC_DOS && fcntl((int)info->adwInfo[0], F_GETFD) >= 0) {
        f->fd = (int)info->adwInfo[0];
        f->handedIn = true;  // mmioClose with MMIO_FHOPEN leaves it open
    } else {
        return FailOpen(info, MMIOERR_CANNOTOPEN);
    }

    if (info && info->pchBuffer && info->cchBuffer > 0) {
        f->buf = info->pchBuffer;
        f->bufCap = (size_t)info->cchBuffer;
    } else if (flags & MMIO_ALLOCBUF) {
        f->bufCap = info && info->cchBuffer > 0 ? (size_t)info->cchBuffer : MMIO_DEFAULTBUFFER;
        f->ownBuffer.resize(f->bufCap);
        f->buf = f->ownBuffer.data();
    }

    uintptr_t id = g_nextHandle;
    g_nextHandle += 2;
    g_files[id] = std::move(f);
    HMMIO h = reinterpret_cast<HMMIO>(id);
    if (info) info->hmmio = h;
    return h;
}

MMRESULT WINAPI mmioClose(HMMIO mmio, UINT flags) {
    auto it = g_files.find(reinterpret_cast<uintptr_t>(mmio));
    if (it == g_files.end()) return kInvalidHandle;
    std::unique_ptr<MmioFile> f = std::move(it->second);
    g_files.erase(it);
    UnmapAll(*f);
    // The part of a reservation that nothing was written into is given back.
    const bool cut = !f->reserved || ftruncate(f->fd, (off_t)f->written) == 0;
    if (!(f->handedIn && (flags & MMIO_FHOPEN)) && close(f->fd) != 0 && errno != EINTR) return MMIOERR_CANNOTCLOSE;
    return cut ? 0 : MMIOERR_CANNOTWRITE;
}

LONG WINAPI mmioRead(HMMIO mmio, HPSTR buffer, LONG count) {
    MmioFile *f = Find(mmio);
    if (!f || count < 0 || (count > 0 && !buffer) || !CanRead(*f)) return -1;
    if (count == 0) return 0;
    return (LONG)ReadHere(*f, buffer, (size_t)count);
}

LONG WINAPI mmioWrite(HMMIO mmio, const char *buffer, LONG count) {
    MmioFile *f = Find(mmio);
    if (!f || count < 0 || (count > 0 && !buffer) || !CanWrite(*f)) return -1;
    if (count == 0) return 0;
    return (LONG)WriteHere(*f, buffer, (size_t)count);
}

LONG WINAPI mmioSeek(HMMIO mmio, LONG offset, int origin) {
    MmioFile *f = Find(mmio);
    if (!f) return -1;
    int64_t base;
    int64_t by = offset;
    switch (origin) {
    case SEEK_SET:
        // RIFF offsets are unsigned 32-bit: from the start, the offset counts up to 4 GiB - 1.
        base = 0;
        by = (int64_t)(DWORD)offset;
        break;
    case SEEK_CUR: base = f->pos; break;
    case SEEK_END: {
        struct stat st;
        if (fstat(f->fd, &st) != 0) return -1;
        base = (int64_t)st.st_size;
        break;
    }
    default: return -1;
    }
    int64_t to = base + by;
    // Positions past 2 GiB come back as their unsigned 32-bit value (read it as a
    // DWORD); -1 (0xFFFFFFFF) stays the error, so 4 GiB - 1 and beyond are refused.
    if (to < 0 || to >= 0xFFFFFFFFll) return -1;
    f->pos = to;
    return (LONG)(DWORD)to;
}

MMRESULT WINAPI mmioFlush(HMMIO mmio, UINT flags) {
    MmioFile *f = Find(mmio);
    if (!f) return kInvalidHandle;
    if (flags & MMIO_EMPTYBUF) f->bufLen = 0;
    if (CanWrite(*f) && fsync(f->fd) != 0 && errno != EINVAL) return MMIOERR_CANNOTWRITE;
    return 0;
}

MMRESULT WINAPI mmioDescend(HMMIO mmio, LPMMCKINFO chunk, const MMCKINFO *parent, UINT flags) {
    MmioFile *f = Find(mmio);
    if (!f) return kInvalidHandle;
    if (!chunk || !CanRead(*f)) return kInvalidParam;

    FOURCC wantId = 0, wantType = 0;
    bool any = false;
    if (flags & MMIO_FINDRIFF) {
        wantId = FOURCC_RIFF;
        wantType = chunk->fccType;
    } else if (flags & MMIO_FINDLIST) {
        wantId = FOURCC_LIST;
        wantType = chunk->fccType;
    } else if (flags & MMIO_FINDCHUNK) {
        wantId = chunk->ckid;
    } else {
        any = true;
    }

    // Inside a parent nothing may extend past the parent's data.
    const int64_t limit = parent ? (int64_t)parent->dwDataOffset + parent->cksize : INT64_MAX;
    const int64_t start = f->pos;
    int64_t at = start;
    while (at + 8 <= limit) {
        unsigned char head[12];
        f->pos = at;
        if (ReadHere(*f, reinterpret_cast<char *>(head), 8) != 8) break;
        FOURCC id = GetLE32(head);
        DWORD size = GetLE32(head + 4);
        FOURCC type = 0;
        bool list = IsListId(id);
        if (list) {
            if (at + 12 > limit || ReadHere(*f, reinterpret_cast<char *>(head + 8), 4) != 4) break;
            type = GetLE32(head + 8);
        }
        bool match =
            any || (id == wantId && (!(flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) || wantType == 0 || type == wantType));
        if (match && (at + 8) <= UINT32_MAX) {
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            chunk->dwDataOffset = (DWORD)(at + 8);
            chunk->dwFlags = 0;
            f->pos = at + (list ? 12 : 8);
            return 0;
        }
        // Chunks start on even offsets: odd-sized data is followed by a pad byte.
        at = at + 8 + (int64_t)size + (size & 1);
    }
    f->pos = start;
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT WINAPI mmioAscend(HMMIO mmio, LPMMCKINFO chunk, UINT) {
    MmioFile *f = Find(mmio);
    if (!f) return kInvalidHandle;
    if (!chunk) return kInvalidParam;
    if (!(chunk->dwFlags & MMIO_DIRTY)) {
        f->pos = (int64_t)chunk->dwDataOffset + chunk->cksize + (chunk->cksize & 1);
        return 0;
    }
    // A created chunk ends where the writer stands.
    const int64_t end = f->pos;
    if (end < (int64_t)chunk->dwDataOffset || chunk->dwDataOffset < 4) return MMIOERR_CANNOTSEEK;
    if (end - chunk->dwDataOffset > (int64_t)UINT32_MAX) return MMIOERR_CANNOTEXPAND;
    DWORD size = (DWORD)(end - chunk->dwDataOffset);
    MMRESULT rc = 0;
    int64_t after = end;
    if (size & 1) {
        const char pad = 0;
        if (plat::files::WriteAt(f->fd, &pad, 1, end) == 1) {
            after = end + 1;
            NoteWritten(*f, after);
        } else rc = MMIOERR_CANNOTWRITE;  // full disk: the chunk ends without its pad byte
    }
    unsigned char field[4];
    PutLE32(field, size);
    f->bufLen = 0;
    if (plat::files::WriteAt(f->fd, field, 4, (int64_t)chunk->dwDataOffset - 4) != 4) {
        rc = MMIOERR_CANNOTWRITE;
    } else {
        chunk->cksize = size;
        chunk->dwFlags &= ~(DWORD)MMIO_DIRTY;
    }
    f->pos = after;
    return rc;
}

MMRESULT WINAPI mmioCreateChunk(HMMIO mmio, LPMMCKINFO chunk, UINT flags) {
    MmioFile *f = Find(mmio);
    if (!f) return kInvalidHandle;
    if (!chunk) return kInvalidParam;
    if (!CanWrite(*f)) return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_CREATERIFF) chunk->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST) chunk->ckid = FOURCC_LIST;
    bool list = IsListId(chunk->ckid);
    if (f->pos + 8 > (int64_t)UINT32_MAX) return MMIOERR_CANNOTEXPAND;
    unsigned char head[12];
    PutLE32(head, chunk->ckid);
    PutLE32(head + 4, chunk->cksize);
    PutLE32(head + 8, chunk->fccType);
    const size_t len = list ? 12 : 8;
    const int64_t at = f->pos;
    if (WriteHere(*f, head, len) != (int64_t)len) return MMIOERR_CANNOTWRITE;
    chunk->dwDataOffset = (DWORD)(at + 8);
    chunk->dwFlags = MMIO_DIRTY;
    return 0;
}

HPSTR mmioMapView(HMMIO mmio, LONG offset, LONG bytes) {
    MmioFile *f = Find(mmio);
    if (!f || g_failViews || !CanWrite(*f) || offset < 0 || bytes <= 0 || (int64_t)offset + bytes > LONG_MAX)
        return nullptr;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return nullptr;
    if (!f->reserved) NoteWritten(*f, (int64_t)st.st_size);
    if (plat::files::ReserveAt(f->fd, offset, bytes) != 0) return nullptr;
    f->reserved = true;
    const long page = sysconf(_SC_PAGESIZE);
    const int64_t start = offset - offset % page;
    const size_t length = (size_t)(offset + (int64_t)bytes - start);
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, f->fd, (off_t)start);
    if (base == MAP_FAILED) return nullptr;
    f->views.push_back({static_cast<char *>(base), length, start});
    return static_cast<char *>(base) + (offset - start);
}

LONG mmioCommitView(HMMIO mmio, const char *data, LONG bytes) {
    MmioFile *f = Find(mmio);
    if (!f || !data || bytes < 0) return -1;
    const MmioFile::View *v = ViewHolding(*f, data);
    if (!v || v->offset + (data - v->base) != f->pos || (size_t)(data - v->base) + (size_t)bytes > v->length) return -1;
    f->bufLen = 0;
    f->pos += bytes;
    NoteWritten(*f, f->pos);
    return bytes;
}

void mmioUnmapView(HMMIO mmio, const char *data) {
    MmioFile *f = Find(mmio);
    if (!f || !data) return;
    for (auto it = f->views.begin(); it != f->views.end(); ++it) {
        if (data >= it->base && data <= it->base + it->length) {  // a view used up to its end included
            munmap(it->base, it->length);
            f->views.erase(it);
            return;
        }
    }
}

BOOL mmioUnlinked(HMMIO mmio) {
    MmioFile *f = Find(mmio);
    struct stat st;
    return f && fstat(f->fd, &st) == 0 && st.st_nlink == 0;
}

MMRESULT mmioSaveCopy(HMMIO mmio, LPCSTR path, char *savedAs, UINT size) {
    MmioFile *f = Find(mmio);
    if (!f || !path || !savedAs || size == 0) return kInvalidParam;
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    const size_t dot = whole.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? whole.substr(0, dot) : whole;
    const std::string extension = hasExtension ? whole.substr(dot) : std::string();
    int out = -1;
    std::string name;
    for (int n = 1; n < 1000 && out < 0; n++) {
        name = stem + "-" + std::to_string(n) + extension;
        out = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (out < 0 && errno != EEXIST) return OpenError(errno);
    }
    if (out < 0) return MMIOERR_CANNOTOPEN;
    // The room a view reserved beyond what was written is given back first: on
    // a small disk the copy needs it.  (With a view still mapped it stays.)
    if (f->reserved && f->views.empty() && ftruncate(f->fd, (off_t)std::max(f->written, f->pos)) == 0)
        f->reserved = false;
    if (name.size() >= size) {
        close(out);
        unlink(name.c_str());
        return kInvalidParam;
    }
    std::vector<char> block(1 << 16);
    bool ok = true;
    for (int64_t at = 0; ok && at < f->pos;) {
        const size_t want = (size_t)std::min<int64_t>((int64_t)block.size(), f->pos - at);
        const int64_t got = plat::files::ReadAt(f->fd, block.data(), want, at);
        ok = got > 0 && plat::files::WriteAt(out, block.data(), (size_t)got, at) == got;
        at += got > 0 ? got : 0;
    }
    ok = ok && fsync(out) == 0;
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(name.c_str());
        return MMIOERR_CANNOTWRITE;
    }
    std::memcpy(savedAs, name.c_str(), name.size() + 1);
    return 0;
}

FOURCC WINAPI mmioStringToFOURCC(LPCSTR text, UINT flags) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; text && i < 4 && text[i]; ++i) {
        char ch = text[i];
        if ((flags & MMIO_TOUPPER) && ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
        c[i] = ch;
    }
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

void TestFailFileViews(bool fail) { g_failViews = fail; }

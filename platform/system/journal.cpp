// The notes of recordings under way: one entry file a recording process in
// the state folder, locked (flock) while its writer lives.
//
// An entry is plain text:
//   KELDAP recording
//   started=<seconds since 1970>
//   flags=<number>
//   path=<the file, to the end of the line>
// The lock is taken on the temporary file before it is renamed into place,
// so nobody ever sees an entry of a live writer without its lock.
#include "platform/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int g_entryFd = -1;  // this process's entry, locked; -1 when none
std::string g_entryPath;
unsigned g_serial = 0;

const char kMagic[] = "KELDAP recording\n";
const char kSuffix[] = ".entry";

std::string StateFolder() {
    const char *state = getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char *home = getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.local/state";
    }
    return base + "/keldap";
}

// Makes the folder and its missing parents (0700).
bool MakeFolder(const std::string &path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteWhole(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t r = write(fd, text.data() + done, text.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += (size_t)r;
    }
    return true;
}

bool ReadWhole(int fd, std::string &text) {
    char buf[4096];
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        text.append(buf, (size_t)r);
        if (text.size() > 3 * KELDAP_PATH_MAX) return false;  // not one of ours
    }
}

bool Parse(const std::string &text, RECORDINGNOTE &note) {
    if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) return false;
    const size_t pathAt = text.find("\npath=");
    if (pathAt == std::string::npos) return false;
    std::string path = text.substr(pathAt + 6);
    if (path.empty() || path.back() != '\n') return false;  // cut short
    path.pop_back();
    if (path.empty() || path.size() >= sizeof note.path || path.find('\0') != std::string::npos) return false;
    std::memset(&note, 0, sizeof note);
    std::memcpy(note.path, path.data(), path.size());
    const std::string head = text.substr(0, pathAt + 1);
    const size_t started = head.find("\nstarted=");
    const size_t flags = head.find("\nflags=");
    if (started != std::string::npos) note.started = (DWORD)strtoul(head.c_str() + started + 9, nullptr, 10);
    if (flags != std::string::npos) note.flags = (DWORD)strtoul(head.c_str() + flags + 7, nullptr, 10);
    return true;
}

// The same file: by device and inode when both exist, else by the name given.
bool SameFile(const char *a, const char *b) {
    struct stat sa, sb;
    if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return std::strcmp(a, b) == 0;
}

bool EndsWith(const char *name, const char *suffix) {
    const size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

struct Scanned {
    RECORDINGNOTE note;
    bool live;
};

// Every entry of the folder, each marked live (locked by its writer) or not.
// Temporary files that their writer left behind are removed.
std::vector<Scanned> ScanFolder(const std::string &folder) {
    std::vector<Scanned> found;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return found;
    while (dirent *e = readdir(dir)) {
        const bool entry = EndsWith(e->d_name, kSuffix);
        const bool temporary = EndsWith(e->d_name, ".tmp");
        if (!entry && !temporary) continue;
        const std::string path = folder + "/" + e->d_name;
        if (path == g_entryPath) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        const bool live = flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (temporary) {
            if (!live) unlink(path.c_str());
            close(fd);
            continue;
        }
        Scanned s;
        std::string text;
        if (ReadWhole(fd, text) && Parse(text, s.note)) {
            snprintf(s.note.entry, sizeof s.note.entry, "%s", path.c_str());
            s.live = live;
            found.push_back(s);
        }
        close(fd);
    }
    closedir(dir);
    return found;
}

}  // namespace

BOOL NoteRecordingBegin(LPCSTR path, DWORD flags) {
    NoteRecordingEnd();
    if (!path || !*path || std::strchr(path, '\n')) return FALSE;
    std::string absolute = path;
    if (path[0] != '/') {
        char cwd[KELDAP_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return FALSE;
        absolute = std::string(cwd) + "/" + path;
    }
    if (absolute.size() >= KELDAP_PATH_MAX) return FALSE;
    path = absolute.c_str();
    const std::string folder = StateFolder();
    if (folder.empty() || !MakeFolder(folder)) return FALSE;
    for (const Scanned &s : ScanFolder(folder))
        if (!s.live && SameFile(s.note.path, path)) unlink(s.note.entry);

    const std::string stem = folder + "/rec-" + std::to_string(getpid()) + "-" + std::to_string(++g_serial);
    const std::string temporary = stem + ".tmp", entry = stem + kSuffix;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return FALSE;
    const std::string text = std::string(kMagic) + "started=" + std::to_string((unsigned long)time(nullptr)) +
                             "\nflags=" + std::to_string(flags) + "\npath=" + path + "\n";
    const bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteWhole(fd, text) && fsync(fd) == 0 &&
                    rename(temporary.c_str(), entry.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        close(fd);
        return FALSE;
    }
    g_entryFd = fd;
    g_entryPath = entry;
    return TRUE;
}

void NoteRecordingEnd(void) {
    if (g_entryFd < 0) return;
    // Removed while still locked: nobody can take it for an abandoned one.
    unlink(g_entryPath.c_str());
    close(g_entryFd);
    g_entryFd = -1;
    g_entryPath.clear();
}

int FindInterruptedRecordings(RECORDINGNOTE *notes, int max) {
    if (!notes || max <= 0) return 0;
    const std::string folder = StateFolder();
    if (folder.empty()) return 0;
    std::vector<Scanned> all = ScanFolder(folder);
    std::vector<const Scanned *> abandoned;
    for (const Scanned &s : all) {
        if (s.live) continue;
        bool written = false;  // another copy records into this file now
        for (const Scanned &other : all)
            if (other.live && SameFile(other.note.path, s.note.path)) written = true;
        if (!written) abandoned.push_back(&s);
    }
    std::sort(abandoned.begin(), abandoned.end(), [](const Scanned *a, const Scanned *b) {
        return a->note.started != b->note.started ? a->note.started < b->note.started
                                                  : std::strcmp(a->note.entry, b->note.entry) < 0;
    });
    int n = 0;
    for (const Scanned *s : abandoned) {
        if (n == max) break;
        notes[n++] = s->note;
    }
    return n;
}

void ForgetInterruptedRecording(const RECORDINGNOTE *note) {
    if (!note || !note->entry[0]) return;
    // Only entries of the state folder, never a path an entry's text could name.
    const std::string folder = StateFolder() + "/";
    if (std::strncmp(note->entry, folder.c_str(), folder.size()) != 0 || !EndsWith(note->entry, kSuffix)) return;
    unlink(note->entry);
}

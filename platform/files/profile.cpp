// Profile (INI) files: read whole on every call, rewritten whole through a
// temporary file in the same folder and rename(), so a crash leaves either
// the old or the new file.
//
// Two programs writing the same file at once would each read it, change
// their key and rename their copy over the other's, losing a key: a writer
// holds an advisory lock on the file's folder from its read to its rename.
//
// The file is kept as its lines: what we do not understand (comments, blank
// lines, lines without "=") is written back unchanged.  The first section of
// a name and the first key of a name in it are the ones that count.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel.h"

namespace {

using Lines = std::vector<std::string>;

unsigned g_tempCounter = 0;

std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// "[name]" (blanks allowed around and inside the brackets) gives name.
bool SectionName(const std::string &line, std::string &name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value" gives key and value, both trimmed; comments are not keys.
bool KeyValue(const std::string &line, std::string &key, std::string &value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

std::string ConfigFolder() {
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/keldap";
    const char *home = getenv("HOME");
    if (!home || !*home) {
        struct passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/keldap";
}

// A name without "/" lives in the configuration folder.
std::string ResolvePath(const char *file) {
    if (strchr(file, '/')) return file;
    return ConfigFolder() + "/" + file;
}

bool MakeFolders(const std::string &folder) {
    std::string part;
    size_t from = 0;
    while (from <= folder.size()) {
        size_t to = folder.find('/', from);
        if (to == std::string::npos) to = folder.size();
        part = folder.substr(0, to);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        from = to + 1;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// false when the file does not exist or cannot be read.
bool ReadLines(const std::string &path, Lines &lines) {
    lines.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, (size_t)n);
    }
    close(fd);
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(from, nl - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = nl + 1;
    }
    return true;
}

bool WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// A symbolic link is followed so the link stays and its target is replaced.
std::string RealTarget(const std::string &path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string FolderOf(const std::string &target) {
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
}

// The writers' lock on the folder (a rename replaces the file itself, so the
// file cannot carry it).  A folder that is missing or cannot be opened is
// not locked: the write goes on as it would alone.
struct FolderLock {
    int fd;
    explicit FolderLock(const std::string &path)
        : fd(open(FolderOf(RealTarget(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd >= 0) close(fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
};

bool WriteLinesAtomically(const std::string &path, const Lines &lines) {
    std::string target = RealTarget(path);
    size_t slash = target.rfind('/');
    std::string folder = FolderOf(target);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary is created with mode 0666 so the umask applies as to
    // any new file; an existing file's permissions are carried over below.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = folder + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(g_tempCounter++);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    struct stat st;
    bool keepMode = stat(target.c_str(), &st) == 0;
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    bool ok = (!keepMode || fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// Index of the section's header line, or -1.
int FindSection(const Lines &lines, const char *section) {
    std::string name, wanted = Trim(section);
    for (size_t i = 0; i < lines.size(); ++i)
        if (SectionName(lines[i], name) && SameName(name, wanted.c_str())) return (int)i;
    return -1;
}

// One past the section's last line (the next header, or the end).
size_t SectionEnd(const Lines &lines, int header) {
    std::string name;
    size_t i = (size_t)header + 1;
    while (i < lines.size() && !SectionName(lines[i], name)) ++i;
    return i;
}

int FindKey(const Lines &lines, int header, const char *key) {
    std::string k, v, wanted = Trim(key);
    size_t end = SectionEnd(lines, header);
    for (size_t i = (size_t)header + 1; i < end; ++i)
        if (KeyValue(lines[i], k, v) && SameName(k, wanted.c_str())) return (int)i;
    return -1;
}

std::string Unquoted(const std::string &v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

int CopyOut(const std::string &value, LPSTR buffer, int size) {
    size_t n = std::min(value.size(), (size_t)size - 1);
    memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return (int)n;
}

// Names, each terminated, the list ended by an extra 0.  A list that does
// not fit is cut to size - 2 bytes and still ends in two zeros.
int CopyList(const std::vector<std::string> &names, LPSTR buffer, int size) {
    std::string all;
    for (const std::string &n : names) {
        all += n;
        all += '\0';
    }
    if (all.size() + 1 <= (size_t)size) {
        memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        if (all.empty() && size >= 2) buffer[1] = 0;
        return (int)all.size();
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    memcpy(buffer, all.data(), (size_t)size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// A name or value that would change the file's structure is refused.
bool SafeText(const char *s, const char *forbidden) {
    return !s || (!strpbrk(s, "\r\n") && (!forbidden || !strpbrk(s, forbidden)));
}

}  // namespace

int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, int size, LPCSTR file) {
    if (!buffer || size <= 0) return 0;
    std::string fallback = def ? def : "";
    Lines lines;
    if (!file || !*file || !ReadLines(ResolvePath(file), lines)) {
        if (!section || !key) return CopyList({}, buffer, size);
        return CopyOut(fallback, buffer, size);
    }
    std::string name, k, v;
    if (!section) {
        std::vector<std::string> names;
        for (const std::string &l : lines)
            if (SectionName(l, name)) names.push_back(name);
        return CopyList(names, buffer, size);
    }
    int header = FindSection(lines, section);
    if (!key) {
        std::vector<std::string> keys;
        if (header >= 0) {
            size_t end = SectionEnd(lines, header);
            for (size_t i = (size_t)header + 1; i < end; ++i)
                if (KeyValue(lines[i], k, v)) keys.push_back(k);
        }
        return CopyList(keys, buffer, size);
    }
    int at = header >= 0 ? FindKey(lines, header, key) : -1;
    if (at < 0) return CopyOut(fallback, buffer, size);
    KeyValue(lines[(size_t)at], k, v);
    return CopyOut(Unquoted(v), buffer, size);
}

UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    if (!section || !key) return (UINT)def;
    // A marker that no stored value can equal (values never hold newlines).
    char value[64];
    GetPrivateProfileString(section, key, "\n", value, sizeof value, file);
    if (strcmp(value, "\n") == 0) return (UINT)def;
    const char *p = value;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (UINT)(*p++ - '0');
    return negative ? (UINT)(0u - n) : n;
}

BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) return FALSE;
    if (!SafeText(section, "]") || !SafeText(key, "=[;") || !SafeText(value, nullptr)) return FALSE;
    if (key && !*Trim(key).c_str()) return FALSE;
    std::string path = ResolvePath(file);
    FolderLock lock(path);
    Lines lines;
    if (!ReadLines(path, lines)) {
        // Only a missing file starts empty: one we cannot read is not replaced.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return FALSE;
    }

    int header = FindSection(lines, section);
    if (!key || !value) {
        // Deleting what is not there changes nothing and succeeds.
        if (header < 0) return TRUE;
        if (!key) {
            lines.erase(lines.begin() + header, lines.begin() + (long)SectionEnd(lines, header));
        } else {
            int at = FindKey(lines, header, key);
            if (at < 0) return TRUE;
            lines.erase(lines.begin() + at);
        }
    } else {
        std::string entry = Trim(key) + "=" + value;
        if (header < 0) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
            std::string head = Trim(section);
            lines.push_back(head.insert(0, 1, '[') + ']');
            lines.push_back(entry);
        } else {
            int at = FindKey(lines, header, key);
            if (at >= 0) {
                std::string k, v;
                KeyValue(lines[(size_t)at], k, v);
                std::string line = k + "=" + value;  // keep the key as the file spells it
                // The same value again leaves the file alone: saving every setting at the end of a
                // run then rewrites (and syncs) only what changed.
                if (line == lines[(size_t)at]) return TRUE;
                lines[(size_t)at] = line;
            } else {
                // After the section's last non-blank line, so blank lines
                // between sections stay where they are.
                size_t end = SectionEnd(lines, header);
                while (end > (size_t)header + 1 && Trim(lines[end - 1]).empty()) --end;
                lines.insert(lines.begin() + (long)end, entry);
            }
        }
    }
    if (!strchr(file, '/') && !MakeFolders(ConfigFolder())) return FALSE;
    return WriteLinesAtomically(path, lines) ? TRUE : FALSE;
}

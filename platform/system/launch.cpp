// WinExec and WinHelp: the two ways the program starts another program.
//
// Neither ever runs a shell or passes on text it was given.  WinExec only
// recognises the program's volume-control command lines and starts the
// desktop's volume control with arguments of our own; WinHelp always opens
// the help document shipped with the program.  Children are started with
// posix_spawn in a session of their own and reaped by a detached thread, so
// they outlive neither the terminal's signals nor leave zombies behind.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/kernel.h"
#include "platform/test_kernel.h"

extern char **environ;

namespace {

constexpr UINT kStarted = 33;  // WinExec: above 31 means started
constexpr UINT kFileNotFound = 2;

std::mutex g_spawnLock;
bool g_recordSpawns = false;
std::vector<std::vector<std::string>> g_spawnLog;
std::string g_volumeControl;  // test override of the volume control's path

// The volume-control lines the program uses, and the tab each one means.
struct VolumeLine {
    const char *line;
    const char *tab;  // pavucontrol: 1 playback, 2 recording
};
const VolumeLine kVolumeLines[] = {
    {"sndvol", "1"},      {"sndvol32", "1"},    {"mixer", "1"},
    {"sndvol32 /r", "2"}, {"sndvol32 -r", "2"}, {"rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1", "2"},
};

bool SameIgnoringCase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

std::string Trimmed(const char *s) {
    std::string t(s);
    size_t b = t.find_first_not_of(" \t");
    size_t e = t.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}

bool IsExecutableFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The absolute path of an installed program, searched in $PATH; "" if none.
std::string FindProgram(const char *name) {
    const char *env = getenv("PATH");
    std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string dir = path.substr(from, to - from);
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        from = to + 1;
    }
    return {};
}

// Starts argv[0] (an absolute path) detached.  True when it started, or when
// the test interface recorded it instead.
bool SpawnDetached(const std::vector<std::string> &args) {
    {
        std::lock_guard<std::mutex> hold(g_spawnLock);
        if (g_recordSpawns) {
            g_spawnLog.push_back(args);
            return true;
        }
    }
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string Dirname(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsRegular(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The help document: in the folder KELDAP_HELP_DIR names, when set (the
// tests point it at the source tree's copy), else the copy installed beside
// the program.  A Japanese interface prefers the Japanese page.
std::string HelpDocument() {
    std::vector<std::string> folders;
    const char *chosen = getenv("KELDAP_HELP_DIR");
    if (chosen && *chosen) folders.push_back(chosen);
    char exe[KELDAP_PATH_MAX];
    if (GetModuleFileName(nullptr, exe, sizeof exe) > 0)
        folders.push_back(Dirname(Dirname(exe)) + "/share/doc/keldap/help");
    std::vector<const char *> names;
    // The interface's language (the program sets it; else the locale's).
    if (PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE) names.push_back("index.ja.html");
    names.push_back("index.html");
    for (const std::string &folder : folders)
        for (const char *name : names) {
            std::string candidate = folder + "/" + name;
            if (IsRegular(candidate)) return candidate;
        }
    return {};
}

}  // namespace

UINT WINAPI WinExec(LPCSTR commandLine, UINT) {
    if (!commandLine) return kFileNotFound;
    std::string line = Trimmed(commandLine);
    const char *tab = nullptr;
    for (const VolumeLine &v : kVolumeLines)
        if (SameIgnoringCase(line, v.line)) tab = v.tab;
    if (!tab) return kFileNotFound;

    std::string program;
    {
        std::lock_guard<std::mutex> hold(g_spawnLock);
        program = g_volumeControl;
    }
    if (program.empty()) program = FindProgram("pavucontrol");
    else if (!IsExecutableFile(program)) program.clear();
    if (program.empty()) return kFileNotFound;
    return SpawnDetached({program, "-t", tab}) ? kStarted : kFileNotFound;
}

BOOL WINAPI WinHelp(HWND, LPCSTR, UINT command, DWORD_PTR) {
    if (command == HELP_QUIT) return TRUE;
    std::string document = HelpDocument();
    if (document.empty()) return FALSE;
    std::string viewer = FindProgram("xdg-open");
    bool recording;
    {
        std::lock_guard<std::mutex> hold(g_spawnLock);
        recording = g_recordSpawns;
    }
    if (viewer.empty()) {
        if (!recording) return FALSE;
        viewer = "xdg-open";
    }
    return SpawnDetached({viewer, document}) ? TRUE : FALSE;
}

void TestRecordSpawns(bool on) {
    std::lock_guard<std::mutex> hold(g_spawnLock);
    g_recordSpawns = on;
}

std::vector<std::vector<std::string>> TestSpawnLog() {
    std::lock_guard<std::mutex> hold(g_spawnLock);
    return g_spawnLog;
}

void TestClearSpawnLog() {
    std::lock_guard<std::mutex> hold(g_spawnLock);
    g_spawnLog.clear();
}

void TestSetVolumeControl(const char *path) {
    std::lock_guard<std::mutex> hold(g_spawnLock);
    g_volumeControl = path ? path : "";
}

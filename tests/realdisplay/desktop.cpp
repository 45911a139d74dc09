/*
 * Runs helper commands and the program under test as child processes and judges them by what they
 * print. Exec takes a command to its end and returns its output; the window, input and picture
 * helpers build on it and parse the text of the X tools. Program keeps one child running, writes
 * commands to its FIFO and reads replies and events from a growing file, so Start has to come
 * before Ask and the waits. SessionBus changes the test's own environment, which later children
 * inherit, so it must start before the program meant to use it. Deadlines use the steady clock, so
 * a change of the wall clock does not move them.
 */
#include "tests/realdisplay/desktop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace desk {

namespace {

using Clock = std::chrono::steady_clock;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string RemoveTree(const std::string &dir) { return Exec({"rm", "-rf", dir}).text; }

// Declared before g_cleaner on purpose: statics of one file are destroyed in reverse order, so the
// list still exists when the cleaner walks it at exit.
std::vector<std::string> g_temps;
struct TempCleaner {
    ~TempCleaner() {
        for (auto &d : g_temps) RemoveTree(d);
    }
} g_cleaner;

// Splits text at newlines and drops empty lines, so a tool that printed nothing gives an empty
// vector and not one blank entry.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

}  // namespace

// A reason passed in KELDAP_X_MISSING wins over the other checks. DISPLAY alone is not enough: the
// marker must be exactly "1", which keeps the tests from typing and clicking on a desktop that
// merely happens to be there.
std::string MissingDisplay() {
    const char *missing = std::getenv("KELDAP_X_MISSING");
    if (missing && *missing) return missing;
    const char *marker = std::getenv("KELDAP_X_DISPLAY");
    const char *display = std::getenv("DISPLAY");
    if (!marker || std::strcmp(marker, "1") != 0 || !display || !*display)
        return "run under scripts/with-x (as ctest and make test do)";
    return "";
}

Output Exec(const std::vector<std::string> &argv, int timeoutMs) {
    Output o;
    int fds[2];
    // Close-on-exec: a daemon the command leaves behind must not keep the pipe open.
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return o;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // dup2 clears close-on-exec on the copy, so descriptor 1 survives into the command while both
    // original pipe ends vanish at the exec.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The X tools' complaints about a window that has just gone are expected.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end has to go before reading starts; while it is open, read would never
    // report the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return o;
    }
    // No command may hold a test up: past its time it is killed and counts as failed.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool late = false;
    char buf[4096];
    for (;;) {
        const long left = (long)std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd pfd = {fds[0], POLLIN, 0};
        // Waits in slices of at most one second, which also keeps the cast to int in range: 40000
        // ms left becomes a poll of 1000. A slice without data returns 0 and the loop works out
        // the time left again.
        const int ready = poll(&pfd, 1, (int)std::min(left, 1000L));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that the last holder of the write end has closed it, the normal way out of
        // the loop.
        if (n <= 0) break;
        o.text.append(buf, (size_t)n);
    }
    close(fds[0]);
    // Killing comes before the waitpid below, which blocks; a command past its time would
    // otherwise hold the test there.
    if (late) kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit in time gives a status of 0 or more. Death by a signal counts as -1 like
    // a timeout, and the text read up to then is kept in both cases.
    o.status = !late && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return o;
}

std::string OutDir() {
    std::string dir = KELDAP_DESKTOP_OUT;
    Exec({"mkdir", "-p", dir});
    return dir;
}

std::string TempDir() {
    char t[] = "/tmp/keldap-desk-XXXXXX";
    // The fallback is not entered in g_temps, because the cleaner would then delete /tmp itself at
    // exit.
    if (!mkdtemp(t)) return "/tmp";
    g_temps.push_back(t);
    return t;
}

Program::~Program() {
    if (pid_ > 0) Stop();
}

bool Program::Start(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    dir_ = TempDir();
    config_ = dir_ + "/config";
    mkdir(config_.c_str(), 0700);
    std::string fifo = dir_ + "/commands";
    out_ = dir_ + "/replies";
    if (mkfifo(fifo.c_str(), 0600) != 0) return false;
    // Read and write: the open does not wait for the program, and the
    // program's reader never sees the end while the test runs.
    fifo_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fifo_ < 0) return false;
    std::vector<std::string> e;
    // Builds the child's environment from the test's own. The channel variables (the prefix covers
    // KELDAP_AUTOMATION_OUT too) and the two XDG folders are left out here and added below with
    // this run's paths.
    for (char **p = environ; *p; ++p) {
        std::string v = *p;
        if (v.rfind("KELDAP_AUTOMATION", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            v.rfind("XDG_STATE_HOME=", 0) == 0)
            continue;
        // Names are compared with their '=' included, so an extra "LANG=ja_JP.UTF-8" replaces LANG
        // but leaves LANGUAGE alone. Dropping the inherited entry matters because a name listed
        // twice leaves it open which value the program sees.
        bool replaced = false;
        for (const std::string &x : env)
            if (v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
        if (!replaced) e.push_back(v);
    }
    e.push_back("KELDAP_AUTOMATION=" + fifo);
    e.push_back("KELDAP_AUTOMATION_OUT=" + out_);
    e.push_back("XDG_CONFIG_HOME=" + config_);
    e.push_back("XDG_STATE_HOME=" + dir_ + "/state");
    for (const std::string &x : env) e.push_back(x);
    std::vector<char *> envp;
    // These pointers lead into the strings of e, so e must not grow or change between here and the
    // spawn. The same holds for a and argv.
    for (auto &v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = {KELDAP_PROGRAM};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &v : a) argv.push_back(v.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        // Leaves no stale process id behind: Running, Stop and Windows take a value of 0 or less
        // as "no process".
        pid_ = -1;
        return false;
    }
    // Up once the channel answers.
    return AskUntil("sync", "\"ok\":true", 15000);
}

// Hands out one line without its newline. pending_ holds text read but not yet handed out, so half
// a line stays there until the rest arrives, and several lines read at once are returned by later
// calls without touching the file.
bool Program::NextLine(std::string *line, Clock::time_point until) {
    for (;;) {
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        // Opened anew on each pass, since the program may not have created the file yet and a
        // fresh stream is not stuck at an earlier end of file.
        std::ifstream f(out_, std::ios::binary);
        if (f) {
            f.seekg((std::streamoff)read_);
            std::string more((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            // read_ counts the bytes taken from the file, not the lines handed out: after 30 bytes
            // holding one and a half lines the next read starts at 30, and the half line waits in
            // pending_.
            read_ += more.size();
            pending_ += more;
            if (pending_.find('\n') != std::string::npos) continue;
        }
        if (Clock::now() > until || !Running()) return false;
        Sleep(10);
    }
}

// The reply is the first line that is not an event. Events that arrive before it are stored for
// SawEvent, so asking does not lose them. An empty string means the write failed, the program
// ended or ten seconds passed.
std::string Program::Ask(const std::string &command) {
    std::string l = command + "\n";
    if (fifo_ < 0 || write(fifo_, l.data(), l.size()) != (ssize_t)l.size()) return "";
    auto until = Clock::now() + std::chrono::seconds(10);
    std::string line;
    while (NextLine(&line, until)) {
        if (line.rfind("{\"event\"", 0) == 0) {
            events_.push_back(line);
            continue;
        }
        return line;
    }
    return "";
}

// Asks at least once, even with ms at 0. The limit is looked at only between questions, and one
// Ask can itself wait up to ten seconds, so the call may last longer than ms.
bool Program::AskUntil(const std::string &command, const std::string &part, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        if (Ask(command).find(part) != std::string::npos) return true;
        Sleep(50);
    } while (Clock::now() < until && Running());
    return false;
}

// Stored events are searched first and are not removed, so one that came before the call counts,
// and a second call for the same part succeeds at once. Lines that are not events are dropped
// here.
bool Program::SawEvent(const std::string &part, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (const std::string &e : events_)
            if (e.find(part) != std::string::npos) return true;
        std::string line;
        // Reads in slices of 50 ms or less. A line that came goes straight back to the search; the
        // deadline and the process are checked only when a slice brought nothing.
        if (NextLine(&line, std::min(until, Clock::now() + std::chrono::milliseconds(50)))) {
            if (line.rfind("{\"event\"", 0) == 0) events_.push_back(line);
            continue;
        }
        if (Clock::now() > until || !Running()) return false;
    }
}

// Asks for the windows of this process id only, so another program's window with a matching title
// is not taken. The order is the one xdotool prints.
std::vector<unsigned long> Program::Windows(const std::string &titleRegex) {
    std::vector<unsigned long> out;
    if (pid_ <= 0) return out;
    Output o = Exec({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_), "--name", titleRegex});
    // xdotool's own match is loose (it also takes names it should not): check the title here.
    std::regex re(titleRegex);
    for (const std::string &l : Lines(o.text)) {
        unsigned long w = std::strtoul(l.c_str(), nullptr, 10);
        std::string name = Exec({"xdotool", "getwindowname", std::to_string(w)}).text;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (std::regex_search(name, re)) out.push_back(w);
    }
    return out;
}

unsigned long Program::Window(const std::string &titleRegex, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        std::vector<unsigned long> w = Windows(titleRegex);
        // The window manager maps the frame a little after the client: wait for its extents too.
        if (!w.empty() && !Property(w.back(), "_NET_FRAME_EXTENTS").empty()) return w.back();
        Sleep(50);
    } while (Clock::now() < until && Running());
    return 0;
}

// A destroyed window makes xwininfo print no map state, and a hidden one is not "IsViewable", so
// both count as gone. The program need not be running any more.
bool Program::WindowGone(unsigned long window, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        if (Exec({"xwininfo", "-id", std::to_string(window)}).text.find("IsViewable") == std::string::npos) return true;
        Sleep(50);
    } while (Clock::now() < until);
    return false;
}

// Also collects the exit status, so a call can change state: once the child has ended it is
// reaped, status_ is set and pid_ becomes -1. A death by signal is stored as a shell would report
// it, 128 plus the number, so SIGTERM (15) gives 143.
bool Program::Running() {
    if (pid_ <= 0) return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        pid_ = -1;
        return false;
    }
    return true;
}

// Goes from polite to forced: the exit command, SIGTERM after five seconds, SIGKILL after three
// more. Calling it again is harmless, since it then returns the status stored earlier.
int Program::Stop() {
    if (Running()) {
        Ask("command 104");  // File > Exit
        auto until = Clock::now() + std::chrono::seconds(5);
        while (Running() && Clock::now() < until) Sleep(20);
        if (Running()) {
            kill(pid_, SIGTERM);
            until = Clock::now() + std::chrono::seconds(3);
            while (Running() && Clock::now() < until) Sleep(20);
        }
        if (Running()) {
            kill(pid_, SIGKILL);
            int st;
            // A blocking wait is fine after SIGKILL. The status is set by hand to 137, which is
            // 128 + 9, to match what Running would have stored.
            waitpid(pid_, &st, 0);
            pid_ = -1;
            status_ = 137;
        }
    }
    if (fifo_ >= 0) close(fifo_);
    fifo_ = -1;
    return status_;
}

namespace {

// Every process whose parent chain leads to `root`, read from /proc.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> links;  // pid, parent
    Output o = Exec({"sh", "-c", "cat /proc/[0-9]*/stat 2>/dev/null"}, 10000);
    std::istringstream in(o.text);
    for (std::string l; std::getline(in, l);) {
        // The command name stands in parentheses and may itself hold blanks or ')', so the fields
        // are counted from the last one: "812 (a) b) S 790 ..." gives state S and parent 790.
        const size_t close = l.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(l.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        links.emplace_back((pid_t)std::atol(l.c_str()), (pid_t)parent);
    }
    std::vector<pid_t> out = {root};
    // out grows while it is walked, which brings in children, then grandchildren, and so on. The
    // size is therefore read on each pass, and an iterator would not survive the push_back.
    for (size_t i = 0; i < out.size(); ++i)
        for (const auto &link : links)
            if (link.second == out[i] && link.first != root) out.push_back(link.first);
    // Takes the root off again; it served only as the starting point, and SessionBus::Stop puts
    // the daemon back itself.
    out.erase(out.begin());
    return out;
}

// Gone (reaped here when the test is its parent by now), or a zombie of another parent.
bool Gone(pid_t pid) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) return true;
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string l;
    if (!f || !std::getline(f, l)) return true;
    const size_t close = l.rfind(')');
    // The state letter follows ')' and one blank. A zombie has finished running and only waits for
    // its own parent, so no signal is needed.
    return close != std::string::npos && close + 2 < l.size() && l[close + 2] == 'Z';
}

}  // namespace

bool SessionBus::Start() {
    // Ends a bus left from an earlier Start, so that its process id is not overwritten and its
    // processes are not left running.
    Stop();
    // The daemon and what it starts are orphaned to the test, which then reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string file = TempDir() + "/bus";
    // The daemon forks away from the shell; it writes its address and its process id to the file.
    Exec({"sh", "-c", "exec dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >'" + file + "'"},
         15000);
    // Exec has returned, so the forking parent has finished and the file can be read: the address
    // on the first line, the process id on the second. If the daemon failed, one of them is
    // missing and the check below catches it.
    std::ifstream in(file);
    std::string address;
    long pid = 0;
    std::getline(in, address);
    in >> pid;
    if (address.empty() || pid <= 0) return false;
    pid_ = (pid_t)pid;
    address_ = address;
    // Set in the test's own environment, because Exec passes environ on and Program::Start copies
    // it. A program started earlier keeps the address it was given then.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

void SessionBus::Stop() {
    if (pid_ <= 0) return;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The tree has to be read before any signal is sent: once the daemon dies its children get a
    // new parent and could no longer be found from its id.
    std::vector<pid_t> all = Descendants(pid_);
    all.insert(all.begin(), pid_);
    for (pid_t p : all) kill(p, SIGTERM);
    // One deadline for the whole list, not three seconds for each process. When it has passed,
    // those still alive get SIGKILL without further waiting.
    auto until = Clock::now() + std::chrono::seconds(3);
    for (pid_t p : all) {
        while (!Gone(p) && Clock::now() < until) Sleep(20);
        if (!Gone(p)) kill(p, SIGKILL);
    }
    pid_ = -1;
    address_.clear();
}

Geometry GeometryOf(unsigned long window) {
    Geometry g;
    Output o = Exec({"xwininfo", "-id", std::to_string(window)});
    std::smatch m;
    // Reads the number after a label and gives 0 where the label is missing, so a window that no
    // longer exists yields an all-zero Geometry and not an error.
    auto num = [&](const char *label) {
        std::regex re(std::string(label) + ":\\s+(-?[0-9]+)");
        return std::regex_search(o.text, m, re) ? std::atoi(m[1].str().c_str()) : 0;
    };
    g.x = num("Absolute upper-left X");
    g.y = num("Absolute upper-left Y");
    g.w = num("Width");
    g.h = num("Height");
    std::string ext = Property(window, "_NET_FRAME_EXTENTS");
    // The property lists left, right, top, bottom in this order. With an empty text sscanf assigns
    // nothing and the margins keep their 0, as for a window without a frame.
    std::sscanf(ext.c_str(), "%d, %d, %d, %d", &g.left, &g.right, &g.top, &g.bottom);
    return g;
}

// Returns what follows " = " in xprop's line, so "NAME(CARDINAL) = 4, 4, 24, 4" gives "4, 4, 24,
// 4". A property that is not set prints no " = " and gives "", which Window uses to tell that the
// frame is not there yet.
std::string Property(unsigned long window, const std::string &name) {
    Output o = Exec({"xprop", "-id", std::to_string(window), name});
    size_t eq = o.text.find(" = ");
    if (eq == std::string::npos) return "";
    std::string v = o.text.substr(eq + 3);
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
    return v;
}

// Gives 0 when xdotool prints no number, as when no window is active; strtoul turns empty text
// into 0.
unsigned long ActiveWindow() {
    Output o = Exec({"xdotool", "getactivewindow"});
    return std::strtoul(o.text.c_str(), nullptr, 10);
}

std::string ActiveWindowTitle() {
    Output o = Exec({"xdotool", "getactivewindow", "getwindowname"});
    std::string t = o.text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

// Repeats the request, up to 50 times with 60 ms between, as the window manager acts on it later
// or may not act on the first one. A window that already has the focus gets no request.
bool Activate(unsigned long window) {
    for (int i = 0; i < 50; ++i) {
        if (ActiveWindow() == window) return true;
        Exec({"xdotool", "windowactivate", std::to_string(window)});
        Sleep(60);
    }
    return ActiveWindow() == window;
}

// Only watches and never asks for the focus, so a dialog that fails to take it by itself shows up
// as false.
bool WaitActive(unsigned long window, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (ActiveWindow() != window) {
        if (Clock::now() > until) return false;
        Sleep(30);
    }
    Sleep(100);  // and its widgets have taken the focus
    return true;
}

void Keys(const std::string &keys) {
    std::vector<std::string> a = {"xdotool", "key", "--delay", "60"};
    std::istringstream in(keys);
    // Each name becomes an argument of its own, so "ctrl+o Return" is two presses in turn, 60 ms
    // apart, within one xdotool run.
    for (std::string k; in >> k;) a.push_back(k);
    Exec(a);
    Sleep(100);
}

void Type(const std::string &text) {
    Exec({"xdotool", "type", "--delay", "30", text});
    Sleep(100);
}

// x and y count from the corner of the root window, so a caller adds a window's Geometry to a
// position inside it.
void Click(int x, int y, int button) {
    // (No --sync: it waits for a movement that does not come when the pointer is there already.)
    Exec({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    Sleep(60);
    Exec({"xdotool", "click", std::to_string(button)});
    Sleep(100);
}

bool Shot(unsigned long window, const std::string &path) {
    Geometry g = GeometryOf(window);
    // Widens the client area by the frame. A client of 640x400 at 100,80 with margins 4, 4, 24, 4
    // gives x 96, y 56, w 648, h 428, and so the crop "648x428+96+56". Being cut from the root
    // window, the picture also shows whatever covers this one.
    int x = g.x - g.left, y = g.y - g.top, w = g.w + g.left + g.right, h = g.h + g.top + g.bottom;
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", w, h, x, y);
    return Exec({"import", "-silent", "-window", "root", "-crop", crop, "+repage", path}).status == 0;
}

long Pixel(int x, int y) {
    char crop[64];
    std::snprintf(crop, sizeof crop, "1x1+%d+%d", x, y);
    Output o = Exec({"import", "-silent", "-window", "root", "-crop", crop, "txt:-"});
    // The first line of the txt format is a header that itself starts with '#', so the search
    // begins after it. A pixel line such as "0,0: (255,0,0) #FF0000 red" then gives 0xFF0000.
    size_t hash = o.text.find('#', o.text.find('\n'));
    if (hash == std::string::npos) return -1;
    return std::strtol(o.text.substr(hash + 1, 6).c_str(), nullptr, 16);
}

void Settle(int ms) { Sleep(ms); }

// Finds the first place where the key occurs, at whatever depth, and expects no blank after the
// colon. In {"ok":true,"pos":12} the key "pos" gives "12" and "ok" gives "true"; a missing key
// gives "", the same as an empty string value.
std::string Field(const std::string &json, const std::string &key) {
    std::string k = "\"" + key + "\":";
    size_t at = json.find(k);
    if (at == std::string::npos) return "";
    at += k.size();
    if (at < json.size() && json[at] == '"') {
        std::string v;
        for (size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
            // Drops the backslash and keeps the next character as it is, so \" does not end the
            // string; \n comes out as a plain n.
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            v += json[i];
        }
        return v;
    }
    // Plain values end at the first comma or closing bracket, so this suits numbers and true or
    // false, not nested objects or arrays. With no such character the rest of the text is
    // returned.
    size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end - at);
}

}  // namespace desk

/*
 * Starts a program as a child process, steers it and collects its exit status. Spawn forks and
 * execs, Wait polls until the child ends or the deadline passes, and Run joins the two.
 * StartAutomated adds a FIFO for commands and a file for events, which Send writes and WaitForLine
 * reads; Finish ends such a run. The pid in Child is the shared state: Wait sets it to -1 once the
 * child is reaped, so later calls leave that pid alone.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace robust {
namespace {

// The program as another user can run it: the build folder may sit where
// only its owner can enter (root's clone under /root), so that user gets a
// copy of the binary in a world-readable folder of its own, made once.
class SharedCopy {
  public:
    const std::string &Path()
    {
        if (path_.empty()) {
            char pattern[] = "/tmp/keldap-bin-XXXXXX";
            if (!mkdtemp(pattern))
                return path_;
            // Remembered before the copy is tried, so the destructor removes the folder even when
            // copying fails.
            folder_ = pattern;
            // mkdtemp makes the folder with mode 0700, which would keep the other user out.
            chmod(folder_.c_str(), 0755);
            const std::string copy = folder_ + "/keldap";
            std::ifstream in(KELDAP_BINARY, std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
            // Closed before the check below, so that a failed flush shows in the state of out.
            out.close();
            if (in && out && chmod(copy.c_str(), 0755) == 0)
                path_ = copy;
        }
        return path_;
    }
    ~SharedCopy()
    {
        if (!folder_.empty()) {
            unlink((folder_ + "/keldap").c_str());
            rmdir(folder_.c_str());
        }
    }

  private:
    std::string folder_, path_;
};
SharedCopy sharedCopy;

}  // namespace

Child Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &cwd,
            const std::string &log, int asUser)
{
    // Path() runs before the fork: the parent keeps the copy for later calls and removes it at
    // exit.
    std::vector<std::string> argvText{asUser >= 0 ? sharedCopy.Path() : std::string(KELDAP_BINARY)};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers lead into argvText, which must not change or go away before execv.
    std::vector<char *> argv;
    for (std::string &a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;

    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        // The child: only async-signal-safe work and putenv before exec.
        for (std::string &e : envCopy)
            putenv(e.data());
        // Opened before the user changes, so the log needs to be writable for the parent's user
        // only. O_APPEND lets several children share one log without overwriting each other.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        // The order matters: setuid comes last because it gives up the privilege that setgroups
        // and setgid need.
        if (asUser >= 0 && (setgroups(0, nullptr) != 0 || setgid((gid_t)asUser) != 0 || setuid((uid_t)asUser) != 0))
            _exit(126);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips static destructors, so the child does not
        // delete the shared copy the parent still uses.
        _exit(127);
    }
    return child;
}

int Wait(Child &child, int timeoutMs)
{
    if (child.pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid)
            break;
        // 0 means the child is still running; an interrupted call is simply tried again.
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child.pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking call reaps the child and leaves no
            // zombie.
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    child.pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGTERM (15) gives 143, so a result from 0 to 127 means it exited by
    // itself.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

void Signal(const Child &child, int sig)
{
    if (child.pid > 0)
        kill(child.pid, sig);
}

int Run(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &cwd,
        const std::string &log, int timeoutMs, int asUser)
{
    Child child = Spawn(args, env, cwd, log, asUser);
    return Wait(child, timeoutMs);
}

Automated StartAutomated(const std::vector<std::string> &args, const std::vector<std::string> &env,
                         const std::string &cwd, const std::string &log, const std::string &fifo,
                         const std::string &out, int asUser)
{
    Automated a;
    a.out = out;
    mkfifo(fifo.c_str(), 0666);
    // The umask narrows the mode given to mkfifo (022 turns 0666 into 0644); chmod does not heed
    // it.
    chmod(fifo.c_str(), 0666);
    // Empties the file, so WaitForLine cannot match events of an earlier run.
    std::ofstream(out).close();
    chmod(out.c_str(), 0666);
    // Read and write: the FIFO stays open on this side, so the program's
    // reader never sees the end of it.
    a.commands = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::vector<std::string> e = env;
    e.push_back("KELDAP_AUTOMATION=" + fifo);
    e.push_back("KELDAP_AUTOMATION_OUT=" + out);
    a.child = Spawn(args, e, cwd, log, asUser);
    return a;
}

bool Send(const Automated &a, const std::string &command)
{
    const std::string line = command + "\n";
    // The descriptor is non-blocking: a full FIFO makes this return false instead of hanging the
    // test.
    return write(a.commands, line.data(), line.size()) == (ssize_t)line.size();
}

std::string WaitForLine(const Automated &a, const std::string &text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Read from the top each round, so a line written before the call counts too, and the same
        // text finds the same first line again.
        std::ifstream in(a.out);
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos)
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

int Finish(Automated &a)
{
    Signal(a.child, SIGTERM);
    const int status = Wait(a.child, 15000);
    if (a.commands >= 0)
        close(a.commands);
    a.commands = -1;
    return status;
}

std::string Output(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(("timeout 60 " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    pclose(pipe);
    return text;
}

}  // namespace robust

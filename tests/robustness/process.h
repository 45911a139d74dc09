// Running the real program as a child: its own argv (no shell), its own
// environment additions, a working folder, and a deadline so nothing hangs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace robust {

struct Child {
    pid_t pid = -1;
};

// Starts the program with `args` after argv[0], in `cwd`, with the current
// environment plus `env` ("NAME=value"); standard output and error go to `log`.
// `asUser` >= 0 runs it under that user and group id (for permission tests).
Child Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &cwd,
            const std::string &log, int asUser = -1);
// Waits at most timeoutMs; past it the child is killed with SIGKILL.
// Returns the exit code, 128 + the signal for a child that died of one, or
// -1 when the deadline passed.
int Wait(Child &child, int timeoutMs);
void Signal(const Child &child, int sig);
// Runs to the end (or the deadline).
int Run(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &cwd,
        const std::string &log, int timeoutMs, int asUser = -1);
// The program with its automation channel on a FIFO made at `fifo`: events
// and replies are appended to `out`, commands are written to the FIFO.
struct Automated {
    Child child;
    int commands = -1;
    std::string out;
};
Automated StartAutomated(const std::vector<std::string> &args, const std::vector<std::string> &env,
                         const std::string &cwd, const std::string &log, const std::string &fifo,
                         const std::string &out, int asUser = -1);
bool Send(const Automated &a, const std::string &command);
// The first line of the output holding `text`, waiting at most timeoutMs ("" if none came).
std::string WaitForLine(const Automated &a, const std::string &text, int timeoutMs = 20000);
// Ends the program as the session's end would (SIGTERM); its status as Wait gives it.
int Finish(Automated &a);

// A command line through /bin/sh (for sox); its standard output and error.
std::string Output(const std::string &command);

}  // namespace robust

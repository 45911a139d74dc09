// Runs a command and writes its CPU time and peak memory to a file, like GNU time's
// "-f '%U %S %M'" but to the microsecond: the kernel's figures for a reaped child add up to the
// scheduler's run time of all its threads, where GNU time prints them to the hundredth of a second.
// It forks from its own small process, so the peak RSS is the command's alone.
//
//     keldap_bench_cputime OUTFILE COMMAND [ARG...]
//
// OUTFILE gets "USER SYS MAXRSS_KB" (seconds, seconds, KiB); the exit status is the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s OUTFILE COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 125;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    // A signal meant for the command (the benchmark sends one to the process group) must not end
    // the report first.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    int st = 0;
    struct rusage ru {};
    while (wait4(pid, &st, 0, &ru) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 125;
        }
    }
    FILE *out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 125;
    }
    fprintf(out, "%ld.%06ld %ld.%06ld %ld\n", (long)ru.ru_utime.tv_sec, (long)ru.ru_utime.tv_usec,
            (long)ru.ru_stime.tv_sec, (long)ru.ru_stime.tv_usec, ru.ru_maxrss);
    fclose(out);
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

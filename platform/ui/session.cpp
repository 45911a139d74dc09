// The end of the session: the session manager's request and SIGTERM,
// SIGINT and SIGHUP reach the main window as WM_QUERYENDSESSION, so a
// recording under way is finished with correct sizes before the program
// ends.  When the window agrees (TRUE), WM_ENDSESSION follows and the
// message loop is ended with WM_QUIT.  A signal handler only writes a byte
// to a pipe; the loop reads it.
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ui/core.h"

namespace ui {

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    char b = 1;
    ssize_t r = write(g_pipe[1], &b, 1);
    (void)r;
}
}  // namespace

BOOL SendQueryEndSession() {
    HWND main = MainWindow();
    if (!main) return TRUE;
    BOOL ok = (BOOL)SendMessage(main, WM_QUERYENDSESSION, 0, 0);
    if (Find(main)) SendMessage(main, WM_ENDSESSION, ok, 0);
    return ok;
}

void InstallSessionEnd() {
    if (g_pipe[0] >= 0 || !QGuiApplication::instance()) return;
    if (pipe(g_pipe) != 0) return;
    fcntl(g_pipe[0], F_SETFL, O_NONBLOCK);
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    fcntl(g_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(g_pipe[1], F_SETFD, FD_CLOEXEC);
    auto *n = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(n, &QSocketNotifier::activated, [] {
        char buf[16];
        while (read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        // Before the main window exists there is nobody to ask: the loop just ends.
        // A window that agrees to end is ended, as the session's end ends the
        // program; one that refuses keeps running.
        if (!MainWindow() || SendQueryEndSession()) PostQuitMessage(MainWindow() ? 0 : 1);
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    auto *app = qobject_cast<QGuiApplication *>(QGuiApplication::instance());
    QObject::connect(app, &QGuiApplication::commitDataRequest, [](QSessionManager &manager) {
        if (!SendQueryEndSession()) manager.cancel();
    });
}

}  // namespace ui

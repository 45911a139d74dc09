// The start-up floor: the least a Qt Widgets program with a menu and three buttons costs.
// It answers the first "state" line of the automation FIFO once its window has been painted,
// as KELDAP does, so that the harness measures both the same way.
#include "floor_window.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool painted = false;
class Window : public QMainWindow {
  protected:
    void paintEvent(QPaintEvent *e) override {
        QMainWindow::paintEvent(e);
        painted = true;
    }
};
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Window w;
    FillFloorWindow(w, app);
    w.show();

    const char *in = getenv("KELDAP_AUTOMATION");
    const char *out = getenv("KELDAP_AUTOMATION_OUT");
    if (!in) return app.exec();
    int fd = open(in, O_RDONLY | O_NONBLOCK);
    FILE *reply = out ? fopen(out, "a") : stdout;
    QString pending;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    auto answer = [&]() {
        while (pending.contains('\n')) {
            QString line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (line == "state") {
                while (!painted) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
                fprintf(reply, "{\"ok\":true,\"title\":\"floor\"}\n");
                fflush(reply);
            } else if (line.startsWith("command")) {
                app.quit();
            }
        }
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, [&]() {
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) pending += QString::fromUtf8(buf, (int)n);
        if (n == 0) {
            // The writer closed the FIFO: wait for the next writer without spinning.
            notifier.setEnabled(false);
            QTimer::singleShot(5, [&]() { notifier.setEnabled(true); });
        }
        answer();
    });
    return app.exec();
}

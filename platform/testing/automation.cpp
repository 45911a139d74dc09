// The automation channel: commands from a file or FIFO, one per line;
// replies and events as JSON lines.  The protocol is documented in
// platform/test_ui.h.
//
// A reader thread collects lines; the UI thread runs them from the loop's
// step hook, so they run inside whichever loop is active.  A command is
// taken off the list before it runs: one that opens a modal dialog (a click)
// replies first and the dialog's loop then carries on with the next ones.
// `sync` and `wait` hold back the commands after them until they reply.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "platform/system/clock.h"
#include "platform/testing/actions.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {
void QueueNextFile(std::optional<std::string> answer);
}

namespace ui {

namespace {

std::mutex g_lock;
std::deque<std::string> g_lines;   // guarded by g_lock
std::thread g_reader;
bool g_active = false;
FILE *g_out = nullptr;
AUTOMATIONSTATEPROC g_stateProc = nullptr;
bool g_running = false;   // re-entry guard of the step

// The deadline of a pending `wait`, as a timed source so the virtual clock advances to it.
struct WaitSource : plat::TimedSource {
    uint64_t due = plat::kNever;
    uint64_t NextDueUs() override { return due; }
    void Fire(uint64_t now) override {
        if (now >= due) due = plat::kNever;
    }
};
WaitSource g_wait;
bool g_waitRegistered = false;
uint64_t g_waitUntil = 0;
bool g_waiting = false;

std::string Esc(const std::string &s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", c);
                o += b;
            } else {
                o += (char)c;
            }
        }
    }
    return o + "\"";
}

const char *Bool(bool b) { return b ? "true" : "false"; }

void Emit(const std::string &line) {
    if (!g_out) return;
    std::fputs(line.c_str(), g_out);
    std::fputc('\n', g_out);
    std::fflush(g_out);
}

void Ok(const std::string &rest = std::string()) { Emit("{\"ok\":true" + rest + "}"); }
void Fail(const std::string &why) { Emit("{\"ok\":false,\"error\":" + Esc(why) + "}"); }

std::string TextOf(HWND h) {
    std::vector<char> buf(65536);
    int n = GetWindowText(h, buf.data(), (int)buf.size());
    return std::string(buf.data(), n);
}

std::string ClassOf(Wnd *w) { return w->cls ? w->cls->name : std::string(); }

void MenuJson(HMENU menu, std::string &out, bool &first) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            MenuJson(sub, out, first);
            continue;
        }
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        char text[512];
        GetMenuString(menu, i, text, sizeof text, MF_BYPOSITION);
        if (!first) out += ",";
        first = false;
        out += "{\"id\":" + std::to_string(GetMenuItemID(menu, i)) + ",\"text\":" + Esc(text) +
               ",\"enabled\":" + Bool(!(state & (MF_GRAYED | MF_DISABLED))) + ",\"checked\":" +
               Bool(state & MF_CHECKED) + "}";
    }
}

void State() {
    HWND main = MainWindow();
    AUTOMATIONSTATE st{0, FALSE, FALSE, ""};
    if (g_stateProc) g_stateProc(&st);
    static const char *const kModes[] = {"none", "play", "record"};
    std::string r = ",\"title\":" + Esc(main ? TextOf(main) : "");
    r += ",\"mode\":" + Esc(st.mode >= 0 && st.mode <= 2 ? kModes[st.mode] : "none");
    r += std::string(",\"running\":") + Bool(st.running) + ",\"paused\":" + Bool(st.paused);
    r += ",\"file\":" + Esc(st.file ? st.file : "");
    r += ",\"menu\":[";
    bool first = true;
    if (main && GetMenu(main)) MenuJson(GetMenu(main), r, first);
    r += "],\"controls\":[";
    first = true;
    if (main) {
        HWND focus = GetFocus();
        for (Wnd *c : Children(main)) {
            if (!first) r += ",";
            first = false;
            r += "{\"id\":" + std::to_string(c->id) + ",\"class\":" + Esc(ClassOf(c)) + ",\"text\":" + Esc(TextOf(c->h)) +
                 ",\"enabled\":" + Bool(IsWindowEnabled(c->h)) + ",\"visible\":" + Bool(IsWindowVisible(c->h)) +
                 ",\"focused\":" + Bool(focus == c->h || IsChild(c->h, focus)) + "}";
        }
    }
    r += "],\"lines\":[";
    first = true;
    if (main) {
        for (const TestTextLine &l : TestTextLines(main)) {
            if (!first) r += ",";
            first = false;
            r += "{\"x\":" + std::to_string(l.x) + ",\"y\":" + std::to_string(l.y) + ",\"text\":" + Esc(l.text) + "}";
        }
    }
    Ok(r + "]");
}

std::string DialogJson(Wnd *d) {
    RECT rc{};
    GetClientRect(d->h, &rc);
    std::string r = "{\"title\":" + Esc(TextOf(d->h)) + ",\"template\":" + Esc(d->templateName) +
                    ",\"width\":" + std::to_string(rc.right) + ",\"height\":" + std::to_string(rc.bottom) +
                    ",\"style\":" + std::to_string(GetWindowLong(d->h, GWL_STYLE)) +
                    ",\"controls\":[";
    bool first = true;
    for (Wnd *c : Children(d->h)) {
        if (!first) r += ",";
        first = false;
        bool checked = c->kind == Kind::Button && SendMessage(c->h, BM_GETCHECK, 0, 0) != 0;
        r += "{\"id\":" + std::to_string(c->id) + ",\"class\":" + Esc(ClassOf(c)) + ",\"text\":" + Esc(TextOf(c->h)) +
             ",\"enabled\":" + Bool(IsWindowEnabled(c->h)) + ",\"visible\":" + Bool(IsWindowVisible(c->h)) +
             ",\"checked\":" + Bool(checked);
        if (auto *combo = qobject_cast<QComboBox *>(c->widget.data())) {
            r += ",\"items\":[";
            for (int i = 0; i < combo->count(); ++i) {
                if (i) r += ",";
                r += Esc(combo->itemText(i).toStdString());
            }
            r += "],\"selected\":" + std::to_string(combo->currentIndex());
        }
        r += "}";
    }
    return r + "]}";
}

HWND TargetControl(int id) {
    std::vector<Wnd *> modal = ModalStack();
    HWND parent = modal.empty() ? MainWindow() : modal.back()->h;
    return parent ? GetDlgItem(parent, id) : nullptr;
}

bool ParseInt(const std::string &s, long *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    return end && *end == 0;
}

std::vector<std::string> SplitPaths(const std::string &rest) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i >= rest.size()) break;
        std::string p;
        if (rest[i] == '"') {
            ++i;
            while (i < rest.size() && rest[i] != '"') p += rest[i++];
            ++i;
        } else {
            while (i < rest.size() && rest[i] != ' ') p += rest[i++];
        }
        out.push_back(p);
    }
    return out;
}

// Runs one command; false when it must wait (sync, wait) and stay first.
bool Run(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::vector<std::string> args;
    {
        std::istringstream a(rest);
        std::string t;
        while (a >> t) args.push_back(t);
    }
    long n = 0, m = 0;
    if (cmd.empty()) return true;
    if (cmd == "state") {
        State();
    } else if (cmd == "dialog") {
        std::vector<Wnd *> modal = ModalStack();
        Ok(",\"dialog\":" + (modal.empty() ? std::string("null") : DialogJson(modal.back())));
    } else if (cmd == "messagebox") {
        std::string text, caption;
        UINT flags;
        if (OpenMessageBoxInfo(&text, &caption, &flags)) {
            // A box on the screen: its buttons' texts and its frame's width too.
            std::string shown;
            if (QWidget *box = OpenMessageBoxWidget()) {
                shown = ",\"width\":" + std::to_string(box->width()) + ",\"buttons\":[";
                bool first = true;
                for (QAbstractButton *b : box->findChildren<QAbstractButton *>()) {
                    if (b->text().isEmpty()) continue;
                    if (!first) shown += ",";
                    first = false;
                    shown += Esc(b->text().toStdString());
                }
                shown += "]";
            }
            Ok(",\"messagebox\":{\"text\":" + Esc(text) + ",\"caption\":" + Esc(caption) + ",\"flags\":" +
               std::to_string(flags) + shown + "}");
        }
        else
            Ok(",\"messagebox\":null");
    } else if (cmd == "texts") {
        // What a window of the toolkit's own (a box, a file dialog) says: the
        // top modal one, else the active one.
        QWidget *top = QApplication::activeModalWidget();
        if (!top) top = QApplication::activeWindow();
        if (!top) {
            Fail("no active window");
        } else {
            std::string r = ",\"window\":" + Esc(top->windowTitle().toStdString()) + ",\"texts\":[";
            bool first = true;
            auto add = [&](const QString &t) {
                if (t.isEmpty()) return;
                if (!first) r += ",";
                first = false;
                r += Esc(t.toStdString());
            };
            for (QWidget *c : top->findChildren<QWidget *>()) {
                if (!c->isVisibleTo(top)) continue;
                if (auto *l = qobject_cast<QLabel *>(c)) add(l->text());
                else if (auto *b = qobject_cast<QAbstractButton *>(c)) add(b->text());
                else if (auto *h = qobject_cast<QHeaderView *>(c)) {
                    if (h->model() && h->orientation() == Qt::Horizontal)
                        for (int i = 0; i < h->count(); ++i)
                            if (!h->isSectionHidden(i)) add(h->model()->headerData(i, Qt::Horizontal).toString());
                }
            }
            Ok(r + "]");
        }
    } else if (cmd == "answer") {
        std::string text, caption;
        UINT flags;
        if (args.size() != 1 || !ParseInt(args[0], &n)) Fail("usage: answer N");
        else if (!OpenMessageBoxInfo(&text, &caption, &flags)) Fail("no message box is open");
        else if (!AnswerOpenMessageBox((int)n)) Fail("the box has no such button");
        else Ok();
    } else if (cmd == "command") {
        if (args.size() != 1 || !ParseInt(args[0], &n)) Fail("usage: command ID");
        else if (!MainWindow()) Fail("no main window");
        else {
            PostMessage(MainWindow(), WM_COMMAND, (WPARAM)n, 0);
            Ok();
        }
    } else if (cmd == "click") {
        HWND c = args.size() == 1 && ParseInt(args[0], &n) ? TargetControl((int)n) : nullptr;
        if (!c) Fail("no such control");
        else if (!IsWindowEnabled(c) || !IsWindowVisible(c)) Fail("the control is disabled or hidden");
        else {
            Ok();
            ActClick(c);
        }
    } else if (cmd == "settext") {
        size_t sp = rest.find(' ');
        std::string id = rest.substr(0, sp);
        std::string text = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
        HWND c = ParseInt(id, &n) ? TargetControl((int)n) : nullptr;
        Wnd *w = Find(c);
        if (!w || (w->kind != Kind::Edit && w->kind != Kind::Combo)) Fail("no such edit control");
        else {
            Ok();
            if (!ActTypeText(c, text.c_str())) {
            }
        }
    } else if (cmd == "select") {
        HWND c = args.size() == 2 && ParseInt(args[0], &n) && ParseInt(args[1], &m) ? TargetControl((int)n) : nullptr;
        Wnd *w = Find(c);
        auto *combo = w ? qobject_cast<QComboBox *>(w->widget.data()) : nullptr;
        if (!combo) Fail("no such combo box");
        else if (m < 0 || m >= combo->count()) Fail("no such entry");
        else {
            Ok();
            ActSelectCombo(c, (int)m);
        }
    } else if (cmd == "scroll") {
        long pos = 0;
        HWND c = args.size() >= 2 && ParseInt(args[0], &n) && ParseInt(args[1], &m) ? TargetControl((int)n) : nullptr;
        if (args.size() >= 3) ParseInt(args[2], &pos);
        Wnd *w = Find(c);
        if (!w || w->kind != Kind::ScrollBar) Fail("no such scroll bar");
        else {
            Ok();
            ActScroll(c, (int)m, (int)pos);
        }
    } else if (cmd == "key") {
        UINT vk = args.empty() ? 0 : KeyByName(args[0]);
        bool ctrl = false, shift = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "ctrl") ctrl = true;
            else if (args[i] == "shift") shift = true;
        }
        if (!vk) Fail("unknown key");
        else {
            Ok();
            ActKey(vk, ctrl, shift, nullptr);
        }
    } else if (cmd == "syscommand") {
        HWND a = GetActiveWindow();
        if (args.size() != 1 || !ParseInt(args[0], &n)) Fail("usage: syscommand ID");
        else if (!a) Fail("no active window");
        else {
            PostMessage(a, WM_SYSCOMMAND, (WPARAM)n, 0);
            Ok();
        }
    } else if (cmd == "nextfile") {
        if (rest.empty()) Fail("usage: nextfile PATH | nextfile cancel");
        else {
            QueueNextFile(rest == "cancel" ? std::optional<std::string>() : std::optional<std::string>(rest));
            Ok();
        }
    } else if (cmd == "drop") {
        std::vector<std::string> paths = SplitPaths(rest);
        if (paths.empty()) Fail("usage: drop PATH...");
        else if (!ActDrop(MainWindow(), paths)) Fail("the main window does not accept files");
        else Ok();
    } else if (cmd == "sync") {
        if (!QueueEmpty() || PaintPending()) return false;
        Ok();
    } else if (cmd == "wait") {
        if (!g_waiting) {
            if (args.size() != 1 || !ParseInt(args[0], &n) || n < 0) {
                Fail("usage: wait MS");
                return true;
            }
            g_waiting = true;
            g_waitUntil = plat::NowUs() + (uint64_t)n * 1000;
            g_wait.due = g_waitUntil;
            if (!g_waitRegistered) {
                plat::AddTimedSource(&g_wait);
                g_waitRegistered = true;
            }
        }
        if (plat::NowUs() < g_waitUntil) return false;
        g_waiting = false;
        g_wait.due = plat::kNever;
        Ok();
    } else if (cmd == "shot") {
        // An open message box is the active window.
        HWND a = GetActiveWindow();
        QWidget *box = OpenMessageBoxWidget();
        if (rest.empty()) Fail("usage: shot PATH");
        else if (box ? !box->grab().save(QString::fromUtf8(rest.c_str()), "PNG") : (!a || !ActSavePng(a, rest.c_str())))
            Fail("cannot save the picture");
        else Ok();
    } else {
        Fail("unknown command: " + cmd);
    }
    return true;
}

void Step() {
    if (!g_active || g_running) return;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_lines.empty()) return;
            line = g_lines.front();
        }
        if (line.rfind("sync", 0) == 0 || line.rfind("wait", 0) == 0) {
            // Only these stay first while they are not done.
            g_running = true;
            bool done = Run(line);
            g_running = false;
            if (!done) return;
            std::lock_guard<std::mutex> lock(g_lock);
            g_lines.pop_front();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_lines.pop_front();
        }
        Run(line);
    }
}

void ReadLoop(std::string path) {
    for (;;) {
        FILE *f = std::fopen(path.c_str(), "r");
        if (!f) return;
        char *buf = nullptr;
        size_t cap = 0;
        ssize_t len;
        while ((len = getline(&buf, &cap, f)) >= 0) {
            std::string l(buf, (size_t)len);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            {
                std::lock_guard<std::mutex> lock(g_lock);
                g_lines.push_back(l);
            }
            GlueWake();
        }
        std::free(buf);
        std::fclose(f);
        struct stat st;
        // A FIFO is reopened for the next writer; a plain file has been read.
        if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    }
}

}  // namespace

bool AutomationActive() { return g_active; }

void NotifyDialogOpened(Wnd *dialog) {
    if (g_active)
        Emit("{\"event\":\"dialog\",\"title\":" + Esc(TextOf(dialog->h)) + ",\"template\":" + Esc(dialog->templateName) +
             "}");
    HarnessDialogOpened(dialog->h);
}

void NotifyMessageBoxOpened(const std::string &text, const std::string &caption, UINT flags) {
    if (g_active)
        Emit("{\"event\":\"messagebox\",\"text\":" + Esc(text) + ",\"caption\":" + Esc(caption) + ",\"flags\":" +
             std::to_string(flags) + "}");
}


}  // namespace ui

using namespace ui;

void AutomationSetStateProc(AUTOMATIONSTATEPROC proc) { g_stateProc = proc; }

BOOL AutomationStart(const char *commandPath, const char *outPath) {
    if (g_active || !commandPath || !*commandPath) return FALSE;
    struct stat st;
    if (stat(commandPath, &st) != 0) {
        std::fprintf(stderr, "keldap: automation: %s: %s\n", commandPath, std::strerror(errno));
        return FALSE;
    }
    if (outPath && *outPath) {
        g_out = std::fopen(outPath, "w");
        if (!g_out) {
            std::fprintf(stderr, "keldap: automation: %s: %s\n", outPath, std::strerror(errno));
            return FALSE;
        }
    } else {
        g_out = stdout;
    }
    g_active = true;
    LoopSetStepHook(Step);
    g_reader = std::thread(ReadLoop, std::string(commandPath));
    g_reader.detach();
    return TRUE;
}

BOOL AutomationStartFromEnvironment() {
    const char *in = std::getenv("KELDAP_AUTOMATION");
    if (!in || !*in) return FALSE;
    return AutomationStart(in, std::getenv("KELDAP_AUTOMATION_OUT"));
}

void AutomationQueueLine(const std::string &line) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_lines.push_back(line);
    }
    GlueWake();
}

void AutomationDropLines() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.clear();
    g_waiting = false;
    g_wait.due = plat::kNever;
}

void AutomationStop(int exitCode) {
    if (!g_active) return;
    // Commands already read still run (a final `state` after the last action).
    Step();
    Emit("{\"event\":\"exit\",\"code\":" + std::to_string(exitCode) + "}");
    g_active = false;
    if (g_out && g_out != stdout) std::fclose(g_out);
    g_out = nullptr;
    if (g_waitRegistered) {
        plat::RemoveTimedSource(&g_wait);
        g_waitRegistered = false;
    }
}

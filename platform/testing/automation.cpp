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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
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
#include "platform/test_ui.h"
#include "platform/testing/actions.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

// Shared by the reader thread, which appends lines, and the UI thread, which takes them. It is
// released before a command runs, because a command can enter a nested loop that calls Step again
// and would block on it.
std::mutex g_lock;
std::deque<std::string> g_lines;  // guarded by g_lock
// Detached as soon as it is started, so nothing joins it.
std::thread g_reader;
// Gates Step and the events; set by AutomationStart and cleared by AutomationStop.
bool g_active = false;
// Null while there is nowhere to write, else stdout or a file that AutomationStop closes.
FILE *g_out = nullptr;
// May stay null; the state command then reports its default values.
AUTOMATIONSTATEPROC g_stateProc = nullptr;
bool g_running = false;  // re-entry guard of the step

// The deadline of a pending `wait`, as a timed source so the virtual clock advances to it.
struct WaitSource : plat::TimedSource {
    // In microseconds of the platform clock; kNever means that no wait is pending.
    uint64_t due = plat::kNever;
    uint64_t NextDueUs() override { return due; }
    void Fire(uint64_t now) override {
        // Firing only clears the deadline, so that the source does not stay due. Whether the wait
        // is over is decided by DoWait, which compares the clock with g_waitUntil.
        if (now >= due) due = plat::kNever;
    }
};
WaitSource g_wait;
// The source is registered by the first wait and stays so until AutomationStop; between waits it
// is parked at kNever.
bool g_waitRegistered = false;
// Meaningful only while g_waiting is set.
uint64_t g_waitUntil = 0;
// Tells DoWait that it is being run again for the same line and must keep the deadline it has.
bool g_waiting = false;

// A JSON object or array written in the order its members are added: the
// replies keep one field order, which readers of the lines may match.  Qt's
// writer encodes every key and value, so a line is valid JSON whatever bytes a
// text holds (a byte that is not UTF-8 becomes U+FFFD).
class Json {
  public:
    static Json Object() { return Json('{', '}'); }
    static Json Array() { return Json('[', ']'); }

    Json &Add(const char *key, const QJsonValue &v) { return Member(key, Encode(v)); }
    // The nested value is written out at this moment, so members added to it later do not appear
    // here. Finish the inner object first.
    Json &Add(const char *key, const Json &nested) { return Member(key, nested.Text()); }
    Json &Push(const QJsonValue &v) { return Member(nullptr, Encode(v)); }
    Json &Push(const Json &nested) { return Member(nullptr, nested.Text()); }
    // The closing bracket is kept apart from body_, so text can be taken at any time and members
    // can still be added after it.
    std::string Text() const { return body_ + close_; }

  private:
    Json(char open, char close) : body_(1, open), close_(close) {}

    static std::string Encode(const QJsonValue &v) {
        // The writer takes a whole document: encode a one-element array, drop its brackets.
        QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        // The string a is encoded as ["a"], 5 bytes; skipping the first and taking 5 - 2 = 3
        // leaves "a" with its quotes.
        return std::string(a.constData() + 1, (size_t)a.size() - 2);
    }
    Json &Member(const char *key, const std::string &value) {
        // body_ starts with the opening bracket, so a size of 1 means there is no member yet and
        // no comma is due.
        if (body_.size() > 1) body_ += ',';
        if (key) body_ += Encode(QString::fromLatin1(key)) + ':';
        body_ += value;
        return *this;
    }

    std::string body_;
    char close_;
};

// Takes the length from the string, so a zero byte inside does not cut the text short.
QJsonValue Str(const std::string &s) { return QString::fromUtf8(s.data(), (qsizetype)s.size()); }

// Writes one object as one line and flushes it, since the other side may be waiting for this reply
// before it sends more. With no output open the object is dropped.
void Emit(const Json &object) {
    if (!g_out) return;
    std::fputs(object.Text().c_str(), g_out);
    std::fputc('\n', g_out);
    std::fflush(g_out);
}

Json Reply() { return Json::Object().Add("ok", true); }
void Ok() { Emit(Reply()); }
void Fail(const std::string &why) { Emit(Json::Object().Add("ok", false).Add("error", Str(why))); }

// Reads through a fixed buffer of 65536 bytes, so at most 65535 bytes of text and the closing zero
// fit; longer text is cut.
std::string TextOf(HWND h) {
    std::vector<char> buf(65536);
    int n = GetWindowText(h, buf.data(), (int)buf.size());
    return std::string(buf.data(), n);
}

std::string ClassOf(Wnd *w) { return w->cls ? w->cls->name : std::string(); }

// Flattens the menu tree into one list: submenus are walked in place and their own captions are
// not listed. Separators are left out, so a position in the list is not a menu position; use the
// id.
void MenuJson(HMENU menu, Json &out) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            MenuJson(sub, out);
            continue;
        }
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        char text[512];
        GetMenuString(menu, i, text, sizeof text, MF_BYPOSITION);
        out.Push(Json::Object()
                     .Add("id", (qint64)GetMenuItemID(menu, i))
                     .Add("text", Str(text))
                     .Add("enabled", !(state & (MF_GRAYED | MF_DISABLED)))
                     .Add("checked", (state & MF_CHECKED) != 0));
    }
}

// Holds the members common to the state and dialog replies; DoState adds "focused" and DialogJson
// adds "checked" and the combo entries.
Json ControlJson(Wnd *c) {
    return Json::Object()
        .Add("id", c->id)
        .Add("class", Str(ClassOf(c)))
        .Add("text", Str(TextOf(c->h)))
        .Add("enabled", IsWindowEnabled(c->h) != 0)
        .Add("visible", IsWindowVisible(c->h) != 0);
}

Json DialogJson(Wnd *d) {
    RECT rc{};
    // A client rectangle starts at 0,0, so right and bottom are the width and height reported
    // below.
    GetClientRect(d->h, &rc);
    Json controls = Json::Array();
    for (Wnd *c : Children(d->h)) {
        // Only buttons are asked for their check state; for other kinds the message is not sent
        // and the value is false.
        bool checked = c->kind == Kind::Button && SendMessage(c->h, BM_GETCHECK, 0, 0) != 0;
        Json control = ControlJson(c).Add("checked", checked);
        // Combos also list their entries in index order, the numbering that the select command
        // uses. With nothing chosen, "selected" is -1.
        if (auto *combo = qobject_cast<QComboBox *>(c->widget.data())) {
            Json items = Json::Array();
            for (int i = 0; i < combo->count(); ++i) items.Push(combo->itemText(i));
            control.Add("items", items).Add("selected", combo->currentIndex());
        }
        controls.Push(control);
    }
    return Json::Object()
        .Add("title", Str(TextOf(d->h)))
        .Add("template", Str(d->templateName))
        .Add("width", (int)rc.right)
        .Add("height", (int)rc.bottom)
        .Add("style", (qint64)GetWindowLong(d->h, GWL_STYLE))
        .Add("controls", controls);
}

// Looks the id up in the topmost modal dialog, or in the main window when no dialog is open. The
// main window's controls therefore cannot be reached while a dialog is up, and the same id can
// mean another control then.
HWND TargetControl(int id) {
    std::vector<Wnd *> modal = ModalStack();
    HWND parent = modal.empty() ? MainWindow() : modal.back()->h;
    return parent ? GetDlgItem(parent, id) : nullptr;
}

// Accepts a whole string that is one number. Base 0 follows the C prefixes: "0x10" is 16 and "010"
// is 8. A number too large for long is clamped by strtol, not refused.
bool ParseInt(const std::string &s, long *v) {
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    // Anything left after the digits, as in "12a", makes the string invalid. *v has been written
    // by then, so callers must look at the result first.
    return end && *end == 0;
}

// Splits at blanks, but keeps blanks inside double quotes: "/a b" /c gives the two paths /a b and
// /c. There is no escape for a quote inside a quoted path.
std::vector<std::string> SplitPaths(const std::string &rest) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        // Only blanks were left; without this check they would add an empty path.
        if (i >= rest.size()) break;
        std::string p;
        if (rest[i] == '"') {
            ++i;
            while (i < rest.size() && rest[i] != '"') p += rest[i++];
            // Steps over the closing quote. If it is missing, the path runs to the end of the line
            // and i passes the size, which ends the loop.
            ++i;
        } else {
            while (i < rest.size() && rest[i] != ' ') p += rest[i++];
        }
        out.push_back(p);
    }
    return out;
}

// ---------------------------------------------------------------- the commands

// One command line: its name, the rest after one blank, and the rest split at blanks.
struct Command {
    std::string name;
    std::string rest;
    std::vector<std::string> args;
};

// "settext 12 a  b" gives the name settext, the rest "12 a  b" with both blanks kept, and the args
// 12, a and b. A blank line gives an empty name, which Run ignores.
Command Parse(const std::string &line) {
    Command c;
    std::istringstream in(line);
    in >> c.name;
    std::getline(in, c.rest);
    // Only the separating blank goes; further ones belong to the argument, which matters for texts
    // and paths.
    if (!c.rest.empty() && c.rest[0] == ' ') c.rest.erase(0, 1);
    std::istringstream a(c.rest);
    for (std::string t; a >> t;) c.args.push_back(t);
    return c;
}

// What a handler reports to Run. With Done it has written its own reply; with the other two it
// must not have written any, or the line would be answered twice.
enum class Outcome {
    Done,   // replied
    Wait,   // not yet: stays first and runs again at the next step
    Usage,  // the arguments do not fit: the reply names them
};

// A single integer argument, the form of several commands.
bool OneInt(const Command &c, long *n) { return c.args.size() == 1 && ParseInt(c.args[0], n); }

Outcome DoState(const Command &) {
    HWND main = MainWindow();
    // The values reported when no state procedure is set: mode 0, not running, not paused, no
    // file.
    AUTOMATIONSTATE st{0, FALSE, FALSE, ""};
    if (g_stateProc) g_stateProc(&st);
    // Indexed by st.mode, so the order must match the mode numbers; a value outside 0 to 2 is
    // reported as "none".
    static const char *const kModes[] = {"none", "play", "record"};
    Json menu = Json::Array();
    // A window without a menu gives an empty list, and so does having no main window.
    if (main && GetMenu(main)) MenuJson(GetMenu(main), menu);
    Json controls = Json::Array(), lines = Json::Array();
    if (main) {
        // Read once, so that the controls are all compared with the same window. A control also
        // counts as focused when the focus lies in a child of it.
        HWND focus = GetFocus();
        for (Wnd *c : Children(main))
            controls.Push(ControlJson(c).Add("focused", focus == c->h || IsChild(c->h, focus) != 0));
        for (const TestTextLine &l : TestTextLines(main))
            lines.Push(Json::Object().Add("x", l.x).Add("y", l.y).Add("text", Str(l.text)));
    }
    Emit(Reply()
             .Add("title", Str(main ? TextOf(main) : ""))
             .Add("mode", Str(kModes[st.mode >= 0 && st.mode <= 2 ? st.mode : 0]))
             .Add("running", st.running != 0)
             .Add("paused", st.paused != 0)
             .Add("file", Str(st.file ? st.file : ""))
             .Add("menu", menu)
             .Add("controls", controls)
             .Add("lines", lines));
    return Outcome::Done;
}

Outcome DoDialog(const Command &) {
    std::vector<Wnd *> modal = ModalStack();
    if (modal.empty()) Emit(Reply().Add("dialog", QJsonValue::Null));
    else Emit(Reply().Add("dialog", DialogJson(modal.back())));
    return Outcome::Done;
}

Outcome DoMessageBox(const Command &) {
    std::string text, caption;
    UINT flags;
    if (!OpenMessageBoxInfo(&text, &caption, &flags)) {
        Emit(Reply().Add("messagebox", QJsonValue::Null));
        return Outcome::Done;
    }
    // The texts and flags are reported even when the box has no widget on the screen; width and
    // buttons are then left out of the reply.
    Json box = Json::Object().Add("text", Str(text)).Add("caption", Str(caption)).Add("flags", (qint64)flags);
    // A box on the screen: its buttons' texts and its frame's width too.
    if (QWidget *shown = OpenMessageBoxWidget()) {
        Json buttons = Json::Array();
        for (QAbstractButton *b : shown->findChildren<QAbstractButton *>())
            if (!b->text().isEmpty()) buttons.Push(b->text());
        box.Add("width", shown->width()).Add("buttons", buttons);
    }
    Emit(Reply().Add("messagebox", box));
    return Outcome::Done;
}

// What a window of the toolkit's own (a box, a file dialog) says: the top
// modal one, else the active one.
Outcome DoTexts(const Command &) {
    QWidget *top = QApplication::activeModalWidget();
    if (!top) top = QApplication::activeWindow();
    if (!top) {
        Fail("no active window");
        return Outcome::Done;
    }
    Json texts = Json::Array();
    auto add = [&](const QString &t) {
        if (!t.isEmpty()) texts.Push(t);
    };
    for (QWidget *c : top->findChildren<QWidget *>()) {
        // Visibility is judged relative to the window, so pages and panels hidden inside it are
        // skipped whatever the state of the window itself.
        if (!c->isVisibleTo(top)) continue;
        if (auto *l = qobject_cast<QLabel *>(c)) add(l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(c)) add(b->text());
        else if (auto *h = qobject_cast<QHeaderView *>(c)) {
            // Column titles are not child widgets and have to be read from the model. Hidden
            // columns are left out, as they are not on the screen.
            if (h->model() && h->orientation() == Qt::Horizontal)
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i)) add(h->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
    Emit(Reply().Add("window", top->windowTitle()).Add("texts", texts));
    return Outcome::Done;
}

Outcome DoAnswer(const Command &c) {
    long n = 0;
    std::string text, caption;
    UINT flags;
    if (!OneInt(c, &n)) return Outcome::Usage;
    // The texts fetched here are not used; the call serves to tell a missing box from a box that
    // lacks button n.
    if (!OpenMessageBoxInfo(&text, &caption, &flags)) Fail("no message box is open");
    else if (!AnswerOpenMessageBox((int)n)) Fail("the box has no such button");
    else Ok();
    return Outcome::Done;
}

Outcome DoCommand(const Command &c) {
    long n = 0;
    if (!OneInt(c, &n)) return Outcome::Usage;
    if (!MainWindow()) {
        Fail("no main window");
    } else {
        // Posted, so "ok" means that the command is queued, not that it has been carried out. A
        // sync after it waits for the queue to run empty.
        PostMessage(MainWindow(), WM_COMMAND, (WPARAM)n, 0);
        Ok();
    }
    return Outcome::Done;
}

Outcome DoClick(const Command &c) {
    long n = 0;
    // A missing or malformed number ends in the same reply as an unknown id, not in a usage reply.
    HWND control = OneInt(c, &n) ? TargetControl((int)n) : nullptr;
    if (!control) {
        Fail("no such control");
    } else if (!IsWindowEnabled(control) || !IsWindowVisible(control)) {
        Fail("the control is disabled or hidden");
    } else {
        // The reply goes first: the click may open a dialog whose loop runs the next commands.
        Ok();
        ActClick(control);
    }
    return Outcome::Done;
}

// Works on the rest of the line instead of the split arguments, so blanks in the text survive:
// "settext 5 a  b" sets "a  b".
Outcome DoSetText(const Command &c) {
    size_t sp = c.rest.find(' ');
    std::string text = sp == std::string::npos ? std::string() : c.rest.substr(sp + 1);
    long n = 0;
    // Without a blank sp is npos, so the whole rest is taken as the id and the text stays empty,
    // which clears the control.
    HWND control = ParseInt(c.rest.substr(0, sp), &n) ? TargetControl((int)n) : nullptr;
    Wnd *w = Find(control);
    if (!w || (w->kind != Kind::Edit && w->kind != Kind::Combo)) {
        Fail("no such edit control");
    } else {
        // Replies first, as in DoClick: the change notifications are handled inside ActTypeText.
        Ok();
        ActTypeText(control, text.c_str());
    }
    return Outcome::Done;
}

Outcome DoSelect(const Command &c) {
    long n = 0, m = 0;
    HWND control =
        c.args.size() == 2 && ParseInt(c.args[0], &n) && ParseInt(c.args[1], &m) ? TargetControl((int)n) : nullptr;
    Wnd *w = Find(control);
    auto *combo = w ? qobject_cast<QComboBox *>(w->widget.data()) : nullptr;
    if (!combo) {
        Fail("no such combo box");
    } else if (m < 0 || m >= combo->count()) {
        Fail("no such entry");
    } else {
        Ok();
        ActSelectCombo(control, (int)m);
    }
    return Outcome::Done;
}

Outcome DoScroll(const Command &c) {
    long n = 0, m = 0, pos = 0;
    HWND control =
        c.args.size() >= 2 && ParseInt(c.args[0], &n) && ParseInt(c.args[1], &m) ? TargetControl((int)n) : nullptr;
    // The position is optional and stays 0 when absent; ActScroll uses it for the two thumb codes
    // only.
    if (c.args.size() >= 3) ParseInt(c.args[2], &pos);
    Wnd *w = Find(control);
    if (!w || w->kind != Kind::ScrollBar) {
        Fail("no such scroll bar");
    } else {
        Ok();
        ActScroll(control, (int)m, (int)pos);
    }
    return Outcome::Done;
}

Outcome DoKey(const Command &c) {
    // With no argument vk is 0, which gives the same reply as a name KeyByName does not know.
    UINT vk = c.args.empty() ? 0 : KeyByName(c.args[0]);
    bool ctrl = false, shift = false;
    // Modifiers may follow in either order; other words are ignored.
    for (size_t i = 1; i < c.args.size(); ++i) {
        if (c.args[i] == "ctrl") ctrl = true;
        else if (c.args[i] == "shift") shift = true;
    }
    if (!vk) {
        Fail("unknown key");
    } else {
        Ok();
        // The null target leaves the choice to ActKey, which takes the focus window or else the
        // active one.
        ActKey(vk, ctrl, shift, nullptr);
    }
    return Outcome::Done;
}

Outcome DoSysCommand(const Command &c) {
    long n = 0;
    HWND active = GetActiveWindow();
    if (!OneInt(c, &n)) return Outcome::Usage;
    if (!active) {
        Fail("no active window");
    } else {
        // Goes to the active window, so with a dialog open it can be the dialog that gets it and
        // not the main window.
        PostMessage(active, WM_SYSCOMMAND, (WPARAM)n, 0);
        Ok();
    }
    return Outcome::Done;
}

Outcome DoNextFile(const Command &c) {
    if (c.rest.empty()) return Outcome::Usage;
    // The path is the whole rest of the line and needs no quotes for blanks. Only the exact word
    // cancel gives the empty optional; a file of that name can be given as ./cancel.
    QueueNextFile(c.rest == "cancel" ? std::optional<std::string>() : std::optional<std::string>(c.rest));
    Ok();
    return Outcome::Done;
}

Outcome DoDrop(const Command &c) {
    std::vector<std::string> paths = SplitPaths(c.rest);
    if (paths.empty()) return Outcome::Usage;
    if (!ActDrop(MainWindow(), paths)) Fail("the main window does not accept files");
    else Ok();
    return Outcome::Done;
}

Outcome DoSync(const Command &) {
    // Both must be quiet in the same step. Until then the line stays first, so the commands after
    // it see the finished result of those before it.
    if (!QueueEmpty() || PaintPending()) return Outcome::Wait;
    Ok();
    return Outcome::Done;
}

// Runs once per step for the same line: the first run sets the deadline, later ones only compare
// the clock with it. With "wait 250" at 1,000,000 us the reply comes at the first step from
// 1,250,000 us on.
Outcome DoWait(const Command &c) {
    if (!g_waiting) {
        long n = 0;
        // Refused before g_waiting is set, so a bad argument leaves no wait behind.
        if (!OneInt(c, &n) || n < 0) return Outcome::Usage;
        g_waiting = true;
        g_waitUntil = plat::NowUs() + (uint64_t)n * 1000;
        g_wait.due = g_waitUntil;
        if (!g_waitRegistered) {
            plat::AddTimedSource(&g_wait);
            g_waitRegistered = true;
        }
    }
    if (plat::NowUs() < g_waitUntil) return Outcome::Wait;
    g_waiting = false;
    // Parks the source again, so that a finished wait no longer counts as something due.
    g_wait.due = plat::kNever;
    Ok();
    return Outcome::Done;
}

Outcome DoShot(const Command &c) {
    // An open message box is the active window.
    HWND active = GetActiveWindow();
    // A box is grabbed directly through its widget and takes precedence; otherwise the active
    // window goes through ActSavePng.
    QWidget *box = OpenMessageBoxWidget();
    if (c.rest.empty()) return Outcome::Usage;
    bool saved =
        box ? box->grab().save(QString::fromUtf8(c.rest.c_str()), "PNG") : active && ActSavePng(active, c.rest.c_str());
    if (saved) Ok();
    else Fail("cannot save the picture");
    return Outcome::Done;
}

// One row of the command table. Run calls the handler and turns a Usage outcome into a reply made
// of name and arguments.
struct CommandEntry {
    const char *name;
    const char *arguments;  // as the usage reply shows them
    Outcome (*run)(const Command &);
    bool holds;  // stays first while it waits (the others leave the list before they run)
};

// To add a command, add its handler and one row here. Names must differ, as Lookup returns the
// first match. A handler that can return Wait needs holds set to true, or its line is already gone
// when it should run again.
const CommandEntry kCommands[] = {
    {"state", "", DoState, false},
    {"dialog", "", DoDialog, false},
    {"messagebox", "", DoMessageBox, false},
    {"texts", "", DoTexts, false},
    {"answer", "N", DoAnswer, false},
    {"command", "ID", DoCommand, false},
    {"click", "ID", DoClick, false},
    {"settext", "ID TEXT", DoSetText, false},
    {"select", "ID N", DoSelect, false},
    {"scroll", "ID CODE [POS]", DoScroll, false},
    {"key", "NAME [ctrl] [shift]", DoKey, false},
    {"syscommand", "ID", DoSysCommand, false},
    {"nextfile", "PATH | nextfile cancel", DoNextFile, false},
    {"drop", "PATH...", DoDrop, false},
    {"sync", "", DoSync, true},
    {"wait", "MS", DoWait, true},
    {"shot", "PATH", DoShot, false},
};

// Names match exactly, including case; null when there is no such command.
const CommandEntry *Lookup(const std::string &name) {
    for (const CommandEntry &e : kCommands)
        if (name == e.name) return &e;
    return nullptr;
}

// Runs one command; false when it must wait (sync, wait) and stay first.
bool Run(const Command &c) {
    // Blank lines are skipped without a reply, so a client must not count one for them.
    if (c.name.empty()) return true;
    const CommandEntry *e = Lookup(c.name);
    if (!e) {
        Fail("unknown command: " + c.name);
        return true;
    }
    switch (e->run(c)) {
    case Outcome::Wait: return false;
    // For the answer command this gives "usage: answer N".
    case Outcome::Usage: Fail(std::string("usage: ") + e->name + " " + e->arguments); break;
    case Outcome::Done: break;
    }
    return true;
}

// The loop's step hook: runs queued lines until the list is empty or a holding command has to
// wait. Replies therefore come in the order of the lines.
void Step() {
    // g_running is set only around commands that hold. The others run with it clear, so that a
    // modal loop started by a click can enter here again and carry on.
    if (!g_active || g_running) return;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_lines.empty()) return;
            // Copied, not removed: a holding command must still be first in the list if it has to
            // wait.
            line = g_lines.front();
        }
        Command c = Parse(line);
        const CommandEntry *e = Lookup(c.name);
        if (e && e->holds) {
            g_running = true;
            bool done = Run(c);
            g_running = false;
            // The line stays in place and the loop goes on working; the next step tries it again.
            if (!done) return;
            std::lock_guard<std::mutex> lock(g_lock);
            g_lines.pop_front();
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(g_lock);
            // Removed before it runs, so that a nested Step starts with the next line instead of
            // repeating this one.
            g_lines.pop_front();
        }
        Run(c);
    }
}

// Takes the path by value because the thread outlives the call that started it. It touches only
// the line list and the wake-up; the commands themselves run on the UI thread.
void ReadLoop(std::string path) {
    for (;;) {
        // Opening a FIFO for reading blocks until a writer opens it, one reason why this has a
        // thread of its own.
        FILE *f = std::fopen(path.c_str(), "r");
        if (!f) return;
        char *buf = nullptr;
        size_t cap = 0;
        ssize_t len;
        // getline reuses and enlarges buf as needed, so it is freed once after the loop. End of
        // file means that the writer has closed its end.
        while ((len = getline(&buf, &cap, f)) >= 0) {
            std::string l(buf, (size_t)len);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            {
                std::lock_guard<std::mutex> lock(g_lock);
                g_lines.push_back(l);
            }
            // Wakes the UI loop, which may be asleep with nothing else to do. The lock is already
            // released, so Step can take the line at once.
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

namespace {

// The event is written before the harness acts, because the scripted action may already close the
// dialog or cause further output.
void DialogOpened(Wnd *dialog) {
    if (g_active)
        Emit(Json::Object()
                 .Add("event", Str("dialog"))
                 .Add("title", Str(TextOf(dialog->h)))
                 .Add("template", Str(dialog->templateName)));
    HarnessDialogOpened(dialog->h);
}

void MessageBoxOpened(const std::string &text, const std::string &caption, UINT flags) {
    if (g_active)
        Emit(Json::Object()
                 .Add("event", Str("messagebox"))
                 .Add("text", Str(text))
                 .Add("caption", Str(caption))
                 .Add("flags", (qint64)flags));
}

}  // namespace

void InstallTestListener() {
    // The first entry reads g_active when it is called, so starting or stopping the channel later
    // needs no new listener.
    SetTestListener({[] { return g_active; }, DialogOpened, MessageBoxOpened});
}

}  // namespace ui

using namespace ui;

// Can be set before or after the start, as the pointer is read anew for each state command. Null
// takes the procedure away.
void AutomationSetStateProc(AUTOMATIONSTATEPROC proc) { g_stateProc = proc; }

// Starts the channel once; FALSE when it is already active, has no path or cannot open its files.
// Without an output path the replies go to stdout.
BOOL AutomationStart(const char *commandPath, const char *outPath) {
    if (g_active || !commandPath || !*commandPath) return FALSE;
    struct stat st;
    // Checked here so that a wrong path is reported to the caller; the reader thread would just
    // end without a word.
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
    // Set before the hook and the thread are in place, since Step returns at once while it is
    // false.
    g_active = true;
    InstallTestListener();
    LoopSetStepHook(Step);
    g_reader = std::thread(ReadLoop, std::string(commandPath));
    // The thread can sit in fopen or getline on a FIFO for an unlimited time, so joining it could
    // hang the exit.
    g_reader.detach();
    return TRUE;
}

BOOL AutomationStartFromEnvironment() {
    const char *in = std::getenv("KELDAP_AUTOMATION");
    if (!in || !*in) return FALSE;
    // The output variable may be unset; the null pointer then selects stdout.
    return AutomationStart(in, std::getenv("KELDAP_AUTOMATION_OUT"));
}

// Feeds a line from within the process into the same list that the reader fills, so both sources
// are run in order of arrival. The line waits there until the channel is active and the loop
// steps.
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
    // A dropped wait must be forgotten too, or the next one would find g_waiting set and take over
    // the old deadline.
    g_waiting = false;
    g_wait.due = plat::kNever;
}

void AutomationStop(int exitCode) {
    if (!g_active) return;
    // Commands already read still run (a final `state` after the last action).
    Step();
    // The last line written, so it has to go out before the output is closed.
    Emit(Json::Object().Add("event", Str("exit")).Add("code", exitCode));
    g_active = false;
    // Closes only a file opened by AutomationStart; stdout belongs to the process.
    if (g_out && g_out != stdout) std::fclose(g_out);
    g_out = nullptr;
    if (g_waitRegistered) {
        plat::RemoveTimedSource(&g_wait);
        g_waitRegistered = false;
    }
}

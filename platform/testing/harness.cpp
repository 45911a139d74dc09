// The in-process test harness: start and reset, running the queue, scripted
// steps for modal loops, acting as a user and reading the screen.
#include <QApplication>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <deque>

#include "platform/system/clock.h"
#include "platform/test_ui.h"
#include "platform/testing/actions.h"
#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {
// Set when Handle meets WM_QUIT and kept until TestUiReset, so a test can ask after the run
// whether the program has quit.
bool g_quit = false;
int g_quitCode = 0;
// One-shot actions in the order queued: each dialog that opens uses up the front one.
std::deque<std::function<void(HWND)>> g_dialogActions;
// Used up the same way, one for each time the loop stalls.
std::deque<std::function<void()>> g_stallActions;
// A loop that keeps finding work never goes idle; this many messages in
// one run is taken as a runaway (a timer of 0 ms, a window that reposts).
constexpr int kMaxMessagesPerRun = 200000;

// Decides what happens when a loop waits and nothing can wake it. A scripted action comes first,
// then cancelling the top dialog, then quitting, so that a test ends instead of hanging. Outside
// the harness it returns false and does nothing.
bool Stalled() {
    if (!HarnessActive()) return false;
    if (!g_stallActions.empty()) {
        // Taken off the list before it runs, because the action may queue another or start a loop
        // that stalls again.
        auto action = std::move(g_stallActions.front());
        g_stallActions.pop_front();
        action();
        return true;
    }
    std::vector<Wnd *> modal = ModalStack();
    if (!modal.empty()) {
        Wnd *d = modal.back();
        std::fprintf(stderr, "keldap test: dialog \"%s\" left open with nothing to do: cancelled\n",
                     d->templateName.c_str());
        // The handle is kept and looked up again after the message, since the handler may have
        // destroyed the window and d with it.
        HWND h = d->h;
        SendMessage(h, WM_COMMAND, IDCANCEL, 0);
        if (Wnd *still = Find(h))
            if (!still->dialogEnded) EndDialog(h, IDCANCEL);
        return true;
    }
    std::fprintf(stderr, "keldap test: the program waits with nothing left to happen: quitting\n");
    PostQuitMessage(0);
    return true;
}

// Handles one message as the innermost loop would; false at WM_QUIT.
bool Handle(MSG &m) {
    if (m.message == WM_QUIT) {
        g_quit = true;
        g_quitCode = (int)m.wParam;
        // Inside a modal loop the quit belongs to that loop (and then to the one outside it).
        std::string t, c;
        UINT f;
        if (!ModalStack().empty() || OpenMessageBoxInfo(&t, &c, &f)) PostQuitMessage(g_quitCode);
        return false;
    }
    std::vector<Wnd *> modal = ModalStack();
    // The top dialog gets the first look at keys such as Tab. Only what it does not use is
    // translated and dispatched.
    if (modal.empty() || !DialogNavigate(modal.back(), &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

// Runs until nothing is left without time passing, or pred holds.
bool Drain(const std::function<bool()> &pred) {
    for (int i = 0; i < kMaxMessagesPerRun; ++i) {
        // Tested before each message, so the run stops right after the one that made it true and
        // leaves the rest queued.
        if (pred && pred()) return true;
        MSG m;
        // Nothing is left to handle now. Without a predicate the result is false, which
        // RunUntilTime needs in order to go on to its time check.
        if (!LoopNext(&m, nullptr, 0, 0, true, false)) return pred && pred();
        if (!Handle(m)) return pred && pred();
    }
    std::fprintf(stderr, "keldap test: the queue never went idle\n");
    return pred && pred();
}

bool RunUntilTime(uint64_t endUs, const std::function<bool()> &pred) {
    for (;;) {
        // Drains before looking at the clock, so a time of 0 ms still handles what is queued, and
        // the predicate gets a last test once the end is reached.
        if (Drain(pred)) return true;
        if (g_quit) return false;
        if (plat::NowUs() >= endUs) return false;
        LoopIdleWait(endUs);
    }
}

}  // namespace

// Gives the dialog to the next scripted action, taken off the list first because the action may
// open another dialog that comes back here.
void HarnessDialogOpened(HWND dialog) {
    if (!HarnessActive() || g_dialogActions.empty()) return;
    auto action = std::move(g_dialogActions.front());
    g_dialogActions.pop_front();
    action(dialog);
}

}  // namespace ui

using namespace ui;

namespace {
std::string g_stateFolder;
// Registered with atexit only when TestUiStart made the folder itself, so a folder chosen by the
// caller is not deleted.
void RemoveStateFolder() { std::filesystem::remove_all(g_stateFolder); }
}  // namespace

void TestUiStart(bool virtualClock, const RESOURCEMODULE *resources) {
    // Keeps the program's state out of the user's own folder. The process id in the name keeps
    // test runs side by side apart, and a value already set is respected.
    if (!getenv("XDG_STATE_HOME")) {
        g_stateFolder =
            (std::filesystem::temp_directory_path() / ("keldap-test-state-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(g_stateFolder);
        setenv("XDG_STATE_HOME", g_stateFolder.c_str(), 1);
        atexit(RemoveStateFolder);
    }
    EnsureApp(true);
    SetHarnessActive(true);
    InstallTestListener();
    // Switches only on a change of mode; starting again in the same mode leaves the time as it is.
    if (virtualClock != plat::ClockIsVirtual()) plat::ClockSetVirtual(virtualClock, 0);
    if (resources) SetPlatformResources(resources);
    LoopSetStallHook(Stalled);
}

// Returns to the state after TestUiStart without a new application. Windows go first and pending
// events are pumped next, so that messages posted while they are destroyed are cleared with the
// rest of the queue.
void TestUiReset() {
    DestroyEverything();
    GluePump();
    QueueClear();
    TimerClear();
    ResetMessageBoxes();
    SetThreadUILanguage(LANG_NEUTRAL);
    ResetFileDialogs();
    ResetDrops();
    ResetSystemOverrides();
    // Actions that were not used must not fire in the next test.
    g_dialogActions.clear();
    g_stallActions.clear();
    g_quit = false;
    g_quitCode = 0;
}

// Just a fixed value that is not null; it must not be dereferenced.
HINSTANCE TestInstance() { return (HINSTANCE)(uintptr_t)1; }

void TestRunUntilIdle() { Drain(nullptr); }

// Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, too much for 32 bits.
void TestRunFor(unsigned ms) { RunUntilTime(plat::NowUs() + (uint64_t)ms * 1000, nullptr); }

// True as soon as the predicate holds; false when the time is up or the program quits first.
bool TestRunUntil(const std::function<bool()> &pred, unsigned maxMs) {
    return RunUntilTime(plat::NowUs() + (uint64_t)maxMs * 1000, pred);
}

// The code is 0 until a quit is seen, so look at the result before using it. A null code is
// allowed.
bool TestQuitPosted(int *code) {
    if (code) *code = g_quitCode;
    return g_quit;
}

void TestOnNextDialog(std::function<void(HWND)> action) { g_dialogActions.push_back(std::move(action)); }
void TestOnStall(std::function<void()> action) { g_stallActions.push_back(std::move(action)); }

HWND TestActiveDialog() {
    std::vector<Wnd *> modal = ModalStack();
    return modal.empty() ? nullptr : modal.back()->h;
}

std::string TestDialogTemplate(HWND dialog) {
    Wnd *w = Find(dialog);
    return w ? w->templateName : std::string();
}

// The action is the argument, so it has already happened when the queue is run. The queue runs
// even if the action was refused, and the result is that of the action alone.
static BOOL Then(bool ok) {
    Drain(nullptr);
    return ok ? TRUE : FALSE;
}

BOOL TestClick(HWND control) { return Then(ActClick(control)); }

// Looks in the top dialog first and in the main window only when none is open, like the automation
// channel's click.
BOOL TestClickDlgItem(int id) {
    HWND parent = TestActiveDialog();
    if (!parent) parent = MainWindow();
    return TestClick(GetDlgItem(parent, id));
}

BOOL TestTypeText(HWND edit, const char *text) { return Then(ActTypeText(edit, text)); }
BOOL TestSelectCombo(HWND combo, int index) { return Then(ActSelectCombo(combo, index)); }
BOOL TestScroll(HWND sb, int code, int pos) { return Then(ActScroll(sb, code, pos)); }

void TestKey(UINT vk, bool ctrl, bool shift, HWND target) {
    ActKey(vk, ctrl, shift, target);
    Drain(nullptr);
}

BOOL TestClickAt(HWND hwnd, int x, int y, bool right) {
    Wnd *w = Find(hwnd);
    if (!w || !w->widget || !IsWindowVisible(hwnd)) return FALSE;
    Qt::MouseButton b = right ? Qt::RightButton : Qt::LeftButton;
    // x and y are in the widget's own coordinates; the event also needs the same point on the
    // screen.
    QPointF local(x, y), global = w->widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(w->widget, &press);
    // Qt's buttons argument is the state after the event: the press lists the button as held, the
    // release lists none.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->widget, &release);
    Drain(nullptr);
    return TRUE;
}

BOOL TestDropFiles(HWND hwnd, const std::vector<std::string> &paths) { return Then(ActDrop(hwnd, paths)); }

void TestSysCommand(HWND hwnd, UINT id) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    // Sent first so that the window can update its items, as it would when a user opens the menu.
    if (sys) SendMessage(hwnd, WM_INITMENU, (WPARAM)sys, 0);
    PostMessage(hwnd, WM_SYSCOMMAND, id, 0);
    Drain(nullptr);
}

void TestChooseMenuItem(HWND hwnd, UINT id) {
    HMENU menu = GetMenu(hwnd);
    if (!menu) return;
    SendMessage(hwnd, WM_INITMENU, (WPARAM)menu, 0);
    // An id of 0 only opens the menu, which lets a test look at the updated item states without
    // choosing anything.
    if (id) {
        UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        // A state of -1 means that there is no such item. Missing and greyed items are passed over
        // in silence, as a user could not choose them.
        if (state != (UINT)-1 && !(state & (MF_GRAYED | MF_DISABLED))) PostMessage(hwnd, WM_COMMAND, id, 0);
    }
    Drain(nullptr);
}

BOOL TestEndSession() {
    BOOL ok = SendQueryEndSession();
    Drain(nullptr);
    return ok;
}

std::vector<TestTextLine> TestTextLines(HWND hwnd) {
    std::vector<TestTextLine> out;
    Wnd *w = Find(hwnd);
    if (!w) return out;
    // The key holds its two numbers in the opposite order to TestTextLine, so they are swapped
    // here.
    for (auto &p : w->lines) out.push_back(TestTextLine{p.first.second, p.first.first, p.second});
    return out;
}

COLORREF TestGetPixel(HWND hwnd, int x, int y) {
    Wnd *w = Find(hwnd);
    // CLR_INVALID stands for no window, nothing drawn yet or a point outside the image, so it
    // cannot be mistaken for a colour.
    if (!w || w->image.isNull() || !w->image.rect().contains(x, y)) return CLR_INVALID;
    return FromQColor(QColor(w->image.pixel(x, y)));
}

BOOL TestSaveWindowPng(HWND hwnd, const char *path) { return ActSavePng(hwnd, path) ? TRUE : FALSE; }
HWND TestMainWindow() { return MainWindow(); }
bool TestScreenSaverInhibited() { return ScreenSaverInhibited(); }
HCURSOR TestCurrentCursor() { return CurrentCursor(); }
void TestSetOemCharSet(int cs) { SetOemCharSetOverride(cs); }
void TestSetSysColor(int index, COLORREF c) { SetSysColorOverride(index, c); }
void TestSetNonClientMetrics(const NONCLIENTMETRICS *m) { SetNonClientOverride(m); }

void TestBroadcastSettingChange() {
    // Only top-level windows get the message; passing it on to their controls is up to them.
    for (Wnd *w : AllWindows())
        if (w->topLevel) SendMessage(w->h, WM_WININICHANGE, 0, 0);
    Drain(nullptr);
}

// Window records, creation and destruction, window longs, showing and
// hiding, the window tree and texts.  The default procedure is in defproc.cpp,
// classes in classes.cpp, sizes and positions in geometry.cpp, focus and
// activation in focus.cpp, the messages' public face in queue.cpp.
//
// Message order (what the tests check):
//   CreateWindow: WM_GETMINMAXINFO (top-level only), WM_NCCREATE,
//     WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE; then, with WS_VISIBLE,
//     what ShowWindow sends.
//   ShowWindow of a hidden top-level window: WM_SHOWWINDOW, WM_ACTIVATE,
//     WM_SETFOCUS (when nothing inside it has the focus yet).
//   DestroyWindow: WM_DESTROY to the window, then to its children (each
//     before its own children), then WM_NCDESTROY children first.
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

// Owns every Wnd. Handles are given out in rising order, so walking the map goes from the oldest
// window to the newest, which FindWindow and DestroyEverything rely on. A Wnd pointer is good only
// until Unregister, and any SendMessage may lead there, so look the handle up again with Find
// after sending.
std::map<uintptr_t, std::unique_ptr<Wnd>> g_windows;  // by handle number (= creation order)
// One flat list for the whole program, front first. Children() filters it by parent, so only the
// relative order of siblings carries meaning.
std::vector<HWND> g_zorder;                           // all windows; siblings keep their relative order
std::mutex g_liveLock;                                // guards g_live for PostMessage from other threads
// The handle numbers of g_windows, kept a second time because that map has no lock: other threads
// may ask this set, but must not touch the records.
std::set<uintptr_t> g_live;
// Starts above zero, so no window's handle compares equal to a null HWND.
uintptr_t g_nextHandle = 0x10;
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_main = nullptr;

uintptr_t Num(HWND h) { return (uintptr_t)h; }

}  // namespace

// The offscreen platform has no stacking and says so on every raise.
void RaiseTop(QWidget *frame) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) frame->raise();
}

// Gives null for a null, unknown or already destroyed handle, so it doubles as the test for
// whether a window still exists.
Wnd *Find(HWND h) {
    auto it = g_windows.find(Num(h));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Climbs from any toolkit object to the nearest widget tagged with a handle: Canvas sets
// keldap_hwnd, Frame sets keldap_frame. The tags are read before the isWindow() test, since a
// Frame is itself a toplevel widget and would otherwise be refused. A tag whose window is gone
// ends the search with null instead of climbing on to the parent.
Wnd *FromWidget(QObject *o) {
    for (; o; o = o->parent()) {
        QVariant v = o->property("keldap_hwnd");
        if (v.isValid()) return Find((HWND)(uintptr_t)v.toULongLong());
        QVariant f = o->property("keldap_frame");
        if (f.isValid()) return Find((HWND)(uintptr_t)f.toULongLong());
        // A window of the toolkit's own (a menu, a file dialog, a combo box's
        // list) is not part of the window it was opened from: its input is its own.
        if (o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) return nullptr;
    }
    return nullptr;
}

HWND NewWindowHandle() {
    // Handles fit 16 bits (WM_COMMAND carries them in a word); never reused.
    if (g_nextHandle > 0xFFFF) return nullptr;
    // 0xFFFF is still handed out, which makes 65520 handles from 0x10 on. After that every
    // creation fails, and DestroyEverything does not start the count again.
    return (HWND)(g_nextHandle++);
}

// Takes ownership of w, whose h must already be set. It has to run before the first message to the
// window, because Find knows nothing of it until then. A new window goes to the end of the list,
// so it is the last of its siblings.
void Register(Wnd *w) {
    g_windows[Num(w->h)].reset(w);
    g_zorder.push_back(w->h);
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(Num(w->h));
}

// Deletes the Wnd, so every pointer to it is dead on return. The live set is cleared first, so
// another thread stops seeing the handle before the record goes, and the focus, active and main
// slots never keep a dead handle.
void Unregister(HWND h) {
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        g_live.erase(Num(h));
    }
    g_zorder.erase(std::remove(g_zorder.begin(), g_zorder.end(), h), g_zorder.end());
    if (g_focus == h) g_focus = nullptr;
    if (g_active == h) g_active = nullptr;
    if (g_main == h) g_main = nullptr;
    g_windows.erase(Num(h));
}

// The answer holds for the moment of the call only: seen from another thread, the window may be
// unregistered as soon as the lock is released.
bool IsLiveHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_liveLock);
    return g_live.count(Num(h)) != 0;
}

WNDPROCTYPE WindowProcOf(HWND h) {
    Wnd *w = Find(h);
    return w ? w->proc : nullptr;
}

// A copy of the list, oldest window first, but not of the records: each pointer ends with its own
// window's Unregister.
std::vector<Wnd *> AllWindows() {
    std::vector<Wnd *> all;
    for (auto &p : g_windows) all.push_back(p.second.get());
    return all;
}

// Direct children only, front sibling first. Top-level windows are left out even when they are
// owned by parent, since ownership is kept in owner and not in parent.
std::vector<Wnd *> Children(HWND parent) {
    std::vector<Wnd *> out;
    for (HWND h : g_zorder) {
        Wnd *w = Find(h);
        if (w && !w->topLevel && w->parent == parent) out.push_back(w);
    }
    return out;
}

// Places w right behind after, in the list and on the screen. With siblings A, B, C, moving C
// behind A takes C out, leaving A, B, and inserts it after A: A, C, B. With HWND_TOP the result is
// C, A, B.
void MoveInZOrder(Wnd *w, HWND after) {
    g_zorder.erase(std::remove(g_zorder.begin(), g_zorder.end(), w->h), g_zorder.end());
    // HWND_BOTTOM comes through here too, as it names no window, and is told apart below. Any
    // other handle that Find does not know counts as HWND_TOP.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !Find(after)) {
        // First among its siblings: in front of the first sibling.
        auto it = std::find_if(g_zorder.begin(), g_zorder.end(), [w](HWND h) {
            Wnd *s = Find(h);
            return s && !s->topLevel && s->parent == w->parent;
        });
        if (after == HWND_BOTTOM) g_zorder.push_back(w->h);
        else g_zorder.insert(it, w->h);
    } else {
        auto it = std::find(g_zorder.begin(), g_zorder.end(), after);
        g_zorder.insert(it + 1, w->h);
    }
    // The front of the list is the top of the toolkit's stack, so standing behind a means lying
    // under its widget. Only this case also puts w after a in the tab order; raising and lowering
    // leave the tab order alone.
    if (w->widget && !w->topLevel) {
        Wnd *a = Find(after);
        if (a && a->widget && a->parent == w->parent) {
            w->widget->stackUnder(a->widget);
            QWidget::setTabOrder(a->widget, w->widget);
        } else if (after == HWND_BOTTOM) {
            w->widget->lower();
        } else {
            w->widget->raise();
        }
    }
}

HWND MainWindow() {
    if (g_main && Find(g_main)) return g_main;
    return nullptr;
}

// g_focus changes before either message goes out, so a handler that asks FocusTracked already gets
// the new window, and a repeated call for the same window ends at the first test.
void SetFocusTracked(HWND h) {
    if (h == g_focus) return;
    HWND old = g_focus;
    g_focus = h;
    if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, (WPARAM)h, 0);
    // The WM_KILLFOCUS handler may have destroyed h or moved the focus on. If it gave the focus to
    // another window, that nested call has already sent its own WM_SETFOCUS, and h must not get a
    // late one.
    if (h && Find(h) && g_focus == h) SendMessage(h, WM_SETFOCUS, (WPARAM)old, 0);
}

HWND FocusTracked() { return Find(g_focus) ? g_focus : nullptr; }

HWND ActiveWindowTracked() { return Find(g_active) ? g_active : nullptr; }

// Like the focus, g_active is set before the messages, so a handler that activates the same window
// again causes no second round. The old window hears WA_INACTIVE before the new one hears
// WA_ACTIVE.
void SetActiveTracked(HWND h) {
    if (h == g_active) return;
    HWND old = g_active;
    g_active = h;
    if (old && Find(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(0, 0));
    if (h && Find(h)) SendMessage(h, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(0, 0));
}

// CustomizeWindowHint switches the toolkit's default decorations off, so each title bar part has
// to be asked for here. A dialog gets its title and close button whatever its style says.
Qt::WindowFlags TopLevelFlags(DWORD style, bool dialog) {
    Qt::WindowFlags f = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
    // window with only a border from getting a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION || dialog) f |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU || dialog) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
    // Without WS_THICKFRAME the frame is given a fixed size at creation, so a maximize button
    // needs both styles.
    if ((style & WS_MAXIMIZEBOX) && (style & WS_THICKFRAME)) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

Qt::WindowFlags DialogFlags() { return TopLevelFlags(WS_CAPTION | WS_SYSMENU, true); }

// Removes every window and class (test reset).
void DestroyEverything() {
    // Handles are collected first because DestroyWindow removes entries from g_windows, and from
    // the owner's call also those of its dialogs; hence the Find before each one.
    std::vector<HWND> tops;
    for (auto &p : g_windows)
        if (p.second->topLevel) tops.push_back(p.second->h);
    std::reverse(tops.begin(), tops.end());  // dialogs (newer) first
    for (HWND h : tops)
        if (Find(h)) DestroyWindow(h);
    // Whatever is still registered is deleted directly, without messages. Deleting a frame takes
    // its menu bar and client area along, as they are its child widgets.
    for (auto &p : g_windows) {
        if (p.second->frame) delete p.second->frame;
        else if (p.second->widget) delete p.second->widget;
    }
    g_windows.clear();
    g_zorder.clear();
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        g_live.clear();
    }
    // The window records point to their class through cls, so the classes go after them.
    ForgetClasses();
    g_focus = g_active = g_main = nullptr;
}

}  // namespace ui

using namespace ui;

HWND WINAPI CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent, HMENU menu,
                         HINSTANCE inst, LPVOID param) {
    return CreateWindowEx(0, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
}

// Builds the record and its widgets, registers it, then runs the creation messages. Any of those
// handlers may destroy the window, so Find(h) is asked again along the way, and the caller gets
// null if it is gone.
HWND WINAPI CreateWindowEx(DWORD exStyle, LPCSTR clsName, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                           HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    EnsureApp(false);
    // Registered classes are looked up before the predefined ones, so a program's own class of the
    // same name wins. A class given as an integer resource is looked up as null.
    const ClassRec *cls = FindClass(IS_INTRESOURCE(clsName) ? nullptr : clsName);
    if (!cls) {
        Kind k = KindOfClass(clsName);
        // Custom here means that the name is neither registered nor predefined, so there is no
        // procedure to run the window with.
        if (k == Kind::Custom) return nullptr;
        cls = PredefinedClass(k, clsName);
    }
    Wnd *pw = Find(parent);
    bool child = (style & WS_CHILD) != 0;
    if (child && !pw) return nullptr;
    HWND h = NewWindowHandle();
    if (!h) return nullptr;

    auto *w = new Wnd();
    w->h = h;
    w->cls = cls;
    w->kind = cls->kind;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    w->instance = inst;
    // The record's text is empty for a null or integer name, while CREATESTRUCT below still
    // carries the name as the caller gave it.
    w->text = (name && !IS_INTRESOURCE(name)) ? name : "";
    w->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
    w->extra.assign(std::max(0, cls->wc.cbWndExtra), 0);
    w->topLevel = !child;

    if (child) {
        w->parent = parent;
        // For a child the menu argument carries the control's id.
        w->id = (int)(intptr_t)menu;
        QWidget *pwidget = pw->widget;
        if (w->kind == Kind::Custom || w->kind == Kind::Dialog) w->widget = NewCanvas(w, pwidget);
        else w->widget = CreateControlWidget(w, pwidget);
        if (cx == CW_USEDEFAULT) cx = 0;
        if (cy == CW_USEDEFAULT) cy = 0;
        if (x == CW_USEDEFAULT) x = 0;
        if (y == CW_USEDEFAULT) y = 0;
        w->widget->setGeometry(x, y, std::max(0, cx), ControlHeight(w, std::max(0, cy)));
        // A group box frames its neighbours: it stays beneath them whatever its place in the tab order.
        if (w->kind == Kind::Button && (style & BS_TYPEMASK) == BS_GROUPBOX) w->widget->lower();
    } else {
        w->owner = parent;
        // A dialog may be opened with a control as its parent. The loop climbs from there to the
        // enclosing top-level window, so that destroying that window finds the dialog among those
        // it owns.
        while (Wnd *o = Find(w->owner)) {  // the owner is always a top-level window
            if (o->topLevel) break;
            w->owner = o->parent;
        }
        if (menu && !child) w->menu = menu;
        else if (cls->wc.lpszMenuName) w->menu = LoadMenu(inst, cls->wc.lpszMenuName);
        w->frame = NewFrame(w);
        w->frame->setWindowFlags(TopLevelFlags(style, w->kind == Kind::Dialog));
        w->frame->setWindowTitle(QString::fromUtf8(w->text.c_str()));
        if (cls->wc.hIcon) w->frame->setWindowIcon(IconOf(cls->wc.hIcon));
        if (w->menu) {
            w->menuBar = new QMenuBar(w->frame);
            // The menu bar must stay inside the frame: its height is part of the layout here and
            // in Frame::resizeEvent.
            w->menuBar->setNativeMenuBar(false);
        }
        w->widget = NewCanvas(w, w->frame);
        QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
        // A default x decides y as well, whatever y was passed, and a default cx decides cy. On an
        // available area of 1024 by 768 the default size is 768 by 576.
        if (x == CW_USEDEFAULT) {
            x = avail.x() + 40;
            y = avail.y() + 40;
        }
        if (cx == CW_USEDEFAULT) {
            cx = avail.width() * 3 / 4;
            cy = avail.height() * 3 / 4;
        }
        w->windowRect = RECT{x, y, x + cx, y + cy};
        // Only the first top-level window that is not a dialog becomes the main one. Once it is
        // unregistered the slot is free for the next such window created; existing ones are not
        // promoted.
        if (!g_main && w->kind != Kind::Dialog) g_main = h;
    }
    Register(w);

    if (w->topLevel) {
        MINMAXINFO mmi{};
        QRect screen =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
        mmi.ptMaxSize = POINT{screen.width(), screen.height()};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        // The window may change the limits in mmi before its size is settled, which makes this the
        // first message it gets, ahead of WM_NCCREATE.
        SendMessage(h, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
        // std::clamp needs an upper bound no lower than the lower one. If the window answers with
        // a minimum of 200 and a maximum of 100, the bound becomes 200 and so does the width.
        cx = std::clamp<int>(cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        cy = std::clamp<int>(cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        // Set before the frame is moved: Frame::moveEvent compares its position with this
        // rectangle and does nothing when they agree.
        w->windowRect = RECT{x, y, x + cx, y + cy};
        FrameMetrics f = FrameFor(w);
        // cx and cy are outer sizes, while the toolkit sizes a frame without its decorations. For
        // 400 by 300 with a border of 4, a caption of 20 and a menu of 20, the frame becomes 392
        // by 272 and the client area 392 by 252.
        int fw = std::max(1, cx - 2 * f.border), fh = std::max(1, cy - 2 * f.border - f.caption);
        if (w->menuBar) w->menuBar->setFixedHeight(f.menu);
        if (w->style & WS_THICKFRAME) w->frame->resize(fw, fh);
        else w->frame->setFixedSize(fw, fh);
        w->frame->move(x, y);
        w->menuBar ? w->menuBar->setGeometry(0, 0, fw, f.menu) : void();
        w->widget->setGeometry(0, f.menu, fw, std::max(0, fh - f.menu));
        RebuildMenuBar(w);
    }
    if (w->kind == Kind::Custom && cls->wc.hCursor) w->widget->setCursor(CursorShapeOf(cls->wc.hCursor));
    // These two kinds have a Canvas, which paints from w->image, so the image must have the
    // client's size before anything is drawn. Other child windows are control widgets.
    if (w->kind == Kind::Custom || w->kind == Kind::Dialog) {
        ResizeImage(w, w->widget->width(), w->widget->height());
        InvalidateAll(w, true);
    }

    // Position and size are the final ones, with defaults replaced and a top-level size clamped,
    // while style, name and class are passed as the caller gave them.
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.style = (LONG)style;
    cs.lpszName = name;
    cs.lpszClass = clsName;
    cs.dwExStyle = exStyle;
    // A zero answer refuses the window. It is registered by now, so it goes through DestroyWindow
    // and still gets WM_DESTROY and WM_NCDESTROY.
    if (!SendMessage(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
        DestroyWindow(h);
        return nullptr;
    }
    RECT nc{0, 0, cx, cy};
    SendMessage(h, WM_NCCALCSIZE, FALSE, (LPARAM)&nc);
    // WM_CREATE refuses with -1, not with zero. The handler may have destroyed the window itself
    // before answering, hence the second Find.
    if (!Find(h) || SendMessage(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        if (Find(h)) DestroyWindow(h);
        return nullptr;
    }
    if (!Find(h)) return nullptr;
    // From here on Frame::moveEvent reports moves with WM_MOVE; until now it only recorded them.
    w->created = true;
    // Its icon and menu bar are made: the images of whatever comes next may need a plugin.
    if (w->topLevel) ShowImagePlugins();
    w->sentCx = w->widget->width();
    w->sentCy = w->widget->height();
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->sentCx, w->sentCy));
    QPoint pos = w->topLevel ? ClientOrigin(w) : w->widget->pos();
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
    if (!Find(h)) return nullptr;
    // A child is shown directly and gets no WM_SHOWWINDOW here. The explicit hide() matters: the
    // toolkit would otherwise show the child together with its parent.
    if (child) {
        if (style & WS_DISABLED) w->widget->setEnabled(false);
        if (style & WS_VISIBLE) w->widget->show();
        else w->widget->hide();
    } else if (style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    return h;
}

// Sends WM_DESTROY on the way down and notes handles on the way up. For A with children B and C,
// and D inside B, the messages go A, B, D, C, and order becomes D, B, C, A, the order in which
// WM_NCDESTROY follows.
static void DestroyTree(Wnd *w, std::vector<HWND> &order) {
    // Set before the message, so a handler that calls DestroyWindow on the same window gets FALSE
    // and the record outlives this pass.
    w->destroying = true;
    SendMessage(w->h, WM_DESTROY, 0, 0);
    for (Wnd *c : Children(w->h))
        if (!c->destroying) DestroyTree(c, order);
    order.push_back(w->h);
}

// Works in two passes: WM_DESTROY to the whole tree while all its records exist, then for each
// window WM_NCDESTROY, cleanup and removal. Returns FALSE for an unknown window or one already
// being destroyed.
BOOL WINAPI DestroyWindow(HWND h) {
    Wnd *w = Find(h);
    if (!w || w->destroying) return FALSE;
    // Owned top-level windows (open dialogs) go first.
    for (Wnd *o : AllWindows())
        if (o->topLevel && o->owner == h && !o->destroying) DestroyWindow(o->h);
    w = Find(h);
    if (!w) return FALSE;
    // The widget itself is deleted only later, so hiding takes the window off the screen now.
    if (w->topLevel && w->frame) w->frame->hide();
    else if (w->widget) w->widget->hide();
    // The focus is taken away before any WM_DESTROY, while the window that holds it can still
    // handle WM_KILLFOCUS. IsChild does not count a window as its own child, hence the separate
    // comparison with h.
    if (FocusTracked() && (FocusTracked() == h || IsChild(h, FocusTracked()))) {
        HWND f = FocusTracked();
        SetFocusTracked(nullptr);
        (void)f;
    }
    std::vector<HWND> order;
    DestroyTree(w, order);
    for (HWND d : order) {
        Wnd *dw = Find(d);
        if (!dw) continue;
        SendMessage(d, WM_NCDESTROY, 0, 0);
        // The WM_NCDESTROY handler can remove the window too, so the record is looked up anew
        // before its menus and widgets are touched.
        dw = Find(d);
        if (!dw) continue;
        TimerKillWindow(d);
        QueueForget(d);
        ForgetKeysOf(d);
        if (dw->topLevel) {
            if (dw->menu) DestroyMenuTree(dw->menu);
            if (dw->sysMenu) DestroyMenuTree(dw->sysMenu);
        }
        // Only the root of the tree has its widget deleted, as the toolkit deletes the children's
        // widgets with it. deleteLater is needed because the call can come from the widget's own
        // event, as when Frame::closeEvent sends SC_CLOSE and the window answers by destroying
        // itself.
        QWidget *del = dw->topLevel ? dw->frame.data() : (d == h ? dw->widget.data() : nullptr);
        if (del) del->deleteLater();
        // Cleared by hand so that SetActiveTracked sends no WA_INACTIVE to the window that is
        // going away; its owner, if there is one, becomes active.
        if (g_active == d) {
            g_active = nullptr;
            if (Find(dw->owner)) SetActiveTracked(dw->owner);
        }
        Unregister(d);
    }
    return TRUE;
}

// Zero stands for an unknown window, an index out of range and a stored zero alike.
LONG_PTR WINAPI GetWindowLong(HWND h, int index) {
    Wnd *w = Find(h);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return (LONG_PTR)w->proc;
    // WS_VISIBLE is taken from the widget, not from the stored style. A child is judged by its own
    // hidden flag, so it keeps the bit while its parent is hidden; IsWindowVisible is the one that
    // looks at the parents.
    case GWL_STYLE: {
        DWORD s = w->style;
        bool visible = w->topLevel ? (w->frame && w->frame->isVisible()) : (w->widget && !w->widget->isHidden());
        s = visible ? (s | WS_VISIBLE) : (s & ~WS_VISIBLE);
        return (LONG_PTR)s;
    }
    case GWL_EXSTYLE: return (LONG_PTR)w->exStyle;
    case GWL_ID: return w->id;
    case GWL_HINSTANCE: return (LONG_PTR)w->instance;
    case GWL_HWNDPARENT: return (LONG_PTR)(w->topLevel ? w->owner : w->parent);
    case GWL_USERDATA: return w->userData;
    default:
        // Tried before the extra bytes, so on a dialog these indexes never reach w->extra.
        // DWL_USER and GWL_USERDATA share one value.
        if (w->kind == Kind::Dialog) {
            if (index == DWL_MSGRESULT) return w->msgResult;
            if (index == DWL_DLGPROC) return (LONG_PTR)w->dlgProc;
            if (index == DWL_USER) return w->userData;
        }
        // The whole LONG_PTR must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is the
        // last that works. The sign is tested first because the cast would turn a negative index
        // into a huge one. memcpy allows unaligned indexes.
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        return 0;
    }
}

// Returns the value from before the change, or 0 when nothing could be stored at the index.
LONG_PTR WINAPI SetWindowLong(HWND h, int index, LONG_PTR value) {
    Wnd *w = Find(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLong(h, index);
    switch (index) {
    case GWL_WNDPROC:
        // A null procedure is ignored, since every message to the window goes through proc.
        if (value) w->proc = (WNDPROCTYPE)value;
        break;
    case GWL_STYLE: {
        DWORD oldStyle = w->style;
        w->style = (DWORD)value;
        // The exclusive or leaves just the bits that changed, so EnableWindow and ShowWindow run
        // only on a real change. SW_SHOWNA shows the window without activating it.
        if ((oldStyle ^ w->style) & WS_DISABLED) EnableWindow(h, !(w->style & WS_DISABLED));
        if ((oldStyle ^ w->style) & WS_VISIBLE) ShowWindow(h, (w->style & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
        break;
    }
    case GWL_EXSTYLE: w->exStyle = (DWORD)value; break;
    case GWL_ID: w->id = (int)value; break;
    case GWL_USERDATA: w->userData = value; break;
    default:
        if (w->kind == Kind::Dialog && index == DWL_MSGRESULT) w->msgResult = value;
        else if (w->kind == Kind::Dialog && index == DWL_USER) w->userData = value;
        else if (w->kind == Kind::Dialog && index == DWL_DLGPROC) w->dlgProc = (DLGPROC)value;
        else if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size())
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        else return 0;
    }
    return old;
}

WORD WINAPI GetWindowWord(HWND h, int index) { return (WORD)GetWindowLong(h, index); }

// Returns whether the window was visible before, not whether the call worked. A child knows only
// hidden and shown: every command but SW_HIDE shows it.
BOOL WINAPI ShowWindow(HWND h, int cmd) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    bool wasVisible = w->topLevel ? (w->frame && w->frame->isVisible()) : (w->widget && !w->widget->isHidden());
    if (cmd == SW_HIDE) {
        if (!wasVisible) return FALSE;
        w->style &= ~WS_VISIBLE;
        SendMessage(h, WM_SHOWWINDOW, FALSE, 0);
        if (w->topLevel) w->frame->hide();
        else w->widget->hide();
        return TRUE;
    }
    w->style |= WS_VISIBLE;
    if (!w->topLevel) {
        if (!wasVisible) {
            SendMessage(h, WM_SHOWWINDOW, TRUE, 0);
            w->widget->show();
        }
        return wasVisible;
    }
    if (!wasVisible) SendMessage(h, WM_SHOWWINDOW, TRUE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window, and the frame is needed next.
    if (!Find(h)) return wasVisible;
    switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: w->frame->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->frame->showMaximized(); break;
    default: w->frame->show(); break;
    }
    // Activation belongs to the step from hidden to visible. SW_SHOW on a window already on the
    // screen neither raises it nor moves the focus.
    bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
    if (activate && !wasVisible) {
        RaiseTop(w->frame);
        w->frame->activateWindow();
        SetActiveTracked(h);
        HWND f = FocusTracked();
        // A WM_ACTIVATE handler may already have put the focus on a control inside the window; it
        // then stays there.
        if (!f || !(f == h || IsChild(h, f))) SetFocus(h);
    }
    return wasVisible;
}

// True only if the window and each parent up to its top-level window are shown. The climb stops
// there, so a hidden owner does not make its dialog invisible.
BOOL WINAPI IsWindowVisible(HWND h) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    for (Wnd *p = w; p; p = Find(p->parent)) {
        bool vis = p->topLevel ? (p->frame && p->frame->isVisible()) : (p->widget && !p->widget->isHidden());
        if (!vis) return FALSE;
        if (p->topLevel) break;
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND h) { return Find(h) != nullptr; }
BOOL WINAPI IsIconic(HWND h) {
    Wnd *w = Find(h);
    return w && w->frame && w->frame->isMinimized();
}

// Finds descendants at any depth. The climb ends at a top-level window, so a dialog's controls are
// not children of the dialog's owner.
BOOL WINAPI IsChild(HWND parent, HWND h) {
    for (Wnd *w = Find(h); w && !w->topLevel; w = Find(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

// For a top-level window this is the owner, so climbing with GetParent crosses from a dialog to
// the window that opened it, unlike IsChild.
HWND WINAPI GetParent(HWND h) {
    Wnd *w = Find(h);
    if (!w) return nullptr;
    return w->topLevel ? w->owner : w->parent;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
    Wnd *w = Find(h);
    if (!w) return nullptr;
    if (cmd == GW_OWNER) return w->topLevel ? w->owner : nullptr;
    if (cmd == GW_CHILD) {
        auto c = Children(h);
        return c.empty() ? nullptr : c.front()->h;
    }
    // Only children have an order among siblings here. Past this point w is itself in the list, so
    // sib is not empty and front() and back() are valid.
    if (w->topLevel) return nullptr;
    auto sib = Children(w->parent);
    auto it = std::find(sib.begin(), sib.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->h;
    case GW_HWNDLAST: return sib.back()->h;
    case GW_HWNDNEXT: return (it + 1) != sib.end() ? (*(it + 1))->h : nullptr;
    case GW_HWNDPREV: return it != sib.begin() ? (*(it - 1))->h : nullptr;
    default: return nullptr;
    }
}

// Returns the oldest match, not the frontmost. A null class or name matches everything, as does a
// class given as an integer; class names ignore case, titles must match exactly.
HWND WINAPI FindWindow(LPCSTR cls, LPCSTR name) {
    for (Wnd *w : AllWindows()) {
        if (!w->topLevel) continue;
        if (cls && !IS_INTRESOURCE(cls) && (!w->cls || strcasecmp(w->cls->name.c_str(), cls) != 0)) continue;
        if (name && w->text != name) continue;
        return w->h;
    }
    return nullptr;
}

// Texts are set and read through messages, so the window's procedure has the last word on them. A
// null text is sent as an empty string.
BOOL WINAPI SetWindowText(HWND h, LPCSTR text) {
    if (!Find(h)) return FALSE;
    return (BOOL)SendMessage(h, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int WINAPI GetWindowText(HWND h, LPSTR text, int size) {
    // The size test comes before the cast to WPARAM, which would turn a negative size into a huge
    // buffer length.
    if (!Find(h) || !text || size <= 0) return 0;
    return (int)SendMessage(h, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}

int WINAPI GetWindowTextLength(HWND h) {
    if (!Find(h)) return 0;
    return (int)SendMessage(h, WM_GETTEXTLENGTH, 0, 0);
}

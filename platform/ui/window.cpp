// Window classes, window records, creation and destruction, the default
// procedure, sizes and positions, texts, enabling, focus and activation.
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
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

std::map<uintptr_t, std::unique_ptr<Wnd>> g_windows;   // by handle number (= creation order)
std::vector<HWND> g_zorder;                             // all windows; siblings keep their relative order
std::mutex g_liveLock;                                  // guards g_live for PostMessage from other threads
std::set<uintptr_t> g_live;
uintptr_t g_nextHandle = 0x10;
HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_main = nullptr;

std::vector<std::unique_ptr<ClassRec>> g_classes;

uintptr_t Num(HWND h) { return (uintptr_t)h; }

// The offscreen platform has no stacking and says so on every raise.
void RaiseTop(QWidget *frame) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) frame->raise();
}

}  // namespace

Wnd *Find(HWND h) {
    auto it = g_windows.find(Num(h));
    return it == g_windows.end() ? nullptr : it->second.get();
}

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
    return (HWND)(g_nextHandle++);
}

void Register(Wnd *w) {
    g_windows[Num(w->h)].reset(w);
    g_zorder.push_back(w->h);
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(Num(w->h));
}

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

bool IsLiveHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_liveLock);
    return g_live.count(Num(h)) != 0;
}

std::vector<Wnd *> AllWindows() {
    std::vector<Wnd *> all;
    for (auto &p : g_windows) all.push_back(p.second.get());
    return all;
}

std::vector<Wnd *> Children(HWND parent) {
    std::vector<Wnd *> out;
    for (HWND h : g_zorder) {
        Wnd *w = Find(h);
        if (w && !w->topLevel && w->parent == parent) out.push_back(w);
    }
    return out;
}

void MoveInZOrder(Wnd *w, HWND after) {
    g_zorder.erase(std::remove(g_zorder.begin(), g_zorder.end(), w->h), g_zorder.end());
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

void SetFocusTracked(HWND h) {
    if (h == g_focus) return;
    HWND old = g_focus;
    g_focus = h;
    if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, (WPARAM)h, 0);
    if (h && Find(h) && g_focus == h) SendMessage(h, WM_SETFOCUS, (WPARAM)old, 0);
}

HWND FocusTracked() { return Find(g_focus) ? g_focus : nullptr; }

HWND ActiveWindowTracked() { return Find(g_active) ? g_active : nullptr; }

void SetActiveTracked(HWND h) {
    if (h == g_active) return;
    HWND old = g_active;
    g_active = h;
    if (old && Find(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(0, 0));
    if (h && Find(h)) SendMessage(h, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(0, 0));
}

FrameMetrics FrameFor(const Wnd *w) {
    FrameMetrics f{0, 0, 0};
    if (!w->topLevel) return f;
    if (w->style & WS_THICKFRAME) f.border = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->style & WS_CAPTION) == WS_CAPTION || w->kind == Kind::Dialog)
        f.border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) f.border = GetSystemMetrics(SM_CXBORDER);
    if ((w->style & WS_CAPTION) == WS_CAPTION) f.caption = GetSystemMetrics(SM_CYCAPTION);
    if (w->menuBar) f.menu = GetSystemMetrics(SM_CYMENU);
    return f;
}

Qt::WindowFlags TopLevelFlags(DWORD style, bool dialog) {
    Qt::WindowFlags f = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION || dialog) f |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU || dialog) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) f |= Qt::WindowMinimizeButtonHint;
    if ((style & WS_MAXIMIZEBOX) && (style & WS_THICKFRAME)) f |= Qt::WindowMaximizeButtonHint;
    return f;
}

Qt::WindowFlags DialogFlags() { return TopLevelFlags(WS_CAPTION | WS_SYSMENU, true); }

QPoint ClientOrigin(const Wnd *w) {
    if (w->topLevel) {
        FrameMetrics f = FrameFor(w);
        return QPoint(w->windowRect.left + f.border, w->windowRect.top + f.border + f.caption + f.menu);
    }
    Wnd *p = Find(w->parent);
    QPoint base = p ? ClientOrigin(p) : QPoint(0, 0);
    return w->widget ? base + w->widget->pos() : base;
}

void ClientResized(Wnd *w) {
    if (!w->widget) return;
    int cx = w->widget->width(), cy = w->widget->height();
    bool drawsItself = w->kind == Kind::Custom || w->kind == Kind::Dialog;
    if (drawsItself && (w->image.width() != cx || w->image.height() != cy)) {
        ResizeImage(w, cx, cy);
        InvalidateAll(w, true);
    }
    if (w->created && (cx != w->sentCx || cy != w->sentCy)) {
        w->sentCx = cx;
        w->sentCy = cy;
        SendMessage(w->h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    }
}

// ---- classes

static ClassRec *FindClass(const char *name) {
    if (!name) return nullptr;
    for (auto &c : g_classes)
        if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}

Kind KindOfClass(const char *name) {
    static const struct {
        const char *name;
        Kind kind;
    } kPredefined[] = {{"BUTTON", Kind::Button},   {"EDIT", Kind::Edit},           {"STATIC", Kind::Static},
                       {"COMBOBOX", Kind::Combo},  {"SCROLLBAR", Kind::ScrollBar}, {"LISTBOX", Kind::ListBox},
                       {"#32770", Kind::Dialog}};
    if (!name || IS_INTRESOURCE(name)) return Kind::Custom;
    for (auto &p : kPredefined)
        if (strcasecmp(p.name, name) == 0) return p.kind;
    return Kind::Custom;
}

static const ClassRec *PredefinedClass(Kind kind, const char *name) {
    static std::map<int, std::unique_ptr<ClassRec>> recs;
    auto &r = recs[(int)kind];
    if (!r) {
        r = std::make_unique<ClassRec>();
        r->name = name;
        std::transform(r->name.begin(), r->name.end(), r->name.begin(), ::toupper);
        r->kind = kind;
        std::memset(&r->wc, 0, sizeof r->wc);
        r->wc.lpfnWndProc = kind == Kind::Dialog ? DefDlgProcInternal : ControlProc;
        r->wc.lpszClassName = r->name.c_str();
        r->wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_BTNFACE + 1);
    }
    return r.get();
}

// Removes every window and class (test reset).
void DestroyEverything() {
    std::vector<HWND> tops;
    for (auto &p : g_windows)
        if (p.second->topLevel) tops.push_back(p.second->h);
    std::reverse(tops.begin(), tops.end());   // dialogs (newer) first
    for (HWND h : tops)
        if (Find(h)) DestroyWindow(h);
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
    g_classes.clear();
    g_focus = g_active = g_main = nullptr;
}

}  // namespace ui

using namespace ui;

ATOM WINAPI RegisterClass(const WNDCLASS *wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
    if (FindClass(wc->lpszClassName) || KindOfClass(wc->lpszClassName) != Kind::Custom) return 0;
    auto rec = std::make_unique<ClassRec>();
    rec->name = wc->lpszClassName;
    rec->wc = *wc;
    if (wc->lpszMenuName) {
        if (IS_INTRESOURCE(wc->lpszMenuName)) {
            rec->menuIsId = true;
            rec->wc.lpszMenuName = wc->lpszMenuName;
        } else {
            rec->menuName = wc->lpszMenuName;
        }
    }
    rec->wc.lpszClassName = rec->name.c_str();
    if (!rec->menuIsId) rec->wc.lpszMenuName = wc->lpszMenuName ? rec->menuName.c_str() : nullptr;
    g_classes.push_back(std::move(rec));
    return (ATOM)(0xC000 + g_classes.size());
}

BOOL WINAPI UnregisterClass(LPCSTR name, HINSTANCE) {
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        if (!IS_INTRESOURCE(name) && strcasecmp((*it)->name.c_str(), name) == 0) {
            for (Wnd *w : AllWindows())
                if (w->cls == it->get()) return FALSE;
            g_classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS *wc) {
    const ClassRec *c = FindClass(name);
    Kind k = KindOfClass(name);
    if (!c && k != Kind::Custom) c = PredefinedClass(k, name);
    if (!c || !wc) return FALSE;
    *wc = c->wc;
    return TRUE;
}

int WINAPI GetClassName(HWND h, LPSTR name, int size) {
    Wnd *w = Find(h);
    if (!w || !name || size <= 0) return 0;
    std::string n = w->cls ? w->cls->name : "";
    int len = std::min<int>((int)n.size(), size - 1);
    std::memcpy(name, n.data(), len);
    name[len] = 0;
    return len;
}

HWND WINAPI CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent,
                         HMENU menu, HINSTANCE inst, LPVOID param) {
    return CreateWindowEx(0, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
}

HWND WINAPI CreateWindowEx(DWORD exStyle, LPCSTR clsName, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                           HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    EnsureApp(false);
    const ClassRec *cls = FindClass(IS_INTRESOURCE(clsName) ? nullptr : clsName);
    if (!cls) {
        Kind k = KindOfClass(clsName);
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
    w->text = (name && !IS_INTRESOURCE(name)) ? name : "";
    w->acceptFiles = (exStyle & WS_EX_ACCEPTFILES) != 0;
    w->extra.assign(std::max(0, cls->wc.cbWndExtra), 0);
    w->topLevel = !child;

    if (child) {
        w->parent = parent;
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
        while (Wnd *o = Find(w->owner)) {   // the owner is always a top-level window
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
            w->menuBar->setNativeMenuBar(false);
        }
        w->widget = NewCanvas(w, w->frame);
        QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
        if (x == CW_USEDEFAULT) {
            x = avail.x() + 40;
            y = avail.y() + 40;
        }
        if (cx == CW_USEDEFAULT) {
            cx = avail.width() * 3 / 4;
            cy = avail.height() * 3 / 4;
        }
        w->windowRect = RECT{x, y, x + cx, y + cy};
        if (!g_main && w->kind != Kind::Dialog) g_main = h;
    }
    Register(w);

    if (w->topLevel) {
        MINMAXINFO mmi{};
        QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
        mmi.ptMaxSize = POINT{screen.width(), screen.height()};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
        SendMessage(h, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
        cx = std::clamp<int>(cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        cy = std::clamp<int>(cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->windowRect = RECT{x, y, x + cx, y + cy};
        FrameMetrics f = FrameFor(w);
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
    if (w->kind == Kind::Custom || w->kind == Kind::Dialog) {
        ResizeImage(w, w->widget->width(), w->widget->height());
        InvalidateAll(w, true);
    }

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
    if (!SendMessage(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
        DestroyWindow(h);
        return nullptr;
    }
    RECT nc{0, 0, cx, cy};
    SendMessage(h, WM_NCCALCSIZE, FALSE, (LPARAM)&nc);
    if (!Find(h) || SendMessage(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        if (Find(h)) DestroyWindow(h);
        return nullptr;
    }
    if (!Find(h)) return nullptr;
    w->created = true;
    w->sentCx = w->widget->width();
    w->sentCy = w->widget->height();
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->sentCx, w->sentCy));
    QPoint pos = w->topLevel ? ClientOrigin(w) : w->widget->pos();
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
    if (!Find(h)) return nullptr;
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

static void DestroyTree(Wnd *w, std::vector<HWND> &order) {
    w->destroying = true;
    SendMessage(w->h, WM_DESTROY, 0, 0);
    for (Wnd *c : Children(w->h))
        if (!c->destroying) DestroyTree(c, order);
    order.push_back(w->h);
}

BOOL WINAPI DestroyWindow(HWND h) {
    Wnd *w = Find(h);
    if (!w || w->destroying) return FALSE;
    // Owned top-level windows (open dialogs) go first.
    for (Wnd *o : AllWindows())
        if (o->topLevel && o->owner == h && !o->destroying) DestroyWindow(o->h);
    w = Find(h);
    if (!w) return FALSE;
    if (w->topLevel && w->frame) w->frame->hide();
    else if (w->widget) w->widget->hide();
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
        dw = Find(d);
        if (!dw) continue;
        TimerKillWindow(d);
        QueueForget(d);
        ForgetKeysOf(d);
        if (dw->topLevel) {
            if (dw->menu) DestroyMenuTree(dw->menu);
            if (dw->sysMenu) DestroyMenuTree(dw->sysMenu);
        }
        QWidget *del = dw->topLevel ? dw->frame.data() : (d == h ? dw->widget.data() : nullptr);
        if (del) del->deleteLater();
        if (g_active == d) {
            g_active = nullptr;
            if (Find(dw->owner)) SetActiveTracked(dw->owner);
        }
        Unregister(d);
    }
    return TRUE;
}

LRESULT WINAPI CallWindowProc(WNDPROCTYPE proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(h, msg, wParam, lParam);
}

static int CopyText(const std::string &text, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    int len = std::min<int>((int)text.size(), size - 1);
    // Never cut a UTF-8 character in two.
    while (len > 0 && len < (int)text.size() && ((unsigned char)text[len] & 0xC0) == 0x80) --len;
    std::memcpy(out, text.data(), len);
    out[len] = 0;
    return len;
}

LRESULT WINAPI DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
        w->text = lParam ? (const char *)lParam : "";
        ApplyText(w);
        return TRUE;
    case WM_GETTEXT: return CopyText(ReadText(w), (LPSTR)lParam, (int)wParam);
    case WM_GETTEXTLENGTH: return (LRESULT)ReadText(w).size();
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(h, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE:
            if (w->frame) w->frame->showMinimized();
            return 0;
        case SC_RESTORE:
            if (w->frame) w->frame->showNormal();
            return 0;
        case SC_MOVE:
            // Moving by keyboard belongs to the window manager; a drag is started when it supports it.
            if (w->frame && w->frame->windowHandle()) w->frame->windowHandle()->startSystemMove();
            return 0;
        default: return 0;
        }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!w->cls || !w->cls->wc.hbrBackground) return 0;
        RECT r;
        GetClientRect(h, &r);
        FillRect((HDC)wParam, &r, w->cls->wc.hbrBackground);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        MSG m{};
        m.hwnd = h;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        ReplayKey(w, m);
        return 0;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETFONT:
        ApplyFont(w, (HFONT)wParam);
        return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_SETCURSOR: return FALSE;
    case WM_MOUSEACTIVATE: return 1;
    case WM_NCHITTEST: return 1;
    case WM_GETDLGCODE: return 0;
    default: return 0;
    }
}

LONG_PTR WINAPI GetWindowLong(HWND h, int index) {
    Wnd *w = Find(h);
    if (!w) return 0;
    switch (index) {
    case GWL_WNDPROC: return (LONG_PTR)w->proc;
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
        if (w->kind == Kind::Dialog) {
            if (index == DWL_MSGRESULT) return w->msgResult;
            if (index == DWL_DLGPROC) return (LONG_PTR)w->dlgProc;
            if (index == DWL_USER) return w->userData;
        }
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLong(HWND h, int index, LONG_PTR value) {
    Wnd *w = Find(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLong(h, index);
    switch (index) {
    case GWL_WNDPROC:
        if (value) w->proc = (WNDPROCTYPE)value;
        break;
    case GWL_STYLE: {
        DWORD oldStyle = w->style;
        w->style = (DWORD)value;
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
        else
            return 0;
    }
    return old;
}

WORD WINAPI GetWindowWord(HWND h, int index) { return (WORD)GetWindowLong(h, index); }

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
    if (!Find(h)) return wasVisible;
    switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: w->frame->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->frame->showMaximized(); break;
    default: w->frame->show(); break;
    }
    bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_MINIMIZE;
    if (activate && !wasVisible) {
        RaiseTop(w->frame);
        w->frame->activateWindow();
        SetActiveTracked(h);
        HWND f = FocusTracked();
        if (!f || !(f == h || IsChild(h, f))) SetFocus(h);
    }
    return wasVisible;
}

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

BOOL WINAPI IsChild(HWND parent, HWND h) {
    for (Wnd *w = Find(h); w && !w->topLevel; w = Find(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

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

HWND WINAPI FindWindow(LPCSTR cls, LPCSTR name) {
    for (Wnd *w : AllWindows()) {
        if (!w->topLevel) continue;
        if (cls && !IS_INTRESOURCE(cls) && (!w->cls || strcasecmp(w->cls->name.c_str(), cls) != 0)) continue;
        if (name && w->text != name) continue;
        return w->h;
    }
    return nullptr;
}

static void Reposition(Wnd *w, int x, int y, int cx, int cy, bool move, bool size) {
    if (w->topLevel) {
        RECT &r = w->windowRect;
        if (!move) {
            x = r.left;
            y = r.top;
        }
        if (!size) {
            cx = r.right - r.left;
            cy = r.bottom - r.top;
        }
        r = RECT{x, y, x + cx, y + cy};
        FrameMetrics f = FrameFor(w);
        int fw = std::max(1, cx - 2 * f.border), fh = std::max(1, cy - 2 * f.border - f.caption);
        if (size) {
            if (w->style & WS_THICKFRAME) w->frame->resize(fw, fh);
            else w->frame->setFixedSize(fw, fh);
            if (w->menuBar) w->menuBar->setGeometry(0, 0, fw, f.menu);
            w->widget->setGeometry(0, f.menu, fw, std::max(0, fh - f.menu));
        }
        if (move) w->frame->move(x, y);
    } else {
        QRect g = w->widget->geometry();
        if (!move) {
            x = g.x();
            y = g.y();
        }
        if (!size) {
            cx = g.width();
            cy = g.height();
        }
        w->widget->setGeometry(x, y, std::max(0, cx), size ? ControlHeight(w, std::max(0, cy)) : cy);
    }
    if (size) ClientResized(w);
    if (move && w->created) {
        QPoint p = w->topLevel ? ClientOrigin(w) : w->widget->pos();
        SendMessage(w->h, WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
    }
}

BOOL WINAPI SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER)) {
        if (w->topLevel) {
            if (w->frame && !(flags & SWP_NOACTIVATE)) RaiseTop(w->frame);
        } else {
            MoveInZOrder(w, after);
        }
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) Reposition(w, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    if (flags & SWP_SHOWWINDOW) ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
    if (flags & SWP_FRAMECHANGED) {
        if (w->widget) w->widget->update();
        ApplyText(w);
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    Reposition(w, x, y, cx, cy, true, true);
    if (repaint) InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND h, RECT *r) {
    Wnd *w = Find(h);
    if (!w || !r) return FALSE;
    if (w->topLevel) {
        *r = w->windowRect;
        return TRUE;
    }
    QPoint o = ClientOrigin(w);
    *r = RECT{o.x(), o.y(), o.x() + w->widget->width(), o.y() + w->widget->height()};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND h, RECT *r) {
    Wnd *w = Find(h);
    if (!w || !r || !w->widget) return FALSE;
    *r = RECT{0, 0, w->widget->width(), w->widget->height()};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND h, POINT *p) {
    Wnd *w = Find(h);
    if (!w || !p) return FALSE;
    QPoint o = ClientOrigin(w);
    p->x += o.x();
    p->y += o.y();
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND h, POINT *p) {
    Wnd *w = Find(h);
    if (!w || !p) return FALSE;
    QPoint o = ClientOrigin(w);
    p->x -= o.x();
    p->y -= o.y();
    return TRUE;
}

BOOL WINAPI SetWindowText(HWND h, LPCSTR text) {
    if (!Find(h)) return FALSE;
    return (BOOL)SendMessage(h, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int WINAPI GetWindowText(HWND h, LPSTR text, int size) {
    if (!Find(h) || !text || size <= 0) return 0;
    return (int)SendMessage(h, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}

int WINAPI GetWindowTextLength(HWND h) {
    if (!Find(h)) return 0;
    return (int)SendMessage(h, WM_GETTEXTLENGTH, 0, 0);
}

BOOL WINAPI EnableWindow(HWND h, BOOL enable) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    // A window's own state, as the desktop keeps it: a control of a disabled
    // (say, modal-owner) window still reports its own state.
    // A disabled top-level window (the owner of a box or dialog) keeps its
    // look: only its input is refused (see the key filter); a control greys.
    QWidget *q = w->topLevel ? nullptr : w->widget.data();
    BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (q) q->setEnabled(enable != 0);
    if (wasDisabled != !enable) {
        SendMessage(h, WM_ENABLE, enable != 0, 0);
        if (!enable && FocusTracked() == h) SetFocusTracked(nullptr);
    }
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND h) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    return !(w->style & WS_DISABLED);
}

HWND WINAPI SetFocus(HWND h) {
    HWND old = FocusTracked();
    if (!h) {
        SetFocusTracked(nullptr);
        return old;
    }
    Wnd *w = Find(h);
    if (!w) return old;
    QWidget *q = w->widget;
    if (q) {
        // The focus policy of a control may refuse keyboard focus; the program
        // still gets its WM_SETFOCUS, as it asked.
        Wnd *top = w;
        while (top && !top->topLevel) top = Find(top->parent);
        if (top && top->frame && top->frame->isVisible()) top->frame->activateWindow();
        q->setFocus(Qt::OtherFocusReason);
    }
    SetFocusTracked(h);
    return old;
}

HWND WINAPI GetFocus(void) { return FocusTracked(); }

HWND WINAPI GetActiveWindow(void) {
    std::vector<Wnd *> modal = ModalStack();
    if (!modal.empty()) return modal.back()->h;
    HWND a = ActiveWindowTracked();
    return a ? a : MainWindow();
}

HWND WINAPI SetActiveWindow(HWND h) {
    HWND old = GetActiveWindow();
    Wnd *w = Find(h);
    if (w && w->topLevel) {
        if (w->frame) w->frame->activateWindow();
        SetActiveTracked(h);
    }
    return old;
}

HWND WINAPI GetDesktopWindow(void) { return nullptr; }

BOOL WINAPI BringWindowToTop(HWND h) {
    Wnd *w = Find(h);
    if (!w) return FALSE;
    if (w->topLevel && w->frame) RaiseTop(w->frame);
    else if (w->widget) w->widget->raise();
    return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND h) {
    SetActiveWindow(h);
    return Find(h) != nullptr;
}

static HWND g_capture = nullptr;
HWND WINAPI SetCapture(HWND h) {
    HWND old = g_capture;
    g_capture = h;
    if (Wnd *w = Find(h))
        if (w->widget) w->widget->grabMouse();
    return old;
}
BOOL WINAPI ReleaseCapture(void) {
    if (Wnd *w = Find(g_capture))
        if (w->widget) w->widget->releaseMouse();
    g_capture = nullptr;
    return TRUE;
}

// ---- the queue's public face

BOOL WINAPI PostMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (h && !IsLiveHandle(h)) return FALSE;
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = (DWORD)(GetTickCount());
    QueuePost(m);
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = (WPARAM)code;
    QueuePost(m);
}

LRESULT WINAPI SendMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w || !w->proc) return 0;
    return w->proc(h, msg, wParam, lParam);
}

static DWORD g_msgTime = 0;

BOOL WINAPI GetMessage(MSG *msg, HWND h, UINT lo, UINT hi) {
    if (!msg) return FALSE;
    EnsureApp(false);
    LoopNext(msg, h, lo, hi, true, true);
    g_msgTime = msg->time;
    return msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessage(MSG *msg, HWND h, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    if (!LoopNext(msg, h, lo, hi, (remove & PM_REMOVE) != 0, false)) return FALSE;
    g_msgTime = msg->time;
    return TRUE;
}

DWORD WINAPI GetMessageTime(void) { return g_msgTime; }

BOOL WINAPI WaitMessage(void) {
    MSG m;
    LoopNext(&m, nullptr, 0, 0, false, true);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG *msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    UINT vk = (UINT)msg->wParam;
    char c = 0;
    if (vk >= 'A' && vk <= 'Z') c = (GetKeyState(VK_SHIFT) < 0) ? (char)vk : (char)(vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9') c = (char)vk;
    else if (vk == VK_SPACE) c = ' ';
    else if (vk == VK_RETURN) c = '\r';
    else if (vk == VK_TAB) c = '\t';
    else if (vk == VK_BACK) c = '\b';
    else if (vk == VK_ESCAPE) c = 0x1B;
    if (!c) return FALSE;
    if (GetKeyState(VK_CONTROL) < 0 && vk >= 'A' && vk <= 'Z') c = (char)(vk - 'A' + 1);
    PostMessage(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, (WPARAM)(unsigned char)c,
                msg->lParam);
    return TRUE;
}

LRESULT WINAPI DispatchMessage(const MSG *msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = (TIMERPROC)msg->lParam;
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (h && !Find(h)) return 0;
    if (!h) {
        // A timer without a window gets an id of its own.
        static UINT_PTR next = 0x7F00;
        id = next++;
    }
    TimerSet(h, id, elapseMs, proc);
    return h ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND h, UINT_PTR id) { return TimerKill(h, id) ? TRUE : FALSE; }

// Keys: Qt key events on the program's windows become posted WM_KEYDOWN /
// WM_KEYUP for the window that has the focus, so the program's keyboard
// filter and subclassed controls see them first.  The event itself is kept;
// when the message reaches the default procedure it is handed back to the
// widget ("replayed"), so typing, Space and Tab keep working.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <iterator>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

// The desktop's fonts or palette changed: the facts reported follow, and
// every top-level window hears of it as WM_WININICHANGE.
static void DesktopSettingsChanged() {
    ForgetStockFonts();
    ForgetNonClientMetrics();
    for (Wnd *w : AllWindows())
        if (w->topLevel) PostMessage(w->h, WM_WININICHANGE, 0, 0);
}

namespace {

// A window minimized while a dialog or message box is open would leave the
// program with no way back where there is no task bar (and window managers
// that draw a minimize button on every window offer it on dialogs too):
// a dialog, a box and, while one is open, its owner come back at once.
bool StaysRestored(QWidget *window) {
    if (window->windowType() == Qt::Dialog) return true;
    return QApplication::activeModalWidget() || !ModalStack().empty() || OpenMessageBoxWidget();
}

void WindowStateChanged(QWidget *window) {
    if (!(window->windowState() & Qt::WindowMinimized) || !StaysRestored(window)) return;
    QPointer<QWidget> keep(window);
    QTimer::singleShot(0, window, [keep] {
        if (!keep) return;
        keep->setWindowState(keep->windowState() & ~Qt::WindowMinimized);
        keep->show();
        // The owner comes back beneath it, the dialog or box on top.
        if (QWidget *top = QApplication::activeModalWidget()) top->raise();
    });
}

bool IsInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::Drop:
    case QEvent::DragEnter: return true;
    default: return false;
    }
}

// Whether the widget lies in a top-level window the program has disabled.
bool InDisabledWindow(QWidget *widget) {
    QVariant f = widget->window()->property("keldap_frame");
    if (!f.isValid()) return false;
    Wnd *w = Find((HWND)(uintptr_t)f.toULongLong());
    return w && (w->style & WS_DISABLED);
}

struct KeyMap {
    int qt;
    UINT vk;
};
// Keys whose virtual-key code is not their character.
const KeyMap kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},     {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},     {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_CapsLock, VK_CAPITAL},  {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},         {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},       {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT},   {Qt::Key_Print, VK_PRINT},       {Qt::Key_Execute, VK_EXECUTE},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Help, VK_HELP},
    {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Asterisk, VK_MULTIPLY},
    {Qt::Key_Plus, VK_ADD},        {Qt::Key_Minus, VK_SUBTRACT},    {Qt::Key_Slash, VK_DIVIDE},
};

struct SavedKey {
    HWND hwnd;
    UINT message;
    UINT vk;
    QPointer<QObject> target;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool autoRepeat;
    ushort count;
    bool taken = false;  // its message has left the queue
};
std::deque<SavedKey> g_saved;
bool g_replaying = false;
Qt::KeyboardModifiers g_mods;

class KeyFilter : public QObject {
  public:
    bool eventFilter(QObject *obj, QEvent *ev) override {
        QEvent::Type t = ev->type();
        if (obj == qApp && (t == QEvent::ApplicationPaletteChange || t == QEvent::ApplicationFontChange)) {
            DesktopSettingsChanged();
            return false;
        }
        if (!g_replaying && IsInput(t) && obj->isWidgetType() && InDisabledWindow(static_cast<QWidget *>(obj)))
            return true;
        // A window is created before its first showing, and mapped after it.
        if (t == QEvent::Show && obj->isWidgetType() && static_cast<QWidget *>(obj)->isWindow()) {
            PrepareDecorations(static_cast<QWidget *>(obj));
            return false;
        }
        if (t == QEvent::WindowStateChange && obj->isWidgetType() && static_cast<QWidget *>(obj)->isWindow()) {
            WindowStateChanged(static_cast<QWidget *>(obj));
            return false;
        }
        if (t == QEvent::FocusIn && obj->isWidgetType()) {
            if (Wnd *w = FromWidget(obj)) {
                if (static_cast<QWidget *>(obj)->hasFocus()) SetFocusTracked(w->h);
            }
            return false;
        }
        if ((t != QEvent::KeyPress && t != QEvent::KeyRelease) || g_replaying || !obj->isWidgetType()) return false;
        // A message box's keys stay with the toolkit; its Tab marks the focus
        // even when there is no other button to move to.
        if (t == QEvent::KeyPress) {
            int key = static_cast<QKeyEvent *>(ev)->key();
            QWidget *win = static_cast<QWidget *>(obj)->window();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && qobject_cast<QMessageBox *>(win))
                MarkKeyboardFocus(win);
        }
        Wnd *w = FromWidget(obj);
        if (!w) return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        NoteModifiers(ke->modifiers());
        // Alt+Space opens the window's own system menu (the window manager owns the title bar's).
        if (t == QEvent::KeyPress && ke->key() == Qt::Key_Space && (ke->modifiers() & Qt::AltModifier)) {
            Wnd *top = w;
            while (top && !top->topLevel) top = Find(top->parent);
            if (top && top->frame) ShowSystemMenu(top, top->frame->mapToGlobal(QPoint(0, 0)));
            return true;
        }
        UINT vk = VirtualKeyOf(ke->key(), ke->text());
        if (!vk) return false;
        bool alt = ke->modifiers() & Qt::AltModifier;
        UINT msg = t == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        if (g_saved.size() > 256) g_saved.pop_front();
        g_saved.push_back(SavedKey{w->h, msg, vk, QPointer<QObject>(obj), t, ke->key(), ke->modifiers(), ke->text(),
                                   ke->isAutoRepeat(), (ushort)ke->count(), false});
        MSG m{};
        m.hwnd = w->h;
        m.message = msg;
        m.wParam = vk;
        DWORD flags = 1 | ((DWORD)(ke->nativeScanCode() & 0xFF) << 16);
        if (ke->isAutoRepeat()) flags |= 1u << 30;
        if (t == QEvent::KeyRelease) flags |= (1u << 30) | (1u << 31);
        if (alt) flags |= 1u << 29;
        m.lParam = (LPARAM)flags;
        QueuePost(m);
        return true;
    }
};

KeyFilter *g_filter = nullptr;

}  // namespace

void InstallKeyFilterOnApp() {
    if (!g_filter) {
        g_filter = new KeyFilter();
        qApp->installEventFilter(g_filter);
    }
}

UINT VirtualKeyOf(int key, const QString &) {
    for (const KeyMap &k : kKeys)
        if (k.qt == key) return k.vk;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key > 0 && key < 0x100) return 0xBA;  // other characters: an OEM key code
    return 0;
}

int QtKeyOf(UINT vk) {
    for (const KeyMap &k : kKeys)
        if (k.vk == vk) return k.qt;
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (int)(vk - VK_F1);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return (int)vk;
    return 0;
}

void NoteModifiers(Qt::KeyboardModifiers mods) { g_mods = mods; }

// Keys pressed and let go while the program was busy all pass the filter
// before their messages are taken: Ctrl+P must still read as Ctrl+P when the
// P is handled, though Ctrl is up by then.
void NoteKeyTaken(const MSG &msg) {
    for (auto it = g_saved.begin(); it != g_saved.end(); ++it) {
        if (it->taken || it->hwnd != msg.hwnd || it->message != msg.message || it->vk != (UINT)msg.wParam) continue;
        it->taken = true;
        g_mods = it->mods;
        // An earlier one of the same key that was taken and never replayed
        // (the program used it itself) is done with.
        for (auto old = g_saved.begin(); old != it;) {
            if (old->taken && old->hwnd == msg.hwnd && old->message == msg.message && old->vk == (UINT)msg.wParam) {
                old = g_saved.erase(old);
                break;
            }
            ++old;
        }
        return;
    }
}
bool Replaying() { return g_replaying; }

void ReplayKey(Wnd *w, const MSG &msg) {
    UINT vk = (UINT)msg.wParam;
    auto same = [&](const SavedKey &k) { return k.hwnd == msg.hwnd && k.message == msg.message && k.vk == vk; };
    // The event whose message was taken last, else (a message sent, not
    // posted) the oldest of that key.
    auto found = std::find_if(g_saved.rbegin(), g_saved.rend(), [&](const SavedKey &k) { return k.taken && same(k); });
    auto first = found != g_saved.rend() ? std::prev(found.base()) : g_saved.begin();
    for (auto it = first; it != g_saved.end(); ++it) {
        if (!same(*it)) continue;
        QPointer<QObject> target = it->target;
        QKeyEvent ev(it->type, it->key, it->mods, it->text, it->autoRepeat, it->count);
        g_saved.erase(it);
        if (!target) return;
        g_replaying = true;
        QCoreApplication::sendEvent(target, &ev);
        g_replaying = false;
        return;
    }
    // A key the program posted itself: make the event from the code.
    if (!w->widget) return;
    int key = QtKeyOf(vk);
    if (!key) return;
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    QString text;
    if (vk == VK_SPACE) text = " ";
    else if (vk == VK_RETURN) text = "\r";
    else if (vk == VK_TAB) text = "\t";
    else if ((vk >= 'A' && vk <= 'Z')) text = QChar((char)(vk - 'A' + 'a'));
    else if (vk >= '0' && vk <= '9') text = QChar((char)vk);
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, text);
    g_replaying = true;
    QCoreApplication::sendEvent(w->widget, &ev);
    g_replaying = false;
}

// Drops the kept event of a key the dialog manager used itself.
void ForgetKey(const MSG &msg) {
    for (auto it = g_saved.begin(); it != g_saved.end(); ++it) {
        if (it->hwnd == msg.hwnd && it->message == msg.message && it->vk == (UINT)msg.wParam) {
            g_saved.erase(it);
            return;
        }
    }
}

void ForgetKeysOf(HWND h) {
    for (auto it = g_saved.begin(); it != g_saved.end();) it = it->hwnd == h ? g_saved.erase(it) : it + 1;
}

}  // namespace ui

using namespace ui;

SHORT WINAPI GetKeyState(int vk) {
    Qt::KeyboardModifiers m = g_mods;
    bool down = false;
    switch (vk) {
    case VK_SHIFT: down = m & Qt::ShiftModifier; break;
    case VK_CONTROL: down = m & Qt::ControlModifier; break;
    case VK_MENU: down = m & Qt::AltModifier; break;
    case VK_LBUTTON: down = QApplication::instance() && (QApplication::mouseButtons() & Qt::LeftButton); break;
    case VK_RBUTTON: down = QApplication::instance() && (QApplication::mouseButtons() & Qt::RightButton); break;
    default: break;
    }
    return down ? (SHORT)0x8000 : 0;
}

SHORT WINAPI GetAsyncKeyState(int vk) { return GetKeyState(vk); }

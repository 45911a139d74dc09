// Enabling, the keyboard focus, the active window and the mouse capture.
#include <vector>

#include "platform/ui/core.h"

using namespace ui;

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

// The focus moves to h; `reason` tells Qt (and so the style) how it came.
static HWND MoveFocus(HWND h, Qt::FocusReason reason) {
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
        q->setFocus(reason);
    }
    SetFocusTracked(h);
    return old;
}

HWND WINAPI SetFocus(HWND h) { return MoveFocus(h, Qt::OtherFocusReason); }

namespace ui {

void MarkKeyboardFocus(QWidget *window) {
    // From the first keyboard move on, the window marks its focused control,
    // as the toolkit does after Tab; a mouse click alone leaves it unmarked.
    if (!window || window->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    // The control that keeps the focus (Tab with nothing else to go to) is
    // drawn again with its mark.
    if (QWidget *had = window->focusWidget()) had->update();
}

void SetFocusByKeyboard(HWND h, Qt::FocusReason reason) {
    Wnd *w = Find(h);
    if (!w) return;
    if (QWidget *q = w->widget) MarkKeyboardFocus(q->window());
    MoveFocus(h, reason);
}

}  // namespace ui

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

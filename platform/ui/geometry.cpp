// Sizes and positions: the frame the program sees around a top-level
// window's client area, moving and sizing, and the conversions between client
// and screen coordinates.
#include <QMenuBar>
#include <algorithm>

#include "platform/ui/core.h"

namespace ui {

// Keeps a window's place in two forms: a top-level window has a stored outer rectangle, while a
// child has the position of its Qt widget within its parent. FrameFor gives the border, caption
// and menu sizes between the outer rectangle and the client area; ClientOrigin builds on it, and
// the coordinate conversions build on ClientOrigin. SetWindowPos and MoveWindow both go through
// Reposition, which lays out the widgets, then has ClientResized report a new size, and last sends
// WM_MOVE.
FrameMetrics FrameFor(const Wnd *w) {
    FrameMetrics f{0, 0, 0};
    if (!w->topLevel) return f;
    if (w->style & WS_THICKFRAME) f.border = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->style & WS_CAPTION) == WS_CAPTION || w->kind == Kind::Dialog)
        f.border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) f.border = GetSystemMetrics(SM_CXBORDER);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared: WS_BORDER
    // alone gives no caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) f.caption = GetSystemMetrics(SM_CYCAPTION);
    if (w->menuBar) f.menu = GetSystemMetrics(SM_CYMENU);
    return f;
}

QPoint ClientOrigin(const Wnd *w) {
    if (w->topLevel) {
        FrameMetrics f = FrameFor(w);
        return QPoint(w->windowRect.left + f.border, w->windowRect.top + f.border + f.caption + f.menu);
    }
    // Adds up positions through the parents: in a top-level window whose client area starts at
    // (104, 144), a child at (10, 5) starts at (114, 149).
    Wnd *p = Find(w->parent);
    QPoint base = p ? ClientOrigin(p) : QPoint(0, 0);
    return w->widget ? base + w->widget->pos() : base;
}

void ClientResized(Wnd *w) {
    if (!w->widget) return;
    int cx = w->widget->width(), cy = w->widget->height();
    bool drawsItself = w->kind == Kind::Custom || w->kind == Kind::Dialog;
    // Done before WM_SIZE, so a handler that draws at once finds an image of the new size.
    if (drawsItself && (w->image.width() != cx || w->image.height() != cy)) {
        ResizeImage(w, cx, cy);
        InvalidateAll(w, true);
    }
    if (w->created && (cx != w->sentCx || cy != w->sentCy)) {
        // Noted before the send: if the handler leads back here with the size unchanged, no second
        // WM_SIZE follows.
        w->sentCx = cx;
        w->sentCy = cy;
        SendMessage(w->h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    }
}

}  // namespace ui

using namespace ui;

static void Reposition(Wnd *w, int x, int y, int cx, int cy, bool move, bool size) {
    if (w->topLevel) {
        RECT &r = w->windowRect;
        // Whichever half the caller leaves alone is filled in from the present rectangle.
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
        // The frame widget leaves out border and caption but contains the menu bar. With border 4,
        // caption 20 and menu 20, a 300 by 200 window gets a 292 by 172 frame and a 292 by 152
        // client widget, 20 pixels down.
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
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))
        Reposition(w, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    // Comes after the move, so a hidden window appears at its new place and size.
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
    // WM_MOVE goes to a created window even if the position stays the same; WM_SIZE needs a
    // changed size.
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
    // FrameFor gives a child no frame, so its client origin is also its outer corner.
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

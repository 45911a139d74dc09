// The default window procedure: what a window does with the messages its own
// procedure passes on (texts, closing, the system commands, painting and erasing,
// keys, fonts), and CallWindowProc.
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/ui/core.h"

using namespace ui;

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
    case WM_SETFONT: ApplyFont(w, (HFONT)wParam); return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_SETCURSOR: return FALSE;
    case WM_MOUSEACTIVATE: return 1;
    case WM_NCHITTEST: return 1;
    case WM_GETDLGCODE: return 0;
    default: return 0;
    }
}

// Dialog boxes from templates, the dialog manager's default procedure and
// keyboard navigation, and the dialog item helpers.
//
// The modal loop: DialogBox disables the owner, shows the dialog and runs
// its own loop on the one queue (LoopNext), so posted and device messages
// keep being dispatched while it is open.  Each key message for the dialog
// first goes through the navigation (Tab, arrows, Enter, Escape); the loop
// ends when EndDialog has been called.  A WM_QUIT it takes is put back for
// the loop outside.  Dialogs can nest: ModalStack lists the open ones.
//
// Templates are in dialog units: x * (average char width) / 4 and
// y * (char height) / 8 of the dialog's font.  The plain look paints the
// background in COLOR_WINDOW, DS_3DLOOK in COLOR_BTNFACE.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWindow>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/ui/core.h"
#include "platform/ui/queue.h"

namespace ui {

namespace {

// The handles of the open modal dialogs, outermost first. DialogBoxParam adds its dialog once that
// is created and takes it out again when its loop is over.
std::vector<HWND> g_modal;
// The procedure of the dialog being created. It is set only around the CreateWindowEx call in
// CreateFromTemplate, because the window does not hold its own dlgProc until that call has
// returned.
DLGPROC g_pendingProc = nullptr;
LPARAM g_pendingParam = 0;

// Both conversions drop the fraction: with a baseX of 7, 50 units give 350 / 4 = 87 pixels.
int ToPixelsX(const Wnd *w, int du) { return du * w->baseX / 4; }
int ToPixelsY(const Wnd *w, int du) { return du * w->baseY / 8; }

// Measures the font that dialog units are based on. The 52 letters are divided by 26 and then
// halved with rounding: a width of 338 gives 13, and (13 + 1) / 2 = 7 pixels. Neither unit goes
// below 1, so a template cannot collapse to nothing.
void BaseUnits(HFONT font, int *bx, int *by) {
    QFontMetrics fm(FontOf(font));
    // The average width of the Latin letters, rounded, as the dialog manager measures it.
    int width = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *bx = std::max(1, (width / 26 + 1) / 2);
    *by = std::max(1, fm.height());
}

// Whether Tab or an arrow key may stop at this control. Labels and group boxes are passed over
// even when visible and enabled; a null pointer counts as not navigable.
bool Navigable(Wnd *c) {
    return c && IsWindowVisible(c->h) && IsWindowEnabled(c->h) && !(c->kind == Kind::Static) &&
           !(c->kind == Kind::Button && (c->style & BS_TYPEMASK) == BS_GROUPBOX);
}

// The control of this dialog that holds the focus, or null when the focus is elsewhere. It climbs
// from the focused window until the parent is the dialog itself.
Wnd *FocusedChild(Wnd *dlg) {
    HWND f = FocusTracked();
    if (!f || !IsChild(dlg->h, f)) return nullptr;
    // A focus inside a control (an edit inside a combo box) counts as the control.
    Wnd *w = Find(f);
    while (w && w->parent != dlg->h) w = Find(w->parent);
    return w;
}

// When several controls share an id, the first one in child order is returned.
HWND ControlOf(Wnd *dlg, int id) {
    for (Wnd *c : Children(dlg->h))
        if (c->id == id) return c->h;
    return nullptr;
}

// Tells the dialog that the button with this id was pressed. The command is sent even if no
// control has the id, so Escape reaches a dialog without a Cancel button as IDCANCEL. wParam
// carries the id; lParam carries the low 16 bits of the control's handle and the notification
// code.
void ClickCommand(Wnd *dlg, int id) {
    HWND c = ControlOf(dlg, id);
    if (c && !IsWindowEnabled(c)) return;  // a disabled button is not pressed by its key
    SendMessage(dlg->h, WM_COMMAND, (WPARAM)id, MAKELPARAM((WORD)(uintptr_t)c, BN_CLICKED));
}

}  // namespace

// Resolves the handles at each call and leaves out dialogs whose window is already gone, so
// callers get no stale pointers. The order stays outermost first.
std::vector<Wnd *> ModalStack() {
    std::vector<Wnd *> out;
    for (HWND h : g_modal)
        if (Wnd *w = Find(h)) out.push_back(w);
    return out;
}

// Offers each message to the dialog's own procedure first. If that returns nonzero the message is
// finished; otherwise the defaults below apply, and what they do not know goes to DefWindowProc.
LRESULT CALLBACK DefDlgProcInternal(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wnd *w = Find(h);
    if (!w) return 0;
    // Messages that arrive while CreateWindowEx is still running find no procedure in the window
    // yet, so the pending one is adopted here.
    if (!w->dlgProc && g_pendingProc) w->dlgProc = g_pendingProc;
    if (w->dlgProc) {
        // Cleared before each call, so that a result left by an earlier message is not returned
        // for this one.
        w->msgResult = 0;
        BOOL handled = w->dlgProc(h, msg, wParam, lParam);
        // The procedure may have destroyed the window, and then w must not be touched again.
        if (!Find(h)) return 0;
        if (handled) {
            // For these messages the procedure's return value is itself the answer. For the others
            // it only says "handled", and the answer is whatever was left in msgResult.
            switch (msg) {
            case WM_INITDIALOG:
            case WM_CTLCOLOR:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC: return handled;
            default: return w->msgResult;
            }
        }
    }
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    // Closing is turned into the Cancel command, and a disabled Cancel button blocks it. Nothing
    // is destroyed here: the dialog stays open until its procedure reacts, usually with EndDialog.
    case WM_CLOSE: {
        HWND cancel = ControlOf(w, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        SendMessage(h, WM_COMMAND, IDCANCEL, MAKELPARAM((WORD)(uintptr_t)cancel, BN_CLICKED));
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(h, &r);
        // A system colour is passed as a brush by its index plus one, so that index 0 is not
        // mistaken for a null brush.
        FillRect((HDC)wParam, &r, (HBRUSH)(uintptr_t)(((w->style & DS_3DLOOK) ? COLOR_BTNFACE : COLOR_WINDOW) + 1));
        return 1;
    }
    case WM_SETFONT: w->font = (HFONT)wParam; return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case DM_GETDEFID: return MAKELONG(w->defId, DC_HASDEFID);
    case DM_SETDEFID: w->defId = (int)wParam; return TRUE;
    // With a nonzero lParam, wParam is the handle of the control to focus. Otherwise wParam is a
    // direction: zero for the next tab stop, nonzero for the previous one.
    case WM_NEXTDLGCTL: {
        HWND target = lParam ? (HWND)wParam : GetNextDlgTabItem(h, FocusTracked(), wParam != 0);
        if (target) SetFocus(target);
        return 0;
    }
    case WM_SETFOCUS: {
        // The dialog itself hands the focus to its first control.
        HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
        if (first) SetFocus(first);
        return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

// Handles a navigation key for the dialog or a window inside it. True means the key is used up and
// the caller must not translate or dispatch it; false leaves the message to the caller. Only
// WM_KEYDOWN is looked at.
bool DialogNavigate(Wnd *dlg, MSG *msg) {
    if (!dlg || (msg->hwnd != dlg->h && !IsChild(dlg->h, msg->hwnd))) return false;
    if (msg->message != WM_KEYDOWN) return false;
    Wnd *focus = FocusedChild(dlg);
    // The focused control is asked which keys it wants for itself; the answer is used for the
    // arrow keys below.
    LRESULT code = focus ? SendMessage(focus->h, WM_GETDLGCODE, msg->wParam, (LPARAM)msg) : 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg->wParam) {
    case VK_TAB: {
        HWND next = GetNextDlgTabItem(dlg->h, focus ? focus->h : nullptr, shift);
        ForgetKey(*msg);
        if (next) SetFocusByKeyboard(next, shift ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    case VK_RETURN: {
        // A multiline edit with ES_WANTRETURN keeps Enter for its line breaks; any other edit lets
        // it press the default button.
        if (focus && focus->kind == Kind::Edit && (focus->style & ES_MULTILINE) && (focus->style & ES_WANTRETURN))
            return false;
        ForgetKey(*msg);
        // A focused push button is pressed itself, in preference to the default button. From any
        // other control Enter goes to the id that DM_GETDEFID reports in its low word.
        if (focus && focus->kind == Kind::Button &&
            ((focus->style & BS_TYPEMASK) == BS_PUSHBUTTON || (focus->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON))
            ClickCommand(dlg, focus->id);
        else ClickCommand(dlg, LOWORD(SendMessage(dlg->h, DM_GETDEFID, 0, 0)));
        return true;
    }
    case VK_ESCAPE:
        ForgetKey(*msg);
        ClickCommand(dlg, IDCANCEL);
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        // An edit or list that moves its own caret or selection with the arrows keeps them.
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
        if (!focus) return false;
        bool prev = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(dlg->h, focus->h, prev);
        ForgetKey(*msg);
        if (next && next != focus->h) {
            SetFocusByKeyboard(next, Qt::OtherFocusReason);
            // Looked up only after the focus has moved, since handlers run by that change may have
            // destroyed the control.
            Wnd *n = Find(next);
            // Arriving on an automatic radio button also clicks it, so the selection follows the
            // arrow keys within the group.
            if (n && n->kind == Kind::Button && (n->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessage(next, BM_CLICK, 0, 0);
        }
        return true;
    }
    default: return false;
    }
}

// Builds a dialog and its controls, hidden, and sends WM_INITDIALOG last, when all controls exist.
// The order matters: the font gives the base units, and these give every size and position.
// Returns null if the window could not be created or was destroyed along the way.
static HWND CreateFromTemplate(HINSTANCE inst, const DLGTEMPLATEDEF *t, HWND owner, DLGPROC proc, LPARAM param,
                               bool modal) {
    // Qt needs the application object before fonts can be measured.
    EnsureApp(false);
    HFONT font = nullptr;
    if ((t->style & DS_SETFONT) && t->fontFace) {
        LOGFONT lf{};
        // The point size is the character height, except for "System": that face
        // is the one raster font whose cell (character and leading) the size names.
        int px = (t->pointSize * 96 + 36) / 72;
        // At 96 dpi, 8 points come to (768 + 36) / 72 = 11 pixels. A negative height asks for
        // characters of that size, a positive one for a cell of that size including the leading.
        lf.lfHeight = strcasecmp(t->fontFace, "System") == 0 ? px : -px;
        lf.lfWeight = FW_NORMAL;
        // The structure was zeroed, so the last byte stays 0 even when the face name is cut.
        std::strncpy(lf.lfFaceName, t->fontFace, LF_FACESIZE - 1);
        font = CreateFontIndirect(&lf);
    } else {
        font = (HFONT)GetStockObject(SYSTEM_FONT);
    }
    int bx, by;
    BaseUnits(font, &bx, &by);
    int cx = t->cx * bx / 4, cy = t->cy * by / 8;
    // Visibility is held back so that the dialog does not appear while its controls are being
    // added; the callers show it. A dialog is made a top-level popup even if its template says
    // child.
    DWORD style = (t->style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
    // A temporary window record, filled in just far enough for FrameFor to give the border and
    // caption sizes before the real window exists.
    Wnd probe;
    probe.topLevel = true;
    probe.style = style;
    probe.kind = Kind::Dialog;
    FrameMetrics f = FrameFor(&probe);
    // The template gives the client area, so the frame is added around it: a border on each side
    // and the caption on top.
    int wx = cx + 2 * f.border, wy = cy + 2 * f.border + f.caption;
    int x, y;
    Wnd *ow = Find(owner);
    while (ow && !ow->topLevel) ow = Find(ow->parent);
    // The template's position counts from the owner's client area, in dialog units. The owner
    // passed in may be a child window, so its top-level window is used.
    if (ow && !(t->style & DS_CENTER) && !(t->style & DS_ABSALIGN)) {
        QPoint o = ClientOrigin(ow);
        x = o.x() + t->x * bx / 4;
        y = o.y() + t->y * by / 8;
    } else if (ow && (t->style & DS_CENTER)) {
        RECT r = ow->windowRect;
        x = (r.left + r.right - wx) / 2;
        y = (r.top + r.bottom - wy) / 2;
    } else {
        // Centred in the part of the screen that panels leave free; a size of 1024 by 768 is
        // assumed when Qt reports no screen.
        QScreen *s = QGuiApplication::primaryScreen();
        QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        x = a.x() + (a.width() - wx) / 2;
        y = a.y() + (a.height() - wy) / 2;
    }
    g_pendingProc = proc;
    g_pendingParam = param;
    HWND h = CreateWindowEx(t->exStyle, "#32770", t->caption ? t->caption : "", style, x, y, wx, wy, ow ? ow->h : owner,
                            nullptr, inst, nullptr);
    // Cleared at once, so that no window created later picks up this procedure.
    g_pendingProc = nullptr;
    Wnd *w = Find(h);
    if (!w) return nullptr;
    w->dlgProc = proc;
    w->baseX = bx;
    w->baseY = by;
    w->modal = modal;
    w->templateName = t->name ? t->name : "";
    if (w->frame && ow && ow->frame) {
        w->frame->setParent(nullptr, TopLevelFlags(w->style, true));
        // Asking for winId makes Qt create the native window. Until then windowHandle may be null,
        // and there would be nothing to tie to the owner's window.
        w->frame->winId();
        if (ow->frame->windowHandle() && w->frame->windowHandle())
            w->frame->windowHandle()->setTransientParent(ow->frame->windowHandle());
    }
    SendMessage(h, WM_SETFONT, (WPARAM)font, FALSE);
    // Stored directly as well: a dialog procedure that handles WM_SETFONT itself keeps the message
    // from the default code that would record the font.
    w->font = font;
    bool haveDef = false;
    // Creating a control sends messages that may destroy the dialog, so its existence is checked
    // before each item.
    for (int i = 0; i < t->count && Find(h); ++i) {
        const DLGITEMDEF &it = t->items[i];
        int px = it.x * bx / 4, py = it.y * by / 8, pcx = it.cx * bx / 4, pcy = it.cy * by / 8;
        HWND c = CreateWindowEx(it.exStyle, it.cls, it.text ? it.text : "", it.style | WS_CHILD, px, py, pcx, pcy, h,
                                (HMENU)(intptr_t)it.id, inst, nullptr);
        // A control that fails is reported and left out; the rest of the dialog is still built.
        if (!c) {
            std::fprintf(stderr, "keldap: dialog %s: control %d of class %s not created\n", w->templateName.c_str(),
                         it.id, it.cls ? it.cls : "?");
            continue;
        }
        SendMessage(c, WM_SETFONT, (WPARAM)font, FALSE);
        Wnd *cw = Find(c);
        // The first default push button in the template sets the id that Enter presses; later ones
        // do not replace it.
        if (!haveDef && cw && cw->kind == Kind::Button && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            w->defId = it.id;
            haveDef = true;
        }
    }
    if (!Find(h)) return nullptr;
    LinkLabels(h);
    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    // The procedure receives the first tab stop in wParam. It may destroy the dialog or that
    // control, so both are looked up again before the focus is set.
    if (SendMessage(h, WM_INITDIALOG, (WPARAM)first, param) && Find(h) && first && Find(first)) SetFocus(first);
    return Find(h) ? h : nullptr;
}

}  // namespace ui

using namespace ui;

namespace {

// A fixed-size dialog cannot be widened by its user, and a window manager
// elides a title that does not fit the frame; so a dialog whose title (as its
// procedure left it) is wider than the template grows to the right until it
// shows whole.  Its controls keep their places.
void WidenForTitle(HWND h) {
    char title[512];
    GetWindowText(h, title, sizeof title);
    RECT r;
    GetWindowRect(h, &r);
    int need = TitleWidth(QString::fromUtf8(title));
    // Only ever grows the window, and the top left corner stays where it is.
    if (r.right - r.left < need)
        SetWindowPos(h, nullptr, 0, 0, need, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Returns -1 when the template is missing or the dialog cannot be created, and otherwise the value
// given to EndDialog. A dialog cut short by WM_QUIT returns IDCANCEL, and one whose window was
// destroyed without reaching its end returns 0.
INT_PTR WINAPI DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const DLGTEMPLATEDEF *t = FindDialogResource(name);
    if (!t) return -1;
    // Noted before the dialog is created, because its creation already moves the focus.
    HWND prevFocus = FocusTracked();
    Wnd *ow = Find(owner);
    while (ow && !ow->topLevel) ow = Find(ow->parent);
    HWND ownerTop = ow ? ow->h : nullptr;
    // An owner that was already disabled, for example by another dialog, must not be enabled when
    // this one closes.
    bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    HWND h = CreateFromTemplate(inst, t, owner, proc, param, true);
    if (!h) return -1;
    Wnd *w = Find(h);
    g_modal.push_back(h);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    // The procedure may have called EndDialog during WM_INITDIALOG. Such a dialog is never shown
    // and the loop below does not run.
    if (!w->dialogEnded) {
        WidenForTitle(h);
        HWND keep = FocusTracked();
        ShowWindow(h, SW_SHOWNORMAL);
        // Showing must not undo the focus the dialog procedure chose.
        if (keep && IsChild(h, keep) && FocusTracked() != keep) SetFocus(keep);
        NotifyDialogOpened(w);
    }
    bool quit = false;
    WPARAM quitCode = 0;
    // The handle is looked up on every round, since any dispatched message may have destroyed the
    // window.
    while ((w = Find(h)) && !w->dialogEnded) {
        MSG m;
        LoopNext(&m, nullptr, 0, 0, true, true);
        if (m.message == WM_QUIT) {
            // Only remembered here. It is posted again after the cleanup, so that the enclosing
            // loop ends too.
            quit = true;
            quitCode = m.wParam;
            break;
        }
        w = Find(h);
        if (!w || w->dialogEnded) {
            // The dialog ended while this message was on its way: hand it on all the same.
            TranslateMessage(&m);
            DispatchMessage(&m);
            break;
        }
        if (!DialogNavigate(w, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    INT_PTR result = (w = Find(h)) ? w->dialogResult : 0;
    if (quit && w && !w->dialogEnded) result = IDCANCEL;
    g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), h), g_modal.end());
    // The owner is enabled before the dialog goes away, so that it can take the activation back.
    if (ownerWasEnabled && Find(ownerTop)) EnableWindow(ownerTop, TRUE);
    if (Find(h)) DestroyWindow(h);
    if (Find(ownerTop)) {
        SetActiveWindow(ownerTop);
        // The window that had the focus may have been destroyed meanwhile; then the owner itself
        // gets it.
        if (prevFocus && Find(prevFocus)) SetFocus(prevFocus);
        else SetFocus(ownerTop);
    }
    if (quit) PostQuitMessage((int)quitCode);
    return result;
}

INT_PTR WINAPI DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(inst, name, owner, proc, 0);
}

// Creates a modeless dialog and returns at once. It is shown only if the template asks for
// WS_VISIBLE, and its keys work only if the program's own loop calls IsDialogMessage.
HWND WINAPI CreateDialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    const DLGTEMPLATEDEF *t = FindDialogResource(name);
    if (!t) return nullptr;
    HWND h = CreateFromTemplate(inst, t, owner, proc, 0, false);
    if (h && (t->style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    return h;
}

// Only records the end and the result. A modal dialog is destroyed by DialogBoxParam once its loop
// notices the flag, so the procedure can go on using its controls after this call. A modeless one
// is hidden, not destroyed.
BOOL WINAPI EndDialog(HWND h, INT_PTR result) {
    Wnd *w = Find(h);
    if (!w || w->kind != Kind::Dialog) return FALSE;
    w->dialogEnded = true;
    w->dialogResult = result;
    if (!w->modal && w->frame) w->frame->hide();
    // The dialog's loop waits for a message: give it one so it sees the end.
    PostMessage(nullptr, WM_NULL, 0, 0);
    return TRUE;
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
    if (!Find(dlg)) return nullptr;
    for (Wnd *c : Children(dlg))
        if (c->id == id) return c->h;
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND h) {
    Wnd *w = Find(h);
    return w && !w->topLevel ? w->id : 0;
}

BOOL WINAPI SetDlgItemText(HWND dlg, int id, LPCSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT WINAPI GetDlgItemText(HWND dlg, int id, LPSTR text, int size) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        // The caller's buffer becomes an empty string when there is no such control, so it is not
        // left unset.
        if (text && size > 0) text[0] = 0;
        return 0;
    }
    return (UINT)GetWindowText(c, text, size);
}

BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // The longest value, -2147483648, takes 11 characters and the terminator.
    char buf[16];
    if (isSigned) std::snprintf(buf, sizeof buf, "%d", (int)value);
    else std::snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dlg, id, buf);
}

// Zero is returned for a failure as well as for a real 0; only *ok tells them apart.
UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL isSigned) {
    char buf[32];
    if (ok) *ok = FALSE;
    if (!GetDlgItemText(dlg, id, buf, sizeof buf)) return 0;
    char *end = nullptr;
    const char *p = buf;
    while (*p == ' ') ++p;
    long long v = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    // The whole text must be one number, with spaces around it allowed: " 12 " gives 12, while
    // "12a" and an empty field fail, as does "-5" when unsigned. Numbers too long for strtoll come
    // back clamped to its limits and fail the range test.
    if (end == p || (end && *end) || (!isSigned && v < 0) || v > 0xFFFFFFFFll || v < -0x80000000ll) return 0;
    if (ok) *ok = TRUE;
    return (UINT)v;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? (UINT)SendMessage(c, BM_GETCHECK, 0, 0) : 0;
}

// Controls are picked by id, not by position. If check lies outside first to last, all of them are
// cleared.
BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
    if (!Find(dlg)) return FALSE;
    for (Wnd *c : Children(dlg))
        if (c->id >= first && c->id <= last)
            SendMessage(c->h, BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

// Finds the next or previous tab stop in child order, wrapping at the ends. Without a starting
// control it gives the first or the last one; null means the dialog has no usable stop.
HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctrl, BOOL previous) {
    std::vector<Wnd *> kids = Children(dlg);
    std::vector<Wnd *> stops;
    for (Wnd *c : kids)
        if ((c->style & WS_TABSTOP) && Navigable(c)) stops.push_back(c);
    if (stops.empty()) return nullptr;
    if (!ctrl) return previous ? stops.back()->h : stops.front()->h;
    // Step from the control's place in z-order, which need not be a tab stop itself.
    auto at = std::find_if(kids.begin(), kids.end(), [ctrl](Wnd *c) { return c->h == ctrl; });
    if (at == kids.end()) return stops.front()->h;
    size_t n = kids.size(), i = at - kids.begin();
    for (size_t k = 1; k <= n; ++k) {
        // Adding n before subtracting keeps the unsigned index from wrapping: from index 0 of 5,
        // one step back is (0 + 5 - 1) % 5 = 4. The last round, k = n, comes back to the starting
        // control.
        Wnd *c = kids[previous ? (i + n - k) % n : (i + k) % n];
        if ((c->style & WS_TABSTOP) && Navigable(c)) return c->h;
    }
    return ctrl;
}

// A group runs from a control with WS_GROUP up to the next one that has it. With the style on
// children 1 and 4, a start at child 2 gives the group 1 to 3, and a step forward from 3 wraps to
// 1.
HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctrl, BOOL previous) {
    std::vector<Wnd *> kids = Children(dlg);
    auto at = std::find_if(kids.begin(), kids.end(), [ctrl](Wnd *c) { return c->h == ctrl; });
    if (at == kids.end()) return nullptr;
    auto first = at;
    while (first != kids.begin() && !((*first)->style & WS_GROUP)) --first;
    auto last = at + 1;
    while (last != kids.end() && !((*last)->style & WS_GROUP)) ++last;
    std::vector<Wnd *> group(first, last);
    size_t n = group.size(), i = std::find(group.begin(), group.end(), *at) - group.begin();
    for (size_t k = 1; k <= n; ++k) {
        Wnd *c = group[previous ? (i + n - k) % n : (i + k) % n];
        if (Navigable(c)) return c->h;
    }
    return ctrl;
}

// Converts in place with the base units of this dialog's own font. At 7 by 16, a right edge of 40
// becomes 70 and a bottom of 14 becomes 28.
BOOL WINAPI MapDialogRect(HWND dlg, RECT *r) {
    Wnd *w = Find(dlg);
    if (!w || !r || w->kind != Kind::Dialog) return FALSE;
    r->left = ToPixelsX(w, r->left);
    r->right = ToPixelsX(w, r->right);
    r->top = ToPixelsY(w, r->top);
    r->bottom = ToPixelsY(w, r->bottom);
    return TRUE;
}

// These are the units of the system font, horizontal in the low word; a dialog with another font
// has its own, which MapDialogRect uses.
LONG WINAPI GetDialogBaseUnits(void) {
    EnsureApp(false);
    int bx, by;
    BaseUnits((HFONT)GetStockObject(SYSTEM_FONT), &bx, &by);
    return MAKELONG(bx, by);
}

// TRUE means the message belonged to the dialog and has been dealt with, dispatched if it was no
// navigation key; the caller must not dispatch it again.
BOOL WINAPI IsDialogMessage(HWND dlg, MSG *msg) {
    Wnd *w = Find(dlg);
    if (!w || !msg || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return FALSE;
    if (!DialogNavigate(w, msg)) {
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    return TRUE;
}

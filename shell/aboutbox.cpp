// The About box, the 3-D look shared by every dialog, and the assertion box.
#include "shell/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef KELDAP_COMPILER
// Must be a string literal or other C string, since SetAboutTexts prints it with %s.
#define KELDAP_COMPILER "an unknown compiler"
#endif

// Set at WM_INITDIALOG and used at WM_INITMENU to gray or enable Move.
static HMENU AboutSystemMenu;

void ResetAboutBoxState(void) { AboutSystemMenu = nullptr; }

// Makes the style bit agree with dialog3d, then runs the open dialog's hook, if one is set, after
// the new style is stored.
void ApplyDialog3d(HWND dlg) {
    LONG_PTR style = GetWindowLong(dlg, GWL_STYLE);
    if (dialog3d) style |= DS_3DLOOK;
    else style &= ~(LONG_PTR)DS_3DLOOK;
    SetWindowLong(dlg, GWL_STYLE, style);
    if (Dialog3dHook) Dialog3dHook(dlg);
}

static UINT CheckState(void) { return MF_BYCOMMAND | (dialog3d ? MF_CHECKED : MF_UNCHECKED); }

// Call once per dialog: each call appends another separator and item.
void AddDialog3dItem(HWND dlg) {
    HMENU sys = GetSystemMenu(dlg, FALSE);
    char text[64];
    if (JapaneseUi) DoubleMnemonic(text, sizeof text, "３Ｄ表示", 'T', "ｻ", "");
    else std::snprintf(text, sizeof text, "&Three dimension");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, IDM_3DLOOK, text);
    CheckMenuItem(sys, IDM_3DLOOK, CheckState());
}

// The flag flips first because the style and the check mark are both derived from it. It is
// shared, so dialogs opened later follow it too.
void ToggleDialog3d(HWND dlg) {
    dialog3d = !dialog3d;
    ApplyDialog3d(dlg);
    InvalidateRect(dlg, nullptr, TRUE);
    CheckMenuItem(GetSystemMenu(dlg, FALSE), IDM_3DLOOK, CheckState());
}

// Returns FALSE even for its own command, so the caller reports the message as not handled.
BOOL Dialog3dSysCommand(HWND dlg, WPARAM command) {
    if (command == IDM_3DLOOK) ToggleDialog3d(dlg);
    return FALSE;
}

// Replaces a control by a new one with the same id, text, place and size, its edge chosen by
// dialog3d. Handles to the old control are dead afterwards; use the result, which is null when the
// id is not found or the creation fails.
HWND RecreateControl(HWND dlg, int id, LPCSTR cls) {
    HWND old = GetDlgItem(dlg, id);
    if (!old) return nullptr;
    LONG_PTR style = GetWindowLong(old, GWL_STYLE);
    LONG_PTR ex = GetWindowLong(old, GWL_EXSTYLE);
    if (dialog3d) {
        ex |= WS_EX_CLIENTEDGE;
        style &= ~(LONG_PTR)WS_BORDER;
    } else {
        ex &= ~(LONG_PTR)WS_EX_CLIENTEDGE;
        style |= WS_BORDER;
    }
    RECT rc, dr;
    GetWindowRect(old, &rc);
    GetWindowRect(dlg, &dr);
    char text[261];
    text[0] = '\0';
    GetWindowText(old, text, (int)sizeof text);
    // Must be read before the old control is destroyed, which takes its focus away.
    bool focused = GetFocus() == old;
    DestroyWindow(old);
    // Turns screen coordinates into dialog ones: with rc.left 120 and dr.left 100, x is 17.
    int x = rc.left - dr.left - 3;
    int y = rc.top - GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION) - dr.top;
    HWND fresh = CreateWindowEx((DWORD)ex, cls, text, (DWORD)style, x, y, rc.right - rc.left, rc.bottom - rc.top, dlg,
                                (HMENU)(UINT_PTR)id, hInstance, nullptr);
    if (fresh) {
        if (focused) SetFocus(fresh);
        UpdateWindow(fresh);
    }
    return fresh;
}

static void SetAboutTexts(HWND dlg) {
    char line[128];
    SetDlgItemText(dlg, 201, "KELDAP Version 0.17");
    SetDlgItemText(dlg, 205, JapaneseUi ? "KELDAP 開発チーム" : "the KELDAP developers");
    SetDlgItemText(dlg, 203, JapaneseUi ? "16 bit 版" : "16 bits");
    if (JapaneseUi) std::snprintf(line, sizeof line, "%s でビルド", KELDAP_COMPILER);
    else std::snprintf(line, sizeof line, "built with %s", KELDAP_COMPILER);
    SetDlgItemText(dlg, 202, line);
    SetDlgItemText(dlg, 206, JapaneseUi ? "これはフリーソフトです" : "This is free software");
    SetWindowText(dlg, "About KELDAP");
    int in = (int)waveInGetNumDevs(), out = (int)waveOutGetNumDevs();
    if (JapaneseUi) std::snprintf(line, sizeof line, "録音ﾃﾞﾊﾞｲｽ=%2d個  再生ﾃﾞﾊﾞｲｽ=%2d個", in, out);
    else std::snprintf(line, sizeof line, "record device=%2d  play device=%2d", in, out);
    SetDlgItemText(dlg, 204, line);
}

BOOL CALLBACK ABOUTBOX(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        // Cleared before ApplyDialog3d, which would otherwise call a hook left by another dialog.
        Dialog3dHook = nullptr;
        AboutSystemMenu = GetSystemMenu(dlg, FALSE);
        if (WinVersion > 862) {
            ApplyDialog3d(dlg);
            AddDialog3dItem(dlg);
        }
        SetAboutTexts(dlg);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dlg, 1);
        return 1;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system, so 0xF012 must be masked
        // to match SC_MOVE (0xF010). Returning 1 swallows the move.
        if (RecordingUnpaused() && (wParam & 0xFFF0) == SC_MOVE) return 1;
        return Dialog3dSysCommand(dlg, wParam);
    case WM_INITMENU:
        EnableMenuItem(AboutSystemMenu, SC_MOVE, MF_BYCOMMAND | (RecordingUnpaused() ? MF_GRAYED : MF_ENABLED));
        return 1;
    case WM_GETMINMAXINFO: return RecordingUnpaused() ? 1 : 0;
    default: return 0;
    }
}

// Shows the bare file name: "shell/aboutbox.cpp" becomes "aboutbox".
void AssertFailed(const char *expr, const char *file, int line) {
    const char *base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    char name[64];
    std::snprintf(name, sizeof name, "%s", base);
    if (char *dot = std::strrchr(name, '.')) *dot = '\0';
    char text[512];
    std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d", expr, name, line);
    MessageBox(MainWindow, text, nullptr, MB_OK | MB_ICONHAND);
    // Ends at once with status 3, without exit handlers or static destructors, so no clean-up runs
    // on a broken state.
    std::_Exit(3);
}

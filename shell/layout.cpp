// The main window's grid: units from the system fonts, the window size, the
// buttons and their font, the colour scheme, the file-name lines with the
// title, and the Japanese menu texts.
#include "shell/internal.h"

#include <cstdio>
#include <cstring>

const char *ShellText(const char *japanese, const char *english) { return JapaneseUi ? japanese : english; }

void ShowTooLong(void) {
    MessageBox(MainWindow, ShellText("ファイル名が長すぎます。", "File name too long"), nullptr, MB_ICONEXCLAMATION);
}

void ComputeLayout(void) {
    if (!MainWindow) return;
    if (WinVersion > 862) {
        NONCLIENTMETRICS ncm;
        std::memset(&ncm, 0, sizeof ncm);
        ncm.cbSize = sizeof ncm;
        int m = 0;
        if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
            LONG h = ncm.lfCaptionFont.lfHeight < ncm.lfMenuFont.lfHeight ? ncm.lfCaptionFont.lfHeight
                                                                          : ncm.lfMenuFont.lfHeight;
            m = -h;
        }
        HDC dc = GetDC(MainWindow);
        TEXTMETRIC tm;
        std::memset(&tm, 0, sizeof tm);
        GetTextMetrics(dc, &tm);
        ReleaseDC(MainWindow, dc);
        if ((3 * tm.tmAscent) / 2 > m) {
            scale = 1;
            LineUnit = (WORD)((JapaneseUi ? tm.tmAscent : tm.tmHeight) / 2);
            CharUnit = (WORD)tm.tmAveCharWidth;
        } else {
            scale = 2;
            LineUnit = (WORD)(JapaneseUi ? tm.tmAscent : tm.tmHeight);
            CharUnit = (WORD)(2 * tm.tmAveCharWidth);
        }
        // The lines of the text area are 35 characters of the fixed-pitch
        // status font; a proportional interface font averages narrower, so
        // the unit is widened to the status font's cell, else the ends of
        // the Pos and Total lines fall outside the window.
        dc = GetDC(MainWindow);
        STATUSFONT font = SelectStatusFont(dc);
        TEXTMETRIC st;
        std::memset(&st, 0, sizeof st);
        GetTextMetrics(dc, &st);
        RestoreStatusFont(dc, font);
        ReleaseDC(MainWindow, dc);
        if (st.tmAveCharWidth > CharUnit) CharUnit = (WORD)st.tmAveCharWidth;
    }
    RECT outer, client;
    GetWindowRect(MainWindow, &outer);
    GetClientRect(MainWindow, &client);
    int frame = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(MainWindow, nullptr, 0, 0, 37 * CharUnit, 24 * LineUnit + frame,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    HWND buttons[3] = {PlayButton, StopButton, PauseButton};
    static const int column[3] = {1, 13, 25};
    for (int i = 0; i < 3; i++)
        if (buttons[i]) MoveWindow(buttons[i], column[i] * CharUnit, 19 * LineUnit, 11 * CharUnit, 4 * LineUnit, TRUE);

    if (ButtonFont) DeleteObject(ButtonFont);
    LOGFONT lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = -2 * LineUnit;
    lf.lfCharSet = SHIFTJIS_CHARSET;  // the platform picks an installed Japanese font
    ButtonFont = CreateFontIndirect(&lf);
    for (HWND b : buttons)
        if (b) SendMessage(b, WM_SETFONT, (WPARAM)ButtonFont, TRUE);
}

static int Brightness(COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; }

void DecideColours(void) {
    DarkBackground = Brightness(GetSysColor(COLOR_WINDOWTEXT)) >= Brightness(GetSysColor(COLOR_WINDOW));
}

STATUSFONT SelectStatusFont(HDC dc) {
    STATUSFONT font = {nullptr, nullptr};
    if (scale == 2) {
        LOGFONT lf;
        std::memset(&lf, 0, sizeof lf);
        lf.lfHeight = -2 * LineUnit;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lf.lfPitchAndFamily = FIXED_PITCH;
        font.created = CreateFontIndirect(&lf);
        font.previous = (HFONT)SelectObject(dc, font.created);
    } else {
        font.previous = (HFONT)SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    }
    return font;
}

void RestoreStatusFont(HDC dc, STATUSFONT font) {
    SelectObject(dc, font.previous);
    if (font.created) DeleteObject(font.created);
}

void SetTextAreaColours(HDC dc) {
    if (DarkBackground) {
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
    }
}

STATUSFONT SelectStatusText(HDC dc) {
    SetBkMode(dc, OPAQUE);
    SetTextAreaColours(dc);
    return SelectStatusFont(dc);
}

// Draws a line of exactly 35 characters, padded, so a shorter name covers a
// longer one; the width counts characters, never cutting one in two.
static void DrawFixedLine(HDC dc, int row, char *padded) {
    PadText(padded, KELDAP_PATH_MAX);
    TextOut(dc, CharUnit, row * LineUnit, padded, (int)Utf8Prefix(padded, 35));
}

void DrawFileLines(HDC dc) {
    static char dir[KELDAP_PATH_MAX], line[KELDAP_PATH_MAX];
    STATUSFONT font = SelectStatusFont(dc);
    SplitPath(CurrentFileName, dir, CurrentFileTitle);
    DrawFixedLine(dc, 1, dir);
    std::strcpy(line, CurrentFileTitle);
    DrawFixedLine(dc, 4, line);
    RestoreStatusFont(dc, font);

    static char title[KELDAP_PATH_MAX + 16];
    if (!CurrentFileTitle[0]) std::strcpy(title, "KELDAP");
    else if (WinVersion < 863) std::snprintf(title, sizeof title, "KELDAP - %s", CurrentFileTitle);
    else std::snprintf(title, sizeof title, "%s - KELDAP", CurrentFileTitle);
    SetWindowText(MainWindow, title);
}

void RedrawFileLines(void) {
    if (!MainWindow) return;
    HDC dc = GetDC(MainWindow);
    SetTextAreaColours(dc);
    DrawFileLines(dc);
    ReleaseDC(MainWindow, dc);
}

// Japanese menu texts.  From 3.95 on full-width texts with an "&" mnemonic;
// before, the label, then "(", 0x1E, the Latin letter, 0x1F, the kana
// mnemonic, ")", then the trailing text.
struct JapaneseMenuText {
    UINT id;  // command id, or the popup's position when `popup`
    bool popup;
    UINT state;  // MF_ENABLED or MF_GRAYED
    const char *modern;
    const char *label;
    char latin;
    const char *kana;
    const char *trailing;
};

static const JapaneseMenuText JapaneseMenu[] = {
    {0, true, 0, "ファイル(&F)", "ﾌｧｲﾙ", 'F', "ﾌ", ""},
    {1, true, 0, "操作(&O)", "操作", 'O', "ｿ", ""},
    {2, true, 0, "ヘルプ(&H)", "ﾍﾙﾌﾟ", 'H', "ﾍ", ""},
    {101, false, MF_ENABLED, "新規(&N)...", "新規", 'N', "ｻ", "..."},
    {102, false, MF_ENABLED, "開く(&O)...", "開く", 'O', "ﾋ", "..."},
    {103, false, MF_GRAYED, "情報(&I)...", "情報", 'I', "ｲ", "..."},
    {104, false, MF_ENABLED, "終了(&X)", "終了", 'X', "ｼ", ""},
    {108, false, MF_GRAYED, "演奏(&L)", "演奏", 'L', "ｴ", ""},
    {109, false, MF_GRAYED, "停止(&T)", "停止", 'T', "ﾃ", ""},
    {110, false, MF_GRAYED, "ポーズ(&P)", "ﾎﾟｰｽﾞ", 'P', "ﾎ", ""},
    {995, false, MF_ENABLED, "ボリューム(&V)...", "ﾎﾞﾘｭｰﾑ", 'V', "ﾘ", "..."},
    {107, false, MF_ENABLED, "オプション(&O)...", "ｵﾌﾟｼｮﾝ", 'O', "ｵ", "..."},
    {106, false, MF_ENABLED, "ヘルプの表示(&H)...\tF1", "ﾍﾙﾌﾟの表示", 'H', "ﾍ", "...  F1"},
    {105, false, MF_ENABLED, "バージョン情報(&A)...", "ﾊﾞｰｼﾞｮﾝ情報", 'A', "ｼ", "..."},
};

void DoubleMnemonic(char *out, size_t size, const char *label, char latin, const char *kana, const char *trailing) {
    std::snprintf(out, size, "%s(\x1E%c\x1F%s)%s", label, latin, kana, trailing);
}

void SetJapaneseMenu(HWND hwnd) {
    HMENU menu = GetMenu(hwnd);
    if (!menu) return;
    char text[128];
    for (const JapaneseMenuText &e : JapaneseMenu) {
        const char *t = e.modern;
        if (WinVersion <= 862) {
            DoubleMnemonic(text, sizeof text, e.label, e.latin, e.kana, e.trailing);
            t = text;
        }
        if (e.popup) {
            HMENU sub = GetSubMenu(menu, (int)e.id);
            ModifyMenu(menu, e.id, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)sub, t);
        } else {
            ModifyMenu(menu, e.id, MF_BYCOMMAND | MF_STRING | e.state, e.id, t);
        }
    }
    DrawMenuBar(hwnd);
}

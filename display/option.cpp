// The Option dialog: the playing rate (live, restored by Cancel) and the
// settings of the meter, the on-memory mode and the level warning (taken
// only on OK).
#include "display/internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum {
    IdOnMemory = 111,
    IdMemSize = 112,
    IdMemLabel = 113,
    IdMemUnit = 114,
    IdCapacity = 115,
    IdTiming = 116,
    IdPeakOff = 120,
    IdPeakDecay = 121,
    IdPeakConst = 122,
    IdDbDisplay = 124,
    IdRateLabel = 125,
    IdRate = 126,
    IdRateText = 127,
    IdPitchText = 129,
    IdMonochrome = 130,
    IdSmooth = 131,
    IdLevelWarning = 132,
};

#define RATE_MIN (-120)
#define RATE_MAX 120

struct TIMINGENTRY {
    const char *english, *japanese, *japaneseWorded;
    WORD deltatime;
};
static const TIMINGENTRY Timings[] = {
    {"3 sec  ", "３秒", "３秒", 32768},      {"1.5 sec", "１.５秒", "１.５秒", 16384},
    {"1 sec  ", "１秒", "１秒", 8192},       {"1/3 sec", "1/3秒", "3分の1秒", 4096},
    {"1/5 sec", "1/5秒", "5分の1秒", 2048},  {"1/11sec", "1/11秒", "11分の1秒", 1024},
    {"1/22sec", "1/22秒", "22分の1秒", 512},
};
#define TIMING_COUNT (int)(sizeof Timings / sizeof Timings[0])

struct DLGTEXT {
    int id;
    const char *text;
};
static const DLGTEXT JapaneseTexts[] = {
    {125, "再生速度(&R):"},
    {128, "ピッチ"},
    {123, "レベルメータの表示間隔(&T):"},
    {131, "連続(&S)"},
    {121, "減衰"},
    {122, "定常"},
    {124, "db表示(&D)"},
    {111, "録音/再生をオンメモリで行う(&O)"},
    {113, "最大メモリサイズ(&M):"},
    {130, "ﾓﾉｸﾛ(&C)"},
    {132, "演奏/録音終了時にレベル警告を出す(&L)"},
    {2, "ｷｬﾝｾﾙ"},
};

static short RateAtOpening;  // restored by Cancel
static HFONT SmallFont;      // check box 130 in the English interface

void ResetOptionState(void) {
    RateAtOpening = 0;
    SmallFont = nullptr;
}

// ------------------------------------------------------------ pure texts
void FormatRateDisplay(short rate, char *percent, size_t percentSize, char *pitch, size_t pitchSize) {
    std::snprintf(percent, percentSize, "%.1f%%", 100.0 * std::pow(2.0, rate / 120.0));
    if (!JapaneseUi) {
        std::snprintf(pitch, pitchSize, "%+5.1f", rate * 0.1);
    } else if (levelwarning && rate >= -9 && rate <= 9) {
        // In words: 5 gives +0点5半音.
        std::snprintf(pitch, pitchSize, "%c%1d点%1d半音", rate >= 0 ? '+' : '-', std::abs(rate / 10),
                      std::abs(rate % 10));
    } else {
        std::snprintf(pitch, pitchSize, "%+5.1f半音", rate * 0.1);
    }
}

// The leading decimal digits of at most the first 3 characters; 0 without any.
static DWORD LeadingNumber(const char *text) {
    DWORD n = 0;
    for (int i = 0; i < 3 && text[i] >= '0' && text[i] <= '9'; i++) n = n * 10 + (DWORD)(text[i] - '0');
    return n;
}

void FormatCapacityLine(const char *memText, char *text, size_t size) {
    DWORD bytes = (DWORD)((LeadingNumber(memText) * 16) << 16);  // MB, in 32 bits
    if (MemSize == 0) bytes = 524288;                            // the 512 KB case
    DWORD freq = rec_freq, channels = (DWORD)rec_channel, sampleBytes = (DWORD)(rec_bits / 8);
    // A zero from a hand-edited settings file cannot be divided by: no line.
    if (freq == 0 || channels == 0 || sampleBytes == 0) {
        if (size) text[0] = '\0';
        return;
    }
    DWORD seconds = ((bytes / freq) / channels) / sampleBytes;
    const char *word = rec_channel == 2 ? (JapaneseUi ? "ｽﾃﾚｵ" : "Stereo") : (JapaneseUi ? "ﾓﾉﾗﾙ" : "Monaural");
    std::snprintf(text, size, JapaneseUi ? "%lukHz %dbit %sで約%ld秒ぶん" : "%lukHz %dbit %s : %ld sec",
                  (unsigned long)(freq / 1000), (int)rec_bits, word, (long)seconds);
}

// ------------------------------------------------------------ the dialog
void UpdateRateDisplay(HWND dlg) {
    char percent[32], pitch[64];
    FormatRateDisplay(PlayRate, percent, sizeof percent, pitch, sizeof pitch);
    SetDlgItemText(dlg, IdRateText, percent);
    SetDlgItemText(dlg, IdPitchText, pitch);
}

static void EnableItems(HWND dlg, const int *ids, int count, BOOL on) {
    for (int i = 0; i < count; i++) EnableWindow(GetDlgItem(dlg, ids[i]), on);
}

// Fits the combo box and check box 131 to the real scroll-bar width.  The
// formulas turn the template's places (combo box 37 units wide, 131 at
// 156,38) into pixels through CharUnit and AscentUnit, which holds where the
// dialog's font is the font those units are measured on: CharUnit is its
// horizontal dialog unit and AscentUnit about 4/9 of its character height
// (half the ascent of an OEM font of the same cell: 7 for a 16-pixel cell).
// Here the dialog's font is larger than the fonts the units come from, so
// the formulas take the dialog's own units, the layout units serving as a
// lower bound; otherwise the combo box is too narrow for its texts and 131
// lands on the rate scroll bar.
static void DialogUnits(HWND dlg, int *cu, int *au) {
    RECT r = {0, 0, 4, 8};  // one average character of the dialog's font
    MapDialogRect(dlg, &r);
    *cu = std::max<int>(CharUnit, r.right * scale);
    *au = std::max<int>(AscentUnit, (4 * r.bottom + 4) / 9 * scale);
}

static void LayoutTimingRow(HWND dlg) {
    KELDAP_ASSERT(scale != 0);
    int cu, au, sc = scale;
    DialogUnits(dlg, &cu, &au);
    int w = std::max(GetSystemMetrics(SM_CXVSCROLL), 2 * cu / sc + 1);
    SetWindowPos(GetDlgItem(dlg, IdTiming), nullptr, 0, 0, 7 * cu / sc + w, 13 * au / sc,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    int x, y, width;
    if (4 * cu < w) {
        x = (125 * cu / 4) / sc;
        y = (int)std::trunc(50 * au / sc * 0.28169014084507044);
        width = (25 * cu / 4) / sc;
    } else {
        x = 39 * cu / sc;
        y = (int)std::trunc(38 * au / sc * 0.28169014084507044);
        width = (38 * cu / 4) / sc;
    }
    SetWindowPos(GetDlgItem(dlg, IdSmooth), nullptr, x, y, width, 3 * au / sc, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The template puts "const" right where "decay" ends, and "decay" fills its
// box: the radio button moves right by 3 dialog units, into the free part of
// the row, so the word does not run into its circle.
static void SpacePeakHoldRow(HWND dlg) {
    RECT r = {98, 50, 98 + 29, 50 + 12};
    MapDialogRect(dlg, &r);
    SetWindowPos(GetDlgItem(dlg, IdPeakConst), nullptr, r.left, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A control's rectangle in the dialog's client coordinates.
static RECT ItemRect(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    POINT a = {r.left, r.top}, b = {r.right, r.bottom};
    ScreenToClient(dlg, &a);
    ScreenToClient(dlg, &b);
    RECT out = {a.x, a.y, b.x, b.y};
    return out;
}

// The combo box is seven average characters wide beside its button; the
// Japanese entries (full-width digits, the worded fractions) can be wider.
// It grows to its widest entry, the button and the field's frame and
// margins, but never onto check box 131 when that stands beside it.
static void FitTimingCombo(HWND dlg) {
    HWND box = GetDlgItem(dlg, IdTiming);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessage(box, WM_GETFONT, 0, 0));
    int widest = 0;
    LRESULT count = SendMessage(box, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[64] = "";
        if (SendMessage(box, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof text) continue;
        SendMessage(box, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        SIZE size;
        GetTextExtentPoint32(dc, text, (int)std::strlen(text), &size);
        if (size.cx > widest) widest = size.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    int cu, au;
    DialogUnits(dlg, &cu, &au);
    int button = std::max(GetSystemMetrics(SM_CXVSCROLL), 2 * cu / scale + 1);
    RECT combo = ItemRect(dlg, IdTiming), smoothBox = ItemRect(dlg, IdSmooth);
    int width = std::max<int>(combo.right - combo.left, widest + button + 4 * GetSystemMetrics(SM_CXEDGE));
    if (smoothBox.left >= combo.right && smoothBox.top < combo.bottom && combo.top < smoothBox.bottom)
        width = std::min<int>(width, smoothBox.left - GetSystemMetrics(SM_CXEDGE) - combo.left);
    SetWindowPos(box, nullptr, 0, 0, width, combo.bottom - combo.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// "db表示(&D)" is longer than the template's box for "&db disp".  The row is
// free to its left as far as the "const" radio button, so in the Japanese
// interface the box starts just past it and keeps its right edge; where the
// closed combo box above reaches a pixel or two into the row, the box moves
// down by as much.
static void WidenJapaneseDbDisplay(HWND dlg) {
    RECT db = ItemRect(dlg, IdDbDisplay), left = ItemRect(dlg, IdPeakConst), combo = ItemRect(dlg, IdTiming);
    int x = left.right + GetSystemMetrics(SM_CXEDGE);
    if (x >= db.left) return;
    int y = db.top;
    if (combo.right > x && combo.bottom > y) y = combo.bottom;
    SetWindowPos(GetDlgItem(dlg, IdDbDisplay), nullptr, x, y, db.right - x, db.bottom - db.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Re-layout for the 3-D look: the edit and the scroll bar are made again
// with the look's border and put back in their tab places.
static void RecreateFramedControls(HWND dlg) {
    HWND edit = RecreateControl(dlg, IdMemSize, "edit");
    if (edit) {
        SetWindowPos(edit, GetDlgItem(dlg, IdMemLabel), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessage(edit, EM_LIMITTEXT, 3, 0);
    }
    HWND bar = RecreateControl(dlg, IdRate, "scrollbar");
    if (bar) {
        SetWindowPos(bar, GetDlgItem(dlg, IdRateLabel), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetScrollRange(bar, SB_CTL, RATE_MIN, RATE_MAX, FALSE);
        SetScrollPos(bar, SB_CTL, PlayRate, TRUE);
        RedrawWindow(bar, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        UpdateWindow(bar);
    }
}

static void InitOption(HWND dlg) {
    if (WinVersion >= WINVER_395) {
        LayoutTimingRow(dlg);
        Dialog3dHook = RecreateFramedControls;
        ApplyDialog3d(dlg);
        AddDialog3dItem(dlg);
    }
    SpacePeakHoldRow(dlg);
    if (!JapaneseUi) {
        TEXTMETRIC tm;
        HDC screen = GetDC(nullptr);
        GetTextMetrics(screen, &tm);
        ReleaseDC(nullptr, screen);
        LOGFONT lf;
        std::memset(&lf, 0, sizeof lf);
        lf.lfHeight = -(2 * tm.tmHeight) / 3;
        SmallFont = CreateFontIndirect(&lf);
        SendDlgItemMessage(dlg, IdMonochrome, WM_SETFONT, (WPARAM)SmallFont, TRUE);
    } else {
        SetWindowText(dlg, "オプション設定");
        for (const DLGTEXT &t : JapaneseTexts) SetDlgItemText(dlg, t.id, t.text);
    }

    HWND bar = GetDlgItem(dlg, IdRate);
    SetScrollRange(bar, SB_CTL, RATE_MIN, RATE_MAX, FALSE);
    SetScrollPos(bar, SB_CTL, PlayRate, TRUE);
    UpdateRateDisplay(dlg);
    RateAtOpening = PlayRate;

    if (PeakHold >= 0 && PeakHold <= 2) CheckRadioButton(dlg, IdPeakOff, IdPeakConst, IdPeakOff + PeakHold);

    int selected = -1;
    for (int i = 0; i < TIMING_COUNT; i++) {
        const TIMINGENTRY &e = Timings[i];
        const char *text = !JapaneseUi ? e.english : levelwarning ? e.japaneseWorded : e.japanese;
        SendDlgItemMessage(dlg, IdTiming, CB_ADDSTRING, 0, (LPARAM)text);
        if (e.deltatime == deltatime) selected = i;
    }
    if (selected >= 0) SendDlgItemMessage(dlg, IdTiming, CB_SETCURSEL, (WPARAM)selected, 0);
    FitTimingCombo(dlg);
    if (JapaneseUi) WidenJapaneseDbDisplay(dlg);

    SendDlgItemMessage(dlg, IdMemSize, EM_LIMITTEXT, 3, 0);
    char number[16];
    std::snprintf(number, sizeof number, "%d", (int)MemSize);
    SetDlgItemText(dlg, IdMemSize, number);  // EN_CHANGE computes the capacity line

    static const int memoryItems[] = {IdMemSize, IdMemLabel, IdMemUnit, IdCapacity};
    if (OnMem) {
        CheckDlgButton(dlg, IdOnMemory, BST_CHECKED);
        SetFocus(GetDlgItem(dlg, IdMemSize));
    } else {
        CheckDlgButton(dlg, IdOnMemory, BST_UNCHECKED);
        EnableItems(dlg, memoryItems, 4, FALSE);
        SetFocus(GetDlgItem(dlg, IdOnMemory));
    }
    if (MemSize == 0) {
        EnableItems(dlg, memoryItems, 3, FALSE);
        SetDlgItemText(dlg, IdMemSize, "512");
        SetDlgItemText(dlg, IdMemUnit, "KB");
        SetFocus(GetDlgItem(dlg, IdOnMemory));
    }
    CheckDlgButton(dlg, IdSmooth, smooth ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IdDbDisplay, display ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IdMonochrome, monochrome ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, IdLevelWarning, levelwarning ? BST_CHECKED : BST_UNCHECKED);
}

static void ShowCapacity(HWND dlg) {
    char memText[16], line[128];
    memText[0] = '\0';
    GetDlgItemText(dlg, IdMemSize, memText, (int)sizeof memText);
    FormatCapacityLine(memText, line, sizeof line);
    SetDlgItemText(dlg, IdCapacity, line);
}

static short Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED ? 1 : 0; }

static void StoreOptions(HWND dlg) {
    PeakHold = Checked(dlg, IdPeakDecay) ? 1 : Checked(dlg, IdPeakConst) ? 2 : 0;
    levelwarning = Checked(dlg, IdLevelWarning);
    smooth = Checked(dlg, IdSmooth);
    display = Checked(dlg, IdDbDisplay);
    monochrome = Checked(dlg, IdMonochrome);
    LRESULT sel = SendDlgItemMessage(dlg, IdTiming, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && sel < TIMING_COUNT) deltatime = Timings[sel].deltatime;
    OnMem = (short)IsDlgButtonChecked(dlg, IdOnMemory);
    char memText[16];
    memText[0] = '\0';
    GetDlgItemText(dlg, IdMemSize, memText, (int)sizeof memText);
    MemSize = (short)LeadingNumber(memText);
    ClampMemSize();
}

static void OnCommand(HWND dlg, WORD id, WORD code) {
    static const int memoryItems[] = {IdMemSize, IdMemLabel, IdMemUnit, IdCapacity};
    switch (id) {
    case IDOK:
        StoreOptions(dlg);
        EndDialog(dlg, 1);
        break;
    case IDCANCEL:
        PlayRate = RateAtOpening;
        EndDialog(dlg, 0);
        break;
    case IdOnMemory:
        if (IsDlgButtonChecked(dlg, IdOnMemory)) {
            if (MemSize != 0) EnableItems(dlg, memoryItems, 3, TRUE);
            EnableWindow(GetDlgItem(dlg, IdCapacity), TRUE);
        } else {
            EnableItems(dlg, memoryItems, 4, FALSE);
        }
        break;
    case IdMemSize:
        if (code == EN_CHANGE) ShowCapacity(dlg);
        break;
    default: break;
    }
}

static void OnScroll(HWND dlg, WPARAM code, LPARAM lParam) {
    int rate = PlayRate;
    switch (code) {
    case SB_LINEUP: rate -= 1; break;
    case SB_LINEDOWN: rate += 1; break;
    case SB_PAGEUP: rate -= 10; break;
    case SB_PAGEDOWN: rate += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: rate = (short)LOWORD(lParam); break;
    default: break;
    }
    rate = std::clamp(rate, RATE_MIN, RATE_MAX);
    PlayRate = (short)rate;
    HWND bar = GetDlgItem(dlg, IdRate);
    SetScrollPos(bar, SB_CTL, PlayRate, TRUE);
    if (code != SB_THUMBPOSITION && WinVersion >= 0x30A)
        RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    UpdateRateDisplay(dlg);
}

BOOL CALLBACK OPTION(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: InitOption(dlg); return 0;  // the focus is set already
    case WM_COMMAND: OnCommand(dlg, (WORD)wParam, HIWORD(lParam)); return 1;
    case WM_HSCROLL: OnScroll(dlg, wParam, lParam); return 1;
    case WM_SYSCOMMAND: return Dialog3dSysCommand(dlg, wParam);
    case WM_WININICHANGE:
        if (WinVersion >= WINVER_395) LayoutTimingRow(dlg);
        return 0;
    case WM_DESTROY:
        if (Dialog3dHook == RecreateFramedControls) Dialog3dHook = nullptr;
        if (SmallFont) {
            DeleteObject(SmallFont);
            SmallFont = nullptr;
        }
        return 0;
    default: return 0;
    }
}

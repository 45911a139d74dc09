// The level meter: one horizontal bar per channel on a black ground, in four
// styles (dB or linear scale, segments or continuous bars) and two palettes,
// with a white hold mark and an over box at the right end.  Every update
// redraws the bars completely with solid fills.
//
// Geometry is in layout units: x in CharUnit from the client area's left
// edge (the scale runs from x = 2 to x = 26, the over box is x = 26..27),
// rows in LineUnit.  Halves and quarters are signed integer divisions of the
// pixel products.
#include "display/internal.h"
#include "engine/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// 2^(-1/6): one dB segment step (-1.003 dB).
static const double SegmentFactor = 0.890898718140339;

static LONG Round(double x) { return (LONG)std::trunc(x + 0.5); }

enum { GroupRed, GroupYellow, GroupGreen, GroupCyan, GroupBlue, GroupOver, GroupCount };

struct METERCOLOURS {
    COLORREF lit, unlit;
};
static const METERCOLOURS NormalPalette[GroupCount] = {
    {RGB(255, 0, 0), RGB(128, 0, 0)},     {RGB(255, 255, 0), RGB(128, 128, 0)}, {RGB(0, 255, 0), RGB(0, 128, 0)},
    {RGB(0, 255, 255), RGB(0, 128, 128)}, {RGB(0, 0, 255), RGB(0, 0, 128)},     {RGB(255, 0, 0), RGB(128, 0, 0)},
};
// The monochrome palette alternates two hues from group to group.
static const METERCOLOURS MonochromePalette[GroupCount] = {
    {RGB(0, 255, 255), RGB(0, 0, 128)}, {RGB(255, 255, 0), RGB(128, 0, 0)}, {RGB(0, 255, 255), RGB(0, 0, 128)},
    {RGB(255, 255, 0), RGB(128, 0, 0)}, {RGB(0, 255, 255), RGB(0, 0, 128)}, {RGB(255, 255, 0), RGB(128, 0, 0)},
};

// One bar's drawing: its pixel row and height, and the brushes created for it.
struct BARDRAW {
    HDC dc;
    int y, height;
    HBRUSH brushes[GroupCount][2];  // [group][0 unlit, 1 lit], created on first use
};

static void Fill(BARDRAW &bar, int group, bool lit, int x, int width) {
    if (width <= 0) return;
    HBRUSH &brush = bar.brushes[group][lit ? 1 : 0];
    if (!brush) {
        const METERCOLOURS &c = (monochrome ? MonochromePalette : NormalPalette)[group];
        brush = CreateSolidBrush(lit ? c.lit : c.unlit);
    }
    HGDIOBJ old = SelectObject(bar.dc, brush);
    PatBlt(bar.dc, x, bar.y, width, bar.height, PATCOPY);
    SelectObject(bar.dc, old);
}

static void FillWhite(BARDRAW &bar, int x, int width) {
    if (width > 0) PatBlt(bar.dc, x, bar.y, width, bar.height, WHITENESS);
}

static void ReleaseBrushes(BARDRAW &bar) {
    for (auto &pair : bar.brushes)
        for (HBRUSH b : pair)
            if (b) DeleteObject(b);
}

// ------------------------------------------------------------ dB thresholds
// T(n) for n = 48, 46, ..., 2; the chain restarts from an exact value at
// n = 42, 36, 24 and 12 so that rounding does not accumulate.
static void DbThresholds(WORD delta, LONG t[25]) {
    const LONG fs = 16 * delta;
    struct {
        int n;
        double start;
    } chains[] = {{48, fs * SegmentFactor},
                  {42, 8.0 * delta * 1.2599210498948772},
                  {36, 8.0 * delta * SegmentFactor},
                  {24, 4.0 * delta * SegmentFactor},
                  {12, 2.0 * delta * SegmentFactor}};
    for (int c = 0; c < 5; c++) {
        int stop = c + 1 < 5 ? chains[c + 1].n : 0;
        LONG v = Round(chains[c].start);
        for (int n = chains[c].n; n > stop; n -= 2) {
            t[n / 2] = v;
            v = Round(v * SegmentFactor);
        }
    }
    t[0] = 0;
}

WORD DbThreshold(int n, WORD delta) {
    if (n < 2 || n > 48 || n % 2) return 0;
    LONG t[25];
    DbThresholds(delta, t);
    return (WORD)t[n / 2];
}

static int DbGroup(int n) {
    if (n >= 44) return GroupRed;
    if (n >= 38) return GroupYellow;
    if (n >= 26) return GroupGreen;
    if (n >= 14) return GroupCyan;
    return GroupBlue;
}

static void DrawDbSegments(BARDRAW &bar, WORD level, WORD hold, WORD delta) {
    const int cu = CharUnit;
    const LONG fs = 16 * delta;
    LONG t[25];
    DbThresholds(delta, t);
    Fill(bar, GroupOver, level > fs - 2, 26 * cu, cu);
    for (int n = 48; n > 0; n -= 2) Fill(bar, DbGroup(n), level > t[n / 2], cu + n * cu / 2, cu / 2);
    if (PeakHold == 0) return;
    // The mark's chain is not restarted: it walks T(48) down by the factor.
    LONG v = t[24];
    int n = 48;
    while (n > 0) {
        if (hold > v) break;
        v = Round(v * SegmentFactor);
        n -= 2;
    }
    if (hold > fs - 2) n = 51;
    if (n > 0) FillWhite(bar, cu + (n + 1) * cu / 2 - cu / 4, cu / 4);
}

static double Decibels(LONG level, LONG fs) {
    return level == 0 ? -99.0 : 20.0 * std::log((double)level / fs) / std::log(10.0);
}

// A continuous part: a lit run from `x` and an unlit remainder to x + width.
static void DrawRun(BARDRAW &bar, int group, int x, int width, int lit, bool unlitFirst) {
    lit = std::clamp(lit, 0, width);
    if (unlitFirst) Fill(bar, group, false, x + lit, width - lit);
    Fill(bar, group, true, x, lit);
    if (!unlitFirst) Fill(bar, group, false, x + lit, width - lit);
}

static void DrawDbContinuous(BARDRAW &bar, WORD level, WORD hold, WORD delta) {
    const int cu = CharUnit;
    const LONG fs = 16 * delta;
    double l = Decibels(level, fs);  // one CharUnit per dB
    int red = l >= -0.1 ? 3 * cu + 1 : std::max(0, (int)std::trunc((l + 3) * cu));
    DrawRun(bar, GroupRed, 23 * cu, 3 * cu + 1, red, false);
    DrawRun(bar, GroupYellow, 20 * cu, 3 * cu, (int)std::trunc((l + 6) * cu), false);
    DrawRun(bar, GroupGreen, 14 * cu, 6 * cu, (int)std::trunc((l + 12) * cu), false);
    DrawRun(bar, GroupCyan, 8 * cu, 6 * cu, (int)std::trunc((l + 18) * cu), false);
    DrawRun(bar, GroupBlue, 2 * cu, 6 * cu, (int)std::trunc((l + 24) * cu), false);
    if (PeakHold == 0) return;
    double h = Decibels(std::min<LONG>(hold, fs), fs);
    if (h > -24) FillWhite(bar, (int)std::trunc((h + 24) * cu + 2 * cu), 1);
}

static int LinearSegmentGroup(int k) { return k >= 12 ? GroupRed : k >= 8 ? GroupYellow : GroupGreen; }

static void DrawLinearSegments(BARDRAW &bar, WORD level, WORD hold, WORD delta) {
    const int cu = CharUnit;
    const LONG fs = 16 * delta;
    for (int k = 0; k < 16; k++) Fill(bar, LinearSegmentGroup(k), level > k * delta, cu + (2 + 3 * k) * cu / 2, cu);
    Fill(bar, GroupOver, level > fs - 2, 26 * cu, cu);
    if (PeakHold == 0 || hold == 0) return;
    // The right quarter of the highest segment whose range holds the mark.
    LONG m = hold > fs - 2 ? 50 : (LONG)(((DWORD)hold - 1) / delta) * 3 + 2;
    FillWhite(bar, m * cu / 2 + 2 * cu - cu / 4, cu / 4);
}

// 1.5 units per delta, 24 units for full scale (32-bit signed arithmetic).
static LONG LinearWidth(LONG x, WORD delta) { return ((x * 24 * CharUnit) / delta) / 16; }

static void DrawLinearContinuous(BARDRAW &bar, WORD level, WORD hold, WORD delta) {
    const int cu = CharUnit;
    const LONG fs = 16 * delta;
    DrawRun(bar, GroupGreen, 2 * cu, 12 * cu, (int)std::min<LONG>(LinearWidth(level, delta), 12 * cu), true);
    int yellow = level < 8 * delta ? 0 : (int)std::min<LONG>(LinearWidth(level - 8 * delta, delta), 6 * cu);
    DrawRun(bar, GroupYellow, 14 * cu, 6 * cu, yellow, true);
    int red = level < 12 * delta ? 0 : level < fs - 1 ? (int)LinearWidth(level - 12 * delta, delta) : 6 * cu + 1;
    DrawRun(bar, GroupRed, 20 * cu, 6 * cu + 1, red, true);
    if (PeakHold == 0) return;
    LONG h = std::min<LONG>(hold, fs);
    if (h != 0) FillWhite(bar, (int)(LinearWidth(h, delta) + 2 * cu), 1);
}

void DrawMeterBar(WORD level, int row, HDC dc, WORD delta, int height) {
    KELDAP_ASSERT(delta != 0);
    WORD &hold = row == METER_ROW_LEFT ? HoldLevelLeft : HoldLevelRight;
    hold = UpdateHold(level, hold, delta);

    BARDRAW bar;
    std::memset(&bar, 0, sizeof bar);
    bar.dc = dc;
    bar.y = row * LineUnit;
    bar.height = height * LineUnit;
    if (display) {
        if (smooth) DrawDbContinuous(bar, level, hold, delta);
        else DrawDbSegments(bar, level, hold, delta);
    } else {
        if (smooth) DrawLinearContinuous(bar, level, hold, delta);
        else DrawLinearSegments(bar, level, hold, delta);
    }
    ReleaseBrushes(bar);
    if (AccessibleClientsListen()) DescribeMeter(level, row, delta, height != 1);
}

// For a screen reader: the peak of each channel in dB of full scale (16 ×
// delta), given with the right row (or the one row of mono).
void DescribeMeter(WORD level, int row, WORD delta, bool mono) {
    static WORD left;
    if (row == METER_ROW_LEFT && !mono) {
        left = level;
        return;
    }
    const double full = 16.0 * delta;
    auto decibels = [full](WORD peak) { return peak ? 20.0 * std::log10(peak / full) : -96.0; };
    auto say = [&](WORD peak, char *out, size_t size) {
        if (peak) std::snprintf(out, size, "%.1f dB", decibels(peak));
        else std::snprintf(out, size, "%s", MessageText(MSG_METER_SILENT));
    };
    char a[32], b[32], value[160];
    if (mono) {
        say(level, a, sizeof a);
        std::snprintf(value, sizeof value, "%s", a);
    } else {
        say(left, a, sizeof a);
        say(level, b, sizeof b);
        std::snprintf(value, sizeof value, MessageText(MSG_METER_LEVELS), a, b);
    }
    const RECT area = {CharUnit, 13 * LineUnit, 36 * CharUnit, 18 * LineUnit};
    const WORD top = mono ? level : std::max(left, level);
    SetAccessibleMeter(MainWindow, &area, MessageText(MSG_METER_NAME), value, decibels(top));
}

// ------------------------------------------------------ labels and messages
void ClearMeterArea(HDC dc) { PatBlt(dc, CharUnit, 13 * LineUnit, 35 * CharUnit, 5 * LineUnit, BLACKNESS); }

static HFONT CreateLabelFont(int height) {
    LOGFONT lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = -height;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    return CreateFontIndirect(&lf);
}

void DrawChannelLabels(HDC dc) {
    if (AppMode == ModeNone) return;
    COLORREF oldColour = SetTextColor(dc, RGB(255, 255, 0));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HFONT created = nullptr;
    HGDIOBJ oldFont;
    if (SampleLayout & 2) {
        int height = scale == 2 ? 2 * LineUnit : WinVersion >= WINVER_395 ? 3 * LineUnit / 2 : LineUnit;
        int up = scale == 2 ? 8 : WinVersion >= WINVER_395 ? 1 : 0;
        created = CreateLabelFont(height);
        oldFont = SelectObject(dc, created);
        DrawTextAt(dc, 28 * CharUnit, 14 * LineUnit - up, JapaneseUi ? "ＬＥＦＴ" : "  LEFT  ");
        DrawTextAt(dc, 28 * CharUnit, 16 * LineUnit - up, JapaneseUi ? "ＲＩＧＨＴ" : "  RIGHT   ");
    } else {
        if (scale == 2) {
            created = CreateLabelFont(2 * LineUnit);
            oldFont = SelectObject(dc, created);
        } else {
            oldFont = SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
        }
        DrawTextAt(dc, 53 * CharUnit / 2 + CharUnit, 14 * LineUnit + LineUnit / 2, "Monaural");
    }
    SelectObject(dc, oldFont);
    if (created) DeleteObject(created);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

void ShowMeterMessage(const char *text) {
    if (!MainWindow) return;
    HDC dc = GetDC(MainWindow);
    ClearMeterArea(dc);
    if (text) {
        STATUSFONT font = SelectStatusText(dc);
        SetTextColor(dc, RGB(255, 255, 0));
        SetBkMode(dc, TRANSPARENT);
        DrawTextAt(dc, 3 * CharUnit, 14 * LineUnit + LineUnit / 4, text);
        RestoreStatusFont(dc, font);
    }
    ReleaseDC(MainWindow, dc);
}

// The Information dialog (four values of the current format, as the engine and the status
// display keep them) and the Detail dialog (the inspection of the file itself, widened by
// a report window for compressed streams).
#include "fileinfo/fileinfo.h"

#include "display/display.h"
#include "engine/engine.h"
#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

HWND DetailEdit = 0;

namespace {

enum {
    IdDetail = 300,
    IdFrequencyLabel = 301,
    IdFrequency = 302,
    IdChannelsLabel = 303,
    IdChannels = 304,
    IdBitRateLabel = 305,
    IdBitRate = 306,
    IdTimeLabel = 307,
    IdTime = 308,
};

// Formats whose length the dialog gives as a data size: MPEG Layer-3, the SBC tags
// and Ogg Vorbis, where the byte rate says little about the playing time.
BOOL ShowsDataSize(WORD tag)
{
    return tag == WAVE_FORMAT_MPEGLAYER3 || (tag >= 0x71 && tag <= 0x73) ||
           (tag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && tag <= WAVE_FORMAT_OGG_VORBIS_MODE_3);
}

void SetText(HWND dlg, int id, const char *text)
{
    SetDlgItemText(dlg, id, text);
}

// The dialogs' shared start: the 3-D look and its system-menu item, from 3.95 on.
void InitDialog3d(HWND dlg)
{
    if (WinVersion > 862) {
        Dialog3dHook = nullptr;
        ApplyDialog3d(dlg);
        AddDialog3dItem(dlg);
    }
}

void ShowBitRate(HWND dlg)
{
    char text[64];
    LONG bytesPerSec = (LONG)BytesPerSec;
    LONG bits = (LONG)((DWORD)bytesPerSec * 8u);  // 32-bit, as the value is kept
    if (FormatBits != 0) {
        snprintf(text, sizeof text, "%5d bit", (int)FormatBits);
        SetText(dlg, IdBitRateLabel, JapaneseUi ? "ビット数" : "Bits");
    } else if (FormatTag == 0x32) {
        snprintf(text, sizeof text, "%5ld baud", (long)bits);
    } else {
        LONG k = bits / 1000;
        if (k <= 999)
            snprintf(text, sizeof text, "%5ld kbps", (long)k);
        else
            snprintf(text, sizeof text, "%5ld KB/s", (long)(bytesPerSec / 1024));
    }
    SetText(dlg, IdBitRate, text);
}

void ShowTime(HWND dlg)
{
    char text[64];
    DWORD dataSize = DataSize;
    if (ShowsDataSize((WORD)FormatTag)) {
        SetText(dlg, IdTimeLabel, JapaneseUi ? "ﾃﾞｰﾀ ｻｲｽﾞ" : "Data Size");
        snprintf(text, sizeof text, "%7ld KB", (long)(dataSize / 1024));
    } else if (BytesPerSec != 0) {
        double seconds = (double)dataSize / (double)BytesPerSec;
        snprintf(text, sizeof text, JapaneseUi ? "%6.1f 秒" : "%6.1f sec", seconds);
        if (JapaneseUi && levelwarning) {
            // The worded form: the decimal point as 点.
            if (char *point = strchr(text, '.')) {
                char rest[64];
                snprintf(rest, sizeof rest, "%s", point + 1);
                snprintf(point, sizeof text - (point - text), "点%s", rest);
            }
        }
    } else {
        snprintf(text, sizeof text, "%6ld sec", 0L);
    }
    SetText(dlg, IdTime, text);
}

void InitInfoBox(HWND dlg)
{
    char text[64];
    InitDialog3d(dlg);
    if (JapaneseUi) {
        SetText(dlg, IdFrequencyLabel, "周波数");
        SetText(dlg, IdChannelsLabel, "ﾁｬﾝﾈﾙ数");
        SetText(dlg, IdBitRateLabel, "ﾋﾞｯﾄﾚｰﾄ");
        SetText(dlg, IdTimeLabel, "時間");
        SetText(dlg, IdDetail, "詳細(&D)");
    }
    snprintf(text, sizeof text, "%dkHz", (int)khz);
    SetText(dlg, IdFrequency, text);
    SetText(dlg, IdChannels, (SampleLayout & 2) ? "2" : "1");
    ShowBitRate(dlg);
    ShowTime(dlg);
    SetFocus(GetDlgItem(dlg, IDOK));
}

void InitDetail(HWND dlg)
{
    if (levelwarning)
        SetText(dlg, 187, JapaneseUi ? "FileSizeﾏｲﾅｽ8" : "FileSize minus 8");
    if (JapaneseUi) {
        SetText(dlg, 183, "Sample×Block");
        SetText(dlg, 184, "ﾁｬﾈﾙ×Bits/8");
    }
    for (int id = 162; id <= 174; id++)
        SetText(dlg, id, "");
    SetText(dlg, 178, "");
    InitDialog3d(dlg);
    if (JapaneseUi)
        SetText(dlg, 182, "1:ﾓﾉ  2:ｽﾃﾚｵ");
    DetailEdit = 0;
    InspectCurrentFile(dlg);
}

}  // namespace

// The report window goes to the right of the fields (the template's 160 units), as tall
// as the template (170 units) and 75 units plus a scroll bar wide.  In pixels of the
// layout units that is x = 40 * CharUnit, a width of 150 and a height of
// ((AscentUnit + 1) * 170) / 4 + 8, but only while the dialog font is as wide as the OEM
// fixed font; here the dialog font sets the dialog units, so the sizes come from the
// template and the layout units only serve as a lower bound.  The dialog grows by the
// window's width (plus a 2-pixel margin) without moving.
void AddReportWindow(HWND hDlg)
{
    RECT fields = {0, 0, 160, 170};
    RECT wide = {0, 0, 235, 170};
    MapDialogRect(hDlg, &fields);
    MapDialogRect(hDlg, &wide);
    int x = std::max<int>(40 * CharUnit, fields.right);
    int width = GetSystemMetrics(SM_CXVSCROLL) + std::max<int>(150, wide.right - fields.right);
    int height = std::max<int>(((AscentUnit + 1) * 170) / 4, fields.bottom) + 8;
    DetailEdit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                              x, 0, width, height, hDlg, (HMENU)(UINT_PTR)0xFFFF, hInstance, nullptr);

    RECT window, client;
    GetWindowRect(hDlg, &window);
    GetClientRect(hDlg, &client);
    int frameWidth = (window.right - window.left) - client.right;
    int frameHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(hDlg, 0, 0, 0, frameWidth + x + width + 2, frameHeight + std::max<int>(client.bottom, height + 1),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CALLBACK INFOBOX(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitInfoBox(hDlg);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(hDlg, 0);
        else if (LOWORD(wParam) == IdDetail)
            EndDialog(hDlg, 1);
        return TRUE;
    case WM_SYSCOMMAND:
        return Dialog3dSysCommand(hDlg, wParam);
    }
    return FALSE;
}

BOOL CALLBACK INFODETAIL(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        InitDetail(hDlg);
        return TRUE;  // the default button takes the focus
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DetailEdit = 0;  // goes with the dialog
            EndDialog(hDlg, 1);
        }
        return TRUE;
    case WM_SYSCOMMAND:
        return Dialog3dSysCommand(hDlg, wParam);
    }
    return FALSE;
}

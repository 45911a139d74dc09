// The values derived from the current file's format record, and the
// base-rate family that every timing quantity of the program rests on.
#include "display/internal.h"

WORD SampleLayout;
WORD blockalign;
DWORD BytesPerSec;
WORD khz;
WORD FormatTag;
WORD FormatBits;

void ResetDisplayState(void) {
    SampleLayout = 0;
    blockalign = 0;
    BytesPerSec = 0;
    khz = 0;
    FormatTag = 0;
    FormatBits = 0;
    ResetLevelState();
    ResetTrackState();
    ResetOptionState();
}

int Family11k(WORD rateKhz) { return rateKhz % 11 == 0; }

WORD BaseRateMultiple(WORD rateKhz) { return Family11k(rateKhz) ? rateKhz / 11 : rateKhz / 8; }

static bool IsOggVorbisTag(WORD tag) { return tag >= 0x674F && tag <= 0x6751; }

void StoreFormatValues(const WAVEFORMATEX *format) {
    // Two channels set bit 1, 16-bit samples bit 0; any other sample size
    // (a compressed format) keeps bit 0 clear and is scanned as bytes.
    SampleLayout = format->nChannels == 2 ? 2 : 0;
    if ((format->nChannels == 1 || format->nChannels == 2) && format->wBitsPerSample == 16) SampleLayout |= 1;
    blockalign = format->nBlockAlign;
    BytesPerSec = format->nAvgBytesPerSec;
    khz = (WORD)((format->nSamplesPerSec + 500) / 1000);
    FormatTag = format->wFormatTag;
    FormatBits = IsOggVorbisTag(format->wFormatTag) ? 0 : format->wBitsPerSample;
}

void SetCurrentFormat(const WAVEFORMATEX *format) {
    if (!MainWindow) {
        StoreFormatValues(format);
        return;
    }
    HDC dc = GetDC(MainWindow);
    STATUSFONT font = SelectStatusText(dc);
    ClearMeterArea(dc);
    StoreFormatValues(format);
    DrawFormatLines(dc);
    DrawPosLine(dc);
    RestoreStatusFont(dc, font);
    ReleaseDC(MainWindow, dc);
}

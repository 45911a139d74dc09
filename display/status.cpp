// The four status lines between the file names and the meter: rate, sample
// size or bit rate, position, and the total length or the free space.  Every
// Pos, Total and Free text is 27 characters wide, so each one drawn covers
// the previous one exactly (the background mode is opaque).
#include "display/internal.h"

#include <cstdio>
#include <cstring>

static const char ZeroPos[] = "Pos:        0 KB      0 sec";
static const char ZeroTotal[] = "Total:      0 KB      0 sec";

void DrawTextAt(HDC dc, int x, int y, const char *text) { TextOut(dc, x, y, text, (int)std::strlen(text)); }

void FormatRateLine(char *text) { std::snprintf(text, STATUS_TEXT_BYTES, "%2d kHz  ", (int)khz); }

void FormatSizeLine(char *text) {
    if (FormatBits != 0 || khz == 0) {
        std::snprintf(text, STATUS_TEXT_BYTES, "%2d bit  ", (int)FormatBits);
        return;
    }
    // A compressed format that states no sample size: its bit rate.
    LONG bits = (LONG)(BytesPerSec * 8);  // 32-bit, as the rate is stored
    if (FormatTag == 0x32) {
        std::snprintf(text, STATUS_TEXT_BYTES, "%5ld%s ", (long)bits, "b");
        return;
    }
    LONG kbps = bits / 1000;
    if (kbps > 999) std::snprintf(text, STATUS_TEXT_BYTES, "%3ld%s ", (long)(BytesPerSec / 1024), "KB/s");
    else if (kbps > 99) std::snprintf(text, STATUS_TEXT_BYTES, "%3ld%s ", (long)kbps, "kbps");
    else std::snprintf(text, STATUS_TEXT_BYTES, "%2ld %s ", (long)kbps, "kbps");
}

static void FormatBytePos(char *text, DWORD bytes) {
    std::snprintf(text, STATUS_TEXT_BYTES, "Pos:  %7ld KB %6.0f sec", (long)(bytes >> 10), (double)bytes / BytesPerSec);
}

// The bytes of the stream heard so far.  A buffer counts once it has been
// heard, but an Ogg page's sound comes out whole, so the buffers of an Ogg
// stream come back unevenly: up to a page before their sound (and its header
// pages, which hold none, at once), or a page's worth at a time.  For Ogg the
// device's own position (in bytes at the stream's average rate) is what has
// been heard.
static DWORD PlayedPosition() {
    const bool ogg = FormatTag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && FormatTag <= WAVE_FORMAT_OGG_VORBIS_MODE_3;
    if (!ogg || !WaveOut) return PlayedBytes;
    MMTIME time;
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(WaveOut, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
        return PlayedBytes;
    const uint64_t heard = (uint64_t)DeviceStartBytes + time.u.cb;
    return heard < DataSize ? (DWORD)heard : DataSize;
}

void FormatPosLine(char *text) {
    // BytesPerSec 0 (a damaged header) would divide by zero: the zero text.
    if (Running && AppMode == ModeRecord && BytesPerSec) {
        FormatBytePos(text, RecordedBytes);
    } else if (Running && AppMode == ModePlay && BufferCount == 4 && BytesPerSec) {
        FormatBytePos(text, PlayedPosition());
    } else if (Running && AppMode == ModePlay && BufferCount == 1) {
        // Wall-clock time without the playing-rate factor; the next timer
        // tick replaces it with the tracked position.
        double ms = (double)(DWORD)(PauseTime - StartTime);
        std::snprintf(text, STATUS_TEXT_BYTES, "Pos:  %7lu KB %6.0f sec",
                      (unsigned long)(ms * BytesPerSec / 1000 / 1024), ms * 0.001);
    } else {
        std::strcpy(text, ZeroPos);
    }
}

void FormatTrackedPos(char *text, double positionMs) {
    double kb = BytesPerSec * positionMs / 1000 / 1024 + 0.5;
    std::snprintf(text, STATUS_TEXT_BYTES, "Pos:  %7lu KB %6.0f sec", kb > 0 ? (unsigned long)kb : 0UL,
                  positionMs * 0.001);
}

// Today's drives hold far more than the 7 digits of kilobytes and 6 of
// seconds: larger figures go up a unit (MB, then GB; min, then h), so the
// line keeps its 27 characters and stays inside the window.
static void FormatFreeLine(char *text) {
    unsigned long long size = FreeSpaceBytes >> 10;
    const char *sizeUnit = "KB";
    if (size > 9999999) size >>= 10, sizeUnit = "MB";
    if (size > 9999999) size >>= 10, sizeUnit = "GB";
    double time = (double)FreeSpaceBytes / BytesPerSec;
    const char *timeUnit = "sec";
    if (time >= 999999.5) time /= 60, timeUnit = "min";
    if (time >= 999999.5) time /= 60, timeUnit = "h  ";
    std::snprintf(text, STATUS_TEXT_BYTES, "Free: %7llu %s %6.0f %s", size, sizeUnit, time, timeUnit);
}

void FormatTotalLine(char *text) {
    if (BytesPerSec == 0) std::strcpy(text, ZeroTotal);
    else if (AppMode == ModeRecord) FormatFreeLine(text);
    else
        std::snprintf(text, STATUS_TEXT_BYTES, "Total:%7ld KB %6.0f sec", (long)(DataSize >> 10),
                      (double)DataSize / BytesPerSec);
}

void DrawFormatLines(HDC dc) {
    char text[STATUS_TEXT_BYTES];
    FormatRateLine(text);
    DrawTextAt(dc, CharUnit, 7 * LineUnit, text);
    FormatSizeLine(text);
    DrawTextAt(dc, CharUnit, 10 * LineUnit, text);
}

void DrawPosLine(HDC dc) {
    char text[STATUS_TEXT_BYTES];
    FormatPosLine(text);
    DrawTextAt(dc, 9 * CharUnit, 7 * LineUnit, text);
}

void DrawTrackedPosLine(HDC dc, double positionMs) {
    char text[STATUS_TEXT_BYTES];
    FormatTrackedPos(text, positionMs);
    DrawTextAt(dc, 9 * CharUnit, 7 * LineUnit, text);
}

void DrawTotalLine(HDC dc) {
    char text[STATUS_TEXT_BYTES];
    FormatTotalLine(text);
    DrawTextAt(dc, 9 * CharUnit, 10 * LineUnit, text);
}

void RedrawTotalLine(void) {
    if (!MainWindow) return;
    HDC dc = GetDC(MainWindow);
    STATUSFONT font = SelectStatusText(dc);
    DrawTotalLine(dc);
    RestoreStatusFont(dc, font);
    DrawChannelLabels(dc);
    ReleaseDC(MainWindow, dc);
}

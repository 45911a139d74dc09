// Position tracking of on-memory runs: the whole recording or file is one
// big buffer that the device fills or plays in one go, so the main window's
// timer asks the device how far it has got, shows the position, applies the
// recording time limit and hands the part of the buffer reached since the
// previous tick to the level analysis.
#include "display/internal.h"

#include <algorithm>
#include <cmath>

double PositionMs;
DWORD StartTime;
DWORD PauseTime;
LONG AnalysedEnd;

static double LastDriverPosition = -1.0;  // kept from run to run: only a fresh start resets it
static DWORD LastDriverTime;
static short CallGuard = 1;  // 1 while no call is active

void ResetTrackState(void) {
    PositionMs = 0.0;
    StartTime = PauseTime = 0;
    AnalysedEnd = 0;
    LastDriverPosition = -1.0;
    LastDriverTime = 0;
    CallGuard = 1;
}

// Lag of the analysed window behind the device position, in samples at the
// base rate: the device has not yet delivered the newest data.  The values
// for Windows 3.12 and later (1344, or 2432 with the clock estimate) are
// 122 ms / 221 ms in the 11025 family and 168 ms / 304 ms in the 8000 family;
// that is several times the stand-in's delivery latency (the sim device
// delivers at once, the sound server in fragments of a few tens of ms), so
// they are kept.  Before 3.12 drivers advance per block and lag more.
static LONG LagSamples(bool estimated) {
    if (WinVersion < WINVER_312) return estimated ? 4096 : 1856;
    return estimated ? 2432 : 1344;
}

// The device's position in ms; FALSE when the clock has to be used instead.
static bool DevicePosition(bool recording, double *ms) {
    MMTIME time;
    time.wType = TIME_MS;
    time.u.ms = 0;
    MMRESULT r =
        recording ? waveInGetPosition(WaveIn, &time, sizeof time) : waveOutGetPosition(WaveOut, &time, sizeof time);
    // A rate of zero (a damaged header) cannot convert: use the clock.
    if (r != MMSYSERR_NOERROR || khz == 0 || BytesPerSec == 0) return false;
    switch (time.wType) {
    case TIME_MS: *ms = (double)time.u.ms; return true;
    case TIME_BYTES: *ms = (double)time.u.cb / BytesPerSec * 1000; return true;
    case TIME_SAMPLES:
        // 1002.27... x 44 = 44100: samples per ms of the 11025 family.
        *ms =
            Family11k(khz) ? time.u.sample / (khz * 1002.2727272727273) * 1000 : time.u.sample / (khz * 1000.0) * 1000;
        return true;
    default: return false;
    }
}

static void AnalyseRegion(LONG start, LONG length, HDC dc, DWORD updateStart) {
    if (!Buffers[0].data) return;
    // Slot 1 addresses the window inside block 0 for the scan, then is put back.
    BYTE *saved = Buffers[1].data;
    Buffers[1].data = Buffers[0].data + start;
    ShowBufferLevel(1, dc, (DWORD)length);
    Buffers[1].data = saved;
    AdaptStep(updateStart);
    AnalysedEnd = start + length;
}

static void Track(DWORD now, HDC dc, DWORD updateStart) {
    const bool recording = AppMode == ModeRecord;
    double pos;
    bool estimated = !DevicePosition(recording, &pos);
    if (estimated) pos = (double)(LONG)(now - StartTime);

    if (WinVersion < WINVER_312) {
        if (pos == LastDriverPosition) {
            pos += (double)(DWORD)(now - LastDriverTime);
        } else {
            LastDriverPosition = pos;
            LastDriverTime = now;
        }
    }

    long long s;  // window start in the big buffer, bytes
    if (recording) {
        DWORD before = DataSize - BufferSize;  // recorded before this device run
        if (!estimated && BytesPerSec) pos += (double)before / BytesPerSec * 1000;
        long long lag = (long long)LagSamples(estimated) * BaseRateMultiple(khz) * blockalign;
        double reached = BytesPerSec * 0.001 * pos;
        s = (long long)std::trunc(reached) - lag - DeltaBytes - DataSize + BufferSize;
        // The displayed position never passes the disk space; s keeps the uncapped value.
        if (reached > FreeBytes && BytesPerSec) pos = (double)FreeBytes / BytesPerSec * 1000;
    } else {
        if (estimated) pos *= std::pow(2.0, PlayRate / 120.0);  // wall-clock time to file time
        s = (long long)std::trunc(BytesPerSec * 0.001 * pos);
    }
    PositionMs = pos;

    DrawTrackedPosLine(dc, PositionMs);

    if (recording && TimeLimit != 0 && PositionMs * 0.001 >= TimeLimit + LimitSlack) {
        // The big buffer written at the pause or stop ends at the limit, to the frame.
        if (LimitEndBytes == 0)
            LimitEndBytes =
                (DWORD)std::min<unsigned long long>((unsigned long long)(DWORD)TimeLimit * BytesPerSec, 0xFFFFFFFFu);
        if (RecordAtStart) {
            PostMessage(MainWindow, WM_COMMAND, IDM_STOP, 0);
            PostMessage(MainWindow, WM_COMMAND, IDM_EXIT, 0);
        } else {
            PostMessage(MainWindow, WM_COMMAND, IDM_PAUSE, 0);
            TimeLimit += EndTime;  // the next stop comes one EndTime later
        }
    }

    if (blockalign > 1) s -= s % blockalign;
    long long avail = (long long)BufferSize - s;
    if (avail <= 0) return;  // past the end: the meter keeps its last bars
    long long len = DeltaBytes;
    if (s < 0) {
        len += s;
        s = 0;
    }
    if (len <= 0) return;
    if (avail < len) len = avail;
    if (FormatTag == WAVE_FORMAT_PCM && blockalign > 1) len -= len % blockalign;
    // Only the part not analysed yet.
    long long d = s + len - AnalysedEnd;
    if (d > 0) {
        len = d;
        s = AnalysedEnd;
    } else {
        len = s + len;
        s = 0;
    }
    if (s == 0 && AnalysedEnd != 0) return;  // nothing new has been reached
    if (len > 0) AnalyseRegion((LONG)s, (LONG)len, dc, updateStart);
}

void TrackPosition(DWORD now, HDC dc) {
    DWORD updateStart = timeGetTime();
    if (!Running || CallGuard != 1) return;
    CallGuard++;
    Track(now, dc, updateStart);
    CallGuard--;
}

// Playback through the wave output: the playing rate, the device, the buffers
// flowing between the file and the device, the end of play and Stop.
//
// Streaming: four buffers; each one the device hands back is refilled from the
// file and queued again, so three stay queued while one is read.  The header
// whose buffer holds the end of the data carries LastBufferMark; the play ends
// when that one comes back.  On-memory: one buffer holds the data; the timer
// (TrackPosition) drives the meter and the Pos line.
#include "engine/engine.h"
#include "engine/internal.h"
#include "engine/messages.h"
#include "display/display.h"
#include "shell/shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

HWAVEOUT WaveOut;
DWORD BufferBytes[4];
DWORD PlayedBytes;
DWORD DeviceStartBytes;
short PlayRate;

void ResetPlayState(void)
{
    WaveOut = 0;
    for (DWORD &bytes : BufferBytes)
        bytes = 0;
    PlayedBytes = 0;
    DeviceStartBytes = 0;
    PlayRate = 0;
}

namespace {

bool In11025Family()
{
    return khz % 11 == 0;
}

// 2^(-PlayRate/120): file time per wall-clock time.
double InverseRateFactor()
{
    return std::pow(2.0, -PlayRate / 120.0);
}

// Minimum spacing of two meter updates during playback, ms.
DWORD PlayPaceMs()
{
    DWORD d = In11025Family() ? (DWORD)(InverseRateFactor() * deltatime * 0.07981859410430839 + 0.5)
                              : (DWORD)(InverseRateFactor() * (deltatime >> 3) * 0.88 + 0.5);
    d = std::min<DWORD>(d, 400);
    if (d <= (WinVersion >= 0x35F ? 113u : 50u))
        d = (DWORD)(d * 0.66);
    return d;
}

// Time budget of one streaming update, ms.
double UpdateBudgetMs()
{
    return In11025Family() ? (double)(long)(InverseRateFactor() * deltatime * 0.08979591836734693 + 0.5)
                           : (double)(long)(InverseRateFactor() * (deltatime >> 3) * 0.99 + 0.5);
}

void CloseFile()
{
    if (CurrentMmio) {
        mmioClose(CurrentMmio, 0);
        CurrentMmio = 0;
    }
}

// Takes back the headers already queued before a start fails, so no buffer
// stays with the device once its memory is released.
void ResetQueued(int count)
{
    if (count <= 0 || !WaveOut)
        return;
    DeviceState = 1;  // the headers the reset returns are ignored
    waveOutReset(WaveOut);
    for (int j = 0; j < count; j++)
        if (WaveHeaders[j] && WaveHeaders[j]->lpData) {
            waveOutUnprepareHeader(WaveOut, WaveHeaders[j], sizeof(WAVEHDR));
            WaveHeaders[j]->lpData = nullptr;
        }
}

void UnprepareQueued()
{
    for (int i = 0; i < BufferCount; i++)
        if (WaveHeaders[i] && WaveHeaders[i]->lpData) {
            waveOutUnprepareHeader(WaveOut, WaveHeaders[i], sizeof(WAVEHDR));
            WaveHeaders[i]->lpData = nullptr;
        }
}

// Fills buffer i's header for the output and prepares it.  The header after
// which no data follows carries the last-buffer mark.
MMRESULT PrepareOutputHeader(int i)
{
    LPWAVEHDR header = WaveHeaders[i];
    memset(header, 0, sizeof(WAVEHDR));
    header->lpData = (LPSTR)Buffers[i].data;
    header->dwBufferLength = BufferBytes[i];
    header->dwUser = (DWORD_PTR)i;
    if ((i < 3 && BufferBytes[i + 1] == 0) || (i == 3 && RecordedBytes == 0))
        header->dwUser |= LastBufferMark;
    return waveOutPrepareHeader(WaveOut, header, sizeof(WAVEHDR));
}

// The end-of-play Pos line of an on-memory playback.
void DrawEndPosLine(HDC dc)
{
    char text[64];
    if (BytesPerSec == 0)
        snprintf(text, sizeof text, "Pos:        0 KB      0 sec");
    else
        snprintf(text, sizeof text, "Pos:  %7ld KB %6.0f sec", (long)((BufferSize + blockalign) >> 10),
                 (double)BufferSize / BytesPerSec);
    TextOut(dc, 9 * CharUnit, 7 * LineUnit, text, (int)strlen(text));
}

// The first meter reading of an on-memory playback, before the device starts.
void FirstTrackedReading()
{
    HDC dc = GetDC(MainWindow);
    ClearMeterArea(dc);
    STATUSFONT old = SelectStatusText(dc);
    AnalysedEnd = 0;
    ScanStep = 1;
    TrackPosition(StartTime, dc);
    DrawChannelLabels(dc);
    RestoreStatusFont(dc, old);
    ReleaseDC(MainWindow, dc);
}

}  // namespace

int ScaleFormatRate(LPWAVEFORMATEX format, WORD tag, short rate)
{
    if (rate == 0)
        return 1;
    const double f = std::pow(2.0, rate / 120.0);
    if (tag >= 0x71 && tag <= 0x73 && format->nBlockAlign == 0)
        return 0;  // whole-block scaling needs the block size
    format->nSamplesPerSec = (DWORD)(format->nSamplesPerSec * f + 0.5);
    switch (tag) {
    case WAVE_FORMAT_PCM:
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
        format->nAvgBytesPerSec = (DWORD)format->nBlockAlign * format->nSamplesPerSec;
        break;
    case 0x71:
    case 0x72:
    case 0x73:
        format->nAvgBytesPerSec =
            (DWORD)format->nBlockAlign * (DWORD)(f * (format->nAvgBytesPerSec / format->nBlockAlign) + 0.5);
        break;
    default:
        format->nAvgBytesPerSec = (DWORD)(format->nAvgBytesPerSec * f + 0.5);
        break;
    }
    return 1;
}

namespace {

// Opens the output for the format record at the playing rate; a 48 kHz record
// the device refuses is tried again at 44.1 kHz.  A refusal is reported, and the
// record and the file are released.
bool OpenOutputAtRate()
{
    if (!ScaleFormatRate(pFormat, FormatTag, PlayRate)) {
        ShowMessage(MSG_FILE_DESTROYED);
        ReleaseFormat();
        CloseFile();
        return false;
    }
    MMRESULT result = waveOutOpen(&WaveOut, WAVE_MAPPER, pFormat, (DWORD_PTR)MainWindow, 0, CALLBACK_WINDOW);
    if (result == WAVERR_BADFORMAT && pFormat->nSamplesPerSec == 48000) {
        pFormat->nSamplesPerSec = 44100;  // the file then plays at 44100 Hz
        result = waveOutOpen(&WaveOut, WAVE_MAPPER, pFormat, (DWORD_PTR)MainWindow, 0, CALLBACK_WINDOW);
    }
    if (result != 0) {
        WaveOut = 0;
        ReportOutputRefusal(result, MSGV_ALLOCATED_PLAY);
        ReleaseFormat();
        CloseFile();
        return false;
    }
    return true;
}

void CloseOutput()
{
    waveOutClose(WaveOut);
    WaveOut = 0;
}

// False, reported and the file closed, when the main window could not make
// its headers: nothing can be queued.
bool HeadersMade()
{
    for (int i = 0; i < 4; i++)
        if (!WaveHeaders[i]) {
            HeaderFailed();
            CloseFile();
            return false;
        }
    return true;
}

// Reads the start of the data into every buffer; readMs is what reading the
// first one took.  A short read is reported and everything closed.
bool ReadFirstBuffers(bool onMemory, DWORD &readMs)
{
    HCURSOR cursor = onMemory ? SetCursor(LoadCursor(0, IDC_WAIT)) : 0;
    DWORD t0 = timeGetTime();
    for (int i = 0; i < BufferCount; i++) {
        BufferBytes[i] = 0;
        WaveHeaders[i]->lpData = nullptr;
    }
    for (int i = 0; i < BufferCount; i++) {
        const DWORD n = std::min(BufferSize, RecordedBytes);
        RecordedBytes -= n;
        BufferBytes[i] = n;
        if (mmioRead(CurrentMmio, (HPSTR)Buffers[i].data, (LONG)n) != (LONG)n) {
            Running = 0;
            if (onMemory)
                SetCursor(cursor);
            ReadFailed((WORD)i, n);
            return false;
        }
        if (i == 0)
            t0 = timeGetTime() - t0;
    }
    if (onMemory) {
        BufferBytes[1] = 0;
        SetCursor(cursor);
    }
    readMs = t0;
    return true;
}

// Prepares buffer i's header for its first write.  On a refusal the headers
// already queued are taken back, the failure reported and the file closed.
bool PrepareFirstHeader(int i)
{
    if (PrepareOutputHeader(i) == 0)
        return true;
    WaveHeaders[i]->lpData = nullptr;
    ResetQueued(i);
    HeaderFailed();
    CloseFile();
    Running = 0;
    return false;
}

// The first streaming buffer's level, shown before the device starts; the
// result is the scan time, ms (the mixer path answers 0: no scan time).
LONG FirstBufferLevel(DWORD prepared)
{
    ScanStep = 1;
    HDC dc = GetDC(MainWindow);
    const DWORD end = ShowBufferLevel(0, dc, BufferBytes[0]);
    ReleaseDC(MainWindow, dc);
    const LONG scan = end ? (LONG)(end - prepared) : 0;
    return scan < 0 ? 0 : scan;
}

// Queues buffer i's prepared header.  On a refusal the headers already queued
// are taken back, the failure reported, and the buffers, the device and the
// file released.
bool WriteFirstHeader(int i)
{
    LPWAVEHDR header = WaveHeaders[i];
    if (waveOutWrite(WaveOut, header, sizeof(WAVEHDR)) == 0)
        return true;
    ShowMessage(MSG_WAVEOUTWRITE);
    waveOutUnprepareHeader(WaveOut, header, sizeof(WAVEHDR));
    header->lpData = nullptr;
    ResetQueued(i);
    FreeBuffers();
    CloseOutput();
    CloseFile();
    EnableStartControls(1);
    Running = 0;
    return false;
}

// The meter's initial stride, from the scan time of the first buffer and the
// rest of what its start cost (reading, preparing, writing), ms.
WORD InitialPlayStride(LONG scan, double costMs)
{
    const long r = (long)(UpdateBudgetMs() - 1.15 * costMs);
    if (r <= 0)
        return 65535;
    const long step = (long)((double)scan / r * 2.9 + 0.95);
    return (WORD)(step <= 0 ? 1 : std::min<long>(step, 65535));
}

}  // namespace

void StartPlaying(void)
{
    MaxLevel = 0;
    OverCount = 0;
    if (CurrentMmio && !pFormat)
        CloseFile();  // an open file without its record cannot be played; open it again
    if (!CurrentMmio && !OpenPlayFile())
        return;
    ChooseBufferMode();
    PlayedBytes = 0;
    DeviceStartBytes = 0;
    SetBufferSizes(pFormat);
    if (!OpenOutputAtRate())
        return;
    // The device keeps its own copy; the derived values stay.
    ReleaseFormat();

    const bool onMemory = BufferCount == 1;
    if (onMemory)
        ShowMeterMessage(MessageText(MSG_READING_FILE));
    EnableStartControls(0);
    if (!getwavemem()) {
        CloseOutput();
        EnableStartControls(1);
        return;
    }
    CurrentBuffer = 0;
    if (FormatTag != WAVE_FORMAT_PCM && WinVersion >= 0x35F)
        OpenPeakMeter();
    if (!HeadersMade())
        return;
    DWORD t0 = 0;  // reading the first buffer, ms
    if (!ReadFirstBuffers(onMemory, t0))
        return;

    DWORD t1 = timeGetTime();
    Running = 1;
    LONG scan = 0;
    for (int i = 0; i < BufferCount && BufferBytes[i] > 0; i++) {
        if (!PrepareFirstHeader(i))
            return;
        const DWORD t2 = timeGetTime();
        t1 = t2 - t1;
        if (onMemory) {
            SetTimerInterval();
            StartTime = PauseTime = timeGetTime();
            FirstTrackedReading();
        } else if (i == 0) {
            scan = FirstBufferLevel(t2);
        }
        const DWORD t3 = timeGetTime();
        const LONG overhead = (LONG)(t3 - t2) - scan;
        if (!WriteFirstHeader(i))
            return;
        const DWORD written = timeGetTime() - t3;
        if (onMemory) {
            SetTimer(MainWindow, 1, TimerInterval, nullptr);
            PauseTime = StartTime = timeGetTime();
        } else if (i == 0) {
            ScanStep = InitialPlayStride(scan, (double)written + overhead + (double)t1 + (double)t0);
        }
    }
    EnableStopControls(1);
    DeviceState = 0;
    // An Ogg page's buffers come back together once its sound is out, up to a
    // second and more apart: the Pos line is redrawn from the device's position
    // in between, and the meter from the mixer.
    const bool ogg = FormatTag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && FormatTag <= WAVE_FORMAT_OGG_VORBIS_MODE_3;
    if (!onMemory && ogg)
        SetTimer(MainWindow, PlayPositionTimer, PlayPositionMs, nullptr);
}

void RedrawPlayPosition(void)
{
    const bool ogg = FormatTag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && FormatTag <= WAVE_FORMAT_OGG_VORBIS_MODE_3;
    if (!Running || AppMode != ModePlay || !WaveOut || BufferCount == 1 || !ogg) {
        KillTimer(MainWindow, PlayPositionTimer);
        return;
    }
    HDC dc = GetDC(MainWindow);
    STATUSFONT old = SelectStatusText(dc);
    DrawPosLine(dc);
    // The level too: the mixer reads what is being heard, and the buffers
    // alone would leave the meter as it was for a page's length (the first
    // ones come back before anything is heard).
    ShowBufferLevel(CurrentBuffer, dc, BufferBytes[CurrentBuffer]);
    RestoreStatusFont(dc, old);
    ReleaseDC(MainWindow, dc);
}

void onwaveoutdone(LPWAVEHDR header)
{
    // A stop is in progress (the reset hands back what was queued), or the
    // shutdown has freed the headers and buffers.
    if (DeviceState != 0 || !header || SessionEnding)
        return;
    // Left over from a stop whose play was followed at once by another (the
    // media controls' Next and Open): the header is the new play's, queued
    // again or not in use.
    if (!header->lpData || (header->dwFlags & WHDR_INQUEUE) != 0)
        return;
    HDC dc = GetDC(MainWindow);
    // The meter is paced to the length of a buffer's sound.  An MPEG or Ogg
    // buffer's sound has no fixed length (an Ogg page comes out whole, so some
    // buffers bring none and the next several at once): its buffers are taken
    // as they come back, or the device would wait for them.
    const DWORD pace = PlayPaceMs();
    const bool ogg = FormatTag >= WAVE_FORMAT_OGG_VORBIS_MODE_1 && FormatTag <= WAVE_FORMAT_OGG_VORBIS_MODE_3;
    if (pace > 33 && FormatTag != WAVE_FORMAT_MPEGLAYER3 && !ogg)
        PaceMeter(pace);
    const DWORD updateStart = timeGetTime();
    STATUSFONT old = SelectStatusText(dc);

    const WORD i = (WORD)(LOWORD(header->dwUser) & 3);
    const bool last = (header->dwUser & LastBufferMark) != 0;
    CurrentBuffer = (WORD)((CurrentBuffer + 1) % 4);
    PlayedBytes += BufferBytes[i];
    const DWORD n = std::min(BufferSize, RecordedBytes);
    BufferBytes[i] = n;
    if (!WaveOut) {
        RestoreStatusFont(dc, old);
        ReleaseDC(MainWindow, dc);
        return;
    }
    waveOutUnprepareHeader(WaveOut, header, sizeof(WAVEHDR));
    header->lpData = nullptr;
    if (BufferCount == 1)
        DrawEndPosLine(dc);
    else
        DrawPosLine(dc);
    RecordedBytes -= n;
    if (!last)
        ShowBufferLevel(CurrentBuffer, dc, BufferBytes[CurrentBuffer]);  // the buffer playing now
    if (!last && n > 0) {
        mmioRead(CurrentMmio, (HPSTR)Buffers[i].data, (LONG)n);
        header->lpData = (LPSTR)Buffers[i].data;
        header->dwBufferLength = n;
        header->dwFlags = 0;
        if (RecordedBytes == 0)
            header->dwUser |= LastBufferMark;
        waveOutPrepareHeader(WaveOut, header, sizeof(WAVEHDR));
        waveOutWrite(WaveOut, header, sizeof(WAVEHDR));
        AdaptStep(updateStart);
    }
    if (last) {
        if (BufferCount == 1)
            KillTimer(MainWindow, 1);
        else
            UnprepareQueued();
        waveOutClose(WaveOut);
        WaveOut = 0;
        FinishFile();
        if (levelwarning)
            ReportLevelWarning(MainWindow);
        if (PlayAtStart && !SessionEnding) {
            RestoreStatusFont(dc, old);
            ReleaseDC(MainWindow, dc);
            NextPlayListFile();
            return;
        }
    }
    RestoreStatusFont(dc, old);
    ReleaseDC(MainWindow, dc);
}

void stopbutton(void)
{
    PlayAtStart = 0;  // a stopped play list ends
    if (BufferCount == 1)
        KillTimer(MainWindow, 1);
    EnableStopControls(0);
    DeviceState = 1;
    if (WaveOut) {
        waveOutReset(WaveOut);
        UnprepareQueued();
        waveOutClose(WaveOut);
        WaveOut = 0;
    }
    CloseFile();
    if (levelwarning)
        ReportLevelWarning(MainWindow);
    EnableStartControls(1);
    FreeBuffers();
    Running = 0;
}

BOOL PlayCanJump(void)
{
    return AppMode == ModePlay && Running && WaveOut && CurrentMmio && BufferCount == 4 && DeviceState == 0 &&
           blockalign > 0 && DataSize >= blockalign &&
           (FormatTag == WAVE_FORMAT_PCM || FormatTag == WAVE_FORMAT_ALAW || FormatTag == WAVE_FORMAT_MULAW);
}

int PlayJump(DWORD bytes)
{
    if (!PlayCanJump())
        return 0;
    const DWORD lastBlock = DataSize - DataSize % blockalign - blockalign;
    bytes -= bytes % blockalign;
    if (bytes > lastBlock)
        bytes = lastBlock;
    // The file stands after what has been read of the data.
    const LONG here = mmioSeek(CurrentMmio, 0, SEEK_CUR);
    const LONG dataStart = here - (LONG)(DataSize - RecordedBytes);
    if (here < 0 || dataStart < 0)
        return 0;

    DeviceState = 1;  // the returns of the reset are not buffers heard
    waveOutReset(WaveOut);
    UnprepareQueued();
    // The reset has posted them already: drop them before the headers are used again.
    MSG stale;
    while (PeekMessage(&stale, MainWindow, MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
    }

    if (mmioSeek(CurrentMmio, dataStart + (LONG)bytes, SEEK_SET) != dataStart + (LONG)bytes) {
        ShowMessageNumbers(MSG_CANT_READ_DATA, 0, (long)bytes);
        return -1;
    }
    RecordedBytes = DataSize - bytes;
    PlayedBytes = bytes;
    DeviceStartBytes = bytes;
    CurrentBuffer = 0;
    for (int i = 0; i < 4; i++) {
        const DWORD n = std::min(BufferSize, RecordedBytes);
        BufferBytes[i] = n;
        RecordedBytes -= n;
        if (n && mmioRead(CurrentMmio, (HPSTR)Buffers[i].data, (LONG)n) != (LONG)n) {
            ShowMessageNumbers(MSG_CANT_READ_DATA, i, (long)n);
            return -1;
        }
    }
    for (int i = 0; i < 4 && BufferBytes[i] > 0; i++) {
        LPWAVEHDR header = WaveHeaders[i];
        if (PrepareOutputHeader(i) != 0) {
            header->lpData = nullptr;
            ResetQueued(i);
            ShowMessage(MSG_HEADER_FAILED);
            return -1;
        }
        if (waveOutWrite(WaveOut, header, sizeof(WAVEHDR)) != 0) {
            waveOutUnprepareHeader(WaveOut, header, sizeof(WAVEHDR));
            header->lpData = nullptr;
            ResetQueued(i);
            ShowMessage(MSG_WAVEOUTWRITE);
            return -1;
        }
    }
    DeviceState = 0;
    HDC dc = GetDC(MainWindow);
    STATUSFONT old = SelectStatusText(dc);
    DrawPosLine(dc);
    RestoreStatusFont(dc, old);
    ReleaseDC(MainWindow, dc);
    return 1;
}

void ReadFailed(WORD index, DWORD bytes)
{
    ShowMessageNumbers(MSG_CANT_READ_DATA, index, (long)bytes);
    FreeBuffers();
    CloseFile();
    if (WaveOut)
        waveOutClose(WaveOut);
    WaveOut = 0;
    EnableStartControls(1);
}

namespace {

int QueryOutput(const WAVEFORMATEX *format)
{
    HWAVEOUT unused = 0;
    return waveOutOpen(&unused, WAVE_MAPPER, format, 0, 0, WAVE_FORMAT_QUERY) == 0 ? 1 : 0;
}

}  // namespace

int ProbeMp3Codec(void)
{
    MPEGLAYER3WAVEFORMAT format;
    memset(&format, 0, sizeof format);
    format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format.wfx.nChannels = 2;
    format.wfx.nSamplesPerSec = 24000;
    format.wfx.nAvgBytesPerSec = 7000;
    format.wfx.nBlockAlign = 1;
    format.wfx.wBitsPerSample = 0;
    format.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    format.wID = MPEGLAYER3_ID_MPEG;
    format.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    format.nBlockSize = 168;
    format.nFramesPerBlock = 1;
    format.nCodecDelay = 700;
    return QueryOutput(&format.wfx);
}

int ProbeOggCodec(void)
{
    // WAVEFORMATEX followed by the four words of codec data the Ogg probe writes.
#pragma pack(push, 1)
    struct {
        WAVEFORMATEX wfx;
        WORD extra[4];
    } format;
#pragma pack(pop)
    static_assert(sizeof format == 26, "the Ogg Vorbis record is 26 bytes");
    memset(&format, 0, sizeof format);
    format.wfx.wFormatTag = WAVE_FORMAT_OGG_VORBIS_MODE_1;
    format.wfx.nChannels = 2;
    format.wfx.nSamplesPerSec = 44100;
    format.wfx.nAvgBytesPerSec = 16000;
    format.wfx.nBlockAlign = 4;
    format.wfx.wBitsPerSample = 16;
    format.wfx.cbSize = 8;
    const WORD extra[4] = {0x1214, 0x2000, 0x1031, 0x2000};
    memcpy(format.extra, extra, sizeof extra);
    return QueryOutput(&format.wfx);
}
